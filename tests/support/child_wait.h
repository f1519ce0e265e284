// Waiting for a forked child with a deadline: a child that hangs (on a lock another thread held
// at the fork, say) fails its test at once, naming where it waits, instead of holding the whole
// shard until ctest's time-out ends it without a word.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>

namespace vellora::test {

// Long enough for any child of a test on a loaded machine; far below a shard's time-out.
inline constexpr std::chrono::seconds kChildDeadline{120};

// Where the process `pid` waits: the kernel function it sleeps in (/proc/<pid>/wchan), its
// kernel stack (readable by root, as on CI) and, when gdb is on the PATH, the stack of each of
// its threads.
std::string WhereItWaits(pid_t pid);

struct ChildEnd {
  std::string read;  // all the child wrote to the pipe
  int status = -1;   // its wait status; -1 when it was still running at the deadline
};

// Reaps the child `pid`, waiting at most `limit`: gives its wait status, or -1 when it still ran
// then, when the test fails naming `what` and where the child waits (WhereItWaits), and the child
// is killed and reaped.
int ReapChild(pid_t pid, std::string_view what, std::chrono::milliseconds limit = kChildDeadline);

// Reads `fd`, the read end of a pipe whose write end the child `pid` holds, to its end, and reaps
// the child, for at most `limit` in all; closes `fd`. A child still running then fails the test as
// in ReapChild, with what it wrote.
ChildEnd AwaitChild(pid_t pid, int fd, std::string_view what,
                    std::chrono::milliseconds limit = kChildDeadline);

}  // namespace vellora::test
