#include "livereplay/capture/apply_capture.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <span>
#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "base/temp_guard.h"
#include "console/request_note.h"
#include "livereplay/capture/records.h"
#include "livereplay/capture/service.h"
#include "livereplay/contract/apply_options.h"
#include "livereplay/contract/command_line.h"
#include "livereplay/contract/layout.h"
#include "livereplay/contract/safe_writer.h"
#include "livereplay/contract/stages.h"
#include "livereplay/fixtures/request_fixtures.h"
#include "livereplay/verify/predicates.h"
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

// The number of a run folder's name ("run-000012" gives 12), 0 for any other name.
uint64_t RunNumber(std::string_view name) {
  if (!name.starts_with(kApplyRunFolderPrefix)) return 0;
  name.remove_prefix(kApplyRunFolderPrefix.size());
  if (name.empty() || name.size() > 18) return 0;
  uint64_t n = 0;
  for (char c : name) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + static_cast<uint64_t>(c - '0');
  }
  return n;
}

std::string RunName(uint64_t n) { return fmt::format("{}{:06}", kApplyRunFolderPrefix, n); }

// The results folder resolved inside the project; throws its refusal.
std::string ResultsFolder(std::string_view project, std::string_view directory, const std::string& cwd) {
  return contract::ContainedPath(std::string(project), contract::ResolveEvidenceFile(project, directory),
                                 "write", cwd);
}

// One above the highest run number among the folder's entries; 1 when it has none or is missing.
uint64_t NextRunNumber(const std::string& folder) {
  uint64_t highest = 0;
  for (const base::DirEntry& entry : base::ReadDirOrError(folder).entries)
    highest = std::max(highest, RunNumber(entry.name));
  return highest + 1;
}

// The records of an executed run that did not succeed, as a batch the stage takes again: beside
// the run folder, "<run folder>-retry.json", with the packet's applyRequest and results folder.
// Before each request it holds the records failed so far and those not yet sent, so that a stop
// leaves it true; at the end it holds the failed records alone, and it is removed when none failed.
class RetryBatch {
 public:
  RetryBatch(metadata::Client& c, const json& packet, std::string_view directory)
      : c_(c), packet_(packet), directory_(directory) {}

  // Names the batch after the run folder once the run has one.
  void Place(const std::string& run_folder) {
    if (path_.empty() && !run_folder.empty()) path_ = run_folder + "-retry.json";
  }

  void AddFailed(const json* record) { failed_.push_back(record); }
  bool AnyFailed() const { return !failed_.empty(); }

  // Writes the failed records and then `rest`. Throws the write's error.
  void Write(std::span<const json* const> rest) {
    json batch = json::object();
    if (auto body = packet_.find("applyRequest"); body != packet_.end() && body->is_object())
      batch["applyRequest"] = *body;
    batch["operationResultsDir"] = std::string(directory_);
    json& records = batch["artifacts"] = json::array();
    for (const json* record : failed_) records.push_back(*record);
    for (const json* record : rest) records.push_back(*record);
    WriteJSONArtifact(*writer, c_.projectPath, path_, batch);
    written_ = true;
  }

  // The end of the run: the failed records alone, or no batch at all.
  void Finish() {
    if (path_.empty()) return;
    if (AnyFailed()) return Write({});
    if (!written_) return;
    writer->RemoveFile(c_.projectPath, contract::ResolveEvidenceFile(c_.projectPath, path_));
  }

  // The batch as a command line's "@" argument from the working folder.
  std::string Argument() const {
    return contract::ImportArgument(base::IsAbsPath(path_) ? path_ : base::JoinPaths(c_.projectPath, path_));
  }
  const std::string& path() const { return path_; }

  const contract::TreeWriter* writer = nullptr;  // the tree's writer of an executed run

 private:
  metadata::Client& c_;
  const json& packet_;
  std::string_view directory_;
  std::vector<const json*> failed_;
  std::string path_;
  bool written_ = false;
};

// The records the apply capture sends: metadata-service records that are no query.
bool SentByApplyCapture(const json& record) {
  const CaptureRecordFields f = ReadCaptureRecord(record);
  return f.artifactType == "metadata-service" && f.operation != "query";
}

