/*
 * Turns a catalog of domains into one canonical JSON text and its hash, and checks recorded
 * versions, fingerprints, project paths and string lists against what is expected. Each check
 * first reduces both sides to a comparable form, by trimming and, for paths, cleaning and "/"
 * separators, and then compares exactly. List checks answer nullopt rather than an empty list when
 * there is nothing to report. The one value kept between calls is the built-in catalog's
 * fingerprint.
 */
#include "livereplay/contract/identity.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

#include "base/crypto.h"
#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "jsonx/writer.h"
#include "livereplay/contract/layout.h"

namespace vellora::livereplay::contract {
namespace {

std::string IdentityKey(std::string_view text) { return base::ToLower(base::TrimSpace(text)); }

std::string Slashes(std::string text) {
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

std::optional<StringList> NoneWhenEmpty(StringList list) {
  if (list.empty()) return std::nullopt;
  return list;
}

// Blank values are dropped here, so a blank entry in one list can never stand as a match for
// anything in the other.
std::set<std::string> FormSet(const StringList& values, bool path_mode) {
  std::set<std::string> forms;
  for (const std::string& value : values) {
    std::string form = ComparableString(value, path_mode);
    if (!form.empty()) forms.insert(std::move(form));
  }
  return forms;
}

// The entries of `values` whose form is not in `others`, as forms, in order.
std::optional<StringList> FormsNotIn(const StringList& values, const StringList& others, bool path_mode) {
  // Only the lookup side becomes a set; `values` is walked as a list, which is what keeps its
  // order and repeats. With values {a, b, a} and others {b} the result is {a, a}.
  std::set<std::string> known = FormSet(others, path_mode);
  StringList out;
  for (const std::string& value : values) {
    std::string form = ComparableString(value, path_mode);
    if (!form.empty() && !known.contains(form)) out.push_back(std::move(form));
  }
  return NoneWhenEmpty(std::move(out));
}

}  // namespace

// The text is hashed byte for byte, so ordered_json, which writes keys in insertion order,
// matters: moving an assignment, renaming a key or reordering the rows changes the fingerprint,
// and documents recorded with the earlier one then report a mismatch.
std::string ContractText(const std::vector<Domain>& rows) {
  nlohmann::ordered_json domains = nlohmann::ordered_json::array();
  for (const Domain& row : rows) {
    nlohmann::ordered_json operations = nlohmann::ordered_json::array();
    for (const std::string& operation : row.operations) {
      nlohmann::ordered_json files = nlohmann::ordered_json::array();
      for (const std::string& file : EvidenceFiles(row.domain, operation, operation != "query")) {
        // Separators are made uniform before hashing, so the fingerprint doesn't depend on which
        // one the evidence paths were built with.
        files.push_back(Slashes(file));
      }
      nlohmann::ordered_json entry;
      entry["operation"] = operation;
      entry["requiredEvidence"] = RequiredEvidence(operation);
      entry["evidenceFiles"] = std::move(files);
      operations.push_back(std::move(entry));
    }
    nlohmann::ordered_json domain;
    domain["domain"] = row.domain;
    domain["requiredTables"] = nlohmann::ordered_json(row.requiredTables);
    domain["runtimeEffects"] = nlohmann::ordered_json(row.runtimeEffects);
    domain["queryReadbackExpectations"] = nlohmann::ordered_json(row.queryReadbackExpectations);
    domain["operations"] = std::move(operations);
    domains.push_back(std::move(domain));
  }
  nlohmann::ordered_json contract;
  contract["version"] = kContractVersion;
  contract["domains"] = std::move(domains);
  return jsonx::Marshal(contract);
}

std::string ContractFingerprint(const std::vector<Domain>& rows) {
  return "sha256:" + base::Sha256Hex(ContractText(rows));
}

const std::string& ExpectedContractFingerprint() {
  // A function-local static is initialized on the first call, even when several threads arrive
  // together; later calls return the same string.
  static const std::string kFingerprint = ContractFingerprint(CatalogDomains());
  return kFingerprint;
}

std::optional<StringList> ContractIdentityIssues(std::string_view version, std::string_view fingerprint) {
  StringList issues;
  std::string v = base::TrimSpace(version);
  if (v.empty()) {
    issues.push_back("missing contractVersion");
  } else if (v != kContractVersion) {
    issues.push_back("contractVersion mismatch");
  }
  std::string f = base::TrimSpace(fingerprint);
  if (f.empty()) {
    issues.push_back("missing contractFingerprint");
  } else if (f != ExpectedContractFingerprint()) {
    issues.push_back("contractFingerprint mismatch");
  }
  return NoneWhenEmpty(std::move(issues));
}

StringList RequiredEvidence(std::string_view operation) {
  StringList fields = {"setupSvcEvidenceStatus", "metadataServiceEvidenceStatus", "queryEvidenceStatus",
                       "normalizedDiffStatus"};
  if (IdentityKey(operation) != "query") fields.push_back("cleanupStatus");
  return fields;
}

bool PassedStatus(std::string_view status) {
  std::string key = IdentityKey(status);
  return key == "passed" || key == "success" || key == "verified" || key == "successful";
}

std::string RecordedProject(std::string_view path) {
  std::string trimmed = base::TrimSpace(path);
  return trimmed.empty() ? "." : trimmed;
}

namespace {

// The project's identity by path: trimmed, cleaned, absolute against `cwd` (the process's folder
// when empty; the cleaned path itself when that cannot be had), with "/" separators.
std::string PathIdentity(std::string_view path, const std::string& cwd) {
  const std::string trimmed = base::TrimSpace(path);
  if (trimmed.empty()) return "";
  std::string folder = base::CleanPath(Slashes(trimmed));
  try {
    folder = base::AbsPath(folder, cwd.empty() ? base::CurrentDir() : cwd);
  } catch (const Error&) {
    // Without a readable working folder a relative spelling stands for itself.
  }
  return Slashes(std::move(folder));
}

}  // namespace

// A blank `recorded` gives an empty identity and never matches, whereas a blank `current` becomes
// "." first. The two arguments are therefore not interchangeable.
bool SameProject(std::string_view current, std::string_view recorded, const std::string& cwd) {
  const std::string stored = PathIdentity(recorded, cwd);
  return !stored.empty() && stored == PathIdentity(RecordedProject(current), cwd);
}

std::string PacketTypedFrom(std::string_view project, std::string_view recorded, std::string_view packet_file,
                            const std::string& cwd) {
  const std::string spelled = base::CleanPath(base::TrimSpace(recorded));
  if (packet_file.empty() || spelled.empty() || base::IsAbsPath(spelled)) return "";
  const std::string dir = cwd.empty() ? base::CurrentDir() : cwd;
  const std::string folder = base::AbsPath(RecordedProject(project), dir);
  const std::string file = base::AbsPath(packet_file, dir);
  // First case, a file saved where the project was typed: with project "/w/proj", recorded "proj"
  // and file "/w/p.json", "proj" resolved from "/w" is the project, so the answer is "/w".
  if (const std::string saved_in = base::PathDir(file); base::AbsPath(spelled, saved_in) == folder)
    return saved_in;
  // A spelling that climbs can only be confirmed by resolving it, as above; it can't be the tail
  // of a cleaned absolute folder, which the steps below look for.
  if (spelled == ".." || spelled.starts_with("../")) return "";
  // The added "/" keeps "/w/proj2/p.json" from counting as inside "/w/proj"; the root already ends
  // in one.
  if (!file.starts_with(folder == "/" ? folder : folder + "/")) return "";
  if (spelled == ".") return folder;
  // The leading "/" makes the match cover whole path components, so "roj" doesn't match "/w/proj".
  if (!folder.ends_with("/" + spelled)) return "";
  // Cuts the spelling and the slash before it: "/w/proj" has 7 characters and "proj" 4, so the
  // first 2 remain, "/w".
  return folder.substr(0, folder.size() - spelled.size() - 1);
}

std::optional<StringList> ProjectIdentityIssues(std::string_view current, std::string_view recorded,
                                                const std::string& cwd) {
  if (base::TrimSpace(recorded).empty()) return StringList{"missing project"};
  if (SameProject(current, recorded, cwd)) return std::nullopt;
  return StringList{"project mismatch"};
}

std::string ProjectRelativePath(std::string_view project, std::string_view path) {
  const std::string folder = base::CleanPath(Slashes(RecordedProject(project)));
  const std::string target = base::CleanPath(Slashes(base::TrimSpace(path)));
  try {
    std::string rel = base::RelPath(folder, target);
    // Testing for ".." alone or "../" rather than a bare ".." prefix keeps a folder inside the
    // project named "..data" relative.
    if (rel != ".." && !rel.starts_with("../")) return rel;
  } catch (const Error&) {
    // One absolute and one relative: no lexical relation, the path stands as it is.
  }
  return target;
}

std::string ComparableString(std::string_view text, bool path_mode) {
  std::string trimmed = base::TrimSpace(text);
  if (trimmed.empty() || !path_mode) return trimmed;
  return base::CleanPath(Slashes(std::move(trimmed)));
}

std::vector<std::string> StringSetForTesting(const StringList& values, bool path_mode) {
  std::set<std::string> forms = FormSet(values, path_mode);
  return {forms.begin(), forms.end()};
}

// For expected {a, b} and actual {b, c, c} this gives {a}; UnexpectedStrings swaps the two lists
// and gives {c, c}.
std::optional<StringList> MissingStrings(const StringList& expected, const StringList& actual,
                                         bool path_mode) {
  return FormsNotIn(expected, actual, path_mode);
}

std::optional<StringList> UnexpectedStrings(const StringList& expected, const StringList& actual,
                                            bool path_mode) {
  return FormsNotIn(actual, expected, path_mode);
}

std::optional<StringList> DuplicateStrings(const StringList& values, bool path_mode) {
  std::set<std::string> seen;
  std::set<std::string> reported;
  StringList out;
  for (const std::string& value : values) {
    std::string form = ComparableString(value, path_mode);
    if (form.empty()) continue;
    if (!seen.contains(form)) {
      // `form` is moved only in the branch that ends its use; the insert into `reported` copies
      // it, so it is still whole when pushed to `out`. For {a, b, b, a, b} the result is {b, a}.
      seen.insert(std::move(form));
    } else if (reported.insert(form).second) {
      out.push_back(std::move(form));
    }
  }
  return NoneWhenEmpty(std::move(out));
}

}  // namespace vellora::livereplay::contract
