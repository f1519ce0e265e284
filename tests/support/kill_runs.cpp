#include "support/kill_runs.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <exception>
#include <filesystem>
#include <string_view>
#include <thread>

#include "base/files.h"

namespace vellora::test {
namespace {

using Clock = std::chrono::steady_clock;

pid_t StartChild(const std::function<void()>& write) {
  pid_t pid = ::fork();
  if (pid != 0) return pid;
  int status = 0;
  try {
    write();
  } catch (...) {
    status = 1;
  }
  ::_exit(status);
}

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

KillRuns KillAtSpreadMoments(int runs, const std::function<void()>& reset, const std::function<void()>& write,
                             const std::function<void(bool killed)>& check) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  if (test == nullptr || !std::string_view(test->name()).starts_with("Killed")) {
    ADD_FAILURE() << "a test that kills forked writers must be named Killed..., so that it runs in the "
                     "shard of forking tests";
    return {};
  }
  reset();
  const Clock::time_point start = Clock::now();
  Reap(StartChild(write));
  const Clock::duration whole = Clock::now() - start;
  check(false);

  KillRuns result;
  for (int i = 0; i < runs; ++i) {
    reset();
    const Clock::duration delay = whole * i / (runs - 1 > 0 ? runs - 1 : 1);
    pid_t pid = StartChild(write);
    std::this_thread::sleep_for(delay);
    ::kill(pid, SIGKILL);
    int status = Reap(pid);
    bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    (killed ? result.killed : result.finished)++;
    check(killed);
    if (::testing::Test::HasFatalFailure()) break;
  }
  return result;
}

}  // namespace vellora::test
