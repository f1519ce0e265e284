#include "livereplay/capture/apply_capture.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <span>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <cstring>
#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "base/temp_guard.h"
#include "base/unicode.h"
#include "console/request_note.h"
#include "httpclient/transport.h"
#include "livereplay/capture/records.h"
#include "livereplay/capture/service.h"
#include "livereplay/contract/apply_journal.h"
#include "livereplay/contract/apply_options.h"
#include "livereplay/contract/command_line.h"
#include "livereplay/contract/layout.h"
#include "livereplay/contract/safe_writer.h"
#include "livereplay/contract/stages.h"
#include "livereplay/contract/tree_identity.h"
#include "livereplay/fixtures/request_fixtures.h"
#include "livereplay/verify/predicates.h"
#include "metadata/plan_requests.h"
#include "metadata/values.h"

namespace vellora::livereplay::capture {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// The confirmation MetadataService asks of a physical purge of objects.
constexpr std::string_view kApplyCapturePurgeApproval = "IZWGNKR_BCWKZQ_JGEDNBJM_JBEPVA_FAUPRUAN";

std::map<std::string, std::string> ApplyCaptureCommands(std::string_view project, std::string_view input_file) {
  const std::string input = input_file.empty() ? "" : contract::ImportArgument(input_file);
  return {
      {"captureApplyResults",
       ApprovedApplyCommand(project, kApplyCaptureMode, input.empty() ? "<@worklist-or-packet.json>" : input,
                            contract::ApprovalPhrase(contract::Stage::kApplyCapture))},
      {"hydrateSnapshots",
       ApprovedApplyCommand(project, contract::ApplyWord(contract::Stage::kSnapshotFromChanges),
                            input.empty() ? "<@worklist-or-packet-with-applyResultsDir.json>" : input,
                            contract::ApprovalPhrase(contract::Stage::kSnapshotFromChanges))},
      {"validateCompleteSource", contract::ShellCommand("vellora scan vador")
                                     .Path(project)
                                     .Word(contract::ScanWord(contract::Stage::kSourceValidate))
                                     .Word("--artifact-type metadata-service --source-readiness complete")
                                     .Text()},
  };
}

uint64_t RunNumber(std::string_view name) { return contract::ApplyRunNumber(name); }

std::string RunName(uint64_t n) { return fmt::format("{}{:06}", kApplyRunFolderPrefix, n); }

// The results folder resolved inside the project; throws its refusal.
std::string ResultsFolder(std::string_view project, std::string_view directory, const std::string& cwd) {
  return contract::ContainedPath(std::string(project), contract::ResolveEvidenceFile(project, directory),
                                 "write", cwd);
}

// The files a run keeps beside its run folder, named after it, so that the run folder's claim
// claims them too: its journal, the batch of the records known to have failed (taken again by the
// apply capture), the hydrate packet of every record applied across the runs of the results folder
// (taken by the snapshot from changes), and the batch of the records whose apply's outcome is
// unknown (taken by the apply capture, which looks their plans up and applies nothing).
constexpr std::string_view kJournalSuffix = contract::kApplyJournalSuffix;
constexpr std::string_view kRetrySuffix = contract::kApplyRetrySuffix;
constexpr std::string_view kHydrateSuffix = contract::kApplyHydrateSuffix;
constexpr std::string_view kUnknownSuffix = contract::kApplyUnknownSuffix;
constexpr std::string_view kApplyOutcomeKey = contract::kApplyOutcomeKey;
constexpr std::string_view kApplyOutcomeUnknown = contract::kApplyOutcomeUnknown;

// One above the highest run number among the folder's entries, run folders and the files kept
// beside them alike (a run folder removed by hand leaves its hydrate packet, which no later run
// may replace); 1 when it has none or is missing.
uint64_t NextRunNumber(const std::string& folder) {
  uint64_t highest = 0;
  for (const base::DirEntry& entry : base::ReadDirOrError(folder).entries) {
    std::string_view name = entry.name;
    for (std::string_view suffix : {kRetrySuffix, kHydrateSuffix, kUnknownSuffix, kJournalSuffix}) {
      if (name.ends_with(suffix)) name.remove_suffix(suffix.size());
    }
    highest = std::max(highest, RunNumber(name));
  }
  return highest + 1;
}

bool MarkedOutcomeUnknown(const json& record) {
  auto it = record.find(kApplyOutcomeKey);
  return it != record.end() && it->is_string() && it->get<std::string>() == kApplyOutcomeUnknown;
}

// A file a run keeps beside its folder: the run's path without a trailing separator, then `suffix`.
std::string RunFile(std::string_view run_folder, std::string_view suffix) {
  std::string path(run_folder);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path + std::string(suffix);
}

// What the earlier runs of a results folder left: the records they applied (with the operation
// id each answer named) and those whose outcome is still unknown, each by record key. A record
// applied in any run is no longer unknown.
struct ApplyLedger {
  std::map<std::string, json> applied;
  std::map<std::string, json> unknown;
};

// The records under "artifacts" of the "run-<n><suffix>" files in `folder` (resolved), by record
// key: of every such file, a later run's record replacing an earlier one's, or of the latest file
// alone. A batch its run wrote while it went on is read through the run's journal; a file that
// cannot be read holds nothing.
void ReadRunFiles(std::string_view project, const std::string& folder, std::string_view suffix, bool latest_only,
                  const std::string& cwd, std::map<std::string, json>& into) {
  std::vector<std::pair<uint64_t, std::string>> files;
  for (const base::DirEntry& entry : base::ReadDirOrError(folder).entries) {
    if (entry.type != base::DirEntry::Type::kRegular || !entry.name.ends_with(suffix)) continue;
    const uint64_t n = RunNumber(std::string_view(entry.name).substr(0, entry.name.size() - suffix.size()));
    if (n > 0) files.emplace_back(n, entry.name);
  }
  std::sort(files.begin(), files.end());
  if (latest_only && files.size() > 1) files.erase(files.begin(), files.end() - 1);
  for (const auto& [n, name] : files) {
    for (json& record : contract::ReadApplyBatchRecords(project, base::JoinPaths(folder, name), cwd)) {
      std::string key = SnapshotFromChangesItemKey(record);
      into[std::move(key)] = std::move(record);
    }
  }
}

// Applied records are gathered from every run's hydrate packet; the records whose outcome is
// unknown are those of the latest run's batch of them, since each run carries the earlier ones it
// did not settle and leaves its batch, empty when it settled them all.
ApplyLedger ReadApplyLedger(std::string_view project, const std::string& folder, const std::string& cwd) {
  ApplyLedger ledger;
  ReadRunFiles(project, folder, kHydrateSuffix, false, cwd, ledger.applied);
  ReadRunFiles(project, folder, kUnknownSuffix, true, cwd, ledger.unknown);
  for (const auto& [key, record] : ledger.applied) ledger.unknown.erase(key);
  return ledger;
}

// A file a run keeps, as a command line's "@" argument from the working folder.
std::string RunFileArgument(std::string_view project, const std::string& path) {
  return contract::ImportArgument(base::IsAbsPath(path) ? path : base::JoinPaths(project, path));
}

std::string HydrateCommandOn(std::string_view project, const std::string& hydrate_packet) {
  return ApprovedApplyCommand(project, contract::ApplyWord(contract::Stage::kSnapshotFromChanges),
                              RunFileArgument(project, hydrate_packet),
                              contract::ApprovalPhrase(contract::Stage::kSnapshotFromChanges));
}

std::string FindOutCommandOn(std::string_view project, const std::string& unknown_batch) {
  return ApprovedApplyCommand(project, kApplyCaptureMode, RunFileArgument(project, unknown_batch),
                              contract::ApprovalPhrase(contract::Stage::kApplyCapture));
}

const json* FindByKey(const std::map<std::string, json>& records, const json& record) {
  auto it = records.find(SnapshotFromChangesItemKey(record));
  return it == records.end() ? nullptr : &it->second;
}

// One of the batches a run keeps beside its folder. While the run goes on it names the run's
// journal, whose lines say its records, so that it is written once at the start however many
// records the run takes; at the end it is written whole, or removed when it holds nothing.
class RunBatch {
 public:
  RunBatch(const contract::TreeWriter& writer, metadata::Client& c, const json& packet, std::string_view directory,
           std::string path, contract::ApplyBatch batch)
      : writer_(writer), c_(c), packet_(packet), directory_(directory), path_(std::move(path)), batch_(batch) {}

