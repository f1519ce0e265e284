// The parity matrix (vador-setup-svc-parity-matrix.json): where it is found, how it is checked
// against the built-in catalog, and how its entries and statuses are read. The matrix records per
// catalog domain its operations, tables, setup-service references, runtime effects, readback
// expectations, whether queries are included, and a status ("covered" until live replay evidence
// promotes the domain to "verified"). Nothing here writes a file or throws: every problem is an
// issue text. `cwd` is the command's working folder (the process's when empty).
#pragma once

#include <map>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "jsonx/record_flags.h"
#include "livereplay/contract/catalog.h"

namespace vellora::livereplay::contract {

inline constexpr std::string_view kParityMatrixFile = "vador-setup-svc-parity-matrix.json";
inline constexpr const char* kParityMatrixVariable = "VELLORA_VADOR_PARITY_MATRIX_FILE";

// The check of the matrix. JSON: "path" (left out when empty), "status" ("passed" or
// "blocked"), "issues" (left out when empty).
struct MatrixContract {
  static constexpr std::string_view kTypeName = "MatrixContract";
  std::string path;
  std::string status;
  StringList issues;

  template <class V, class Self>
  static void Visit(V& v, Self& r) {
    v("path", r.path, jsonx::kOmitEmpty);
    v("status", r.status);
    v("issues", r.issues, jsonx::kOmitEmpty);
  }
};

nlohmann::ordered_json ToJSON(const MatrixContract& contract);

// The found matrix checked against the catalog: "missing parity matrix file", "cannot read
// <path>" or "invalid JSON in <path>" alone; otherwise "missing domains", the entries' domain
// issues (empty, unexpected, duplicate: the first entry of a domain counts), then per catalog
// domain its entry's issues or "<domain>: missing from parity matrix". Blocked with any issue.
MatrixContract MatrixContractStatus(std::string_view project, const std::string& cwd = "");

// The issues of one entry against its catalog row, each "<domain>: ...": setupSvcReferences,
// runtimeEffects, queryReadbackExpectations, queryIncluded, status, operations, requiredTables.
StringList MatrixDomainIssues(const nlohmann::json& entry, const Domain& row);

// Normalised domain -> entry of the matrix at `path` (the last entry of a domain wins; domains
// outside the catalog kept); empty when there is no readable JSON object there.
std::map<std::string, nlohmann::json> MatrixDomainItems(std::string_view path);

// Every catalog domain -> "covered", overridden by each entry with a domain and a status (trimmed,
// lower-cased; the last entry wins; domains outside the catalog added).
std::map<std::string, std::string> MatrixStatuses(std::string_view project, const std::string& cwd = "");

// The absolute path of the matrix found (VELLORA_VADOR_PARITY_MATRIX_FILE, the project's five
// places, the skill root, the program's and the working folder's ancestors), or "".
std::string ParityMatrixPath(std::string_view project, const std::string& cwd = "");

// The three places of the matrix under a search folder.
StringList ParityMatrixCandidatePaths(std::string_view dir);

}  // namespace vellora::livereplay::contract