// What one executed record sends and keeps.
struct ApplyCaptureRun {
  metadata::Client& c;
  const json& stageBody;
  const std::string& directory;
  const json& datasource;
  std::map<std::string, int>& counter;
  int64_t& writtenFiles;
  std::string runFolder;  // claimed before the first apply
  // Called before each request that changes the tenant with what it is and, for an apply, the
  // plan it applies ("" for a plan request).
  std::function<void(const std::string& what, const std::string& plan)> beforeSend;
  const contract::TreeWriter* writer = nullptr;  // the tree's writer, held for the whole run

  // This run's folder, claimed on first use.
  const std::string& RunFolder() {
    if (runFolder.empty()) runFolder = ClaimApplyRunFolder(*writer, c.projectPath, directory);
    return runFolder;
  }

  void Execute(const json& record, const std::optional<json>& plan_request,
               MetadataServiceApplyCaptureItem& item) {
    std::string plan_operation_id;
    if (item.planId.empty()) {
      beforeSend(fmt::format("the plan request for {}/{}", item.domain, item.operation), "");
      try {
        json plan = c.RequestJSONMap("POST", std::string(kPlansPath), &*plan_request);
        item.planId = metadata::FirstString({IDText(plan, "planId"), IDText(plan, "id")});
        plan_operation_id = SnapshotFromChangesOperationID(plan);
        item.operationId = plan_operation_id;
      } catch (const Error& e) {
        item.issues.push_back(std::string("planCreateFailed=") + e.what());
        return;
      }
      if (item.planId.empty()) {
        item.issues.push_back("planCreateMissingPlanId");
        return;
      }
    }
    auto own = record.find("applyRequest");
    json body = own != record.end() && own->is_object() ? *own : stageBody;
    if (item.domain == "objects" && item.operation == "physical-purge")
      body["approval"] = kApplyCapturePurgeApproval;
    json answer;
    try {
      beforeSend(fmt::format("the apply of plan {} for {}/{}", item.planId, item.domain, item.operation),
                 item.planId);
      answer = c.RequestJSONMap("POST", PlanApplyPath(item.planId), &body);
    } catch (const Error& e) {
      item.issues.push_back(std::string("applyFailed=") + e.what());
      return;
    }
    item.operationId = metadata::FirstString({SnapshotFromChangesOperationID(answer), plan_operation_id});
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
    answer["metadataServiceDatasource"] = datasource;
    try {
      item.resultPath = MetadataServiceApplyCaptureResultPath(RunFolder(), item.domain, item.operation, counter);
      WriteJSONArtifact(*writer, c.projectPath, item.resultPath, answer);
    } catch (const Error& e) {
      item.issues.push_back(std::string("resultWriteFailed=") + e.what());
      return;
    }
    ++writtenFiles;
  }
};

// What is in flight when a stop comes: nothing (between records), a plan request, or an apply.
enum class InFlight { kNothing, kPlanRequest, kApply };

