// The doctor's walks over stored decisions, run evidence and the sensitive-file trees.
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "jsonx/jsonx.h"
#include "projectlayout/projectlayout.h"
#include "testgovernance/codec.h"
#include "testgovernance/doctor.h"
#include "testgovernance/evidence.h"
#include "testgovernance/rules.h"

namespace vellora::testgovernance {
namespace {

// The folders Decide and RecordRun write to, spelled a second time. The spellings must stay equal:
// RecordFolders returns an empty list for a folder it cannot list, so a differing path would give
// a zero count and no finding.
constexpr std::string_view kDecisionsDir = "evidence/testing/decisions";
constexpr std::string_view kRunsDir = "evidence/testing/runs";
// ValidateRunTree matches these exactly, without trimming or lowering. RecordRun stores the
// lowered word, so `Passed` in a manifest is a finding although a run request may spell it that
// way.
constexpr std::string_view kRunStatuses[] = {"passed", "failed", "partial", "skipped", "unverified"};

// `ReadJSON`: the file decoded into `record`; throws the read or decoding error.
template <class R>
void ReadJSON(const std::string& path, R& record) {
  Decode(jsonx::Parse(base::ReadFile(path, base::kSmallFileLimit)), record);
}

// The folders under `rel`, by name; none when it cannot be listed. A folder a crashed writer
// left under its temporary name is no record and is passed over.
std::vector<std::string> RecordFolders(const std::string& root, std::string_view rel) {
  std::vector<std::string> names;
  for (const base::DirEntry& entry : base::ReadDirOrError(base::JoinPaths(root, rel)).entries) {
    if (entry.IsDir() && !entry.name.starts_with(".tmp-")) names.push_back(entry.name);
  }
  return names;
}

// Works on the lowered name: `.env` must be the whole name, the key formats are suffixes, and
// `credentials` may stand anywhere. `Server.PEM` and `old-Credentials.txt` match; `monkey` does
// not, because the suffix includes the dot.
bool IsCredentialName(std::string_view name) {
  std::string lower = base::ToLower(name);
  return lower == ".env" || lower.ends_with(".pem") || lower.ends_with(".key") ||
         lower.find("credentials") != std::string::npos;
}

// Entries of kKeys must be lower case and free of `_` and `-`, since the key is reduced to that
// form first: `Access_Token` becomes `accesstoken` and matches. The whole key has to match, so
// `tokenCount` does not.
bool IsSensitiveKey(std::string_view key) {
  static constexpr std::string_view kKeys[] = {"token",      "secret",      "password",
                                               "privatekey", "accesstoken", "opensecretkey"};
  std::string k;
  for (char c : key) {
    if (c != '_' && c != '-') k.push_back(c);
  }
  k = base::ToLower(k);
  return std::find(std::begin(kKeys), std::end(kKeys), k) != std::end(kKeys);
}

// Only a blank string counts as no value; a value of another JSON type counts as present whatever
// it holds.
bool HasValue(const nlohmann::json& value) {
  return !value.is_string() || !base::TrimSpace(value.get_ref<const std::string&>()).empty();
}

// Reads the run's decision only when `decision_path` stays inside the project: the path comes
// from a file anyone could have edited.
bool DecisionReadable(const std::string& root, const std::string& decision_path) {
  try {
    ReadDecision(projectlayout::SafePath(root, decision_path));
    return true;
  } catch (const Error&) {
    return false;
  }
}

void ScanTree(const std::string& root, const std::string& top, DoctorReport& report) {
  // Depth first in lexical order, kept on a work list: the tree's depth is the project's.
  std::vector<std::string> pending = {top};
  while (!pending.empty()) {
    std::string rel = std::move(pending.back());
    pending.pop_back();
    std::string path = base::JoinPaths(root, rel);
    std::optional<base::FileInfo> info;
    try {
      // Lstat describes a link itself, so a link to a folder is not entered and a loop of links
      // cannot keep the walk going. A missing top folder ends the walk without a finding.
      info = base::Lstat(path);
      if (info->IsDir()) {
        std::vector<base::DirEntry> children = base::ReadDir(path);
        // Pushed in reverse because the list is popped from its end: children `a`, `b` go in as
        // `b`, `a`, so `a` and what lies below it come before `b`.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
          pending.push_back(rel + "/" + it->name);
        continue;
      }
    } catch (const Error&) {
      continue;  // unreadable parts are skipped
    }
    std::string name = base::PathBase(rel);
    // Folders have already been dealt with, so one named `credentials` is walked, not reported. A
    // matching file gets this single finding and is not opened.
    if (IsCredentialName(name)) {
      report.Error("sensitive_file_forbidden", rel,
                   "test assets and evidence must not store credential files");
      continue;
    }
    if (!base::ToLower(name).ends_with(".json")) continue;
    nlohmann::json value;
    try {
      value = jsonx::Parse(base::ReadFile(path, base::kSmallFileLimit));
    } catch (const Error&) {
      continue;
    }
    for (const std::string& key : SensitiveJSONKeys(value)) {
      report.Error("sensitive_json_value_forbidden", rel, "non-empty sensitive field is forbidden: " + key);
    }
  }
}

}  // namespace

void ValidateDecisionTree(const std::string& root, DoctorReport& report) {
  for (const std::string& name : RecordFolders(root, kDecisionsDir)) {
    // Counted before the checks, so a broken folder appears in the count as well as in the
    // findings.
    ++report.decisionCount;
    std::string dir = fmt::format("{}/{}", kDecisionsDir, name);
    if (!ValidID(name)) {
      report.Error("decision_id_invalid", dir, "decision directory name is invalid");
      continue;
    }
    std::string rec_rel = dir + "/recommendation.json";
    Recommendation recommendation;
    try {
      ReadJSON(base::JoinPaths(root, rec_rel), recommendation);
    } catch (const Error& e) {
      report.Error("recommendation_invalid", rec_rel, e.what());
      // With no recommendation there is no hash to compare the decision with, so the folder is
      // left here. A broken contract further down does not stop the checks, and such a folder can
      // get a second finding for its decision.
      continue;
    }
    try {
      ValidateRecommendation(recommendation);
    } catch (const Error& e) {
      report.Error("recommendation_contract_invalid", rec_rel, e.what());
    }
    std::string dec_rel = dir + "/human-decision.json";
    try {
      HumanDecision decision = ReadDecision(base::JoinPaths(root, dec_rel));
      // Decide names the folder after the change set and copies the hash from the recommendation
      // stored beside it, so the three agree in a record as written. Folder `cs-1` holding a
      // decision for `cs-2` is a mismatch even when the hashes are equal.
      if (decision.changeSetId != name || decision.recommendationHash != recommendation.recommendationHash) {
        report.Error("decision_recommendation_mismatch", dec_rel,
                     "decision identity or recommendation hash does not match");
      }
    } catch (const Error& e) {
      report.Error("decision_invalid", dec_rel, e.what());
    }
  }
}

void ValidateRunTree(const std::string& root, DoctorReport& report) {
  for (const std::string& name : RecordFolders(root, kRunsDir)) {
    ++report.runCount;
    std::string rel = fmt::format("{}/{}/manifest.json", kRunsDir, name);
    RunManifest manifest;
    try {
      ReadJSON(base::JoinPaths(root, rel), manifest);
    } catch (const Error& e) {
      report.Error("run_manifest_invalid", rel, e.what());
      continue;
    }
    const RunRequest& run = manifest.run;
    bool status_ok =
        std::find(std::begin(kRunStatuses), std::end(kRunStatuses), run.status) != std::end(kRunStatuses);
    // The schema literal has to follow kRunSchema in records.h, and the folder name has to be the
    // runId, which is how RecordRun names it.
    if (run.schemaVersion != "vellora-test-run/v1" || run.runId != name || !ValidID(run.changeSetId) ||
        !status_ok) {
      report.Error("run_contract_invalid", rel, "run manifest identity, schema, or status is invalid");
    }
    // Tested even after a contract finding, so one manifest can give both. The stored path is
    // relative to the project, as RecordRun wrote it.
    if (!DecisionReadable(root, manifest.decisionPath)) {
      report.Error("run_decision_missing", rel, "run references a missing or invalid human decision");
    }
  }
}

void ValidateSensitiveFiles(const std::string& root, DoctorReport& report) {
  ScanTree(root, "test-assets", report);
  // Covers stored decisions and runs alike. ScanTree passes over no folder by its name, so a
  // leftover `.tmp-` folder that RecordFolders ignores is still scanned.
  ScanTree(root, "evidence/testing", report);
}

// Keeps a list of pointers instead of recursing, so deep nesting does not use up the call stack;
// the pointers hold because `value` is not changed meanwhile. The value of a sensitive key is
// walked too: `{"secret":{"password":"x"}}` gives both keys.
std::vector<std::string> SensitiveJSONKeys(const nlohmann::json& value) {
  std::vector<std::string> keys;
  std::vector<const nlohmann::json*> pending = {&value};
  while (!pending.empty()) {
    const nlohmann::json* v = pending.back();
    pending.pop_back();
    if (v->is_object()) {
      for (auto it = v->begin(); it != v->end(); ++it) {
        if (IsSensitiveKey(it.key()) && HasValue(*it)) keys.push_back(it.key());
        pending.push_back(&*it);
      }
    } else if (v->is_array()) {
      for (const nlohmann::json& item : *v) pending.push_back(&item);
    }
  }
  // The walk takes the last child first, so sorting is what makes the result independent of it; a
  // key found in several objects is returned once.
  StringList unique = SortedUnique(keys);
  return unique ? *unique : std::vector<std::string>{};
}

}  // namespace vellora::testgovernance
