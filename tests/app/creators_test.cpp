// The commands that make new files and folders (creators, init commands, the testing decision):
// stopped by a signal at each moment they have something to take away, or run twice at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "base/temp_guard.h"
#include "support/cli.h"
#include "support/temp_dir.h"

namespace vellora::test {
namespace {

// One command: `prepare` readies a fresh project folder and gives the words to run in it. One
// command of each way of writing is stopped at every moment, and one of each way of claiming is
// raced; the others write and claim in one of those ways.
struct Creator {
  const char* name;
  std::function<std::vector<std::string>(const TempDir&)> prepare;
  bool each_moment;
  bool raced;
};

std::function<std::vector<std::string>(const TempDir&)> Words(std::vector<std::string> words) {
  return [words](const TempDir&) { return words; };
}

// `decide testing` of a change set advised in `project`, whose record folder's parents exist.
std::vector<std::string> Decision(const TempDir& project) {
  const nlohmann::json change = {{"schemaVersion", "vellora-test-change/v1"},
                                 {"changeSetId", "CS-1"},
                                 {"phase", "sit"},
                                 {"resources", {{{"kind", "field"}}}}};
  const CliResult advised = RunCli({"advise", "testing", ".", change.dump()}, project.path());
  EXPECT_EQ(advised.status, 0) << advised;
  const nlohmann::json recommendation = nlohmann::json::parse(advised.out);
  const nlohmann::json decision = {{"schemaVersion", "vellora-test-decision/v1"},
                                   {"recommendation", recommendation},
                                   {"selectedScope", recommendation["recommendedScope"]},
                                   {"confirmedBy", "human"},
                                   {"decidedByRole", "qa-lead"},
                                   {"decidedAt", "2026-03-01T10:00:00Z"}};
  project.MakeDir("evidence/testing/decisions");
  return {"decide", "testing", ".", decision.dump()};
}

std::vector<Creator> Creators() {
  return {
      {"create project", Words({"create", "project", "np"}), true, true},
      {"create project into an empty folder",
       [](const TempDir& dir) {
         dir.MakeDir("np");
         return std::vector<std::string>{"create", "project", "np"};
       },
       false, true},
      {"create classes", Words({"create", "classes", "util/Foo"}), true, true},
      {"init project-layout", Words({"init", "project-layout", "."}), true, false},
      {"init project-outputs", Words({"init", "project-outputs", ".", "PRJ"}), true, true},
      {"init test-governance", Words({"init", "test-governance", ".", "PRJ"}), false, true},
      {"decide testing", Decision, true, true},
  };
}

// Every entry under `root`, the temporary ones included: a folder as "<rel>/", a file with its
// content.
std::map<std::string, std::string> Everything(const std::string& root) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> tree;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
    const std::string rel = fs::relative(e.path(), root).string();
    if (e.is_directory()) {
      tree[rel + "/"] = "";
    } else {
      tree[rel] = "file of " + std::to_string(e.file_size()) + " bytes";
    }
  }
  return tree;
}

std::set<std::string> Names(const std::map<std::string, std::string>& tree) {
  std::set<std::string> names;
  for (const auto& [rel, content] : tree) names.insert(rel);
  return names;
}

// The entries named as the writers name their temporary files and folders.
std::vector<std::string> Temporaries(const std::string& root) {
  std::vector<std::string> found;
  for (const auto& [rel, content] : Everything(root)) {
    const std::string name = std::filesystem::path(rel.ends_with('/') ? rel.substr(0, rel.size() - 1) : rel)
                                 .filename()
                                 .string();
    if (name.starts_with(".tmp-") || name.starts_with(".vellora-tmp-")) found.push_back(rel);
  }
  return found;
}

// Runs `words` in `dir` in a child that raises `signal_number` at the `moment`-th time a writer
// marks something it would take away; returns the child's wait status.
int RunStoppedAt(const std::vector<std::string>& words, const std::string& dir, int moment, int signal_number) {
  const pid_t child = ::fork();
  if (child == 0) {
    int seen = 0;
    base::ScopedPendingTempHookForTesting stop([&](const std::string&) {
      if (seen++ == moment) ::raise(signal_number);
    });
    RunCli(words, dir);
    ::_exit(0);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
  }
  return status;
}

