#include "base/temp_guard.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <mutex>
#include <utility>

#include "base/files.h"

namespace vellora::base {
namespace {

constexpr int kSlots = 256;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Read by the signal handler: plain arrays of static storage, a slot's path written before the
// slot is marked in use.
char slot_paths[kSlots][PATH_MAX];
bool slot_is_folder[kSlots];
std::atomic<bool> slot_used[kSlots];

// A note's texts, swapped whole (the handler reads them as they stand at its start).
struct NoteText {
  std::string head;
  std::string lines;
};
constexpr int kNoteSlots = 8;
std::atomic<const NoteText*> notes[kNoteSlots];
// The order notes were made in, so that they are written in it whatever slot each took.
std::atomic<uint64_t> note_order[kNoteSlots];
std::atomic<uint64_t> next_note_order{1};

void WriteAll(const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(STDERR_FILENO, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<size_t>(n);
  }
}

void WriteAll(std::string_view text) { WriteAll(text.data(), text.size()); }

// The live notes with a head, oldest first; at most kNoteSlots.
int LiveNotes(const NoteText* out[kNoteSlots]) {
  int count = 0;
  uint64_t after = 0;
  for (;;) {
    int next = -1;
    uint64_t best = 0;
    for (int i = 0; i < kNoteSlots; ++i) {
      const NoteText* note = notes[i].load();
      const uint64_t order = note_order[i].load();
      if (note == nullptr || note->head.empty() || order <= after) continue;
      if (next < 0 || order < best) {
        next = i;
        best = order;
      }
    }
    if (next < 0) return count;
    out[count++] = notes[next].load();
    after = best;
  }
}

void WriteNotes(int signal_number) {
  const NoteText* live[kNoteSlots];
  const int count = LiveNotes(live);
  if (count == 0) return;
  WriteAll("\nstopped by ");
  WriteAll(signal_number == SIGINT ? "SIGINT" : signal_number == SIGTERM ? "SIGTERM" : "SIGHUP");
  for (int i = 0; i < count; ++i) {
    WriteAll("; ");
    WriteAll(live[i]->head);
  }
  WriteAll("\n");
  for (int i = 0; i < count; ++i) WriteAll(live[i]->lines);
}

extern "C" void RemovePendingAndEnd(int signal_number) {
  // A note written to a closed pipe would raise SIGPIPE and end the program here, before what it
  // must take away is gone and with another status than the stop's: the write fails instead.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
  WriteNotes(signal_number);
  for (int i = 0; i < kSlots; ++i) {
    if (slot_used[i].load() && !slot_is_folder[i]) ::unlink(slot_paths[i]);
  }
  // Folders in any order: each pass removes those emptied by the one before, innermost first.
  for (bool removed = true; removed;) {
    removed = false;
    for (int i = 0; i < kSlots; ++i) {
      if (slot_used[i].load() && slot_is_folder[i] && ::rmdir(slot_paths[i]) == 0) {
        slot_used[i].store(false);
        removed = true;
      }
    }
  }
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

void InstallHandlers() {
  for (int signal_number : kSignals) {
    struct sigaction old {};
    if (::sigaction(signal_number, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = RemovePendingAndEnd;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal_number, &action, nullptr);
  }
}

std::mutex slots_mutex;

// The innermost ScopedPendingTempHookForTesting alive, or null; the hook of the innermost
// ScopedSignalNoteHookForTesting alive, or null.
const ScopedPendingTempHookForTesting* pending_temp_hook = nullptr;
const ScopedSignalNoteHookForTesting::Hook* signal_note_hook = nullptr;

void InstallHandlersOnce() {
  static std::once_flag installed;
  std::call_once(installed, InstallHandlers);
}

}  // namespace

SignalNote::SignalNote() {
  InstallHandlersOnce();
  std::lock_guard<std::mutex> lock(slots_mutex);
  for (int i = 0; i < kNoteSlots; ++i) {
    if (note_order[i].load() != 0) continue;
    note_order[i].store(next_note_order++);
    slot_ = i;
    return;
  }
}

SignalNote::SignalNote(std::string head, std::string lines) : SignalNote() {
  Set(std::move(head), std::move(lines));
}

SignalNote::~SignalNote() {
  if (slot_ < 0) return;
  std::lock_guard<std::mutex> lock(slots_mutex);
  delete notes[slot_].exchange(nullptr);
  note_order[slot_].store(0);
}

void SignalNote::Set(std::string head, std::string lines) {
  if (slot_ < 0) return;
  const NoteText* note = new NoteText{std::move(head), std::move(lines)};
  delete notes[slot_].exchange(note);
  if (!note->head.empty() && signal_note_hook != nullptr) (*signal_note_hook)(note->head, note->lines);
}

ScopedSignalNoteHookForTesting::ScopedSignalNoteHookForTesting(Hook hook)
    : hook_(std::move(hook)), previous_(signal_note_hook) {
  signal_note_hook = &hook_;
}

ScopedSignalNoteHookForTesting::~ScopedSignalNoteHookForTesting() { signal_note_hook = previous_; }

PendingTemp::PendingTemp(const std::string& path, Kind kind) {
  InstallHandlersOnce();
  if (path.size() >= PATH_MAX) return;
  {
    std::lock_guard<std::mutex> lock(slots_mutex);
    for (int i = 0; i < kSlots; ++i) {
      if (slot_used[i].load()) continue;
      std::memcpy(slot_paths[i], path.c_str(), path.size() + 1);
      slot_is_folder[i] = kind == Kind::kFolder;
      slot_used[i].store(true);
      slot_ = i;
      break;
    }
  }
  if (pending_temp_hook != nullptr && pending_temp_hook->marked_) pending_temp_hook->marked_(path);
}

ScopedPendingTempHookForTesting::ScopedPendingTempHookForTesting(
    std::function<void(const std::string& path)> marked, std::function<void(const std::string& target)> renamed)
    : marked_(std::move(marked)), renamed_(std::move(renamed)), previous_(pending_temp_hook) {
  pending_temp_hook = this;
}

void NoteRenamedIntoPlace(const std::string& target) {
  if (pending_temp_hook != nullptr && pending_temp_hook->renamed_) pending_temp_hook->renamed_(target);
}

ScopedPendingTempHookForTesting::~ScopedPendingTempHookForTesting() { pending_temp_hook = previous_; }

PendingTemp::~PendingTemp() {
  if (slot_ < 0) return;
  std::lock_guard<std::mutex> lock(slots_mutex);
  slot_used[slot_].store(false);
}

namespace {

sigset_t CatchableSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal_number : kSignals) sigaddset(&set, signal_number);
  return set;
}

}  // namespace

HeldSignals::HeldSignals() {
  const sigset_t held = CatchableSignals();
  ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

HeldSignals::~HeldSignals() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

std::string PatternOfThisProcess(std::string_view pattern) {
  std::string out(pattern);
  const std::string pid = std::to_string(::getpid()) + "-";
  const size_t star = out.rfind('*');
  if (star == std::string::npos) return out + pid;
  return out.insert(star, pid);
}

void RemoveLeftoverTemps(const std::string& dir, std::string_view pattern, PendingTemp::Kind kind) {
  const std::string_view prefix = pattern.substr(0, pattern.rfind('*'));
  std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(dir.c_str()), ::closedir);
  if (!folder) return;
  const pid_t self = ::getpid();
  while (const dirent* entry = ::readdir(folder.get())) {
    const std::string_view name(entry->d_name);
    if (!name.starts_with(prefix)) continue;
    const std::string_view rest = name.substr(prefix.size());
    long pid = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
    if (error != std::errc() || end == rest.data() || end == rest.data() + rest.size() || *end != '-')
      continue;
    const std::string_view tail(end + 1, static_cast<size_t>(rest.data() + rest.size() - end - 1));
    if (tail.empty() || tail.find_first_not_of("0123456789") != std::string_view::npos) continue;
    if (pid <= 0 || pid == self) continue;
    // A program that still runs (or runs as another user: EPERM) may be writing it.
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    const std::string path = dir + "/" + std::string(name);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (kind == PendingTemp::Kind::kFile && S_ISREG(st.st_mode)) ::unlink(path.c_str());
    if (kind == PendingTemp::Kind::kFolder && S_ISDIR(st.st_mode)) {
      try {
        RemoveAll(path);
      } catch (const PathError&) {
        // A dead run's leftover that cannot be removed now stays for a later run: it is never
        // the target, so the write at hand goes on.
      }
    }
  }
}

}  // namespace vellora::base
