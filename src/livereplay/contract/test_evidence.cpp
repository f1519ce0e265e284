/*
 * Checks replay test evidence against the domain catalog and against the Java sources it names.
 * TestEvidenceStatus drives the work: it locates and parses the evidence file, uses that path to
 * search for the test source folder, then walks the domain and operation entries and looks up each
 * test that has both names when a folder was found. Findings gather in one issue list, and the
 * final status is derived from it after the catalog comparison, so a new check must add its issue
 * before that point. The folder search builds an ordered candidate list in which the first
 * existing directory wins.
 */
#include "livereplay/contract/test_evidence.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <set>

#include "base/env.h"
#include "base/files.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "livereplay/contract/parity_files.h"
#include "metadata/values.h"

namespace vellora::livereplay::contract {
namespace {

// Relative to the same module root as kSourceFolder, which lets
// TestEvidenceSourceRootFromEvidencePath cut this suffix off a path and join the other in its
// place.
constexpr std::string_view kEvidenceSuffix = "src/test/resources/parity/vador-parity-test-evidence.json";
constexpr std::string_view kSourceFolder = "src/test/java/com/vellora/metadata/parity";

void AppendAllPaths(StringList& out, StringList more) {
  for (std::string& item : more) out.push_back(std::move(item));
}

void AppendAncestorsCandidates(StringList& out, const std::string& start) {
  for (const std::string& dir : PathAncestors(start))
    AppendAllPaths(out, TestEvidenceSourceCandidatePaths(dir));
}

// The operation entries of a domain entry: the object elements of its "operationEvidence".
std::vector<const nlohmann::json*> OperationEntries(const nlohmann::json& domain_entry) {
  // The pointers refer into domain_entry, so they are valid only while that document lives
  // unchanged. An absent or non-array list gives no entries and no issue: such a domain is still
  // counted, with zero operations.
  std::vector<const nlohmann::json*> out;
  auto list = domain_entry.find("operationEvidence");
  if (list == domain_entry.end() || !list->is_array()) return out;
  for (const nlohmann::json& item : *list) {
    if (item.is_object()) out.push_back(&item);
  }
  return out;
}

}  // namespace

// Uses ordered_json because the plain json type would sort the keys; here the order of the
// assignments is the order of the output. Counts are written even when zero.
nlohmann::ordered_json ToJSON(const TestEvidence& evidence) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  if (!evidence.path.empty()) out["path"] = evidence.path;
  out["status"] = evidence.status;
  out["domains"] = evidence.domains;
  out["operations"] = evidence.operations;
  if (!evidence.testSourcePath.empty()) out["testSourcePath"] = evidence.testSourcePath;
  out["testSourceStatus"] = evidence.testSourceStatus;
  out["testSourceChecks"] = evidence.testSourceChecks;
  if (!evidence.issues.empty()) out["issues"] = evidence.issues;
  return out;
}

std::string TestEvidencePath(std::string_view project, const std::string& cwd) {
  return FindParityFile(kTestEvidenceFile, kTestEvidenceVariable, project, cwd);
}

StringList TestEvidenceCandidatePaths(std::string_view dir) {
  return ParitySearchCandidatePaths(dir, kTestEvidenceFile);
}

StringList TestEvidenceSourceCandidatePaths(std::string_view dir) {
  return {base::JoinPaths(dir, "vl-metadata-service", kSourceFolder), base::JoinPaths(dir, kSourceFolder)};
}

// Works on the text alone, without touching the disk:
// "/w/svc/src/test/resources/parity/vador-parity-test-evidence.json" is cut to "/w/svc/" and gives
// "/w/svc/src/test/java/com/vellora/metadata/parity". Whether that folder exists is settled later
// by FirstParityDirectory.
std::string TestEvidenceSourceRootFromEvidencePath(std::string_view evidence_path) {
  if (base::TrimSpace(evidence_path).empty()) return "";
  std::string cleaned = base::CleanPath(evidence_path);
  if (!cleaned.ends_with(kEvidenceSuffix)) return "";
  cleaned.resize(cleaned.size() - kEvidenceSuffix.size());
  return base::JoinPaths(cleaned, kSourceFolder);
}

std::string TestEvidenceSourceRoot(std::string_view project, std::string_view evidence_path,
                                   const std::string& cwd) {
  ParitySearchFolders folders = FindParitySearchFolders(cwd);
  StringList candidates;
  // This variable names the source folder itself and is taken as it stands, whereas the skill root
  // below is a parent under which the two usual places are tried. Being first in the list, it
  // takes precedence over the project's own folders.
  if (std::string named = base::TrimSpace(base::Getenv(kTestSourceVariable)); !named.empty())
    candidates.push_back(std::move(named));
  if (!project.empty()) AppendAllPaths(candidates, TestEvidenceSourceCandidatePaths(project));
  if (std::string beside = TestEvidenceSourceRootFromEvidencePath(evidence_path); !beside.empty())
    candidates.push_back(std::move(beside));
  // For evidence inside the project the list ends here, so the result is "" rather than a source
  // folder found through the skill root, the program's folder or the working folder. Those could
  // belong to a different tree than the evidence being checked.
  if (!PathUnderRoot(evidence_path, project, cwd)) {
    if (!base::TrimSpace(evidence_path).empty())
      AppendAncestorsCandidates(candidates, base::PathDir(base::TrimSpace(evidence_path)));
    if (std::string skill = base::TrimSpace(base::Getenv(kParitySkillRootVariable)); !skill.empty())
      AppendAllPaths(candidates, TestEvidenceSourceCandidatePaths(skill));
    AppendAncestorsCandidates(candidates, folders.executableDir);
    AppendAncestorsCandidates(candidates, folders.workingDir);
  }
  return FirstParityDirectory(candidates, ParityResolveFolder(cwd, folders));
}

