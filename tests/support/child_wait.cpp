/*
 * Waits for a forked child under a deadline and, when it overstays, records a test failure that
 * says where it was stuck. AwaitChild first drains the child's pipe, then hands over to ReapBy
 * with the same deadline, so reading and reaping share one limit; ReapChild goes straight to
 * ReapBy. ReapBy polls for the exit status and, once time is up, gathers the diagnosis, kills the
 * child and reaps it.
 */
#include "support/child_wait.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace vellora::test {
namespace {

std::string ProcFile(pid_t pid, const char* name) {
  std::ostringstream text;
  // A file that cannot be opened or is empty adds nothing, so the result is "" and the report
  // simply has a gap.
  text << std::ifstream("/proc/" + std::to_string(pid) + "/" + name).rdbuf();
  return text.str();
}

// The user-space stacks gdb shows of a stopped process, or "" without gdb.
std::string UserStacks(pid_t pid) {
  if (std::system("command -v gdb >/dev/null 2>&1") != 0) return "";
  // The 60 second cap keeps a stuck gdb from replacing one hang with another; this time comes on
  // top of the caller's limit.
  const std::string command = "timeout 60 gdb -nx -batch -p " + std::to_string(pid) +
                              " -ex 'thread apply all bt 30' </dev/null 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return "";
  std::string out;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
  ::pclose(pipe);
  return out;
}

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  // Never negative, since poll would take a negative time-out as waiting for ever.
  return static_cast<int>(std::max<int64_t>(0, left.count()));
}

int ReapBy(pid_t pid, std::string_view what, Clock::time_point deadline, std::chrono::milliseconds limit,
           std::string_view wrote) {
  for (;;) {
    int status = 0;
    const pid_t got = ::waitpid(pid, &status, WNOHANG);
    if (got == pid) return status;
    if (got < 0 && errno != EINTR) {
      ADD_FAILURE() << what << ": waitpid failed: " << std::strerror(errno);
      return -1;
    }
    // Tested after waitpid, so a child that has already ended gives its status even when the
    // deadline has passed.
    if (MsLeft(deadline) == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Must come before the kill: a dead process has no stacks left to show.
  const std::string where = WhereItWaits(pid);
  ::kill(pid, SIGKILL);
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  ADD_FAILURE() << what << ": the child " << pid << " still ran after " << limit.count()
                << " ms and was killed; it waited in " << where << "what it wrote:\n"
                << wrote;
  return -1;
}

}  // namespace

std::string WhereItWaits(pid_t pid) {
  return ProcFile(pid, "wchan") + "\nkernel stack:\n" + ProcFile(pid, "stack") + "threads:\n" +
         UserStacks(pid);
}

int ReapChild(pid_t pid, std::string_view what, std::chrono::milliseconds limit) {
  return ReapBy(pid, what, Clock::now() + limit, limit, "");
}

ChildEnd AwaitChild(pid_t pid, int fd, std::string_view what, std::chrono::milliseconds limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  ChildEnd end;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, MsLeft(deadline));
    if (ready < 0 && errno == EINTR) continue;
    // Zero means the deadline passed; ReapBy then finds no time left and reports the child.
    if (ready <= 0) break;
    char buf[4096];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    end.read.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  // A child that closed the pipe is on its way out; one that has not may still end in time.
  end.status = ReapBy(pid, what, deadline, limit, end.read);
  return end;
}

}  // namespace vellora::test
