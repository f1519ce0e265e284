#include "support/kill_runs.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <string_view>

#include "base/files.h"
#include "base/temp_guard.h"

namespace vellora::test {
namespace {

// The child's wait status; a child that ended by itself must have ended well.
int Reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  if (!WIFSIGNALED(status)) {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the writer failed: status " << status;
  }
  return status;
}

// Runs `write` in a child that kills itself at its `moment`-th moment (-1: before it starts), or
// once it has returned when it has no such moment; returns its wait status.
int RunKilledAt(const std::function<void()>& write, int moment) {
  const pid_t pid = ::fork();
  if (pid != 0) return Reap(pid);
  int seen = 0;
  auto at = [&](const std::string&) {
    if (seen++ == moment) ::raise(SIGKILL);
  };
  base::ScopedPendingTempHookForTesting hook(at, at);
  if (moment < 0) ::raise(SIGKILL);
  int status = 0;
  try {
    write();
  } catch (...) {
    status = 1;
  }
  if (status == 0) ::raise(SIGKILL);
  ::_exit(status);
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
                             const std::function<void()>& write, const std::function<void(bool killed)>& check) {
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
  check(false);
  for (int moment = -1; moment <= result.moments; ++moment) {
    SCOPED_TRACE("killed at moment " + std::to_string(moment) + " of " + std::to_string(result.moments));
    reset();
    const int status = RunKilledAt(write, moment);
    const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    EXPECT_TRUE(killed) << "the writer failed: status " << status;
    if (killed) ++result.killed;
    check(killed);
    if (::testing::Test::HasFatalFailure()) break;
  }
  return result;
}

}  // namespace vellora::test