  // The batch that reads its records from the journal named `journal` (beside it). Throws the
  // write's error.
  void Start(const std::string& journal) {
    json batch = Head();
    batch[contract::kApplyJournalKey] = journal;
    batch[contract::kApplyJournalBatchKey] = contract::ApplyBatchWord(batch_);
    WriteJSONArtifact(writer_, c_.projectPath, path_, batch);
  }

  // The end of the run: `records` when there are any (or when `keep_empty`), else no file.
  void Finish(const std::vector<json>& records, bool keep_empty = false) {
    if (!records.empty() || keep_empty) {
      json batch = Head();
      batch["artifacts"] = records;
      WriteJSONArtifact(writer_, c_.projectPath, path_, batch);
      return;
    }
    writer_.RemoveFile(c_.projectPath, contract::ResolveEvidenceFile(c_.projectPath, path_));
  }

  // The batch as a command line's "@" argument from the working folder.
  std::string Argument() const { return RunFileArgument(c_.projectPath, path_); }
  const std::string& path() const { return path_; }

 private:
  // The packet's applyRequest, project and tree identity, and the results folder.
  json Head() const {
    json batch = json::object();
    if (auto it = packet_.find("applyRequest"); it != packet_.end() && it->is_object()) batch["applyRequest"] = *it;
    // Whose batch it is, as the packet said.
    if (auto it = packet_.find("project"); it != packet_.end() && it->is_string()) batch["project"] = *it;
    contract::StampTree(batch, contract::RecordedTreeId(packet_));
    batch["operationResultsDir"] = std::string(directory_);
    return batch;
  }

