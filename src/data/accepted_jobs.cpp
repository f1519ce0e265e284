#include "data/accepted_jobs.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <sstream>

#include "base/error.h"
#include "console/guarded.h"

namespace vellora::data {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];

// Read by the signal handler: the note as it will be written, and the actions it stands in front
// of. The note is swapped whole, so the handler sees an old or a new one, never a part.
std::atomic<const std::string*> signal_note{nullptr};
struct sigaction previous_actions[kSignalCount];
bool handler_installed[kSignalCount];

void WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(STDERR_FILENO, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

// Writes the note, then hands the signal to whatever would have taken it without us (a handler
// that removes temporary files, or the default end of the program): the signal, raised again
// while it is blocked in here, arrives there as soon as this returns.
extern "C" void WriteNoteAndPassOn(int signal_number) {
  const int saved_errno = errno;
  const std::string_view name = signal_number == SIGINT    ? "SIGINT"
                                : signal_number == SIGTERM ? "SIGTERM"
                                                           : "SIGHUP";
  if (const std::string* note = signal_note.load()) {
    WriteAll("\nstopped by ");
    WriteAll(name);
    WriteAll(*note);
  }
  for (int i = 0; i < kSignalCount; ++i) {
    if (kSignals[i] == signal_number) ::sigaction(signal_number, &previous_actions[i], nullptr);
  }
  ::raise(signal_number);
  errno = saved_errno;
}

void InstallHandlers() {
  for (int i = 0; i < kSignalCount; ++i) {
    struct sigaction current {};
    // A signal the program was told to ignore stays ignored.
    if (::sigaction(kSignals[i], nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = WriteNoteAndPassOn;
    sigemptyset(&action.sa_mask);
    if (::sigaction(kSignals[i], &action, &previous_actions[i]) == 0) handler_installed[i] = true;
  }
}

// Puts back what was there before, unless someone installed their own handler meanwhile (which
// then already stands where ours stood).
void RemoveHandlers() {
  for (int i = 0; i < kSignalCount; ++i) {
    if (!handler_installed[i]) continue;
    handler_installed[i] = false;
    struct sigaction current {};
    if (::sigaction(kSignals[i], nullptr, &current) == 0 && current.sa_handler == WriteNoteAndPassOn)
      ::sigaction(kSignals[i], &previous_actions[i], nullptr);
  }
}

void SetNote(std::unique_ptr<const std::string> note) {
  delete signal_note.exchange(note.release());
}

// `text` as the message stream would show it: no credential, no terminal control.
std::string AsMessage(const std::string& text) {
  std::ostringstream shown;
  {
    console::GuardedStream guarded(shown, {.escape_controls = true});
    guarded << text;
    guarded.Finish();
  }
  return shown.str();
}

}  // namespace

AcceptedJobs::AcceptedJobs(std::ostream& err) : err_(err) {}

AcceptedJobs::~AcceptedJobs() {
  if (listed_.empty()) return;
  RemoveHandlers();
  SetNote(nullptr);
}

void AcceptedJobs::Add(const std::string& id, const std::string& detail, const std::string& listed) {
  const std::string shown = id.empty() ? "<no jobId>" : id;
  err_ << "job " << shown << " accepted" << detail << '\n';
  err_.flush();
  if (listed_.empty()) InstallHandlers();
  listed_.push_back(shown + listed);
  SetNote(std::make_unique<const std::string>(AsMessage(Suffix()) + "\n"));
}

std::string AcceptedJobs::Suffix() const {
  if (listed_.empty()) return "";
  std::string text = "; jobs already accepted: ";
  for (size_t i = 0; i < listed_.size(); ++i) text += (i == 0 ? "" : ", ") + listed_[i];
  return text;
}

void AcceptedJobs::Rethrow(const Error& e) const {
  if (listed_.empty()) throw;
  throw Error(std::string(e.what()) + Suffix(), std::current_exception());
}

}  // namespace vellora::data
