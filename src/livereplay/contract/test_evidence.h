// The replay test evidence (vador-parity-test-evidence.json): for every catalog domain and
// operation, the parity replay test (a Java class under the parity test sources and a method of
// it) that covers it. Finds the file and the test source folder, checks the file's domains
// against the catalog and that each named class declares its method. Nothing here writes a file
// or throws. `cwd` is the command's working folder (the process's when empty).
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "livereplay/contract/catalog.h"

namespace vellora::livereplay::contract {

inline constexpr std::string_view kTestEvidenceFile = "vador-parity-test-evidence.json";
inline constexpr const char* kTestEvidenceVariable = "VELLORA_VADOR_PARITY_TEST_EVIDENCE_FILE";
inline constexpr const char* kTestSourceVariable = "VELLORA_VADOR_PARITY_TEST_SOURCE_ROOT";

// JSON, in this order: "path" (left out when empty), "status" ("passed" or "blocked"), "domains",
// "operations", "testSourcePath" (left out when empty), "testSourceStatus" ("not_checked",
// "not_found", "passed" or "blocked"), "testSourceChecks", "issues" (left out when empty).
struct TestEvidence {
  std::string path;
  std::string status = "passed";
  int64_t domains = 0;
  int64_t operations = 0;
  std::string testSourcePath;
  std::string testSourceStatus = "not_checked";
  int64_t testSourceChecks = 0;
  StringList issues;
};

nlohmann::ordered_json ToJSON(const TestEvidence& evidence);

// The found evidence file checked: "missing vador-parity-test-evidence.json", "read <path>:
// <error>" or "parse <path>: <error>" alone (sources not checked); otherwise per domain entry
// (the first entry of a domain counts) and operation entry the missing class or method and the
// source check's issue, then each catalog domain missing from the file. Blocked with any issue;
// the source status then turns "blocked" when a source folder was found.
TestEvidence TestEvidenceStatus(std::string_view project, const std::string& cwd = "");

// The absolute path of the evidence file found, or "".
std::string TestEvidencePath(std::string_view project, const std::string& cwd = "");
StringList TestEvidenceCandidatePaths(std::string_view dir);

// The test source folder: VELLORA_VADOR_PARITY_TEST_SOURCE_ROOT, the project's two places, the
// folder beside the evidence file in a standard source tree; and only for an evidence file
// outside the project, the two places of the evidence file's folder and its ancestors, the skill
// root, the program's folder and the working folder with their ancestors. The first existing
// directory (absolute), or "".
std::string TestEvidenceSourceRoot(std::string_view project, std::string_view evidence_path,
                                   const std::string& cwd = "");
// D/vl-metadata-service/src/test/java/com/vellora/metadata/parity and D/src/test/java/....
StringList TestEvidenceSourceCandidatePaths(std::string_view dir);
// For a cleaned path ending in src/test/resources/parity/vador-parity-test-evidence.json, the
// part before it joined with src/test/java/com/vellora/metadata/parity; "" otherwise.
std::string TestEvidenceSourceRootFromEvidencePath(std::string_view evidence_path);

// "" when <sourceRoot>/<testClass>.java holds "void <method>(" or "void\n<method>("; otherwise
// "missing replay test source <file>" (unreadable, or a class path leading out of the folder)
// or "missing replay test method <testClass>.<method>".
std::string TestEvidenceSourceIssue(std::string_view source_root, std::string_view test_class,
                                    std::string_view test_method);

// Normalised domain -> domain entry of the evidence file at `path` (the last entry of a domain
// wins); empty when there is no readable JSON object there.
std::map<std::string, nlohmann::json> TestEvidenceDomainItems(std::string_view path);

// The trimmed, non-empty "operation" texts of the entry's "operationEvidence" objects, in order,
// repeats kept.
StringList TestEvidenceOperations(const nlohmann::json& domain_entry);

}  // namespace vellora::livereplay::contract
