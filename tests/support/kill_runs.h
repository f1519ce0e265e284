// Crash tests of writers: the writer runs in a child process that is killed (SIGKILL, which no
// code can catch or clean up after) at moments spread over the time one whole run takes.
#pragma once

#include <functional>
#include <map>
#include <string>

namespace vellora::test {

struct KillRuns {
  int killed = 0;    // runs that ended by the kill
  int finished = 0;  // runs that were done before the kill came
};

// First times one whole run of `write` in a child (after `reset`), then `runs` times: `reset`,
// start `write` in a forked child, kill it after the i-th of `runs` delays spread evenly over that
// time (the first at once, the last at its end), wait for it, and call `check` with whether the
// child was killed before it ended. The child ends with _exit (no destructor or exit handler of
// this process runs there); an exception out of `write` ends it with status 1, which fails the
// test. Not for a test with threads of its own that hold locks the writer needs. The calling
// test's name must start with "Killed" (else it fails): such tests run in a fresh program of their
// own, where a fork is cheap (tests/CMakeLists.txt).
KillRuns KillAtSpreadMoments(int runs, const std::function<void()>& reset, const std::function<void()>& write,
                             const std::function<void(bool killed)>& check);

// What lies under `root` (nothing when it is missing): each folder as "<rel>/" -> "", each other
// entry as "<rel>" -> its content. Entries named ".tmp-*", the temporary names a killed writer
// may leave behind for no command to read, are left out with all they hold.
std::map<std::string, std::string> TreeSnapshot(const std::string& root);

}  // namespace vellora::test
