// The records test governance exchanges as JSON: command input, command output and the files it
// stores. Each record lists its members once, in `Visit`, in the order they are written; the
// record codec (jsonx/record_codec.h, through codec.h) reads and writes every record through that
// list.
//
// Lists are three-state on input (absent, null, []) and two-state on output: std::nullopt is
// written null (absent and null read the same), an empty vector is written [].
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jsonx/record_flags.h"

namespace vellora::testgovernance {

using StringList = std::optional<std::vector<std::string>>;

// Null and empty stay distinct in memory, so code must test for both: RecordRun asks whether the
// list is there and then whether it has items.
template <class R>
using RecordList = std::optional<std::vector<R>>;

using jsonx::kOmitEmpty;

// Written into stored files and compared exactly when they are read, so changing a value makes
// existing records invalid. kDecisionSchema serves the request and the stored decision alike, as
// kRunSchema does for the run request and its manifest.
inline constexpr std::string_view kChangeSchema = "vellora-test-change/v1";
inline constexpr std::string_view kRecommendationSchema = "vellora-test-recommendation/v1";
inline constexpr std::string_view kDecisionSchema = "vellora-test-decision/v1";
inline constexpr std::string_view kRunSchema = "vellora-test-run/v1";
inline constexpr std::string_view kImpactMapSchema = "vellora-test-impact-map/v1";
inline constexpr std::string_view kScenarioIndexSchema = "vellora-test-scenario-index/v1";

// One changed resource of a change set.
struct ResourceChange {
  static constexpr std::string_view kTypeName = "ResourceChange";
  std::string kind;
  std::string name;
  std::string module;
  StringList events;
  bool shared = false;
  StringList riskTags;

  // `Self` is deduced so that one list serves a const record being written and a mutable one being
  // read. A member without a line here is neither read nor written, and moving a line changes the
  // order of the output.
  template <class V, class Self>
  static void Visit(V& v, Self& r) {
    v("kind", r.kind);
    v("name", r.name, kOmitEmpty);
    v("module", r.module, kOmitEmpty);
    v("events", r.events, kOmitEmpty);
    v("shared", r.shared, kOmitEmpty);
    v("riskTags", r.riskTags, kOmitEmpty);
  }
};

// Input of `advise testing`.
struct ChangeRequest {
  static constexpr std::string_view kTypeName = "ChangeRequest";
  std::string schemaVersion;
  std::string changeSetId;
  std::string phase;
  std::string description;
  RecordList<ResourceChange> resources;

  template <class V, class Self>
  static void Visit(V& v, Self& r) {
    v("schemaVersion", r.schemaVersion);
    v("changeSetId", r.changeSetId);
    v("phase", r.phase);
    v("description", r.description, kOmitEmpty);
    v("resources", r.resources);
  }
};

// Output of `advise testing`; stored as recommendation.json of a decision.
struct Recommendation {
  static constexpr std::string_view kTypeName = "Recommendation";
  std::string schemaVersion;
  bool advisory = false;
  bool blocking = false;
  // Names the decision folder, and is the id a later run must give to find that decision.
  std::string changeSetId;
  std::string phase;
  // Decide stores the recommendation as it came in, these resources included, and not a recomputed
  // one.
  RecordList<ResourceChange> resources;
  // Kept as received in recommendation.json; only the copy in HumanDecision is normalized.
  std::string recommendedScope;
  std::string riskLevel;
  StringList riskTags;
  StringList affectedModules;
  StringList scenarioIds;
  StringList suiteIds;
  int64_t estimatedMinutes = 0;
  std::string catalogCoverage;
  StringList reasons;
  bool humanDecisionRequired = false;
  // Copied into the decision, which lets the doctor notice that the two files of a folder no
  // longer belong together.
  std::string recommendationHash;

  template <class V, class Self>
  static void Visit(V& v, Self& r) {
    // No member is marked kOmitEmpty, unlike in the other larger records.
    v("schemaVersion", r.schemaVersion);
    v("advisory", r.advisory);
    v("blocking", r.blocking);
    v("changeSetId", r.changeSetId);
    v("phase", r.phase);
    v("resources", r.resources);
    v("recommendedScope", r.recommendedScope);
    v("riskLevel", r.riskLevel);
    v("riskTags", r.riskTags);
    v("affectedModules", r.affectedModules);
    v("scenarioIds", r.scenarioIds);
    v("suiteIds", r.suiteIds);
    v("estimatedMinutes", r.estimatedMinutes);
    v("catalogCoverage", r.catalogCoverage);
    v("reasons", r.reasons);
    v("humanDecisionRequired", r.humanDecisionRequired);
    v("recommendationHash", r.recommendationHash);
  }
};

// Input of `decide testing`.
struct DecisionRequest {
  static constexpr std::string_view kTypeName = "DecisionRequest";
  std::string schemaVersion;
  // The full record, not a reference to one: Decide validates it and writes it out again as
  // recommendation.json.
  Recommendation recommendation;
  std::string selectedScope;
  // Compared without regard to case or surrounding space, so ` Human ` passes; the stored decision
  // gets the fixed word `human`.
  std::string confirmedBy;
  // Must not be blank, and is stored trimmed.
  std::string decidedByRole;
  // An RFC 3339 time; surrounding space is trimmed before the check and before storing.
  std::string decidedAt;
  // May be blank only when the selected scope is the recommended one and is not `skip`.
  std::string reason;

