/*
 * Checks a project's outputs tree and reports the result as JSON. Doctor settles the absolute
 * root, stops early when the project cannot be inspected or has no outputs folder, and otherwise
 * lets each check add issues to one shared DoctorRun. WriteDoctor prints that report first and
 * throws afterwards, so the caller has the details even when the run fails.
 */
#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <ostream>

#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "console/guarded.h"
#include "jsonx/writer.h"
#include "projectlayout/files.h"
#include "projectoutputs/internal.h"

namespace vellora::projectoutputs {
namespace {

constexpr std::string_view kFixedFiles[] = {"outputs/README.md", "outputs/00-output-index.md",
                                            "outputs/output-manifest.json"};

nlohmann::ordered_json IssuesJson(const std::vector<DoctorIssue>& issues) {
  // An empty list is printed as null, not as [], so readers of the report must accept both forms.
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

// The checks of an adopted outputs/ tree.
void Check(DoctorRun& run) {
  for (std::string_view rel : kFixedFiles) {
    // The try sits inside the loop, so one missing file does not hide the others. Any failure of
    // Stat counts as missing.
    try {
      base::Stat(base::JoinPaths(run.root, rel));
    } catch (const Error&) {
      run.Add(true, "required_output_asset_missing", std::string(rel),
              "required project outputs governance file is missing");
    }
  }
  // A rejected manifest becomes one issue, leaves projectCode empty and both counts at 0, and does
  // not stop the scan below. A missing manifest therefore shows up twice, as a missing file and as
  // an invalid manifest.
  try {
    Manifest manifest = ReadManifest(run.root);
    run.report.projectCode = manifest.projectCode;
    ValidateManifest(run, manifest);
  } catch (const Error& e) {
    run.Add(true, "output_manifest_invalid", std::string(kManifestPath), e.what());
  }
  ScanSensitiveOutputs(run);
}

}  // namespace

DoctorReport Doctor(const std::string& project) {
  DoctorRun run;
  try {
    run.root =
        base::IsAbsPath(project) ? base::CleanPath(project) : base::AbsPath(project, base::CurrentDir());
  } catch (const Error& e) {
    // projectPath is still empty in this report, because no absolute path could be formed.
    run.report.status = "failed";
    run.report.failure = e.what();
    return std::move(run.report);
  }
  run.report.projectPath = run.root;
  try {
    projectlayout::RequireProjectDirectory("project-outputs", run.root);
    if (!base::StatIfExists(base::JoinPaths(run.root, "outputs"))) {
      run.report.status = "not_adopted";
      return std::move(run.report);
    }
  } catch (const Error& e) {
    run.report.status = "failed";  // a doctor that could not look never reports a pass
    run.report.failure = e.what();
    return std::move(run.report);
  }
  Check(run);
  // Status starts as "passed" and only errors change it, so a report with warnings alone still
  // passes.
  if (!run.report.errors.empty()) run.report.status = "failed";
  return std::move(run.report);
}

nlohmann::ordered_json ReportJson(const DoctorReport& r) {
  nlohmann::ordered_json j = {{"status", r.status}, {"projectPath", r.projectPath}};
  if (!r.projectCode.empty()) j["projectCode"] = r.projectCode;
  j["readOnly"] = true;
  j["errors"] = IssuesJson(r.errors);
  j["warnings"] = IssuesJson(r.warnings);
  j["summary"] = {{"artifactCount", r.artifactCount},
                  {"errorCount", r.errors.size()},
                  {"outputCount", r.outputCount},
                  {"warningCount", r.warnings.size()}};
  return j;
}

void WriteDoctor(const std::string& project, std::ostream& out) {
  DoctorReport report = Doctor(project);
  jsonx::Print(out, ReportJson(report), jsonx::kLine);
  console::CheckWritten(out);
  // Doctor sets a failure only when it returns before the checks, so a failure never comes
  // together with listed errors.
  if (!report.failure.empty()) throw Error(report.failure);
  if (!report.errors.empty()) {
    throw Error(
        fmt::format("project outputs governance validation failed with {} error(s)", report.errors.size()));
  }
}

}  // namespace vellora::projectoutputs
