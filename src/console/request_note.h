// What a stop must not leave unsaid: a request that changes the tenant, sent and not yet
// answered. When SIGINT, SIGTERM or SIGHUP ends the program while one is in flight, the service
// may have done what it was asked, and only the user can find out; the note tells them what was
// sent and the command that finds out, so that a retry does not do it twice.
#pragma once

#include <string>
#include <string_view>

#include "base/temp_guard.h"

namespace vellora::console {

// `word` for a printed command line: as it is when made only of ASCII letters, digits and
// _ @ % + = : , . / -; otherwise inside single quotes, each "'" written as '\''.
std::string ShellWord(std::string_view word);

// `text` as the message stream shows it: control characters escaped (GuardOptions).
std::string MessageText(std::string_view text);

// While it lives, a signal that ends the program writes on standard error (base::SignalNote):
//   stopped by SIGINT; sent with its outcome unknown: <what>
//   find out with: <check>
// followed by `more`, a line feed after each of its lines. `what`, `check` and `more` are shown
// as MessageText shows them. An empty `check` leaves its line out.
class InFlightRequest {
 public:
  InFlightRequest(std::string_view what, std::string_view check, std::string_view more = "");
  InFlightRequest(const InFlightRequest&) = delete;
  InFlightRequest& operator=(const InFlightRequest&) = delete;

 private:
  base::SignalNote note_;
};

// The head and lines InFlightRequest gives its note, for a caller that keeps a note of its own.
std::string InFlightHead(std::string_view what);
std::string InFlightLines(std::string_view check, std::string_view more = "");

}  // namespace vellora::console