  const contract::TreeWriter& writer_;  // the tree's writer, held for the whole run
  metadata::Client& c_;
  const json& packet_;
  std::string_view directory_;
  std::string path_;
  contract::ApplyBatch batch_;
};

// The records the apply capture sends: metadata-service records that are no query.
bool SentByApplyCapture(const json& record) {
  const CaptureRecordFields f = ReadCaptureRecord(record);
  return f.artifactType == "metadata-service" && f.operation != "query";
}

// A record that an earlier run applied, or sent to be applied and learnt nothing of, and that this
// run therefore never sends (a record that names neither a plan nor a plan request fails first; a
// record marked for the look-up of its plan is looked up).
bool SettledEarlier(const json& record, const ApplyLedger& ledger) {
  const CaptureRecordFields f = ReadCaptureRecord(record);
  const std::string plan = MetadataServiceApplyCapturePlanID(record);
  if (MarkedOutcomeUnknown(record) && !plan.empty()) return false;
  if (plan.empty()) {
    const std::optional<json> request = MetadataServiceApplyCapturePlanRequest(record, f.domain, f.operation);
    if (!request || request->empty()) return false;
  }
  return FindByKey(ledger.applied, record) != nullptr || FindByKey(ledger.unknown, record) != nullptr;
}

// How one executed record ended.
enum class Outcome {
  kApplied,    // the service answered the apply (its result file written or not)
  kFailed,     // known not applied: taken again by the retry batch
  kUnknown,    // the apply was sent and no whole answer came
};

// What a stop of an executed run, and its printed result, name as the way on: the plans this run
// applied, the hydrate of every record applied across the runs, the find-out of the applies whose
// outcome is unknown and the batch of the records known not applied. Each line only when it has
// something to take.
struct WayOn {
  std::string project;
  std::string runFolder;
  // "plan <p> as operation <o>, ...", as the message stream shows it ("" while none): escaped a
  // plan at a time as it is applied, so that a note costs the same at the last record as at the
  // first.
  std::string appliedHere;
  std::string hydrate;      // "" when no record was applied
  std::string findOut;      // "" when no outcome is unknown
  std::string retry;        // "" when no record waits

  // The lines a note gives after `check` and `before` (its own lines), as InFlightLines gives
  // them.
  std::string NoteLines(std::string_view check = "", std::string_view before = "") const {
    std::string lines = console::InFlightLines(check, before);
    lines += console::MessageText(fmt::format("run folder {}: the plans applied in this run (", runFolder));
    lines += appliedHere.empty() ? std::string_view("none") : std::string_view(appliedHere);
    lines += ")\n";
    std::string more;
    if (!hydrate.empty()) more += "hydrate every record applied so far: " + hydrate + "\n";
    if (!findOut.empty())
      more += "applies whose outcome is unknown, looked up and never applied again by: " + findOut + "\n";
    if (!retry.empty()) more += "the records not applied: " + retry + "\n";
    return lines + console::InFlightLines("", more);
  }
};

// A plan read back whose "status" or "state" says it has not been applied (in any letter case).
// Any other plan that names no operation may have been applied all the same: only these are known
// not applied, so that no look-up ever has a plan applied twice.
bool PlanStillPlanned(const json& plan) {
  constexpr std::string_view kNotApplied[] = {"PLANNED", "DRAFT", "CREATED", "PENDING", "READY", "VALIDATED", "NEW"};
  for (std::string_view key : {"status", "state"}) {
    const std::string state = base::ToUpper(metadata::StringValue(plan, key));
    if (std::find(std::begin(kNotApplied), std::end(kNotApplied), state) != std::end(kNotApplied)) return true;
  }
  return false;
}

std::string ApplyCaptureFindOutNote(std::string_view plan_id) {
  return fmt::format(
      "it looks plan {} up and applies nothing: a plan that is still planned goes to the batch of the "
      "records not applied; one that names its operation was applied and joins the hydrate",
      plan_id);
}

constexpr std::string_view kRefileNote =
    "the service may hold a new plan for it that was never applied; filing it again applies nothing twice";

// An executed run: the records it takes, in order, its journal, the batches it keeps beside its
// folder, and the note a stop prints. Nothing that grows with the run is written per record: each
// record adds a few short lines to the journal (the one before an apply leaves on the disk first)
// and its result file.
class ApplyCaptureRun {
 public:
  ApplyCaptureRun(const contract::TreeWriter& writer, metadata::Client& c, const json& packet,
                  const json& stage_body, const std::string& directory, const json& datasource,
                  std::string run_folder, ApplyLedger ledger)
      : writer_(writer),
        c_(c),
        stageBody_(stage_body),
        datasource_(datasource),
        runFolder_(std::move(run_folder)),
        retry_(writer, c, packet, directory, RunFile(runFolder_, kRetrySuffix), contract::ApplyBatch::kRetry),
        hydrate_(writer, c, packet, directory, RunFile(runFolder_, kHydrateSuffix), contract::ApplyBatch::kHydrate),
        unknown_(writer, c, packet, directory, RunFile(runFolder_, kUnknownSuffix), contract::ApplyBatch::kUnknown),
        applied_(std::move(ledger.applied)),
        unknownRecords_(std::move(ledger.unknown)),
        carriedUnknown_(!unknownRecords_.empty()),
        namedByCaller_(c.writeNote.namedByCaller) {
    way_.project = c.projectPath;
    way_.runFolder = runFolder_;
    // The run's stop note names each plan and apply in flight with the run's own state (the
    // records left, the batches beside the run folder): the transport's note of the same request
    // would say it twice, and less.
    c_.writeNote.namedByCaller = true;
  }
  ~ApplyCaptureRun() { c_.writeNote.namedByCaller = namedByCaller_; }
  ApplyCaptureRun(const ApplyCaptureRun&) = delete;
  ApplyCaptureRun& operator=(const ApplyCaptureRun&) = delete;

  // The records this run takes, in order, and what the earlier runs left, as the journal's first
  // line; then each batch names the journal. Throws the write's error: nothing has been sent.
  void Start(std::vector<const json*> taken) {
    taken_ = std::move(taken);
    std::vector<std::pair<std::string, const json*>> keyed;
    keyed.reserve(taken_.size());
    for (const json* record : taken_) keyed.emplace_back(SnapshotFromChangesItemKey(*record), record);
    const std::string journal = RunFile(runFolder_, kJournalSuffix);
    journal_.emplace(writer_.CreateAppendOnly(c_.projectPath, contract::ResolveEvidenceFile(c_.projectPath, journal)));
    journal_->Append(contract::ApplyJournalHead(keyed, applied_, unknownRecords_), true);
    const std::string name = base::PathBase(journal);
    retry_.Start(name);
    hydrate_.Start(name);
    unknown_.Start(name);
  }