// At each moment a run has made something (a temporary file, a folder, a file under its name), a
// catchable signal ends it with the signal once everything it made is gone, and the same command
// then succeeds; after a SIGKILL at that moment, the next run leaves no temporary entry behind.
// The moments take the four signals in turn.
TEST(CreatorsTest, KilledAtEveryMomentLeavesNothingAndTheCommandRunsAgain) {
  const int kSignals[] = {SIGINT, SIGKILL, SIGTERM, SIGHUP};
  for (const Creator& c : Creators()) {
    if (!c.each_moment) continue;
    TempDir whole_dir;
    std::vector<std::string> words = c.prepare(whole_dir);
    int moments = 0;
    {
      base::ScopedPendingTempHookForTesting count([&](const std::string&) { ++moments; });
      const CliResult r = RunCli(words, whole_dir.path());
      ASSERT_EQ(r.status, 0) << c.name << r;
    }
    const std::set<std::string> whole = Names(Everything(whole_dir.path()));
    EXPECT_GE(moments, 2) << c.name;
    for (int moment = 0; moment < moments; ++moment) {
      const int signal_number = kSignals[moment % 4];
      const bool catchable = signal_number != SIGKILL;
      SCOPED_TRACE(std::string(c.name) + ", moment " + std::to_string(moment) + ", signal " +
                   std::to_string(signal_number));
      TempDir dir;
      words = c.prepare(dir);
      const std::map<std::string, std::string> before = Everything(dir.path());
      const int status = RunStoppedAt(words, dir.path(), moment, signal_number);
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
      if (catchable) {
        EXPECT_EQ(Everything(dir.path()), before);
      }
      const CliResult again = RunCli(words, dir.path());
      EXPECT_EQ(Temporaries(dir.path()), std::vector<std::string>{});
      if (catchable) {
        EXPECT_EQ(again.status, 0) << again;
        EXPECT_EQ(Names(Everything(dir.path())), whole);
      }
    }
  }
}

// Two identical runs started together: one makes the whole tree, the other refuses and takes away
// only what it made itself, so the tree is whole and the winner's report is true. (Forked runs,
// hence the name: the tests that fork run in a program of their own.)
TEST(CreatorsTest, KilledNeitherOfTwoRunsAtOnceOneMakesTheWholeTreeTheOtherRefuses) {
  for (const Creator& c : Creators()) {
    if (!c.raced) continue;
    TempDir whole_dir;
    const std::vector<std::string> whole_words = c.prepare(whole_dir);
    ASSERT_EQ(RunCli(whole_words, whole_dir.path()).status, 0) << c.name;
    const std::set<std::string> whole = Names(Everything(whole_dir.path()));
    int refused = 0;
    for (int round = 0; round < 4; ++round) {
      SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
      TempDir dir;
      const std::vector<std::string> words = c.prepare(dir);
      int go[2];
      ASSERT_EQ(::pipe(go), 0);
      pid_t twins[2];
      for (pid_t& twin : twins) {
        twin = ::fork();
        if (twin == 0) {
          ::close(go[1]);
          char byte;
          while (::read(go[0], &byte, 1) < 0) {
          }
          ::_exit(RunCli(words, dir.path()).status);
        }
      }
      ::close(go[0]);
      ::close(go[1]);  // both start now
      int succeeded = 0;
      for (pid_t twin : twins) {
        int status = 0;
        while (::waitpid(twin, &status, 0) < 0) {
        }
        ASSERT_TRUE(WIFEXITED(status)) << status;
        if (WEXITSTATUS(status) == 0) ++succeeded;
      }
      // An init command that starts when its twin is done finds everything there and succeeds.
      EXPECT_GE(succeeded, 1);
      refused += 2 - succeeded;
      EXPECT_EQ(Names(Everything(dir.path())), whole);
      EXPECT_EQ(Temporaries(dir.path()), std::vector<std::string>{});
    }
    EXPECT_GT(refused, 0) << c.name << ": the twins never met";
  }
}

}  // namespace
}  // namespace vellora::test
