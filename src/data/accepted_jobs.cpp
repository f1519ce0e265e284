#include "data/accepted_jobs.h"

#include <algorithm>
#include <utility>

#include "base/error.h"
#include "console/request_note.h"
#include "httpclient/transport.h"

namespace vellora::data {

AcceptedJobs::AcceptedJobs(std::ostream& err, std::string status_command)
    : err_(err), status_command_(std::move(status_command)) {}

void AcceptedJobs::Add(const std::string& id, const std::string& detail, const std::string& listed) {
  const std::string shown = id.empty() ? "<no jobId>" : id;
  // Listed for a stop first: one that comes while the line is written still names the job.
  listed_.push_back(shown + listed);
  // Each job its own command, which runs as printed; one without an id has none.
  if (!id.empty()) find_out_ += console::InFlightLines(status_command_ + " " + console::ShellWord(id));
  note_.Set(console::MessageText(Suffix().substr(2)), find_out_);
  err_ << "job " << shown << " accepted" << detail << '\n';
  err_.flush();
}

std::string AcceptedJobs::Suffix() const {
  if (listed_.empty()) return "";
  std::string text = "; jobs already accepted: ";
  for (size_t i = 0; i < listed_.size(); ++i) text += (i == 0 ? "" : ", ") + listed_[i];
  return text;
}

void AcceptedJobs::Rethrow(const Error& e) const {
  if (listed_.empty()) throw;
  std::string text = e.what();
  // A request whose answer was lost stays one whose outcome is unknown: the jobs and their
  // find-outs go after its first line, before the lines that name it.
  if (dynamic_cast<const httpclient::OutcomeUnknownError*>(&e) != nullptr) {
    std::string jobs = Suffix();
    if (!find_out_.empty()) jobs += "\n" + find_out_.substr(0, find_out_.size() - 1);
    text.insert(std::min(text.find('\n'), text.size()), jobs);
    throw httpclient::OutcomeUnknownError(text, std::current_exception());
  }
  throw Error(text + Suffix(), std::current_exception());
}

}  // namespace vellora::data
