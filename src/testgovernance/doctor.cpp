/*
 * Examines a project's test-governance files without changing them and gathers the findings in one
 * DoctorReport. Doctor resolves the path and looks for adopted delivery roots first; the checks
 * run only when there is one, and each adds to the same report. A catalog that cannot be loaded
 * becomes an issue and the remaining checks go on, whereas a project that cannot be looked at ends
 * the run early with `failure` set. WriteDoctor prints the report before it throws, so output and
 * error both reach the caller.
 */
#include "testgovernance/doctor.h"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

#include "base/contained.h"
#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "console/guarded.h"
#include "jsonx/writer.h"
#include "projectlayout/files.h"
#include "testgovernance/advise.h"
#include "testgovernance/codec.h"
#include "testgovernance/rules.h"

namespace vellora::testgovernance {
namespace {

constexpr std::string_view kRootPlaceholder = "{{DELIVERY_ROOT}}";

// Only existence is checked, not content or whether the entry is a file or a folder; the last two
// are folders by their use. The placeholder is replaced only at the start of a path.
constexpr std::string_view kRequiredAssets[] = {
    "{{DELIVERY_ROOT}}/00-governance/standards/10-test-governance-standard.md",
    "{{DELIVERY_ROOT}}/07-testing-cutover/00-testing-cutover-index.md",
    "{{DELIVERY_ROOT}}/07-testing-cutover/01-uat-scenario-matrix.md",
    "{{DELIVERY_ROOT}}/07-testing-cutover/02-permission-acceptance-matrix.md",
    "{{DELIVERY_ROOT}}/07-testing-cutover/03-cutover-runbook.md",
    "{{DELIVERY_ROOT}}/07-testing-cutover/04-rollback-runbook.md",
    "{{DELIVERY_ROOT}}/07-testing-cutover/05-test-impact-matrix.md",
    "{{DELIVERY_ROOT}}/07-testing-cutover/06-test-data-catalog.md",
    "{{DELIVERY_ROOT}}/07-testing-cutover/07-environment-account-matrix.md",
    "{{DELIVERY_ROOT}}/07-testing-cutover/08-requirement-test-traceability.md",
    "{{DELIVERY_ROOT}}/08-release-evidence/00-release-evidence-index.md",
    "{{DELIVERY_ROOT}}/08-release-evidence/01-vador-plan-apply-changes.md",
    "{{DELIVERY_ROOT}}/08-release-evidence/02-production-readiness-gate.md",
    "{{DELIVERY_ROOT}}/08-release-evidence/03-post-release-verification.md",
    "test-assets/README.md",
    "test-assets/catalog/impact-map.json",
    "test-assets/catalog/scenario-index.json",
    "test-assets/schemas/change.schema.json",
    "test-assets/schemas/decision.schema.json",
    "test-assets/schemas/run.schema.json",
    "evidence/testing/decisions",
    "evidence/testing/runs",
};

constexpr std::string_view kImpactMapPath = "test-assets/catalog/impact-map.json";
constexpr std::string_view kScenarioIndexPath = "test-assets/catalog/scenario-index.json";

// An asset counts only inside the project: a path that climbs out of it, or that a link leads out
// of it, names something else's file.
bool Exists(const std::string& root, std::string_view rel) {
  // Any error while looking counts as absent, so one unreadable path becomes an issue instead of
  // ending the whole run. The containment test comes first, and the path is looked up only after
  // it passes.
  try {
    const std::string path = base::JoinPaths(root, rel);
    return base::StaysInside(root, path) && base::StatIfExists(path).has_value();
  } catch (const Error&) {
    return false;
  }
}

// The adopted roots: folders under docs/delivery holding an entry 07-testing-cutover, by name.
// Empty when docs/delivery does not exist; throws when it cannot be listed.
std::vector<std::string> AdoptedRoots(const std::string& root) {
  std::string delivery = base::JoinPaths(root, "docs/delivery");
  std::optional<std::vector<base::DirEntry>> entries = base::ReadDirIfExists(delivery);
  if (!entries) return {};
  std::vector<std::string> roots;
  for (const base::DirEntry& entry : *entries) {
    std::string dir = base::JoinPaths(delivery, entry.name);
    // Lstat does not follow links, so an entry 07-testing-cutover that is a link counts as adopted
    // even when its target is gone.
    if (base::IsDirectory(dir) && base::LstatIfExists(base::JoinPaths(dir, "07-testing-cutover"))) {
      roots.push_back(entry.name);
    }
  }
  return roots;  // ReadDir lists in ascending byte order
}

void CheckImpactMap(const std::string& root, DoctorReport& report) {
  const std::string path(kImpactMapPath);
  Catalog<ImpactEntry> map;
  try {
    map = LoadImpactMap(base::JoinPaths(root, path));
  } catch (const Error& e) {
    // The entry count stays 0 here, so Check also adds its warning about unpopulated catalogs.
    report.Error("impact_map_invalid", path, e.what());
    return;
  }
  // No issue is needed for a missing file, since Check has already reported it among the required
  // assets.
  if (!map.present) return;
  report.impactEntryCount = static_cast<int64_t>(map.entries.size());
  for (const ImpactEntry& entry : map.entries) {
    if (NormalizeKind(entry.kind).empty()) {
      report.Error("impact_entry_kind_missing", path, "impact entry kind is required");
    }
    // A blank scope is allowed. "skip" is refused by a test of its own, even where KnownScope
    // accepts it. An entry with neither kind nor valid scope yields two issues.
    if (!entry.recommendedScope.empty() &&
        (!KnownScope(entry.recommendedScope) || NormalizeScope(entry.recommendedScope) == "skip")) {
      report.Error("impact_entry_scope_invalid", path, "impact entry recommendedScope is invalid");
    }
  }
}

void CheckScenarioIndex(const std::string& root, DoctorReport& report) {
  const std::string path(kScenarioIndexPath);
  Catalog<ScenarioEntry> index;
  try {
    index = LoadScenarioIndex(base::JoinPaths(root, path));
  } catch (const Error& e) {
    report.Error("scenario_index_invalid", path, e.what());
    return;
  }
  if (!index.present) return;
  // Counts every entry, those with invalid or repeated ids included.
  report.scenarioCount = static_cast<int64_t>(index.entries.size());
  std::set<std::string> seen;
  for (const ScenarioEntry& entry : index.entries) {
    // Only valid ids enter `seen`. Two blank ids therefore give two invalid-id errors and no
    // duplicate, while three entries with the same valid id give two duplicate errors.
    if (!ValidID(entry.scenarioId)) {
      report.Error("scenario_id_invalid", path, "scenarioId is missing or invalid");
    } else if (!seen.insert(entry.scenarioId).second) {
      report.Error("scenario_id_duplicate", path, "scenarioId must be unique");
    }
    // The path is taken relative to the project, and one that leads outside it is reported as
    // missing too. The issue names the asset, not the catalog.
    if (!entry.path.empty() && !Exists(root, entry.path)) {
      report.Error("scenario_asset_missing", entry.path, "scenario index references a missing asset");
    }
  }
}

// `roots` must not be empty, because its first element is read unconditionally. With several roots
// the error is recorded and the checks continue on the first by name: "alpha" and "beta" examine
// "alpha".
void Check(const std::string& root, const std::vector<std::string>& roots, DoctorReport& report) {
  if (roots.size() > 1) {
    report.Error("multiple_testing_delivery_roots", "docs/delivery",
                 "test-governance doctor requires one adopted project delivery root");
  }
  report.projectCode = roots.front();
  const std::string delivery_root = "docs/delivery/" + report.projectCode;
  for (std::string_view asset : kRequiredAssets) {
    std::string rel(asset);
    // With project code "alpha", "{{DELIVERY_ROOT}}/07-testing-cutover/03-cutover-runbook.md"
    // becomes "docs/delivery/alpha/07-testing-cutover/03-cutover-runbook.md". Paths without the
    // placeholder are already relative to the project.
    if (rel.starts_with(kRootPlaceholder)) rel.replace(0, kRootPlaceholder.size(), delivery_root);
    if (!Exists(root, rel))
      report.Error("required_asset_missing", rel, "required test-governance asset is missing");
  }
  CheckImpactMap(root, report);
  CheckScenarioIndex(root, report);
  ValidateDecisionTree(root, report);
  ValidateRunTree(root, report);
  ValidateSensitiveFiles(root, report);
  // Must follow both catalog checks, which set these counts. It is a warning, so by itself it
  // leaves the status "passed".
  if (report.impactEntryCount == 0 || report.scenarioCount == 0) {
    report.warnings.push_back({"catalog_not_populated", "test-assets/catalog",
                               "advisory recommendations will report catalog gaps until impact and scenario "
                               "catalogs are populated"});
  }
}

// No issues are written as null, not as an empty array, so readers of the report must accept both
// forms.
nlohmann::ordered_json IssuesJson(const std::vector<DoctorIssue>& issues) {
  if (issues.empty()) return nullptr;
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const DoctorIssue& i : issues) {
    nlohmann::ordered_json item = {{"code", i.code}};
    if (!i.path.empty()) item["path"] = i.path;
    item["message"] = i.message;
    list.push_back(std::move(item));
  }
  return list;
}

}  // namespace