  // The record as an earlier record of this run or an earlier run left it applied (with its
  // operation id), or with its apply's outcome unknown (with its plan id); null when none did.
  const json* AppliedEarlier(const json& record) const { return FindByKey(applied_, record); }
  const json* UnknownEarlier(const json& record) const { return FindByKey(unknownRecords_, record); }

  // A record this run took that an earlier record of it settled (the same record twice).
  void Skipped() { Step(contract::ApplyStep::kSkipped, false); }

  Outcome Execute(size_t position, const json& record, const std::optional<json>& plan_request,
                  MetadataServiceApplyCaptureItem& item, std::map<std::string, int>& counter,
                  int64_t& written_files) {
    std::string plan_operation_id;
    if (item.planId.empty()) {
      BeforeSend(position, item, "");
      try {
        json plan = c_.RequestJSONMap("POST", std::string(kPlansPath), &*plan_request);
        item.planId = metadata::FirstString({IDText(plan, "planId"), IDText(plan, "id")});
        plan_operation_id = SnapshotFromChangesOperationID(plan);
        item.operationId = plan_operation_id;
      } catch (const httpclient::OutcomeUnknownError& e) {
        item.issues.push_back(std::string("planCreateFailed=") + e.what());
        told_.push_back({fmt::format("the plan request for {}", At(item, position)), false});
        return Failed(record);
      } catch (const Error& e) {
        // A plan filed and never applied changes nothing: the record is taken again whole.
        item.issues.push_back(std::string("planCreateFailed=") + e.what());
        return Failed(record);
      }
      if (item.planId.empty()) {
        item.issues.push_back("planCreateMissingPlanId");
        return Failed(record);
      }
    }
    auto own = record.find("applyRequest");
    json body = own != record.end() && own->is_object() ? *own : stageBody_;
    if (item.domain == "objects" && item.operation == "physical-purge")
      body["approval"] = kApplyCapturePurgeApproval;
    json in_flight = record;
    in_flight["planId"] = item.planId;
    in_flight[kApplyOutcomeKey] = kApplyOutcomeUnknown;
    // On the disk before the apply leaves: whatever ends the run, the journal says it was sent.
    if (!Step(contract::ApplyStep::kApplying, true, item.planId)) {
      item.issues.push_back("applyNotSent=the run's journal could not be written");
      return Failed(record);
    }
    BeforeSend(position, item, item.planId);
    json answer;
    try {
      answer = c_.RequestJSONMap("POST", PlanApplyPath(item.planId), &body);
    } catch (const httpclient::OutcomeUnknownError& e) {
      // Sent and never answered whole (also an answer cut short after its head, whose body named
      // the operation): the service may have applied the plan.
      item.issues.push_back(std::string("applyOutcomeUnknown=") + e.what());
      told_.push_back({fmt::format("the apply of plan {} for {}", item.planId, At(item, position)), true});
      return Unknown(in_flight, item.planId);
    } catch (const Error& e) {
      item.issues.push_back(std::string("applyFailed=") + e.what());
      unknownRecords_.erase(SnapshotFromChangesItemKey(record));
      return Failed(record);
    }
    item.operationId = metadata::FirstString({SnapshotFromChangesOperationID(answer), plan_operation_id});
    Applied(position, record, item, answer, counter, written_files);
    return Outcome::kApplied;
  }

  // A record whose apply's outcome an earlier run could not learn: its plan is looked up, never
  // applied. A plan whose state says it is still planned was not, and its record joins the batch of
  // what is not applied, even when it names an operation (a service may name it at filing); else one
  // that names its operation was applied; any other answer, or a look-up that fails, leaves it
  // unknown.
  Outcome LookUp(size_t position, const json& record, MetadataServiceApplyCaptureItem& item,
                 std::map<std::string, int>& counter, int64_t& written_files) {
    // The record itself is no record known not applied while it is looked up.
    Step(contract::ApplyStep::kUnknown, false, item.planId);
    Between(1);
    json plan;
    try {
      plan = c_.RequestJSONMap("GET", PlanPath(item.planId));
    } catch (const Error& e) {
      item.issues.push_back(std::string("applyOutcomeUnknown=") + e.what());
      told_.push_back({fmt::format("the apply of plan {} for {}", item.planId, At(item, position)), true});
      return Unknown(record, item.planId);
    }
    if (PlanStillPlanned(plan)) {
      item.issues.push_back(fmt::format("applyNotDone=plan {} is still planned", item.planId));
      json again = record;
      again.erase(std::string(kApplyOutcomeKey));
      unknownRecords_.erase(SnapshotFromChangesItemKey(record));
      return Failed(again);
    }
    item.operationId = SnapshotFromChangesOperationID(plan);
    if (item.operationId.empty()) {
      item.issues.push_back(fmt::format(
          "applyOutcomeUnknown=plan {} names no operation and no state that says it is not applied", item.planId));
      return Unknown(record, item.planId);
    }
    json found = record;
    found.erase(std::string(kApplyOutcomeKey));
    Applied(position, found, item, plan, counter, written_files);
    return Outcome::kApplied;
  }

  // The note between two records, nothing in flight (`skip` records of those not yet done left
  // out of the batch of the records not applied).
  void Between(size_t skip = 0) {
    note_.Set("the apply capture was between two records, nothing in flight",
              Way(skip).NoteLines());
  }

