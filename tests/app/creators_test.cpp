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
#include <streambuf>
#include <string>
#include <vector>

#include "app/command.h"
#include "base/temp_guard.h"
#include "support/child_wait.h"
#include "support/cli.h"
#include "support/temp_dir.h"

namespace vellora::test {
namespace {

// One command: `prepare` readies a fresh project folder and gives the words to run in it. One
// command of each way of writing is stopped at every moment it marks something, and one of each
// way of claiming is raced; the others write and claim in one of those ways. Every one is stopped
// as it reports and once it has returned. A creator, the layout registry's init and a decision,
// which is immutable once recorded (`never_over`), refuse to make what exists; the other init
// commands find their own work whole and succeed.
struct Creator {
  const char* name;
  std::function<std::vector<std::string>(const TempDir&)> prepare;
  bool each_moment;
  bool raced;
  bool never_over = false;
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
      {"create project", Words({"create", "project", "np"}), true, true, true},
      {"create project into an empty folder",
       [](const TempDir& dir) {
         dir.MakeDir("np");
         return std::vector<std::string>{"create", "project", "np"};
       },
       false, true, true},
      {"create classes", Words({"create", "classes", "util/Foo"}), true, true, true},
      {"create trigger", Words({"create", "trigger", "Acc/Trig"}), false, false, true},
      {"create timer", Words({"create", "timer", "T1"}), false, false, true},
      {"create pagecomponent", Words({"create", "pagecomponent", "vl-comp"}), false, false, true},
      {"init project-layout", Words({"init", "project-layout", "."}), true, false, true},
      {"init project-outputs", Words({"init", "project-outputs", ".", "PRJ"}), true, true},
      {"init test-governance", Words({"init", "test-governance", ".", "PRJ"}), false, true},
      {"decide testing", Decision, true, true, true},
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
    const std::string name =
        std::filesystem::path(rel.ends_with('/') ? rel.substr(0, rel.size() - 1) : rel).filename().string();
    if (name.starts_with(".tmp-") || name.starts_with(".vellora-tmp-")) found.push_back(rel);
  }
  return found;
}

// A stream that raises a signal the first time the command writes to it, when armed: the moment a
// run starts to report what it did.
class RaisingBuffer : public std::streambuf {
 public:
  explicit RaisingBuffer(int signal_number) : signal_number_(signal_number) {}

 protected:
  int_type overflow(int_type c) override {
    Raise();
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char*, std::streamsize n) override {
    Raise();
    return n;
  }

 private:
  void Raise() {
    if (signal_number_ == 0) return;
    const int s = signal_number_;
    signal_number_ = 0;
    ::raise(s);
  }
  int signal_number_;
};

// The moments after the last thing a run marks: as it starts to report (on either stream), and
// once it has returned, everything kept and said.
enum class After { kNothing, kReportStarts, kReturned };

// Runs `words` in `dir` in a child that raises `signal_number` at the `moment`-th time a writer
// marks something it would take away (or at `after`); returns the child's wait status.
int RunStoppedAt(const std::vector<std::string>& words, const std::string& dir, int moment, After after,
                 int signal_number) {
  const pid_t child = ::fork();
  if (child == 0) {
    int seen = 0;
    base::ScopedPendingTempHookForTesting stop([&](const std::string&) {
      if (after == After::kNothing && seen++ == moment) ::raise(signal_number);
    });
    RaisingBuffer out_buffer(after == After::kReportStarts ? signal_number : 0);
    RaisingBuffer err_buffer(after == After::kReportStarts ? signal_number : 0);
    std::ostream out(&out_buffer);
    std::ostream err(&err_buffer);
    app::Run(words, out, err, dir);
    if (after == After::kReturned) ::raise(signal_number);
    ::_exit(0);
  }
  return ReapChild(child, "the stopped run");
}

// Whether a creator refused because what it would make is there: one stopped after it had kept
// its files (SIGKILL as it reports, or any signal once it has returned) leaves them for the rerun.
bool RefusesExisting(const CliResult& r) {
  return r.status == 1 && (r.err.find("already exists") != std::string::npos ||
                           r.err.find("target directory is not empty") != std::string::npos);
}

// At each moment a run of each way of writing has made something (a temporary file, a folder, a
// file under its name), a catchable signal ends it with the signal once everything it made is
// gone, and the same command then succeeds; after a SIGKILL at that moment, the next run leaves no
// temporary entry behind. The moments take the four signals in turn. As any run starts to report
// each of the four signals comes, and a SIGTERM once it has returned: the same command then either
// succeeds with the whole tree (an init command finds its own work whole) or, for a creator or a
// decision that had kept its files, refuses clearly because they exist.
TEST(CreatorsTest, KilledAtEveryMomentLeavesNothingAndTheCommandRunsAgain) {
  const int kSignals[] = {SIGINT, SIGKILL, SIGTERM, SIGHUP};
  for (const Creator& c : Creators()) {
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
    struct Stop {
      int moment;
      After after;
      int signal_number;
    };
    std::vector<Stop> stops;
    for (int moment = 0; c.each_moment && moment < moments; ++moment) {
      stops.push_back({moment, After::kNothing, kSignals[moment % 4]});
    }
    for (int signal_number : kSignals) stops.push_back({0, After::kReportStarts, signal_number});
    // Once it has returned, nothing is left to take away: every signal ends it alike.
    stops.push_back({0, After::kReturned, SIGTERM});
    for (const Stop& stop : stops) {
      const bool catchable = stop.signal_number != SIGKILL;
      SCOPED_TRACE(std::string(c.name) + ", moment " + std::to_string(stop.moment) + ", after " +
                   std::to_string(static_cast<int>(stop.after)) + ", signal " +
                   std::to_string(stop.signal_number));
      TempDir dir;
      words = c.prepare(dir);
      const std::map<std::string, std::string> before = Everything(dir.path());
      const int status = RunStoppedAt(words, dir.path(), stop.moment, stop.after, stop.signal_number);
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == stop.signal_number) << status;
      if (catchable && stop.after == After::kNothing) {
        EXPECT_EQ(Everything(dir.path()), before);
      }
      const CliResult again = RunCli(words, dir.path());
      EXPECT_EQ(Temporaries(dir.path()), std::vector<std::string>{});
      if (stop.after != After::kNothing) {
        EXPECT_TRUE(again.status == 0 || (c.never_over && RefusesExisting(again))) << again;
        EXPECT_EQ(Names(Everything(dir.path())), whole);
      } else if (catchable) {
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
    // Four rounds, and more while the twins have not met yet: on a loaded machine one may finish
    // before the other starts, which proves nothing either way.
    for (int round = 0; round < 4 || (refused == 0 && round < 40); ++round) {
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
        const int status = ReapChild(twin, "a twin");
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
