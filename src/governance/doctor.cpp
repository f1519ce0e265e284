/*
 * Builds the governance report of one project and writes it as JSON. Validate resolves the project
 * path, lists docs/delivery, hands each folder that has a 00-governance subfolder to
 * ValidateDeliveryRoot, and merges the returned roots, errors and warnings into one Report.
 * ReportJson turns that into ordered JSON. WriteDoctor prints it before throwing the failure text,
 * so a failed check still leaves its report on the output.
 */
#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "console/guarded.h"
#include "governance/governance.h"
#include "jsonx/writer.h"
#include "projectlayout/files.h"

namespace vellora::governance {
namespace {

nlohmann::ordered_json IssuesJson(const std::vector<Issue>& issues) {
  // No issues are written as null, not as an empty array.
  if (issues.empty()) return nullptr;
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const Issue& i : issues) {
    nlohmann::ordered_json item = {{"code", i.code}};
    if (!i.path.empty()) item["path"] = i.path;
    item["message"] = i.message;
    list.push_back(std::move(item));
  }
  return list;
}

nlohmann::ordered_json RootJson(const DeliveryRoot& r) {
  nlohmann::ordered_json j = {{"projectCode", r.projectCode}, {"path", r.path}};
  if (!r.standardsDir.empty()) j["standardsDir"] = r.standardsDir;
  if (!r.indexPath.empty()) j["standardIndexPath"] = r.indexPath;
  if (!r.processIndex.empty()) j["processIndexPath"] = r.processIndex;
  // Starts as null and becomes an array with the first push_back, so a root without standards is
  // written with "standards": null.
  nlohmann::ordered_json standards = nullptr;
  for (const Standard& s : r.standards) {
    standards.push_back({{"standardId", s.id},
                         {"path", s.path},
                         {"status", s.status},
                         {"version", s.version},
                         {"indexed", s.indexed},
                         {"agentsReadGate", s.gateRead}});
  }
  j["standards"] = std::move(standards);
  return j;
}

}  // namespace

// Leaves `failure` untouched when the status is "passed" or "not_adopted", so the caller must hand
// in an empty string to tell success from failure.
Report Validate(const std::string& project, std::string* failure) {
  Report report;
  std::string root;
  // A doctor that could not look never reports a pass.
  auto fail = [&](std::string message) {
    report.status = "failed";
    *failure = std::move(message);
    return report;
  };
  try {
    root = base::IsAbsPath(project) ? base::CleanPath(project) : base::AbsPath(project, base::CurrentDir());
  } catch (const Error& e) {
    // Without an absolute path there is no project to judge: the status is emptied instead of set
    // to "failed", and projectPath stays empty.
    report.status.clear();
    *failure = e.what();
    return report;
  }
  report.projectPath = root;
  try {
    projectlayout::RequireProjectDirectory("project-governance", root);
  } catch (const Error& e) {
    return fail(e.what());
  }
  std::string delivery = base::JoinPaths(root, "docs/delivery");
  base::DirListing listing = base::ReadDirOrError(delivery);
  // Only a folder that does not exist means "not adopted", which is no failure. Other listing
  // errors, such as a denied permission, fail the check below.
  if (listing.error && base::IsNotExist(*listing.error)) {
    report.status = "not_adopted";
    return report;
  }
  if (listing.error) {
    return fail(fmt::format("project-governance doctor cannot read {}: {}", delivery, listing.error->what()));
  }
  // Read once for all roots. An error does not stop the check; it is passed on as text and becomes
  // an issue only in a root with an active standard.
  base::FileContent agents = base::ReadFileOrError(base::JoinPaths(root, "AGENTS.md"), base::kSmallFileLimit);
  const std::string agents_error = agents.error ? agents.error->what() : "";
  for (const base::DirEntry& entry : listing.entries) {
    if (!entry.IsDir()) continue;  // a link to a folder is no delivery root
    std::string governance = base::JoinPaths(delivery, entry.name, "00-governance");
    // A folder without 00-governance is passed over without an issue. If that holds for all of
    // them, the report ends as "not_adopted".
    if (!base::IsDirectory(governance)) continue;
    RootResult r = ValidateDeliveryRoot(root, entry.name, governance, agents.content, agents_error);
    report.roots.push_back(std::move(r.root));
    for (Issue& i : r.errors) report.errors.push_back(std::move(i));
    for (Issue& i : r.warnings) report.warnings.push_back(std::move(i));
  }
  // Only the roots are sorted; errors and warnings keep the order in which the folders were
  // visited.
  std::stable_sort(
      report.roots.begin(), report.roots.end(),
      [](const DeliveryRoot& a, const DeliveryRoot& b) { return a.projectCode < b.projectCode; });
  if (report.roots.empty()) {
    report.status = "not_adopted";
    return report;
  }
  // standardCount takes in every status, while activeCount relies on the lower-cased status that
  // ValidateStandard stores.
  for (const DeliveryRoot& r : report.roots) {
    report.standardCount += static_cast<int64_t>(r.standards.size());
    report.activeCount += std::count_if(r.standards.begin(), r.standards.end(),
                                        [](const Standard& s) { return s.status == "active"; });
  }
  // Warnings alone do not fail the check: three warnings and no error leave the status at
  // "passed", one error makes it "failed".
  if (!report.errors.empty()) {
    return fail(fmt::format("project-governance doctor found {} error(s)", report.errors.size()));
  }
  return report;
}

nlohmann::ordered_json ReportJson(const Report& r) {
  // Null when there are no roots, in the same way as the standards of a root.
  nlohmann::ordered_json roots = nullptr;
  for (const DeliveryRoot& root : r.roots) roots.push_back(RootJson(root));
  return {{"status", r.status},
          {"projectPath", r.projectPath},
          {"readOnly", true},
          {"deliveryRoots", std::move(roots)},
          {"errors", IssuesJson(r.errors)},
          {"warnings", IssuesJson(r.warnings)},
          {"summary",
           {{"activeCount", r.activeCount},
            {"deliveryRootCount", r.roots.size()},
            {"errorCount", r.errors.size()},
            {"standardCount", r.standardCount},
            {"warningCount", r.warnings.size()}}}};
}

void WriteDoctor(const std::string& project, std::ostream& out) {
  std::string failure;
  Report report = Validate(project, &failure);
  jsonx::Print(out, ReportJson(report), jsonx::kLine);
  console::CheckWritten(out);
  if (!failure.empty()) throw Error(failure);
}

}  // namespace vellora::governance