  // The end of the run: each batch holds what it names, or is gone; the way on names those left.
  void Finish(MetadataServiceApplyCaptureResult& r) {
    note_.Set("");
    try {
      retry_.Finish(failed_);
      hydrate_.Finish(Values(applied_));
      // Settling what an earlier run left unknown is said by an empty batch.
      unknown_.Finish(Values(unknownRecords_), carriedUnknown_);
    } catch (const Error& e) {
      r.blockingIssues.push_back(std::string("applyCaptureBatches: ") + e.what());
    }
    const std::string phrase(contract::ApprovalPhrase(contract::Stage::kApplyCapture));
    if (failed_.empty()) {
      r.nextCommands.erase("captureApplyResults");
    } else {
      r.nextCommands["captureApplyResults"] =
          ApprovedApplyCommand(c_.projectPath, kApplyCaptureMode, retry_.Argument(), phrase);
    }
    if (applied_.empty()) {
      r.nextCommands.erase("hydrateSnapshots");
    } else {
      r.nextCommands["hydrateSnapshots"] = HydrateCommand();
    }
    if (!unknownRecords_.empty()) r.nextCommands["findOutApplyOutcomes"] = FindOutCommand();
    // Each request sent whose outcome is unknown is named on standard error too, with its find-out.
    // A run whose records were all refused before anything was kept leaves no empty run folder (the
    // batches and the journal beside it keep its number taken).
    try {
      ::rmdir(ResultsFolder(c_.projectPath, runFolder_, writer_.cwd()).c_str());
    } catch (const Error&) {
    }
    for (const auto& [what, applied] : told_) {
      r.outcomeUnknown.push_back(console::InFlightHead(what) + "\n" +
                                 (applied ? console::InFlightLines(FindOutCommand())
                                          : console::InFlightLines("", std::string(kRefileNote))));
    }
  }

  // A record that cannot be sent (it names no plan and no plan request) waits with the failed.
  void NotSendable(const json& record) { Failed(record); }

  size_t done = 0;  // the records of `taken_` done so far

 private:
  static std::vector<json> Values(const std::map<std::string, json>& records) {
    std::vector<json> out;
    for (const auto& [key, record] : records) out.push_back(record);
    return out;
  }

  static std::string At(const MetadataServiceApplyCaptureItem& item, size_t position) {
    return fmt::format("{}/{}, artifact[{}]", item.domain, item.operation, position);
  }

  // One line of the journal for the record being done; false when it could not be written (a
  // line that must be on the disk before a request stops that request: the record waits instead).
  bool Step(contract::ApplyStep step, bool sync, std::string_view plan = "", std::string_view operation = "") {
    try {
      journal_->Append(contract::ApplyJournalStep(done, step, plan, operation), sync);
      return true;
    } catch (const Error&) {
      return false;
    }
  }

  std::string HydrateCommand() const { return HydrateCommandOn(c_.projectPath, hydrate_.path()); }
  std::string FindOutCommand() const { return FindOutCommandOn(c_.projectPath, unknown_.path()); }
  std::string RetryCommand() const {
    return ApprovedApplyCommand(c_.projectPath, kApplyCaptureMode, retry_.Argument(),
                                contract::ApprovalPhrase(contract::Stage::kApplyCapture));
  }

  // Whether a record is known not applied: one failed so far, or one not yet done (`skip` more of
  // them, the record whose apply is in flight, left out).
  bool AnyNotApplied(size_t skip) const { return !failed_.empty() || done + skip < taken_.size(); }

  WayOn Way(size_t skip = 0) const {
    WayOn way = way_;
    way.hydrate = applied_.empty() ? "" : HydrateCommand();
    way.findOut = unknownRecords_.empty() ? "" : FindOutCommand();
    way.retry = AnyNotApplied(skip) ? RetryCommand() : "";
    return way;
  }

  // Before a request that changes the tenant: the note names the request in flight and what the
  // batches then hold (the record whose apply is sent is in the outcome-unknown batch, no longer
  // among those not applied).
  void BeforeSend(size_t position, const MetadataServiceApplyCaptureItem& item, const std::string& plan) {
    const std::string at = At(item, position);
    if (plan.empty()) {
      note_.Set(console::InFlightHead("the plan request for " + at),
                Way().NoteLines("", kRefileNote));
      return;
    }
    // The look-up of the plan in flight takes the earlier unknown ones too: one line names it.
    WayOn way = Way(1);
    way.findOut.clear();
    note_.Set(console::InFlightHead(fmt::format("the apply of plan {} for {}", plan, at)),
              way.NoteLines(FindOutCommand(), ApplyCaptureFindOutNote(plan)));
  }

  Outcome Failed(const json& record) {
    Step(contract::ApplyStep::kFailed, false);
    failed_.push_back(record);
    return Outcome::kFailed;
  }

  Outcome Unknown(const json& record, std::string_view plan) {
    Step(contract::ApplyStep::kUnknown, false, plan);
    unknownRecords_[SnapshotFromChangesItemKey(record)] = record;
    return Outcome::kUnknown;
  }