  template <class V, class Self>
  static void Visit(V& v, Self& r) {
    v("schemaVersion", r.schemaVersion);
    v("recommendation", r.recommendation);
    v("selectedScope", r.selectedScope);
    v("confirmedBy", r.confirmedBy);
    v("decidedByRole", r.decidedByRole);
    v("decidedAt", r.decidedAt);
    v("reason", r.reason, kOmitEmpty);
  }
};

// Stored as human-decision.json.
struct HumanDecision {
  static constexpr std::string_view kTypeName = "HumanDecision";
  std::string schemaVersion;
  // Equal to the name of the folder the file lies in; the doctor reports a difference.
  std::string changeSetId;
  std::string recommendationHash;
  // The normalized form, so it can be spelled differently from the one in recommendation.json.
  std::string recommendedScope;
  // Must be exactly a scope name when read back. RecordRun uses it to decide which run statuses
  // and results are allowed.
  std::string selectedScope;
  std::string confirmation;
  std::string decidedByRole;
  std::string decidedAt;
  std::string reason;
  // `risk_accepted` for `skip`, otherwise `pending_execution`. It describes the moment of deciding
  // and does not change when runs are recorded.
  std::string verificationState;

  template <class V, class Self>
  static void Visit(V& v, Self& r) {
    v("schemaVersion", r.schemaVersion);
    v("changeSetId", r.changeSetId);
    v("recommendationHash", r.recommendationHash);
    v("recommendedScope", r.recommendedScope);
    v("selectedScope", r.selectedScope);
    v("confirmation", r.confirmation);
    v("decidedByRole", r.decidedByRole);
    v("decidedAt", r.decidedAt);
    v("reason", r.reason, kOmitEmpty);
    v("verificationState", r.verificationState);
  }
};

// Output of `decide testing`.
struct DecisionResult {
  static constexpr std::string_view kTypeName = "DecisionResult";
  std::string status;
  // Absolute, while the two paths below are relative to it and use `/`.
  std::string projectPath;
  std::string changeSetId;
  std::string recommendationPath;
  std::string decisionPath;
  HumanDecision decision;

  template <class V, class Self>
  static void Visit(V& v, Self& r) {
    v("status", r.status);
    v("projectPath", r.projectPath);
    v("changeSetId", r.changeSetId);
    v("recommendationPath", r.recommendationPath);
    v("decisionPath", r.decisionPath);
    v("decision", r.decision);
  }
};

// The result of one scenario of a run.
struct ScenarioResult {
  static constexpr std::string_view kTypeName = "ScenarioResult";
  std::string scenarioId;
  // One of `passed`, `failed`, `blocked`, `not_run` or `skipped`, a different set from the status
  // of a whole run.
  std::string status;
  std::string evidence;

  template <class V, class Self>
  static void Visit(V& v, Self& r) {
    v("scenarioId", r.scenarioId);
    v("status", r.status);
    v("evidence", r.evidence, kOmitEmpty);
  }
};

// Input of `record testing`.
struct RunRequest {
  static constexpr std::string_view kTypeName = "RunRequest";
  std::string schemaVersion;
  // Becomes the folder name, so a second run with the same id is refused, not merged.
  std::string runId;
  std::string changeSetId;
  std::string sourceRevision;
  std::string environment;
  std::string environmentFingerprint;
  std::string testAssetRevision;
  // Any case is accepted in a request; the manifest holds the lowered word.
  std::string status;
  // Both times are required and must be RFC 3339 with a zone.
  std::string startedAt;
  std::string completedAt;
  // May be null or empty when the decision was `skip`, where results are refused, or when the
  // status is `unverified`.
  RecordList<ScenarioResult> scenarioResults;
  // Blank means `pending`, and the manifest then says so.
  std::string businessAcceptanceStatus;
  // Required for `accepted` and `rejected`, the two words that claim a verdict was given.
  std::string businessAcceptanceEvidence;

