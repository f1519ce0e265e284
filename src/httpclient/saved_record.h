// A record that a write's answer named, while the command still has steps to take with it (a
// read-back, a look-up, keeping its id in config.json). The record exists on the service whatever
// comes next: a stop or a failure in those steps names it, with the tool's command that goes on from
// it, so that the natural rerun never creates a second one.
#pragma once

#include <ostream>
#include <string>
#include <utility>

#include "base/error.h"
#include "base/error_guard.h"
#include "base/temp_guard.h"

namespace vellora::httpclient {

// While one lives, a stop (SIGINT, SIGTERM, SIGHUP) says on standard error (base::SignalNote)
//   stopped by SIGINT; saved with id <id>: <what>
//   keep it: <keep>
//   go on with: <go_on>
// (the keep line only while one is set), and Guard ends the text of a failure with the same
// lines. `go_on` is the tool's command that goes on from the saved record, as it runs when
// printed; it never creates the record again. Every text is shown as messages are.
class SavedRecord {
 public:
  SavedRecord(std::string what, std::string id, std::string go_on, std::string keep = "");
  SavedRecord(const SavedRecord&) = delete;
  SavedRecord& operator=(const SavedRecord&) = delete;

  // Replaces the keep line: what the user must do so that `go_on` finds the record ("" once the id
  // is kept where it looks).
  void Keep(std::string keep);

  // The lines it says, each ending with a line feed.
  std::string Lines() const;

  // Runs `step`; a vellora::Error it throws comes out with Lines() after its text, the failure as
  // its cause (an httpclient::OutcomeUnknownError stays one).
  template <class Step>
  auto Guard(Step&& step) -> decltype(step()) {
    return base::GuardErrors(std::forward<Step>(step), [this](const Error& e) { Rethrow(e); });
  }

  // Writes Lines() on `err`: for a step whose failure the command reports as a success all the same.
  void Tell(std::ostream& err) const;

 private:
  [[noreturn]] void Rethrow(const Error& e) const;
  void Show();

  std::string head_;
  std::string keep_;
  std::string go_on_;
  base::SignalNote note_;
};

}  // namespace vellora::httpclient
