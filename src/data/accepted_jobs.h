// The jobs a command had the service accept before it goes on to wait for them or read their
// results. A failure after that, or a signal that stops the wait, must not leave the user without
// their ids: the obvious retry of a bulk load would insert the same rows twice.
#pragma once

#include <exception>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/error_guard.h"
#include "base/temp_guard.h"

namespace vellora::data {

// Names each accepted job on `err` as it is added, and again after the text of any later failure
// (Guard) and on standard error when SIGINT, SIGTERM or SIGHUP ends the program while it lives
// (base::SignalNote): "jobs already accepted: <id><listed>, ..." on the "stopped by" line, then
// "find out with: <status_command> <id>" for each of them.
class AcceptedJobs {
 public:
  AcceptedJobs(std::ostream& err, std::string status_command);
  AcceptedJobs(const AcceptedJobs&) = delete;
  AcceptedJobs& operator=(const AcceptedJobs&) = delete;

  // Prints "job <id> accepted<detail>" on `err` and lists "<id><listed>" among the accepted jobs.
  // An empty id is shown as "<no jobId>".
  void Add(const std::string& id, const std::string& detail, const std::string& listed);

  // "; jobs already accepted: <id><listed>, ..." ("" while none was added).
  std::string Suffix() const;

  // Runs `step`; a failure comes out with Suffix() after its own text and the failure as its cause
  // (when the outcome of its request is unknown: after its first line, then the find-out of each
  // job, and still an httpclient::OutcomeUnknownError).
  template <class Step>
  auto Guard(Step&& step) -> decltype(step()) {
    return base::GuardErrors(std::forward<Step>(step), [this](const Error& e) { Rethrow(e); });
  }

 private:
  [[noreturn]] void Rethrow(const Error& e) const;

  std::ostream& err_;
  std::string status_command_;
  std::vector<std::string> listed_;
  std::string find_out_;  // the note's lines
  base::SignalNote note_;
};

}  // namespace vellora::data
