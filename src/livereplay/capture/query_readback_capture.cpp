/*
 * Sends two scans to the metadata service, the standard catalog and the project's field map, and
 * builds from their answers one query-readback artifact per capture request of the plan. Every
 * artifact is verified in memory before a file is written, and a single blocking issue from a scan
 * or an artifact ends the run as "blocked" with nothing written. A dry run stops after that check.
 * An execute run needs the exact approval phrase, takes the tree writer before planning, and
 * writes the files one by one, so a failure midway leaves the earlier ones in place.
 */
#include "livereplay/capture/query_readback_capture.h"

#include <fmt/format.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/paths.h"
#include "base/redact.h"
#include "base/unicode.h"
#include "jsonx/writer.h"
#include "livereplay/capture/service.h"
#include "livereplay/contract/apply_head.h"
#include "livereplay/contract/apply_options.h"
#include "livereplay/contract/command_line.h"
#include "livereplay/contract/identity.h"
#include "livereplay/contract/layout.h"
#include "livereplay/contract/safe_writer.h"
#include "livereplay/contract/stages.h"
#include "livereplay/contract/tree_identity.h"
#include "livereplay/planning/capture_source.h"
#include "livereplay/planning/options.h"
#include "livereplay/planning/source_paths.h"
#include "livereplay/planning/worklist_paths.h"
#include "livereplay/verify/artifact.h"
#include "livereplay/verify/predicates.h"
#include "metadata/domain_vocabulary.h"
#include "metadata/values.h"
#include "scan/plans.h"

namespace vellora::livereplay::capture {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

constexpr std::string_view kQueryReadbackCaptureType = "query-readback";
constexpr std::string_view kQueryReadbackCaptureFile = "query-readback.json";
// The initializer lists the commands in the order they are meant to run, but std::map hands them
// out sorted by key, so approvedImport comes before captureQueryReadback.
std::map<std::string, std::string> QueryReadbackCaptureCommands(std::string_view project,
                                                                std::string_view manifest) {
  const std::string batch =
      planning::SourceExecutionBatchPathForMode(project, kQueryReadbackCaptureType, "", "complete");
  const planning::WorklistImportCommands imports = planning::WorklistImportCommandsFor(project, batch);
  return {
      {"captureQueryReadback",
       contract::ShellCommand("vellora apply vador")
           .Path(project)
           .Word(kQueryReadbackCaptureMode)
           .Path(manifest)
           .Option("--execute --approval", contract::ApprovalPhrase(contract::Stage::kQueryReadbackCapture))
           .Text()},
      {"validateSources", contract::ShellCommand("vellora scan vador")
                              .Path(project)
                              .Word(contract::ScanWord(contract::Stage::kSourceValidate))
                              .Path(manifest)
                              .Word("--artifact-type query-readback --source-readiness complete")
                              .Text()},
      {"saveCompleteBatch", planning::SourceExecutionSaveBatchCommandForMode(
                                project, manifest, kQueryReadbackCaptureType, "", "complete", batch)},
      {"dryRunImport", imports.dryRun},
      {"approvedImport", imports.execute},
      {"completionAudit", contract::ShellCommand("vellora scan vador")
                              .Path(project)
                              .Word(contract::ScanWord(contract::Stage::kCompletionAudit))
                              .Path(manifest)
                              .Text()},
  };
}

// The answer of one scan, or null with its failure among the blocking issues.
json QueryReadbackCaptureAnswer(contract::StringList& issues, std::string_view label,
                                const std::function<json()>& send) {
  // Only Error becomes an issue; any other exception leaves the function. A null answer needs no
  // special handling later, because its mode reads as "" and the recorded issue already blocks the
  // run.
  try {
    return send();
  } catch (const Error& e) {
    issues.push_back(std::string(label) + ": " + e.what());
    return nullptr;
  }
}

std::string QueryReadbackCaptureMode(const json& answer) {
  return answer.is_object() ? base::TrimSpace(metadata::StringValue(answer, "mode")) : "";
}

// The request's trimmed path, else `root...`/D/O/query-readback.json.
std::string QueryReadbackCapturePath(std::string_view path, std::string_view prefix,
                                     const planning::QueryReadbackCaptureItem& r) {
  // A path given in the request wins over the derived one. Without it, domain "orders" and
  // operation "create" under the prefix "captures" give captures, then kRoot, then
  // orders/create/query-readback.json; target paths use an empty prefix.
  std::string own = base::TrimSpace(path);
  if (!own.empty()) return own;
  return base::JoinPaths(prefix, contract::kRoot, r.domain, r.operation, kQueryReadbackCaptureFile);
}

}  // namespace