std::string TestEvidenceSourceIssue(std::string_view source_root, std::string_view test_class,
                                    std::string_view test_method) {
  std::string file = base::JoinPaths(source_root, std::string(test_class) + ".java");
  std::string missing = "missing replay test source " + file;
  // A class path that climbs out of the source folder is never opened: it counts as missing.
  try {
    // Compares paths before anything is read. With test_class "../Other" the relative path is
    // "../Other.java", which is reported as missing even if that file exists. The "../" test keeps
    // its slash so that a name merely starting with two dots is not caught.
    std::string rel = base::RelPath(source_root, file);
    if (rel == ".." || rel.starts_with("../")) return missing;
  } catch (const Error&) {
    return missing;
  }
  std::string text;
  try {
    text = base::ReadFile(file);
  } catch (const Error&) {
    return missing;
  }
  std::string method(test_method);
  // A plain text search, not a Java parse: the method must follow "void" after exactly one space
  // or one newline, with "(" directly after the name. The bracket keeps "replay" from matching
  // "void replayAll(".
  if (text.find("void " + method + "(") != std::string::npos ||
      text.find("void\n" + method + "(") != std::string::npos)
    return "";
  return fmt::format("missing replay test method {}.{}", test_class, test_method);
}

TestEvidence TestEvidenceStatus(std::string_view project, const std::string& cwd) {
  TestEvidence evidence;
  evidence.path = TestEvidencePath(project, cwd);
  // Ends the check early with a single issue. The path set above is kept, the counts stay zero and
  // testSourceStatus stays "not_checked", since this runs before the source search.
  auto stop = [&](std::string issue) {
    evidence.status = "blocked";
    evidence.issues = {std::move(issue)};
    return evidence;
  };
  if (evidence.path.empty()) return stop("missing vador-parity-test-evidence.json");
  ParityReadFailure failure;
  std::string error;
  nlohmann::json file = ReadParityFile(evidence.path, failure, error);
  if (failure == ParityReadFailure::kUnreadable) return stop("read " + evidence.path + ": " + error);
  if (failure == ParityReadFailure::kNotObject) return stop("parse " + evidence.path + ": " + error);

  evidence.testSourcePath = TestEvidenceSourceRoot(project, evidence.path, cwd);
  // Provisional: "passed" is lowered at the end if any issue was recorded. "not_found" adds no
  // issue by itself, so the overall status can still be "passed" with zero source checks.
  evidence.testSourceStatus = evidence.testSourcePath.empty() ? "not_found" : "passed";
  StringList& issues = evidence.issues;
  std::set<std::string> seen;
  for (const nlohmann::json* entry : ParityDomainEntries(file)) {
    std::string domain = ParityEntryDomain(*entry);
    if (domain.empty()) {
      issues.push_back("test evidence domain missing domain");
      continue;
    }
    // Only the first entry of a domain is examined. A repeat adds one issue, and its operations
    // are neither counted nor checked.
    if (!seen.insert(domain).second) {
      issues.push_back(domain + ": duplicate test evidence domain");
      continue;
    }
    // Counts distinct named domains, including names the catalog does not hold; the comparison
    // below looks only for catalog domains absent from the file.
    ++evidence.domains;
    for (const nlohmann::json* op : OperationEntries(*entry)) {
      std::string operation = metadata::StringValue(*op, "operation");
      if (operation.empty()) {
        issues.push_back(domain + ": test evidence entry missing operation");
        continue;
      }
      ++evidence.operations;
      std::string name = domain + "/" + operation;
      std::string test_class = metadata::StringValue(*op, "testClass");
      std::string test_method = metadata::StringValue(*op, "testMethod");
      if (test_class.empty()) issues.push_back(name + ": missing testClass");
      if (test_method.empty()) issues.push_back(name + ": missing testMethod");
      // A lookup needs the folder and both names. For two operations of which one lacks
      // testMethod, operations becomes 2 and testSourceChecks 1, with one issue for the missing
      // name.
      if (evidence.testSourcePath.empty() || test_class.empty() || test_method.empty()) continue;
      ++evidence.testSourceChecks;
      std::string issue = TestEvidenceSourceIssue(evidence.testSourcePath, test_class, test_method);
      if (!issue.empty()) issues.push_back(name + ": " + issue);
    }
  }
  // An empty object in the file reaches this loop with nothing seen, so it yields one issue per
  // catalog domain.
  for (const Domain& row : CatalogDomains()) {
    if (!seen.contains(row.domain)) issues.push_back(row.domain + ": missing test evidence domain");
  }
  // Any issue lowers both statuses, even one unrelated to sources such as a missing catalog
  // domain. Without a source folder, "not_found" is kept.
  if (!issues.empty()) {
    evidence.status = "blocked";
    if (!evidence.testSourcePath.empty()) evidence.testSourceStatus = "blocked";
  }
  return evidence;
}

std::map<std::string, nlohmann::json> TestEvidenceDomainItems(std::string_view path) {
  return ParityDomainItems(path);
}

// Skips the entries without an operation name, which TestEvidenceStatus reports as issues, so the
// list's length matches that entry's share of the operations count.
StringList TestEvidenceOperations(const nlohmann::json& domain_entry) {
  StringList operations;
  for (const nlohmann::json* op : OperationEntries(domain_entry)) {
    std::string operation = metadata::StringValue(*op, "operation");
    if (!operation.empty()) operations.push_back(std::move(operation));
  }
  return operations;
}

}  // namespace vellora::livereplay::contract
