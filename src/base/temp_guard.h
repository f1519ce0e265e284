// The temporary files of atomic rewrites, which must not outlive the program: one that is being
// written is removed when SIGINT, SIGTERM or SIGHUP ends the program, and one that a killed
// program left behind is removed by the next rewrite in its folder. The same guard takes away
// what a creator made when such a signal stops it half-way (base/files.h, CreationUndo). The same
// signals first name what the program had the tenant do that it can no longer report (SignalNote).
#pragma once

#include <signal.h>

#include <functional>
#include <string>
#include <string_view>

namespace vellora::base {

// Marks `path` as being written for as long as the guard lives: a catchable signal that ends the
// program first removes it. The first guard installs handlers for SIGINT, SIGTERM and SIGHUP
// (one that the program was told to ignore stays ignored); a handler removes every marked file,
// then every marked folder that is empty by then (never recursively; a folder marked inside
// another goes first, whatever the order of marking), and ends the program with the signal, as it
// would have ended without one. At most 256 paths are marked at once (a creator of a whole
// scaffold marks each of its files and folders); further ones are not guarded.
class PendingTemp {
 public:
  enum class Kind { kFile, kFolder };
  explicit PendingTemp(const std::string& path, Kind kind = Kind::kFile);
  ~PendingTemp();
  PendingTemp(const PendingTemp&) = delete;
  PendingTemp& operator=(const PendingTemp&) = delete;

 private:
  int slot_ = -1;
};

// Test seam: while one lives, every PendingTemp calls `marked` with its path once it is marked,
// and every atomic rewrite calls `renamed` (when given) with its target right after its temporary
// took the target's name, so that a test can end the program at each moment a writer has
// something to take away or has just put a file in place (a signal raised while they are held
// comes when the hold ends).
class ScopedPendingTempHookForTesting {
 public:
  explicit ScopedPendingTempHookForTesting(std::function<void(const std::string& path)> marked,
                                           std::function<void(const std::string& target)> renamed = {});
  ~ScopedPendingTempHookForTesting();
  ScopedPendingTempHookForTesting(const ScopedPendingTempHookForTesting&) = delete;
  ScopedPendingTempHookForTesting& operator=(const ScopedPendingTempHookForTesting&) = delete;

 private:
  std::function<void(const std::string& path)> marked_;
  std::function<void(const std::string& target)> renamed_;
  const ScopedPendingTempHookForTesting* previous_;
  friend class PendingTemp;
  friend void NoteRenamedIntoPlace(const std::string& target);
};

// Called by a writer right after it renamed a temporary file or folder to `target`: the test seam
// above sees the moment. Does nothing else.
void NoteRenamedIntoPlace(const std::string& target);

// Holds SIGINT, SIGTERM and SIGHUP back for as long as it lives (in the calling thread), so that
// a path made and then marked is never left between the two; one that came meanwhile is handled
// when the hold ends.
class HeldSignals {
 public:
  HeldSignals();
  ~HeldSignals();
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  sigset_t previous_;
};

// What the program must say when SIGINT, SIGTERM or SIGHUP ends it while the note lives: the
// requests it sent whose answers it will never see, and what it had the service accept. The
// handler of PendingTemp writes, before it removes anything, "\nstopped by <SIGINT|SIGTERM|
// SIGHUP>", then "; " and the head of each live note in the order they were made, a line feed,
// then the lines of each note (each ending with a line feed). A note with an empty head says
// nothing. The texts are written as given: callers make them safe to show. Notes are swapped
// whole, so the handler writes an old text or a new one, never a part. At most 8 live at once;
// further ones say nothing.
class SignalNote {
 public:
  SignalNote();
  SignalNote(std::string head, std::string lines = "");
  ~SignalNote();
  SignalNote(const SignalNote&) = delete;
  SignalNote& operator=(const SignalNote&) = delete;

  // Replaces the note's texts.
  void Set(std::string head, std::string lines = "");

 private:
  int slot_ = -1;
};

// Test seam: while one lives, `hook` is called with the texts of every note set with a non-empty
// head, once they are in place: a test can see what a stop would say, or stop the program, at
// each moment a note stands.
class ScopedSignalNoteHookForTesting {
 public:
  using Hook = std::function<void(const std::string& head, const std::string& lines)>;
  explicit ScopedSignalNoteHookForTesting(Hook hook);
  ~ScopedSignalNoteHookForTesting();
  ScopedSignalNoteHookForTesting(const ScopedSignalNoteHookForTesting&) = delete;
  ScopedSignalNoteHookForTesting& operator=(const ScopedSignalNoteHookForTesting&) = delete;

 private:
  Hook hook_;
  const Hook* previous_;
};

// The name pattern of a temporary file of this process: `pattern` (whose "*" becomes random
// text) with this process's id before the "*", so that a leftover can be told from a file that
// a running program is still writing.
std::string PatternOfThisProcess(std::string_view pattern);

// Removes from `dir` the temporary files (or, with kFolder, the temporary folders and everything
// in them, links not followed) named after `pattern` by PatternOfThisProcess whose program no
// longer runs: the text before the "*", a process id, "-" and digits only, so that the
// temporaries of a longer name ("x-5" beside "x") are never taken for leftovers. Never fails:
// what cannot be read or removed stays.
void RemoveLeftoverTemps(const std::string& dir, std::string_view pattern,
                         PendingTemp::Kind kind = PendingTemp::Kind::kFile);

}  // namespace vellora::base