DoctorReport Doctor(const std::string& project) {
  DoctorReport report;
  std::string root;
  try {
    root = base::IsAbsPath(project) ? base::CleanPath(project) : base::AbsPath(project, base::CurrentDir());
  } catch (const Error& e) {
    report.status = "failed";  // a doctor that could not look never reports a pass
    report.failure = e.what();
    return report;
  }
  report.projectPath = root;
  std::vector<std::string> roots;
  try {
    // Comes before the listing because AdoptedRoots returns an empty list when docs/delivery is
    // absent, which would make a missing project look like one that is merely not adopted.
    projectlayout::RequireProjectDirectory("test-governance", root);
    roots = AdoptedRoots(root);
  } catch (const Error& e) {
    report.status = "failed";
    report.failure = e.what();
    return report;
  }
  if (roots.empty()) {
    // Not an error: the report holds no issues and no failure, so WriteDoctor prints it and
    // returns normally.
    report.status = "not_adopted";
    return report;
  }
  Check(root, roots, report);
  if (!report.errors.empty()) report.status = "failed";
  return report;
}

// `failure` is not part of the JSON; it reaches the caller only as the exception WriteDoctor
// throws.
nlohmann::ordered_json DoctorReportJson(const DoctorReport& r) {
  nlohmann::ordered_json j = {{"status", r.status}, {"projectPath", r.projectPath}, {"readOnly", true}};
  if (!r.projectCode.empty()) j["projectCode"] = r.projectCode;
  j["errors"] = IssuesJson(r.errors);
  j["warnings"] = IssuesJson(r.warnings);
  j["summary"] = {{"decisionCount", r.decisionCount},       {"errorCount", r.errors.size()},
                  {"impactEntryCount", r.impactEntryCount}, {"runCount", r.runCount},
                  {"scenarioCount", r.scenarioCount},       {"warningCount", r.warnings.size()}};
  return j;
}

void WriteDoctor(const std::string& project, std::ostream& out) {
  DoctorReport report = Doctor(project);
  out << CompactLine(DoctorReportJson(report));
  // Checked before the report's own errors, so a line that was not fully written takes precedence
  // over what the doctor found.
  console::CheckWritten(out);
  // When this is set Doctor returned before any check ran, so the error list is empty and the two
  // throws never compete.
  if (!report.failure.empty()) throw Error(report.failure);
  if (!report.errors.empty()) {
    throw Error(fmt::format("test-governance doctor found {} error(s)", report.errors.size()));
  }
}

}  // namespace vellora::testgovernance
