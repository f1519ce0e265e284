// Crash tests of writers: the writer runs in a child process that ends itself with SIGKILL (which
// no code can catch or clean up after) at each moment the writer changes what a reader could see.
#pragma once

#include <functional>
#include <map>
#include <string>

namespace vellora::test {

struct KillRuns {
  // Moments of the whole run (temporaries marked and renamed into place), each of which a killed
  // run reached: a test fails when one was not.
  int moments = 0;
};

// Runs `write` once whole in this process after `reset`, noting each moment a writer marks
// something it would take away (a temporary file or folder, a file it creates) and each moment it
// renames a temporary into place (base::ScopedPendingTempHookForTesting), and calls check(false).
// Every file that whole run added or changed under `root` must have gone through such a moment
// (itself, or a folder above it, marked or renamed): a file written in place could be read half
// written, and no moment here would stop its writer. Then, for a moment before the first write, for
// each moment of the whole run and for one after `write` returned: `reset`, `write` in a forked
// child that kills itself there, and check(true). A whole run that met no moment fails the test.
// The child says through a pipe where it ended: one that returned before it met its moment, or met
// a moment more than the whole run, fails the test (`reset` must restore all the writer reads, else
// a run takes an "already done" road and tests no moment), as does an exception out of `write`
// (which ends the child with status 1, through _exit: no destructor or exit handler of this process
// runs there) and a child that still runs after kChildDeadline (support/child_wait.h), which is
// killed. Not for a writer that needs threads this process holds locks for. The calling test's name
// must start with "Killed" (else it fails): such tests run in a program of their own, where a fork
// is cheap (tests/CMakeLists.txt).
KillRuns KillAtWriterMoments(const std::string& root, const std::function<void()>& reset,
                             const std::function<void()>& write, const std::function<void(bool killed)>& check);

// What lies under `root` (nothing when it is missing): each folder as "<rel>/" -> "", each other
// entry as "<rel>" -> its content. Entries named ".tmp-*", the temporary names a killed writer
// may leave behind for no command to read, are left out with all they hold.
std::map<std::string, std::string> TreeSnapshot(const std::string& root);

}  // namespace vellora::test
