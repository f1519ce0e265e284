/*
 * Routes the verb of a project outputs command to init or doctor, and carries out init itself. The
 * handlers anchor relative paths at the invocation's working directory before they call the
 * library functions. Init validates its input, creates the missing scaffold files under an undo
 * guard and returns what was created and skipped, which RunInit prints only after everything
 * succeeded.
 */
#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <ostream>

#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "cli/invocation.h"
#include "jsonx/writer.h"
#include "projectlayout/files.h"
#include "projectoutputs/projectoutputs.h"

namespace vellora::projectoutputs {
namespace {

std::string Absolute(const std::string& path, const std::string& cwd) { return base::AbsPath(path, cwd); }

void RunInit(const cli::Invocation& inv) {
  if (inv.rest.size() < 2) throw Error("vellora init project-outputs <projectPath> <projectCode>");
  InitResult result = Init(Absolute(inv.rest[0], inv.cwd), inv.rest[1]);
  jsonx::Print(inv.out, InitResultJson(result), jsonx::kLine);
}

void RunDoctor(const cli::Invocation& inv) {
  // Without a path word the working directory itself is checked.
  WriteDoctor(Absolute(inv.rest.empty() ? inv.cwd : inv.rest[0], inv.cwd), inv.out);
}

constexpr cli::Row kActions[] = {
    {"init", "", RunInit},
    {"doctor", "", RunDoctor},
};

// Gives null for an empty list, the same form the doctor report uses for its issues.
nlohmann::ordered_json ListOrNull(const std::vector<std::string>& list) {
  return list.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(list);
}

}  // namespace

void Handle(const cli::Invocation& inv) {
  const cli::Row* row = cli::Find(kActions, inv);
  // This call throws for an unknown verb, so row is not null when it is used below.
  if (row == nullptr) cli::UnsupportedFamilyAction("project outputs", inv.verb);
  row->handler(inv);
}

InitResult Init(const std::string& project, std::string_view project_code) {
  InitResult result;
  result.projectPath =
      base::IsAbsPath(project) ? base::CleanPath(project) : base::AbsPath(project, base::CurrentDir());
  result.projectCode = base::TrimSpace(project_code);
  // Both checks run before anything is written, so a bad path or code leaves the project as it
  // was.
  if (!base::IsDirectory(result.projectPath)) {
    throw Error(
        fmt::format("project-outputs init requires an existing project directory: {}", result.projectPath));
  }
  if (!ValidID(result.projectCode))
    throw Error("projectCode must use letters, digits, dot, underscore, or hyphen");
  // If creation throws part way, the guard's destructor takes back what was made. Keep must
  // therefore come only after every file is in place.
  base::CreationUndo undo;
  projectlayout::CreateMissingFiles(result.projectPath, OutputScaffoldFiles(result.projectCode),
                                    result.created, result.skipped, undo);
  undo.Keep();
  // Sorting here keeps the promised ascending order even if the scaffold list is rearranged.
  std::sort(result.created.begin(), result.created.end());
  std::sort(result.skipped.begin(), result.skipped.end());
  return result;
}

nlohmann::ordered_json InitResultJson(const InitResult& r) {
  return {
      {"status", "initialized"},
      {"projectPath", r.projectPath},
      {"projectCode", r.projectCode},
      {"created", ListOrNull(r.created)},
      {"skipped", ListOrNull(r.skipped)},
      {"nextActions",
       {
           "Record only contract-, customer-, or project-required outputs in outputs/output-manifest.json.",
           "Create each output directory only after the deliverable is confirmed; do not pre-create fixed "
           "document or tool categories.",
           "Keep credentials and raw customer data outside outputs, and record SHA-256 for approved or "
           "delivered "
           "local artifacts.",
           "Run vellora doctor project-outputs <projectPath> before handoff or release evidence freeze.",
       }},
  };
}

}  // namespace vellora::projectoutputs