  // The service answered: the journal says the record applied (with the operation id its answer
  // named) before anything else can stop the run, then its result file is written.
  void Applied(size_t position, const json& record, MetadataServiceApplyCaptureItem& item, json answer,
               std::map<std::string, int>& counter, int64_t& written_files) {
    {
      // A stop now would name the apply as in flight though its answer is here.
      const base::HeldSignals held;
      json kept = record;
      kept.erase(std::string(kApplyOutcomeKey));
      std::string named_id;
      if (!item.operationId.empty() && SnapshotFromChangesOperationID(kept).empty()) {
        kept["operationId"] = item.operationId;
        named_id = item.operationId;
      }
      Step(contract::ApplyStep::kApplied, false, item.planId, named_id);
      const std::string key = SnapshotFromChangesItemKey(record);
      applied_[key] = std::move(kept);
      unknownRecords_.erase(key);
      if (!way_.appliedHere.empty()) way_.appliedHere += ", ";
      way_.appliedHere += console::MessageText(
          item.operationId.empty() ? fmt::format("plan {}", item.planId)
                                   : fmt::format("plan {} as operation {}", item.planId, item.operationId));
      note_.Set(fmt::format("the apply of plan {} for {}/{}, artifact[{}] answered{}", item.planId, item.domain,
                            item.operation, position,
                            item.operationId.empty() ? "" : ": operation " + item.operationId),
                Way(1).NoteLines());
    }
    std::string answered_plan = IDText(answer, "planId");
    // The record's operation takes the "operation" key, so the service's own operation object
    // moves to "operationResponse" and the id found above is written where the reader looks
    // first: the snapshot from changes would otherwise find no id in a file it was made for.
    if (auto own_operation = answer.find("operation");
        own_operation != answer.end() && own_operation->is_object() && !answer.contains("operationResponse"))
      answer["operationResponse"] = std::move(*own_operation);
    if (!item.operationId.empty() && SnapshotFromChangesOperationID(answer).empty())
      answer["operationId"] = item.operationId;
    answer["domain"] = item.domain;
    answer["operation"] = item.operation;
    answer["artifactType"] = "metadata-service";
    answer["planId"] = answered_plan.empty() ? item.planId : answered_plan;
    answer["metadataServiceDatasource"] = datasource_;
    try {
      item.resultPath = MetadataServiceApplyCaptureResultPath(runFolder_, item.domain, item.operation, counter);
      WriteJSONArtifact(writer_, c_.projectPath, item.resultPath, answer);
      ++written_files;
    } catch (const Error& e) {
      // Applied all the same: the journal, and so the hydrate packet, holds it with its operation id.
      item.issues.push_back(std::string("resultWriteFailed=") + e.what());
    }
  }

  const contract::TreeWriter& writer_;
  metadata::Client& c_;
  const json& stageBody_;
  const json& datasource_;
  std::string runFolder_;
  RunBatch retry_;
  RunBatch hydrate_;
  RunBatch unknown_;
  std::optional<contract::AppendOnlyFile> journal_;
  std::map<std::string, json> applied_;         // every record applied across the runs
  std::map<std::string, json> unknownRecords_;  // every record whose apply's outcome is unknown
  bool carriedUnknown_;                         // an earlier run left records whose outcome is unknown
  bool namedByCaller_;                          // the connection's own, given back at the end
  std::vector<json> failed_;                    // this run's records known not applied
  std::vector<const json*> taken_;
  // The requests sent whose outcome is unknown: what was sent, and whether it was an apply (a plan
  // request filed again applies nothing twice).
  std::vector<std::pair<std::string, bool>> told_;
  WayOn way_;
  base::SignalNote note_;
};

// No run writes an earlier run's folder again: the temporary files a killed run left in the results
// folder (`folder`, resolved) and its run folders are taken away by the next executed run, whether
// or not it sends anything (those of runs still going stay).
void RemoveDeadRunsLeftovers(const std::string& folder) {
  base::RemoveLeftoverTemps(folder, ".vellora-tmp-*");
  for (const base::DirEntry& entry : base::ReadDirOrError(folder).entries) {
    if (entry.IsDir() && RunNumber(entry.name) > 0)
      base::RemoveLeftoverTemps(base::JoinPaths(folder, entry.name), ".vellora-tmp-*");
  }
}

// The results folder checked as an executed run would claim it, making nothing: inside the
// project, and a folder that is there and writable, or that can be made in the nearest folder
// that is there. Throws the refusal.
void CheckResultsFolder(std::string_view project, std::string_view directory, const std::string& cwd) {
  std::string path = ResultsFolder(project, directory, cwd);
  for (;;) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) throw Error(fmt::format("mkdir {}: {}", path, std::strerror(ENOTDIR)));
      if (::access(path.c_str(), W_OK | X_OK) != 0)
        throw Error(fmt::format("mkdir {}: {}", path, std::strerror(errno)));
      return;
    }
    const std::string parent = base::PathDir(path);
    if (parent == path) return;
    path = parent;
  }
}

}  // namespace

ordered_json ToJSON(const MetadataServiceApplyCaptureItem& item) {
  ordered_json out = ordered_json::object();
  out["domain"] = item.domain;
  out["operation"] = item.operation;
  out["artifactType"] = item.artifactType;
  if (!item.planId.empty()) out["planId"] = item.planId;
  if (!item.operationId.empty()) out["operationId"] = item.operationId;
  if (!item.resultPath.empty()) out["resultPath"] = item.resultPath;
  out["status"] = item.status;
  if (!item.issues.empty()) out["issues"] = item.issues;
  return out;
}

ordered_json ToJSON(const MetadataServiceApplyCaptureResult& r) {
  ordered_json out = ordered_json::object();
  contract::AppendApplyHead(out, r, contract::HeadManifest::kLeftOut);
  out["operationResultsDir"] = r.operationResultsDir;
  out["metadataServiceDatasource"] = ToJSON(r.metadataServiceDatasource);
  out["totalRecords"] = r.totalRecords;
  ordered_json items = ordered_json::array();
  for (const auto& item : r.artifacts) items.push_back(ToJSON(item));
  WriteStageTail(out, r, std::move(items));
  return out;
}