ordered_json ToJSON(const QueryReadbackCaptureWrite& w) {
  ordered_json out{{"domain", w.domain},
                   {"operation", w.operation},
                   {"sourcePath", w.sourcePath},
                   {"targetPath", w.targetPath},
                   {"status", w.status}};
  if (!w.issues.empty()) out["issues"] = w.issues;
  out["requiredTables"] = w.requiredTables;
  out["expectations"] = w.expectations;
  return out;
}

ordered_json ToJSON(const QueryReadbackCaptureApplyResult& r) {
  ordered_json out = ordered_json::object();
  contract::ApplyHead head;
  head.mode = r.mode;
  head.project = r.project;
  // Derived from execute rather than copied from r.readOnly, so the two flags in the JSON are
  // opposites even if a caller fills the result inconsistently.
  head.readOnly = !r.execute;
  head.execute = r.execute;
  head.approved = r.approved;
  head.status = r.status;
  head.manifestPath = r.manifestPath;
  contract::AppendApplyHead(out, head);
  out["sourceRoot"] = r.sourceRoot;
  out["captureRoot"] = r.captureRoot;
  out["totalCaptureRequests"] = r.totalCaptureRequests;
  ordered_json items = ordered_json::array();
  for (const auto& item : r.artifacts) items.push_back(ToJSON(item));
  WriteStageTail(
      out,
      {r.writtenFiles, r.passedArtifacts, r.failedArtifacts, r.blockingIssues, r.warnings, r.nextCommands},
      std::move(items));
  return out;
}

// Drops the words that steer the run, so that the gap parser sees only the remaining ones. For
// {"a", "--execute", "--approval", "X", "b"} the result is {"a", "b"}. Words are compared trimmed
// but kept as typed.
std::vector<std::string> QueryReadbackCaptureCollectionArgs(const std::vector<std::string>& args) {
  std::vector<std::string> out;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string word = base::TrimSpace(args[i]);
    if (word == "--dry-run" || word == "--execute" || word.starts_with("--approval=")) continue;
    // The separate form also consumes the word after it, whatever that is, or the phrase would
    // reach the parser as a stray argument. As the last word it just ends the loop.
    if (word == "--approval") {
      ++i;
      continue;
    }
    out.push_back(args[i]);
  }
  return out;
}

// The single `passed` value sets the status of the artifact and of every check in it, so the
// caller must settle it beforehand. From the two scan answers only their modes are taken; the rest
// comes from the other arguments and the contract.
json QueryReadbackCapturedArtifact(std::string_view project, const json& standard_catalog,
                                   const json& field_map, bool passed,
                                   const planning::QueryReadbackCaptureItem& r) {
  const std::string status = passed ? "passed" : "failed";
  const std::string catalog_mode = QueryReadbackCaptureMode(standard_catalog);
  const std::string field_map_mode = QueryReadbackCaptureMode(field_map);
  // These lists go out as the request holds them, while the loops below trim each name and skip
  // blank ones. Required tables {" a ", ""} keep both entries here but give one readback table,
  // "a".
  const json table_list = r.requiredTables.empty() ? json::array() : json(r.requiredTables);
  const json expectation_list =
      r.queryReadbackExpectations.empty() ? json::array() : json(r.queryReadbackExpectations);

  json tables = json::array();
  json relationships = json::array();
  for (const std::string& name : r.requiredTables) {
    const std::string t = base::TrimSpace(name);
    if (t.empty()) continue;
    json row = {{"table", t},
                {"domain", r.domain},
                {"operation", r.operation},
                {"scannerCommand", r.scannerCommand},
                {"standardCatalogMode", catalog_mode},
                {"fieldMapMode", field_map_mode}};
    // rowCount states the one entry in rows and has to change with it. json::array is spelled out
    // because braces around a single value can be taken for that value itself instead of a list of
    // one.
    tables.push_back(
        {{"table", t},
         {"fields",
          {"table", "domain", "operation", "scannerCommand", "standardCatalogMode", "fieldMapMode"}},
         {"requiredFields", {"table", "domain", "operation"}},
         {"rows", json::array({std::move(row)})},
         {"rowCount", 1},
         {"fieldChecks", json::array({{{"name", t + "-field-shape"}, {"status", status}}})}});
    relationships.push_back({{"name", t + "-query-readback-identity"},
                             {"status", status},
                             {"source", t},
                             {"target", t},
                             {"field", "id"}});
  }
  // Keeps relationshipChecks from being empty for a request without tables: the domain stands as
  // both source and target.
  if (r.requiredTables.empty()) {
    relationships.push_back({{"name", "query-readback-no-required-table-relationship"},
                             {"status", status},
                             {"source", r.domain},
                             {"target", r.domain},
                             {"field", "id"}});
  }
  json expectations = json::array();
  for (const std::string& name : r.queryReadbackExpectations) {
    const std::string e = base::TrimSpace(name);
    if (!e.empty()) expectations.push_back({{"name", e}, {"status", status}});
  }

  json out = {
      {"status", status},
      {"project", project},
      {"contractVersion", contract::kContractVersion},
      {"contractFingerprint", contract::ExpectedContractFingerprint()},
      {"domain", r.domain},
      {"operation", r.operation},
      {"artifactType", kQueryReadbackCaptureType},
      {"scannerCommand", r.scannerCommand},
      {"recommendedReadbackCommands",
       r.recommendedReadbackCommands.empty() ? json::array() : json(r.recommendedReadbackCommands)},
      {"queryShape", {{"requiredTables", table_list}, {"scannerModes", {catalog_mode, field_map_mode}}}},
      {"readbackShape",
       {{"requiredTables", table_list},
        {"expectations", expectation_list},
        {"fields", {"table", "domain", "operation", "scannerCommand"}}}},
      {"readbackTables", std::move(tables)},
      {"relationshipChecks", std::move(relationships)},
      {"readbackExpectationChecks", std::move(expectations)},
  };
  // The names come from the verifier's own list, so a counter added there appears here as zero
  // without an edit.
  for (std::string_view key : verify::kReadbackCounters) out[std::string(key)] = 0;
  return out;
}

