// The only writer of the parity matrix: promoted domains set to "verified", everything else of
// the hand-kept file left as it was (other keys, non-object elements, exact integers).
#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/files.h"
#include "base/unicode.h"
#include "jsonx/jsonx.h"
#include "jsonx/writer.h"
#include "livereplay/bundle/promotion.h"
#include "livereplay/contract/safe_writer.h"
#include "metadata/domain_vocabulary.h"
#include "metadata/values.h"

namespace vellora::livereplay::bundle {

// Edits the parsed matrix in memory and writes once at the end, so a failed check leaves the file
// untouched. The returned names follow the matrix's order, not that of `updates`.
contract::StringList ApplyMatrixUpdates(const contract::TreeWriter& writer, const std::string& path,
                                        const std::vector<MatrixUpdate>& updates, const std::string& root) {
  // A link would be replaced by the rename or lead the write elsewhere: refuse before reading.
  if (auto info = base::LstatIfExists(path); info && info->IsSymlink())
    throw Error("refusing to write " + path + ": symbolic link");
  std::string text;
  try {
    text = base::ReadFile(path);
  } catch (const Error& e) {
    throw Error("cannot read " + path + ": " + e.what());
  }
  nlohmann::json matrix;
  try {
    matrix = jsonx::Parse(text);
    // Thrown inside the try so that a non-object gets the same "invalid JSON in" prefix as a parse
    // error.
    if (!matrix.is_object()) throw Error(jsonx::NotAnObjectText(matrix));
  } catch (const Error& e) {
    throw Error("invalid JSON in " + path + ": " + e.what());
  }
  auto domains = matrix.find("domains");
  if (domains == matrix.end() || !domains->is_array() ||
      std::none_of(domains->begin(), domains->end(), [](const nlohmann::json& d) { return d.is_object(); }))
    throw Error("missing domains in " + path);

  // Updates still to be placed, by normalised domain; the pointers lead into `updates`. Blank
  // domains are dropped, and of two updates with the same key the later one stays.
  std::map<std::string, const MatrixUpdate*> pending;
  for (const auto& u : updates) {
    std::string key = metadata::NormalizeDomain(u.domain);
    if (!base::TrimSpace(key).empty()) pending[key] = &u;
  }
  contract::StringList updated;
  for (nlohmann::json& entry : *domains) {
    if (!entry.is_object()) continue;
    auto it = pending.find(metadata::NormalizeDomain(metadata::FirstString(
        {metadata::StringValue(entry, "domain"), metadata::StringValue(entry, "name")})));
    if (it == pending.end()) continue;
    const MatrixUpdate& u = *it->second;
    std::string current = base::ToLower(metadata::FirstString(
        {metadata::StringValue(entry, "status"), metadata::StringValue(entry, "currentStatus")}));
    // Guards against a matrix edited since the update was computed: if the update expects
    // "partial" and the file says "blocked", it throws. The file's value is lower-cased but
    // `fromStatus` is compared as it stands, so it must be lower-case.
    if (current != u.fromStatus) {
      throw Error(u.domain + ": current status " + (current.empty() ? "(missing)" : current) +
                  " does not match expected " + u.fromStatus);
    }
    if (u.toStatus != "verified") throw Error(u.domain + ": unsupported promotion target " + u.toStatus);
    entry["status"] = "verified";
    updated.push_back(u.domain);
    // Erasing means an update changes only the first matching entry, and whatever remains after
    // the loop had no match.
    pending.erase(it);
  }
  if (!pending.empty()) {
    contract::StringList names;
    for (const auto& [key, u] : pending) names.push_back(u->domain);
    // The map is ordered by normalised key, so the names are sorted again as spelled: tables and
    // indexes read "indexes,tables".
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const std::string& n : names) joined += (joined.empty() ? "" : ",") + n;
    throw Error("missing domains for matrix updates: " + joined);
  }
  try {
    writer.WriteFile(root, path, jsonx::Marshal(matrix, jsonx::kIndented));
  } catch (const Error& e) {
    std::string what = e.what();
    // The writer's own refusals pass unchanged, keeping the prefix used for the link check above;
    // other failures gain the path.
    if (what.starts_with("refusing to write ")) throw;
    throw Error("cannot write " + path + ": " + what);
  }
  return updated;
}

}  // namespace vellora::livereplay::bundle