std::optional<json> MetadataServiceApplyCapturePlanRequest(const json& record, std::string_view domain,
                                                           std::string_view operation) {
  auto non_empty = [](const json& holder) -> const json* {
    auto it = holder.find("planRequest");
    return it != holder.end() && it->is_object() && !it->empty() ? &*it : nullptr;
  };
  if (const json* own = non_empty(record)) return *own;
  for (std::string_view task : {"captureTask", "task", "metadataServiceCaptureTask"}) {
    auto t = record.find(task);
    if (t == record.end() || !t->is_object()) continue;
    if (const json* request = non_empty(*t)) return *request;
  }
  return fixtures::MetadataServicePlanRequest(domain, operation);
}

std::string MetadataServiceApplyCapturePlanID(const json& record) {
  for (std::string_view key : {"planId", "metadataServicePlanId"}) {
    if (std::string id = IDText(record, key); !id.empty()) return id;
  }
  if (!record.is_object()) return "";
  for (std::string_view wrapper : {"plan", "planResponse", "metadataServicePlan", "result", "response"}) {
    auto it = record.find(wrapper);
    if (it == record.end() || !it->is_object()) continue;
    for (std::string_view key : {"planId", "id"}) {
      if (std::string id = IDText(*it, key); !id.empty()) return id;
    }
  }
  return "";
}

std::string MetadataServiceApplyCaptureResultPath(std::string_view directory, std::string_view domain,
                                                  std::string_view operation,
                                                  std::map<std::string, int>& counter) {
  const std::string base = metadata::StableName(std::string(domain) + "-" + std::string(operation));
  const int n = ++counter[base];
  const std::string name = n == 1 ? base + ".json" : fmt::format("{}-{}.json", base, n);
  return base::JoinPaths(directory, name);
}

std::string NextApplyRunFolder(std::string_view project, std::string_view directory, const std::string& cwd) {
  uint64_t next = 1;
  try {
    next = NextRunNumber(ResultsFolder(project, directory, cwd));
  } catch (const Error&) {
    // A folder outside the project is refused when a run writes; a dry run shows the first name.
  }
  return base::JoinPaths(directory, RunName(next));
}

std::string ClaimApplyRunFolder(const contract::TreeWriter& writer, std::string_view project,
                                std::string_view directory) {
  const std::string folder = ResultsFolder(project, directory, writer.cwd());
  writer.MakeFolder(std::string(project), folder);
  RemoveDeadRunsLeftovers(folder);
  for (uint64_t n = NextRunNumber(folder);; ++n) {
    const std::string name = RunName(n);
    if (writer.MakeFolder(std::string(project), base::JoinPaths(folder, name)))
      return base::JoinPaths(directory, name);
  }
}