// What a stop of an executed run says after its "stopped by" line: how to find out about an apply
// in flight, the run folder with the plans applied so far, and the batch that takes the rest.
std::string ApplyCaptureStopLines(std::string_view project, const std::string& run_folder,
                                  const std::vector<std::string>& applied, InFlight flight,
                                  const std::string& plan, const RetryBatch& retry) {
  std::string more;
  if (flight == InFlight::kApply) {
    more += fmt::format(
        "plan {} may have been applied: look for its operation on the service; only if it was not, apply it "
        "with: vellora apply vador {} {}\n",
        plan, contract::ShellPath(project), console::ShellWord(plan));
  } else if (flight == InFlight::kPlanRequest) {
    more += "the service may hold a new plan for it that was never applied; filing it again applies nothing twice\n";
  }
  if (!run_folder.empty()) {
    more += fmt::format("run folder {}: the results of the plans applied so far ({})\n", run_folder,
                        applied.empty() ? std::string("none") : fmt::format("{}", fmt::join(applied, ", ")));
  }
  if (!retry.path().empty()) {
    more += "the records not yet applied: " +
            ApprovedApplyCommand(project, kApplyCaptureMode, retry.Argument(),
                                 contract::ApprovalPhrase(contract::Stage::kApplyCapture));
  }
  return console::InFlightLines("", more);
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
  // No run writes an earlier run's folder again: the temporary files a killed run left there are
  // taken away by the next run (those of runs still going stay).
  for (const base::DirEntry& entry : base::ReadDirOrError(folder).entries) {
    if (entry.IsDir() && RunNumber(entry.name) > 0)
      base::RemoveLeftoverTemps(base::JoinPaths(folder, entry.name), ".vellora-tmp-*");
  }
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
  ApplyCaptureRun run{c, body, r.operationResultsDir, datasource, counter, r.writtenFiles, {}, {}};
  RetryBatch retry(c, packet, r.operationResultsDir);
  if (writer) run.writer = retry.writer = &*writer;
  std::vector<const json*> sent;  // the records an executed run sends, in order
  for (const json* record : records) {
    if (SentByApplyCapture(*record)) sent.push_back(record);
  }
  size_t next_sent = 0;  // the first of `sent` not yet done
  std::vector<std::string> applied_plans;
  base::SignalNote note;
  size_t position = 0;
  run.beforeSend = [&](const std::string& what, const std::string& plan) {
    try {
      retry.Place(run.RunFolder());
      // A plan request changes nothing that an apply would do twice: its record stays in the
      // batch; an apply in flight is named instead, with its plan.
      const size_t from = std::min(next_sent + (plan.empty() ? 0 : 1), sent.size());
      retry.Write(std::span<const json* const>(sent).subspan(from));
    } catch (const Error&) {
      // The results cannot be written either, which the apply then reports; the stop note names
      // what it can.
    }
    note.Set(console::InFlightHead(fmt::format("{}, artifact[{}]", what, position)),
             ApplyCaptureStopLines(c.projectPath, run.runFolder, applied_plans,
                                   plan.empty() ? InFlight::kPlanRequest : InFlight::kApply, plan, retry));
  };
  // Between two records nothing is in flight, yet the run folder and the batch of the rest are
  // what a rerun needs; the batch is written again when the record just done failed.
  auto between = [&](bool failed) {
    if (failed && !retry.path().empty()) {
      try {
        retry.Write(std::span<const json* const>(sent).subspan(next_sent));
      } catch (const Error&) {
        // Written again at the end, where a failure is reported.
      }
    }
    if (run.runFolder.empty()) return note.Set("");
    note.Set("the apply capture was between two records, nothing in flight",
             ApplyCaptureStopLines(c.projectPath, run.runFolder, applied_plans, InFlight::kNothing, "", retry));
  };
  // A dry run shows the folder an executed run would take now.
  const std::string dry_run_folder = execute ? "" : NextApplyRunFolder(c.projectPath, r.operationResultsDir, c.cwd);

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
    std::optional<json> plan_request = MetadataServiceApplyCapturePlanRequest(record, f.domain, f.operation);
    if (item.planId.empty() && (!plan_request || plan_request->empty())) {
      item.issues.push_back("missingPlanIdOrPlanRequest");
    }
    if (!execute && item.issues.empty()) {
      ++r.passedArtifacts;
      item.resultPath = MetadataServiceApplyCaptureResultPath(dry_run_folder, f.domain, f.operation, counter);
      r.artifacts.push_back(std::move(item));
      continue;
    }
    // A record whose apply succeeded but whose result could not be written was applied all the
    // same: taking it again would apply it twice.
    bool applied_here = false;
    if (execute && item.issues.empty()) {
      position = i;
      run.Execute(record, plan_request, item);
      applied_here = std::ranges::all_of(
          item.issues, [](const std::string& issue) { return issue.starts_with("resultWriteFailed="); });
      if (applied_here) applied_plans.push_back(item.planId);
    }
    if (next_sent < sent.size() && sent[next_sent] == &record) ++next_sent;
    if (execute && !applied_here && !item.issues.empty()) retry.AddFailed(&record);
    if (execute) between(!item.issues.empty());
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

  if (execute) {
    retry.Place(run.runFolder);
    note.Set("");
    try {
      retry.Finish();
    } catch (const Error& e) {
      r.blockingIssues.push_back(std::string("retryBatch: ") + e.what());
    }
    // The way on takes again only what did not succeed.
    if (retry.AnyFailed() && !retry.path().empty())
      r.nextCommands["captureApplyResults"] =
          ApprovedApplyCommand(c.projectPath, kApplyCaptureMode, retry.Argument(),
                               contract::ApprovalPhrase(contract::Stage::kApplyCapture));
  }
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
