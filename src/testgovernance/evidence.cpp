/*
 * Turns a person's choice of test scope, and later the outcome of a test run, into record folders
 * below evidence/testing. Decide and RecordRun follow the same path: check the request, fill a
 * result from normalized values, encode it, and pass all the files to PublishRecordFolder in one
 * call. The order between them matters, because RecordRun reads back the human-decision.json that
 * Decide stored for the same change set and takes the selected scope from it. The stored files are
 * the only state the two share. ReadDecision is the common gate for stored decisions, used here
 * and by the doctor's checks.
 */
#include "testgovernance/evidence.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/files.h"
#include "base/gotext.h"
#include "base/paths.h"
#include "base/timefmt.h"
#include "base/unicode.h"
#include "jsonx/jsonx.h"
#include "jsonx/writer.h"
#include "testgovernance/codec.h"
#include "testgovernance/folder.h"
#include "testgovernance/rules.h"

namespace vellora::testgovernance {
namespace {

constexpr std::string_view kEvidenceDecisionsDir = "evidence/testing/decisions";
constexpr std::string_view kEvidenceRunsDir = "evidence/testing/runs";
constexpr std::string_view kDecisionFile = "human-decision.json";

// The words in these three tables are lower case because input goes through Lowered before it is
// looked up. The doctor holds its own copy of the run statuses, so a new one has to be added there
// too.
constexpr std::array<std::string_view, 5> kEvidenceRunStatuses = {"passed", "failed", "partial", "skipped",
                                                                  "unverified"};
constexpr std::array<std::string_view, 5> kScenarioStatuses = {"passed", "failed", "blocked", "not_run",
                                                               "skipped"};
constexpr std::array<std::string_view, 4> kAcceptanceStatuses = {"pending", "accepted", "rejected",
                                                                 "not_performed"};

// Run status to verification state; "passed" depends on the business acceptance as well.
struct RunState {
  std::string_view status;
  std::string_view state;
};
// There is no row for `passed`, since one word cannot settle its state; RunVerificationState
// answers it before looking here.
constexpr std::array<RunState, 4> kRunStates = {{
    {"failed", "failed"},
    {"partial", "partially_verified"},
    {"skipped", "risk_accepted"},
    {"unverified", "unverified"},
}};

// Placeholders are filled by position: run id, change set, scope, run status, verification state,
// acceptance. The arguments are all strings, so swapping two in RecordRun would still compile and
// put values under the wrong labels.
constexpr std::string_view kSummary =
    "# Test Run {}\n\n- Change set: `{}`\n- Selected scope: `{}`\n- Run status: `{}`\n- Verification state: "
    "`{}`\n- Business acceptance: `{}`\n\nThis file is an index. Put structured results in manifest.json and "
    "external runner evidence in the dedicated subdirectories.\n";
constexpr std::string_view kDefectLinks = "# Defect Links\n\n- None recorded.\n";

template <size_t N>
bool OneOf(const std::array<std::string_view, N>& words, std::string_view word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

std::string Lowered(std::string_view s) { return base::ToLower(base::TrimSpace(s)); }

bool Blank(std::string_view s) { return base::TrimSpace(s).empty(); }

// Fails with `prefix` and the parser's reason unless `text` is an RFC 3339 time with a zone.
void RequireRFC3339(std::string_view text, const std::string& prefix) {
  try {
    base::ParseRFC3339(text);
  } catch (const Error&) {
    RethrowWrapped(prefix);
  }
}

// Expects words already lowered. `passed` with `accepted` gives `verified`, and `passed` with
// another acceptance gives `pending_uat`; for the other statuses acceptance plays no part, so
// `failed` with `accepted` stays `failed`. A status without a row falls back to `unverified`.
std::string RunVerificationState(std::string_view status, std::string_view acceptance) {
  if (status == "passed") return acceptance == "accepted" ? "verified" : "pending_uat";
  for (const RunState& row : kRunStates) {
    if (row.status == status) return std::string(row.state);
  }
  return "unverified";
}

// Checks what can be judged from the request alone and throws at the first broken rule. The rules
// that depend on the stored decision, and those on business acceptance, follow in RecordRun.
void CheckRun(const RunRequest& run) {
  if (run.schemaVersion != kRunSchema) throw Error(fmt::format("run schemaVersion must be {}", kRunSchema));
  // Both ids become folder names in paths that RecordRun builds, so they are checked before a path
  // is made from them.
  if (!ValidID(run.runId) || !ValidID(run.changeSetId)) {
    throw Error("runId and changeSetId must use safe identifier characters");
  }
  const std::pair<std::string_view, const std::string*> required[] = {{"sourceRevision", &run.sourceRevision},
                                                                      {"environment", &run.environment},
                                                                      {"startedAt", &run.startedAt},
                                                                      {"completedAt", &run.completedAt}};
  // Runs before the time checks so that an empty `startedAt` is reported as required and not as a
  // parse failure. With several blank members, the first in the table is the one named.
  for (const auto& [key, value] : required) {
    if (Blank(*value)) throw Error(fmt::format("{} is required", key));
  }
  RequireRFC3339(run.startedAt, "startedAt must be RFC3339: ");
  RequireRFC3339(run.completedAt, "completedAt must be RFC3339: ");
  // Looks at a lowered copy and leaves the request unchanged; the error quotes the word as the
  // caller wrote it.
  if (!OneOf(kEvidenceRunStatuses, Lowered(run.status))) {
    throw Error(fmt::format("unsupported run status {}", base::Quote(run.status)));
  }
  // A null list is treated like an empty one. Whether results are needed at all depends on the
  // selected scope, which is not known yet.
  for (const ScenarioResult& result : run.scenarioResults.value_or(std::vector<ScenarioResult>{})) {
    if (!ValidID(result.scenarioId) || !OneOf(kScenarioStatuses, Lowered(result.status))) {
      throw Error(fmt::format("invalid scenario result for {}", base::Quote(result.scenarioId)));
    }
  }
}

}  // namespace

HumanDecision ReadDecision(const std::string& path) {
  HumanDecision decision;
  Decode(jsonx::Parse(base::ReadFile(path, base::kSmallFileLimit)), decision);
  // Stored values are compared exactly, with none of the trimming and case folding that requests
  // get. Decide writes the fixed word `human`, so a file saying `Human` is rejected.
  if (decision.schemaVersion != kDecisionSchema || !ValidID(decision.changeSetId) ||
      decision.confirmation != "human") {
    throw Error("invalid human decision contract");
  }
  if (!IsScopeName(decision.selectedScope)) throw Error("invalid selectedScope");
  return decision;
}

void WriteJSON(const std::string& path, const nlohmann::ordered_json& value) {
  jsonx::WriteFile(path, value, {.mode = jsonx::FileMode::kKeepExisting});
}

std::string RelPath(std::string_view base, std::string_view target) {
  std::string out;
  try {
    // The parameter `base` does not hide the namespace, because lookup of a name before `::`
    // ignores variables.
    out = base::RelPath(base, target);
  } catch (const Error&) {
    out = std::string(target);
  }
  // Applies to the fallback as well, so a stored path has one form: `runs\r1` becomes `runs/r1`.
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

DecisionResult Decide(const std::string& project_path, const DecisionRequest& request,
                      const std::string& cwd) {
  const std::string project = base::AbsPath(project_path, cwd);
  if (request.schemaVersion != kDecisionSchema) {
    throw Error(fmt::format("decision schemaVersion must be {}", kDecisionSchema));
  }
  const Recommendation& rec = request.recommendation;
  ValidateRecommendation(rec);
  // Both scopes are normalized before they are compared, so a difference in spelling that
  // NormalizeScope evens out does not count as changing the recommendation.
  const std::string selected = NormalizeScope(request.selectedScope);
  if (!IsScopeName(selected)) {
    throw Error("selectedScope must be skip, smoke, feature-closure, affected-chain, or full-core");
  }
  if (!base::EqualFold(base::TrimSpace(request.confirmedBy), "human"))
    throw Error("confirmedBy must be human");
  if (Blank(request.decidedByRole)) throw Error("decidedByRole is required");
  RequireRFC3339(base::TrimSpace(request.decidedAt), "decidedAt must be RFC3339: ");
  const std::string recommended = NormalizeScope(rec.recommendedScope);
  // Skipping needs a reason even when skip was recommended. With `smoke` recommended, choosing
  // `smoke` needs none, while `full-core` does.
  if ((selected == "skip" || selected != recommended) && Blank(request.reason)) {
    throw Error("reason is required when skipping or changing the recommended scope");
  }

  DecisionResult result;
  HumanDecision& d = result.decision;
  d.schemaVersion = kDecisionSchema;
  d.changeSetId = rec.changeSetId;
  // Ties the decision to the exact recommendation stored beside it; the doctor reports the folder
  // when the two hashes differ.
  d.recommendationHash = rec.recommendationHash;
  d.recommendedScope = recommended;
  d.selectedScope = selected;
  d.confirmation = "human";
  d.decidedByRole = base::TrimSpace(request.decidedByRole);
  d.decidedAt = base::TrimSpace(request.decidedAt);
  d.reason = base::TrimSpace(request.reason);
  // A skipped scope has no execution to wait for, so its state is final here. For the other scopes
  // the outcome goes into run manifests, and this file is not updated.
  d.verificationState = selected == "skip" ? "risk_accepted" : "pending_execution";

  const std::string parent = base::JoinPaths(project, kEvidenceDecisionsDir);
  // The first step that touches the disk, after every check has passed. Both files go in one call,
  // so a decision never appears without its recommendation.
  PublishRecordFolder(
      parent, rec.changeSetId,
      {.dirs = {},
       .files = {{"recommendation.json", jsonx::MarshalIndent(Encode(rec))},
                 {kDecisionFile, jsonx::MarshalIndent(Encode(d))}}},
      fmt::format("decision already exists for changeSetId {}; decisions are immutable", rec.changeSetId));

  const std::string folder = base::JoinPaths(parent, rec.changeSetId);
  result.status = "recorded";
  result.projectPath = project;
  result.changeSetId = rec.changeSetId;
  result.recommendationPath = RelPath(project, folder + "/recommendation.json");
  result.decisionPath = RelPath(project, folder + "/" + std::string(kDecisionFile));
  return result;
}

RunResult RecordRun(const std::string& project_path, const RunRequest& request, const std::string& cwd) {
  const std::string project = base::AbsPath(project_path, cwd);
  CheckRun(request);
  const std::string decision_path =
      base::JoinPaths(project, kEvidenceDecisionsDir, request.changeSetId, kDecisionFile);
  HumanDecision decision;
  // Catches std::exception, wider than Error, so that whatever stops the reading is reported as a
  // missing valid decision.
  try {
    decision = ReadDecision(decision_path);
  } catch (const std::exception&) {
    RethrowWrapped("run requires a valid human decision: ");
  }
  const bool has_results = request.scenarioResults && !request.scenarioResults->empty();
  const std::string status = Lowered(request.status);
  // A skip decision allows `skipped` or `unverified` and no results. Another scope needs at least
  // one result unless the status is `unverified`: `smoke` with `skipped` and an empty list is
  // refused.
  if (decision.selectedScope == "skip") {
    if (status != "skipped" && status != "unverified") {
      throw Error("a skip decision can only record skipped or unverified run status");
    }
    if (has_results) throw Error("a skip decision cannot claim executed scenario results");
  } else if (!has_results && status != "unverified") {
    throw Error("non-skip run requires scenarioResults unless status is unverified");
  }
  // A blank acceptance becomes `pending` before the table is consulted, so leaving it out is valid
  // and the manifest still states a word.
  std::string acceptance = Lowered(request.businessAcceptanceStatus);
  if (acceptance.empty()) acceptance = "pending";
  if (!OneOf(kAcceptanceStatuses, acceptance)) {
    throw Error(fmt::format("unsupported businessAcceptanceStatus {}",
                            base::Quote(request.businessAcceptanceStatus)));
  }
  if ((acceptance == "accepted" || acceptance == "rejected") && Blank(request.businessAcceptanceEvidence)) {
    throw Error("businessAcceptanceEvidence is required for accepted or rejected business acceptance");
  }

  RunResult result;
  RunManifest& m = result.manifest;
  // The copy has to come first: the two lines after it replace the raw words with normalized ones,
  // which the doctor's exact status match relies on.
  m.run = request;
  m.run.status = status;
  m.run.businessAcceptanceStatus = acceptance;
  m.decisionPath = RelPath(project, decision_path);
  m.selectedScope = decision.selectedScope;
  m.verificationState = RunVerificationState(status, acceptance);

  const std::string parent = base::JoinPaths(project, kEvidenceRunsDir);
  // The three folders are published empty, as places for evidence added later.
  PublishRecordFolder(
      parent, request.runId,
      {.dirs = {"readbacks", "screenshots", "logs"},
       .files = {{"manifest.json", jsonx::MarshalIndent(Encode(m))},
                 {"summary.md", fmt::format(kSummary, request.runId, request.changeSetId,
                                            decision.selectedScope, status, m.verificationState, acceptance)},
                 {"defect-links.md", std::string(kDefectLinks)}}},
      fmt::format("runId {} already exists; run evidence is immutable", request.runId));

  const std::string folder = base::JoinPaths(parent, request.runId);
  result.status = "recorded";
  result.projectPath = project;
  result.runPath = RelPath(project, folder);
  result.manifestPath = RelPath(project, folder + "/manifest.json");
  return result;
}

}  // namespace vellora::testgovernance
