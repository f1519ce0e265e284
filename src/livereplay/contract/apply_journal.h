// The journal an executed apply capture run keeps beside its run folder ("run-000003-journal.jsonl"):
// one line per step, appended and never rewritten. Its first line holds what the run takes (each
// record with its key, in order) and what the earlier runs of the folder left (the records they
// applied, those whose outcome is unknown); each later line one record's state, written before the
// apply is sent (on the disk before the request leaves) and after its answer. The run's batches
// (the records not applied, the applies whose outcome is unknown, the hydrate of every record
// applied) are derived from it: written whole at the end of the run, and until then each batch
// file names the journal, so that a stop, a SIGKILL or a lost machine leaves batches that say what
// the journal says, and every reader of a batch (the apply capture, the snapshot from changes, the
// next run, the planning scans) reads them the same way.
#pragma once

#include <cstddef>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellora::livereplay::contract {

// The files a run keeps beside its folder, named after it.
inline constexpr std::string_view kApplyJournalSuffix = "-journal.jsonl";
inline constexpr std::string_view kApplyRetrySuffix = "-retry.json";
inline constexpr std::string_view kApplyUnknownSuffix = "-unknown.json";

// The mark of a record in an outcome-unknown batch: its plan was sent to be applied and no whole
// answer came.
inline constexpr std::string_view kApplyOutcomeKey = "applyOutcome";
inline constexpr std::string_view kApplyOutcomeUnknown = "unknown";

// A batch written while its run goes on holds, besides the packet's fields, the journal's file
// name (beside the batch, in its "operationResultsDir") and which of the three it is.
inline constexpr std::string_view kApplyJournalKey = "applyJournal";
inline constexpr std::string_view kApplyJournalBatchKey = "applyJournalBatch";

enum class ApplyBatch { kRetry, kUnknown, kHydrate };
std::string_view ApplyBatchWord(ApplyBatch batch);  // "retry", "unknown", "hydrate"

// A record's state in the journal.
enum class ApplyStep {
  kApplying,  // its apply (or the look-up of its plan) is being sent: unknown until an answer
  kApplied,   // the service named the plan applied
  kFailed,    // known not applied
  kUnknown,   // sent, and no whole answer came
  kSkipped,   // settled by an earlier record of the run (the same record twice): never sent
};

// The first line: the records the run takes, each with its key, in order, and what earlier runs
// left (applied and outcome-unknown records by key). Ends with a line feed.
std::string ApplyJournalHead(const std::vector<std::pair<std::string, const nlohmann::json*>>& records,
                             const std::map<std::string, nlohmann::json>& applied,
                             const std::map<std::string, nlohmann::json>& unknown);

// A step of the record at position `at` of the head: the plan it was applied by, and, for an
// applied record that names no operation id itself, the id its answer named. Ends with a line feed.
std::string ApplyJournalStep(size_t at, ApplyStep step, std::string_view plan_id = "",
                             std::string_view operation_id = "");

// The three batches the journal's text says, as the run would write them: the records not applied
// (failed or never sent, in the run's order), the outcome-unknown records (marked, with their plan
// ids) and every record applied across the runs (with the operation id the answer named), those
// two by key. A last line cut short is not read. Throws Error when the first line is no journal's.
struct ApplyJournalBatches {
  std::vector<nlohmann::json> retry;
  std::vector<nlohmann::json> unknown;
  std::vector<nlohmann::json> hydrate;
  const std::vector<nlohmann::json>& Of(ApplyBatch batch) const;
};
ApplyJournalBatches DeriveApplyBatches(std::string_view journal);

// `packet` with the records of the batch it stands for, derived from the journal it names (read
// only inside the project), under "artifacts", and the journal's fields taken away; a packet that
// names no journal as it is. Throws "apply journal <path>: <reason>" when the journal cannot be
// read.
nlohmann::json WithJournalRecords(std::string_view project, const nlohmann::json& packet, const std::string& cwd);

// The records under "artifacts" of the batch file at `path` (resolved), its journal read when it
// names one; [] for a file that cannot be read.
std::vector<nlohmann::json> ReadApplyBatchRecords(std::string_view project, const std::string& path,
                                                  const std::string& cwd);

// The latest run's outcome-unknown batch under `directory` (resolved against `project`, read only
// inside it) when it holds a record: `directory` joined with its name; else "".
std::string LatestApplyUnknownBatch(std::string_view project, std::string_view directory, const std::string& cwd);

// The apply capture run on that batch under the default results folder, as printed for an operator
// (each of its plans looked up, none applied); "" when no outcome is unknown. The planning scans
// and the completion audit name it, so that an apply left unknown by a stop, a lost answer or a
// killed run is never left pending without its find-out.
std::string ApplyOutcomesFindOutCommand(std::string_view project, const std::string& cwd);

}  // namespace vellora::livereplay::contract
