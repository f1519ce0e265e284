/*
 * Answers each request for live replay commands or option arguments with an empty list, whatever
 * it is given. The parameters are unnamed, as nothing reads them. Callers get no entries from
 * here, so setupSvcLiveReplayCompletionNextCommands returns an empty list for blocked evidence.
 */
#include "vador/livereplay/completion/evidence_commands.h"

namespace vellora::vador {

StringList setupSvcLiveReplayPreflightEvidenceCollectionCommands(const setupSvcLiveReplayGapResult&,
                                                                 const std::string&) {
  return {};
}

StringList setupSvcLiveReplayPreflightEvidenceWorklistCommands(const setupSvcLiveReplayGapResult&,
                                                               const std::string&) {
  return {};
}

StringList setupSvcLiveReplayPreflightSourceBatchCommands(std::string_view, std::string_view,
                                                          const setupSvcLiveReplayGapOptions&,
                                                          const std::string&) {
  return {};
}

StringList setupSvcLiveReplayWorklistOptionArgs(const setupSvcLiveReplayGapOptions&) { return {}; }

StringList setupSvcLiveReplayUniqueCommands(const StringList&) { return {}; }

}  // namespace vellora::vador
