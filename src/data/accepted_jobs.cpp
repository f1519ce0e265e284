#include "data/accepted_jobs.h"

#include <utility>

#include "base/error.h"
#include "console/request_note.h"

namespace vellora::data {

AcceptedJobs::AcceptedJobs(std::ostream& err, std::string status_command)
    : err_(err), status_command_(std::move(status_command)) {}

void AcceptedJobs::Add(const std::string& id, const std::string& detail, const std::string& listed) {
  const std::string shown = id.empty() ? "<no jobId>" : id;
  // Listed for a stop first: one that comes while the line is written still names the job.
  listed_.push_back(shown + listed);
  note_.Set(console::MessageText(Suffix().substr(2)),
            console::InFlightLines(status_command_ + " <jobId>, for each of them"));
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
  throw Error(std::string(e.what()) + Suffix(), std::current_exception());
}

}  // namespace vellora::data