// Bad words and an unapproved execute run throw; a failed claim, scan, verification or write is
// reported through status and blockingIssues of the returned result. Errors from planning are not
// caught here.
QueryReadbackCaptureApplyResult BuildQueryReadbackCaptureApplyResult(metadata::Client& c,
                                                                     std::string_view manifest_arg,
                                                                     const std::vector<std::string>& args,
                                                                     bool execute,
                                                                     std::string_view approval) {
  // The words come first so that their errors win over the approval refusal; nothing is read yet.
  const std::vector<std::string> words = QueryReadbackCaptureCollectionArgs(args);
  const planning::ParsedGapArgs parsed = planning::ParseGapArgs(manifest_arg, words);

  QueryReadbackCaptureApplyResult r;
  r.project = c.projectPath;
  r.readOnly = !execute;
  r.execute = execute;
  // Compared exactly, with no trimming. A dry run stays unapproved even when given the right
  // phrase.
  r.approved = execute && approval == contract::ApprovalPhrase(contract::Stage::kQueryReadbackCapture);
  r.manifestPath = contract::ManifestPathFor(c.projectPath, parsed.manifestPath);
  r.sourceRoot = planning::kCaptureSourceRoot;
  r.captureRoot = base::JoinPaths(c.projectPath, planning::kCaptureSourceRoot);
  r.nextCommands = QueryReadbackCaptureCommands(c.projectPath, r.manifestPath);
  if (execute && !r.approved) {
    throw Error(fmt::format("refusing to capture setup-svc query-readback evidence without --approval {}",
                            contract::ApprovalPhrase(contract::Stage::kQueryReadbackCapture)));
  }
  // One run at a time writes into the tree: taken before the plan reads the manifest, the evidence
  // and the capture sources it decides from, and before the scans whose answers it writes. A run
  // that planned before it waited would rewrite sources from another run's half-written tree.
  std::optional<contract::TreeWriter> writer;
  // A dry run claims nothing and leaves `writer` empty, so it may be dereferenced only after the
  // dry-run return further down. When the claim fails, nothing has been planned or sent.
  if (execute && !contract::ClaimTreeOrBlock(writer, c.projectPath, c.cwd, r.status, r.blockingIssues,
                                             "blocked_artifact_write"))
    return r;
  const planning::QueryReadbackCapturePlanResult plan = planning::BuildQueryReadbackCapturePlanResult(
      c.projectPath, parsed, planning::QueryReadbackCapturePlanPagingExplicit(words), c.cwd);
  r.totalCaptureRequests = static_cast<int64_t>(plan.captureRequests.size());

  // Both scans are sent in a dry run too, and a failed catalog scan does not stop the field map
  // one, so a single run reports both failures.
  const json catalog = QueryReadbackCaptureAnswer(r.blockingIssues, "standard-catalog",
                                                  [&] { return FetchJSON(c, "GET", kStandardCatalogPath); });
  json request;
  // A request body that cannot be built is recorded under the same "field-map" label as a failed
  // send, and the POST is skipped. `request` is declared outside because the send below still
  // needs its address.
  const bool have_body = [&] {
    try {
      request = scan::ProjectFieldMapRequest(c.projectPath, c.cwd);
      return true;
    } catch (const Error& e) {
      r.blockingIssues.push_back(std::string("field-map: ") + e.what());
      return false;
    }
  }();
  const json field_map =
      have_body ? QueryReadbackCaptureAnswer(r.blockingIssues, "field-map",
                                             [&] { return FetchJSON(c, "POST", kFieldMapPath, &request); })
                : json(nullptr);

  const std::map<std::string, contract::Domain> domains = planning::DomainContractMap();
  const std::string identity = contract::RecordedProject(c.projectPath);
  for (const planning::QueryReadbackCaptureItem& request : plan.captureRequests) {
    json artifact =
        QueryReadbackCapturedArtifact(identity, catalog, field_map, r.blockingIssues.empty(), request);
    // Stamped before verification, so that what is checked has the same form as what the write
    // loop produces.
    contract::StampTree(artifact, contract::ProjectTreeId(c.projectPath, c.cwd));
    QueryReadbackCaptureWrite w;
    w.domain = request.domain;
    w.operation = request.operation;
    w.sourcePath = request.sourcePath;
    w.targetPath = QueryReadbackCapturePath(request.targetPath, "", request);
    w.requiredTables = static_cast<int64_t>(request.requiredTables.size());
    w.expectations = static_cast<int64_t>(request.queryReadbackExpectations.size());
    auto found = domains.find(request.domain);
    // The artifact is checked against its target path, though the file will be written to its
    // source path. A domain missing from the contract map is checked against an empty Domain
    // instead of being skipped.
    w.issues =
        verify::VerifyEvidenceArtifact(c.projectPath, w.targetPath, request.operation, artifact,
                                       found == domains.end() ? contract::Domain{} : found->second, c.cwd);
    if (w.issues.empty()) {
      w.status = "ready";
      ++r.passedArtifacts;
    } else {
      w.status = "failed";
      ++r.failedArtifacts;
      for (const std::string& code : w.issues) r.blockingIssues.push_back(request.sourcePath + ": " + code);
    }
    r.artifacts.push_back(std::move(w));
  }

  // This comes before the dry-run branch, so "dry_run_ready" means that both scans answered and
  // every artifact verified.
  if (!r.blockingIssues.empty()) {
    r.status = "blocked";
    return r;
  }
  if (!execute) {
    r.status = "dry_run_ready";
    r.warnings.push_back("Dry run only; query-readback source evidence files were not written.");
    return r;
  }
  for (const planning::QueryReadbackCaptureItem& request : plan.captureRequests) {
    // `passed` can be true outright because any blocking issue has already returned. With none,
    // the first loop built each artifact with the same value, so what is written is what was
    // verified.
    json artifact = QueryReadbackCapturedArtifact(identity, catalog, field_map, true, request);
    contract::StampTree(artifact, contract::ProjectTreeId(c.projectPath, c.cwd));
    const std::string path = QueryReadbackCapturePath(request.sourcePath, "captures", request);
    // Encoded by the writer that writes it: a text that is not UTF-8 (a project folder's name may be
    // any bytes) is written with replacement characters, as everywhere else, not refused.
    std::string text;
    try {
      text = jsonx::Marshal(artifact, jsonx::kIndented);
    } catch (const Error& e) {
      r.status = "blocked_artifact_marshal";
      r.blockingIssues.push_back(path + ": " + base::MessageOf(e));
      return r;
    }
    try {
      // Confined to the project: a source path leading out of it, or through a link that does, is refused.
      writer->WriteFile(c.projectPath, contract::ResolveEvidenceFile(c.projectPath, path), text);
    } catch (const Error& e) {
      r.status = "blocked_artifact_write";
      r.blockingIssues.push_back(path + ": " + e.what());
      return r;
    }
    // Counted only after the write returns. If the third of five writes fails, the result says
    // writtenFiles 2 and passedArtifacts 5, and the first two files stay.
    ++r.writtenFiles;
  }
  r.status = "applied";
  return r;
}

}  // namespace vellora::livereplay::capture
