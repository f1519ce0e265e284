#include "support/kill_runs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <exception>
#include <filesystem>
#include <set>
#include <string_view>

#include "base/files.h"
#include "base/temp_guard.h"
#include "support/child_wait.h"

namespace vellora::test {
namespace {

// What a forked writer says through its pipe just before it ends.
std::string KilledAt(int moment) { return "killed at moment " + std::to_string(moment); }
std::string ReturnedAfter(int moments) { return "returned after " + std::to_string(moments) + " moments"; }

void Say(int fd, const std::string& text) {
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// Runs `write` in a child that kills itself at its `moment`-th moment (-1: before it starts), or
// once it has returned when it has no such moment; gives its wait status and what it said: where
// it was killed (KilledAt), the moments it met before it returned (ReturnedAfter) or what `write`
// threw.
ChildEnd RunKilledAt(const std::function<void()>& write, int moment) {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe failed: " << errno;
    return {};
  }
  const pid_t pid = ::fork();
  if (pid != 0) {
    ::close(report[1]);
    if (pid < 0) {
      ::close(report[0]);
      ADD_FAILURE() << "fork failed: " << errno;
      return {};
    }
    return AwaitChild(pid, report[0], "the writer killed at moment " + std::to_string(moment));
  }
  ::close(report[0]);
  int seen = 0;
  auto at = [&](const std::string&) {
    if (seen++ != moment) return;
    Say(report[1], KilledAt(moment));
    ::raise(SIGKILL);
  };
  base::ScopedPendingTempHookForTesting hook(at, at);
  if (moment < 0) {
    Say(report[1], KilledAt(moment));
    ::raise(SIGKILL);
  }
  try {
    write();
  } catch (const std::exception& e) {
    Say(report[1], std::string("threw: ") + e.what());
    ::_exit(1);
  } catch (...) {
    Say(report[1], "threw");
    ::_exit(1);
  }
  Say(report[1], ReturnedAfter(seen));
  ::raise(SIGKILL);
  ::_exit(2);  // not reached
}

}  // namespace

std::map<std::string, std::string> TreeSnapshot(const std::string& root) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> tree;
  if (!fs::exists(root)) return tree;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = fs::relative(it->path(), root).string();
    if (it->path().filename().string().starts_with(".tmp-")) {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    if (it->is_directory()) {
      tree[rel + "/"] = "";
    } else {
      tree[rel] = base::ReadFile(it->path().string());
    }
  }
  return tree;
}

KillRuns KillAtWriterMoments(const std::string& root, const std::function<void()>& reset,
                             const std::function<void()>& write,
                             const std::function<void(bool killed)>& check) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  if (test == nullptr || !std::string_view(test->name()).starts_with("Killed")) {
    ADD_FAILURE() << "a test that kills forked writers must be named Killed..., so that it runs in the "
                     "shard of forking tests";
    return {};
  }
  reset();
  const std::map<std::string, std::string> before = TreeSnapshot(root);
  std::set<std::filesystem::path> through;  // what the whole run marked or renamed into place
  KillRuns result;
  {
    auto note = [&](const std::string& path) {
      ++result.moments;
      through.insert(std::filesystem::path(path).lexically_normal());
    };
    base::ScopedPendingTempHookForTesting hook(note, note);
    write();
  }
  for (const auto& [rel, content] : TreeSnapshot(root)) {
    if (rel.ends_with("/")) continue;  // a folder made on the way holds nothing to read half-written
    auto was = before.find(rel);
    if (was != before.end() && was->second == content) continue;
    bool seen = false;
    for (std::filesystem::path at = (std::filesystem::path(root) / rel).lexically_normal();
         !seen && at.has_relative_path(); at = at.parent_path()) {
      seen = through.contains(at);
    }
    EXPECT_TRUE(seen) << rel << " changed without a temporary renamed into place or a marked path";
  }
  EXPECT_GT(result.moments, 0) << "the whole run met no moment, so no run is killed while it writes: does "
                                  "reset take away what the writer makes?";
  check(false);
  // Each run must end where it was sent: a writer that meets fewer moments after `reset` than the
  // whole run did (it found some work done, so `reset` does not restore what it reads) or more
  // would leave moments of the whole run never killed at, and pass without testing them.
  for (int moment = -1; moment <= result.moments; ++moment) {
    SCOPED_TRACE("killed at moment " + std::to_string(moment) + " of " + std::to_string(result.moments));
    reset();
    // A reset that leaves the tree other than the whole run found it would test other starts than
    // the one the moments were counted from (and a writer that meets the same moments from any
    // start would hide it).
    // The temporaries an earlier killed child left are no readable state (no command reads them).
    std::string differs;
    const std::map<std::string, std::string> now = TreeSnapshot(root);
    auto temporary = [](const std::string& rel) {
      return std::filesystem::path(rel).filename().string().starts_with(".vellora-tmp-");
    };
    for (const auto& [rel, content] : now) {
      auto was = before.find(rel);
      if (!temporary(rel) && (was == before.end() || was->second != content)) differs += " " + rel;
    }
    for (const auto& [rel, content] : before) {
      if (!now.contains(rel)) differs += " " + rel + " (gone)";
    }
    const bool restored = differs.empty();
    EXPECT_TRUE(restored) << "reset does not restore what the whole run started from under " << root << ":"
                          << differs;
    if (!restored) break;
    const ChildEnd run = RunKilledAt(write, moment);
    const bool killed = WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGKILL;
    if (run.status != -1) {
      EXPECT_TRUE(killed) << "the writer failed: status " << run.status << ": " << run.read;
    }
    const std::string expected = moment < result.moments ? KilledAt(moment) : ReturnedAfter(result.moments);
    const bool where_sent = !killed || run.read == expected;
    EXPECT_TRUE(where_sent)
        << "the writer " << run.read << " where it was sent to be " << expected
        << ": a run after reset meets other moments than the whole run, so reset does not "
           "restore all the writer reads";
    check(killed);
    // A child that hung (status -1, already failed at its deadline) would hang at every moment.
    if (::testing::Test::HasFatalFailure() || !where_sent || run.status == -1) break;
  }
  return result;
}

}  // namespace vellora::test
