#include "support/child_wait.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

namespace vellora::test {
namespace {

// A child that never ends fails the test at the deadline, naming where it waited, and is killed;
// one that ends in time gives what it wrote and its status. (Forked, hence the name.)
TEST(ChildWaitTest, KilledAtTheDeadlineAChildThatHangsSaysWhereItWaits) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    (void)!::write(fds[1], "started", 7);
    ::pause();
    ::_exit(0);
  }
  ::close(fds[1]);
  ChildEnd end;
  EXPECT_NONFATAL_FAILURE(end = AwaitChild(pid, fds[0], "the sleeper", std::chrono::milliseconds(300)),
                          "the sleeper: the child");
  EXPECT_EQ(end.read, "started");
  EXPECT_EQ(end.status, -1);
  EXPECT_EQ(::kill(pid, 0), -1) << "killed and reaped";

  pid = ::fork();
  if (pid == 0) ::pause();
  EXPECT_NONFATAL_FAILURE(ReapChild(pid, "the sleeper", std::chrono::milliseconds(300)),
                          "still ran after 300 ms and was killed; it waited in ");

  ASSERT_EQ(::pipe(fds), 0);
  pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    (void)!::write(fds[1], "done", 4);
    ::_exit(7);
  }
  ::close(fds[1]);
  end = AwaitChild(pid, fds[0], "the quick one");
  EXPECT_EQ(end.read, "done");
  EXPECT_TRUE(WIFEXITED(end.status) && WEXITSTATUS(end.status) == 7) << end.status;
}

}  // namespace
}  // namespace vellora::test