  template <class V, class Self>
  static void Visit(V& v, Self& r) {
    v("schemaVersion", r.schemaVersion);
    v("runId", r.runId);
    v("changeSetId", r.changeSetId);
    v("sourceRevision", r.sourceRevision);
    v("environment", r.environment);
    v("environmentFingerprint", r.environmentFingerprint, kOmitEmpty);
    v("testAssetRevision", r.testAssetRevision, kOmitEmpty);
    v("status", r.status);
    v("startedAt", r.startedAt);
    v("completedAt", r.completedAt);
    v("scenarioResults", r.scenarioResults);
    v("businessAcceptanceStatus", r.businessAcceptanceStatus, kOmitEmpty);
    v("businessAcceptanceEvidence", r.businessAcceptanceEvidence, kOmitEmpty);
  }
};

// Stored as manifest.json of a run: the run request's members at its own level, then three more.
struct RunManifest {
  static constexpr std::string_view kTypeName = "RunManifest";
  RunRequest run;
  // Relative to the project, so the record still resolves after the project is moved. The doctor
  // follows it to check that the decision can be read.
  std::string decisionPath;
  // Taken from the stored decision; a run request has no member for it.
  std::string selectedScope;
  // Derived from status and acceptance: `passed` with `pending` gives `pending_uat`, `partial`
  // gives `partially_verified`.
  std::string verificationState;

  template <class V, class Self>
  static void Visit(V& v, Self& r) {
    // Called directly instead of through `v("run", ...)`, which puts `runId` and the rest beside
    // `decisionPath` in one object. A member added below must therefore not reuse a name from
    // RunRequest.
    RunRequest::Visit(v, r.run);
    v("decisionPath", r.decisionPath);
    v("selectedScope", r.selectedScope);
    v("verificationState", r.verificationState);
  }
};

// Output of `record testing`.
struct RunResult {
  static constexpr std::string_view kTypeName = "RunResult";
  std::string status;
  std::string projectPath;
  std::string runPath;
  std::string manifestPath;
  // The manifest as stored, with normalized words, so a caller sees the derived state without
  // opening the file.
  RunManifest manifest;

  template <class V, class Self>
  static void Visit(V& v, Self& r) {
    v("status", r.status);
    v("projectPath", r.projectPath);
    v("runPath", r.runPath);
    v("manifestPath", r.manifestPath);
    // Nested under its own name here, although inside the manifest the run's members are flat.
    v("manifest", r.manifest);
  }
};

// One entry of test-assets/catalog/impact-map.json.
struct ImpactEntry {
  static constexpr std::string_view kTypeName = "ImpactEntry";
  std::string kind;
  std::string name;
  std::string module;
  std::string recommendedScope;
  StringList affectedModules;
  StringList scenarioIds;
  StringList suiteIds;
  StringList riskTags;
  std::string reason;

  template <class V, class Self>
  static void Visit(V& v, Self& r) {
    // `kind` is the one member without kOmitEmpty; the others are optional in an entry.
    v("kind", r.kind);
    v("name", r.name, kOmitEmpty);
    v("module", r.module, kOmitEmpty);
    v("recommendedScope", r.recommendedScope, kOmitEmpty);
    v("affectedModules", r.affectedModules, kOmitEmpty);
    v("scenarioIds", r.scenarioIds, kOmitEmpty);
    v("suiteIds", r.suiteIds, kOmitEmpty);
    v("riskTags", r.riskTags, kOmitEmpty);
    v("reason", r.reason, kOmitEmpty);
  }
};

// The whole impact-map.json: a schema version and its entries. The list may be null, which reads
// the same as a missing one.
struct ImpactMap {
  static constexpr std::string_view kTypeName = "ImpactMap";
  std::string schemaVersion;
  RecordList<ImpactEntry> resources;

  template <class V, class Self>
  static void Visit(V& v, Self& r) {
    v("schemaVersion", r.schemaVersion);
    v("resources", r.resources);
  }
};

// One entry of test-assets/catalog/scenario-index.json.
struct ScenarioEntry {
  static constexpr std::string_view kTypeName = "ScenarioEntry";
  std::string scenarioId;
  std::string module;
  std::string title;
  std::string path;
  StringList riskTags;
  // Zero when the entry gives no estimate, so the two cases cannot be told apart after reading.
  int64_t estimatedMinutes = 0;

  template <class V, class Self>
  static void Visit(V& v, Self& r) {
    v("scenarioId", r.scenarioId);
    v("module", r.module, kOmitEmpty);
    v("title", r.title, kOmitEmpty);
    v("path", r.path, kOmitEmpty);
    v("riskTags", r.riskTags, kOmitEmpty);
    v("estimatedMinutes", r.estimatedMinutes, kOmitEmpty);
  }
};

// The whole scenario-index.json, built like ImpactMap; `scenarios` may be null as well as empty.
struct ScenarioIndex {
  static constexpr std::string_view kTypeName = "ScenarioIndex";
  std::string schemaVersion;
  RecordList<ScenarioEntry> scenarios;

  template <class V, class Self>
  static void Visit(V& v, Self& r) {
    v("schemaVersion", r.schemaVersion);
    v("scenarios", r.scenarios);
  }
};

}  // namespace vellora::testgovernance
