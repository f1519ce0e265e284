/*
 * Composes one text from a saved record's id, its keep line and the command to go on with, and
 * gives it to the signal note, a stream or a rethrown error.
 */
#include "httpclient/saved_record.h"

#include <utility>

#include "console/request_note.h"
#include "httpclient/transport.h"

namespace vellora::httpclient {

SavedRecord::SavedRecord(std::string what, std::string id, std::string go_on, std::string keep)
    : head_("saved with id " + console::MessageText(id) + ": " + console::MessageText(what)),
      keep_(std::move(keep)),
      go_on_(std::move(go_on)) {
  Show();
}

void SavedRecord::Keep(std::string keep) {
  keep_ = std::move(keep);
  Show();
}

std::string SavedRecord::Lines() const {
  std::string lines = head_ + "\n";
  if (!keep_.empty()) lines += "keep it: " + console::MessageText(keep_) + "\n";
  return lines + console::InFlightLines("", go_on_.empty() ? "" : "go on with: " + go_on_);
}

void SavedRecord::Show() {
  const std::string lines = Lines();
  // Lines() starts with head_ and a line feed; skipping both keeps the head from appearing twice.
  note_.Set(head_, lines.substr(head_.size() + 1));
}

void SavedRecord::Tell(std::ostream& err) const {
  err << Lines();
  err.flush();
}

void SavedRecord::Rethrow(const Error& e) const {
  std::string text = std::string(e.what()) + "\n" + Lines();
  text.pop_back();
  // Throwing plain Error here would lose the subtype; current_exception() yields the cause only
  // while a handler is active.
  if (dynamic_cast<const OutcomeUnknownError*>(&e) != nullptr)
    throw OutcomeUnknownError(text, std::current_exception());
  throw Error(text, std::current_exception());
}

}  // namespace vellora::httpclient