MetadataServiceApplyCaptureResult BuildMetadataServiceApplyCaptureResult(metadata::Client& c,
                                                                         const json& packet, bool execute,
                                                                         std::string_view approval,
                                                                         std::string_view input_file) {
  MetadataServiceApplyCaptureResult r;
  r.operationResultsDir = verify::FirstText(
      packet, {"operationResultsDir", "operationResultDir", "applyResultsDir", "applyResultDir"});
  if (r.operationResultsDir.empty()) {
    r.operationResultsDir = std::string(kDefaultApplyResultsDir);
  }
  r.Open(kApplyCaptureMode, c.projectPath, execute, approval,
         contract::ApprovalPhrase(contract::Stage::kApplyCapture));
  r.metadataServiceDatasource = evidence::DatasourceReadinessFor();
  r.nextCommands = ApplyCaptureCommands(c.projectPath, input_file);
  const std::vector<const json*> records = OpenCaptureStage(
      r, r.blockingIssues, r.metadataServiceDatasource, packet, "capture MetadataService apply results",
      contract::ApprovalPhrase(contract::Stage::kApplyCapture),
      "packet: missing metadata-service replacement records");
  if (records.empty()) return r;
  // One run at a time writes into the tree: taken before the first request whose answer it keeps.
  std::optional<contract::TreeWriter> writer;
  if (execute &&
      !contract::ClaimTreeOrBlock(writer, c.projectPath, c.cwd, r.status, r.blockingIssues, "blocked"))
    return r;
  auto stage_body = packet.find("applyRequest");
  const json body =
      stage_body != packet.end() && stage_body->is_object() ? *stage_body : json{{"verifyAfterApply", true}};
  const json datasource = evidence::DatasourceReadinessMap(r.metadataServiceDatasource);
  std::map<std::string, int> counter;

  // Every file this run writes after the service answers lies in or beside its own run folder:
  // the folder is checked and claimed before the first request, and a dry run checks the same. A
  // run that has nothing to send (every record settled by an earlier run) makes no run folder.
  std::optional<ApplyCaptureRun> run;
  std::string dry_run_folder;
  ApplyLedger ledger;  // what the earlier runs left
  try {
    if (!execute) CheckResultsFolder(c.projectPath, r.operationResultsDir, c.cwd);
    const std::string results = ResultsFolder(c.projectPath, r.operationResultsDir, c.cwd);
    ledger = ReadApplyLedger(c.projectPath, results, c.cwd);
    std::vector<const json*> taken;  // the records an executed run takes, in order
    for (const json* record : records) {
      if (SentByApplyCapture(*record) && !SettledEarlier(*record, ledger)) taken.push_back(record);
    }
    if (!execute) {
      dry_run_folder = NextApplyRunFolder(c.projectPath, r.operationResultsDir, c.cwd);
    } else if (taken.empty()) {
      RemoveDeadRunsLeftovers(results);
    } else {
      std::string run_folder = ClaimApplyRunFolder(*writer, c.projectPath, r.operationResultsDir);
      run.emplace(*writer, c, packet, body, r.operationResultsDir, datasource, std::move(run_folder), ledger);
      run->Start(std::move(taken));
    }
    if (!run) {
      // The way on is what the earlier runs left: their latest hydrate and outcome-unknown batch.
      const std::string hydrate =
          contract::LatestApplyHydratePacket(c.projectPath, r.operationResultsDir, c.cwd);
      if (!ledger.applied.empty() && !hydrate.empty())
        r.nextCommands["hydrateSnapshots"] = HydrateCommandOn(c.projectPath, hydrate);
      const std::string unknown = contract::LatestApplyUnknownBatch(c.projectPath, r.operationResultsDir, c.cwd);
      if (!ledger.unknown.empty() && !unknown.empty())
        r.nextCommands["findOutApplyOutcomes"] = FindOutCommandOn(c.projectPath, unknown);
    }
  } catch (const Error& e) {
    r.status = "blocked";
    r.blockingIssues.push_back(std::string("operationResultsDir: ") + e.what());
    return r;
  }
  const bool nothing_sent = execute && !run;

  for (size_t i = 0; i < records.size(); ++i) {
    const json& record = *records[i];
    CaptureRecordFields f = ReadCaptureRecord(record);
    if (f.artifactType != "metadata-service") continue;
    MetadataServiceApplyCaptureItem item;
    item.domain = f.domain;
    item.operation = f.operation;
    item.artifactType = "metadata-service";
    item.planId = MetadataServiceApplyCapturePlanID(record);
    item.status = "ready";
    ++r.totalRecords;
    if (f.operation == "query") {
      item.status = "skipped";
      item.issues.push_back("queryOperationUsesScanCapture");
      r.artifacts.push_back(std::move(item));
      continue;
    }
    const bool look_up = MarkedOutcomeUnknown(record) && !item.planId.empty();
    std::optional<json> plan_request = MetadataServiceApplyCapturePlanRequest(record, f.domain, f.operation);
    if (item.planId.empty() && (!plan_request || plan_request->empty())) {
      item.issues.push_back("missingPlanIdOrPlanRequest");
    } else if (item.planId.empty()) {
      // The run would be refused at the plan's filing; its dry run says so first.
      try {
        metadata::RejectDestructiveWithoutRecord(*plan_request, "planRequest");
      } catch (const Error& e) {
        item.issues.push_back(std::string("planRequestNamesNoRecord=") + e.what());
      }
    }
    // An earlier run (or an earlier record of this one) applied the record, or sent its apply and
    // learnt nothing: it is never sent again (its hydrate, or the look-up of its plan, is the way
    // on), and a dry run says so too.
    const bool taken = run && !SettledEarlier(record, ledger);
    const json* earlier = look_up ? nullptr : run ? run->AppliedEarlier(record) : FindByKey(ledger.applied, record);
    const json* unknown = look_up || earlier != nullptr ? nullptr
                          : run                         ? run->UnknownEarlier(record)
                                                        : FindByKey(ledger.unknown, record);
    if (item.issues.empty() && (earlier != nullptr || unknown != nullptr)) {
      item.status = "skipped";
      item.issues.push_back(earlier != nullptr ? "appliedInEarlierRun" : "applyOutcomeUnknownInEarlierRun");
      if (earlier != nullptr) item.operationId = SnapshotFromChangesOperationID(*earlier);
      if (unknown != nullptr) item.planId = MetadataServiceApplyCapturePlanID(*unknown);
      if (taken) {
        run->Skipped();
        ++run->done;
      }
      r.artifacts.push_back(std::move(item));
      continue;
    }
    if (!execute && item.issues.empty()) {
      ++r.passedArtifacts;
      item.resultPath = MetadataServiceApplyCaptureResultPath(dry_run_folder, f.domain, f.operation, counter);
      r.artifacts.push_back(std::move(item));
      continue;
    }
    if (taken && item.issues.empty()) {
      if (look_up) {
        run->LookUp(i, record, item, counter, r.writtenFiles);
      } else {
        run->Execute(i, record, plan_request, item, counter, r.writtenFiles);
      }
    } else if (taken) {
      run->NotSendable(record);
    }
    if (taken) {
      ++run->done;
      run->Between();
    }
    if (!item.issues.empty()) {
      item.status = "failed";
      ++r.failedArtifacts;
      SnapshotFromChangesWriteItem label;
      for (const std::string& issue : item.issues) {
        r.blockingIssues.push_back(SnapshotFromChangesIssuePrefix(i, label) + issue);
      }
    } else {
      item.status = "applied";
      ++r.passedArtifacts;
    }
    r.artifacts.push_back(std::move(item));
  }

  if (nothing_sent) r.nextCommands.erase("captureApplyResults");
  if (run) run->Finish(r);
  if (r.totalRecords == 0) {
    r.status = "blocked";
    r.blockingIssues.push_back("packet: no metadata-service replacement records");
  } else if (!r.blockingIssues.empty()) {
    r.status = "blocked";
  } else if (execute) {
    r.status = "applied";
  } else {
    r.warnings.push_back(
        "Dry run only; MetadataService apply was not executed and apply result files were not written.");
  }
  return r;
}

}  // namespace vellora::livereplay::capture
