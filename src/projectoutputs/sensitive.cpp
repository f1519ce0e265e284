/*
 * Searches the outputs tree for credential-like files and for JSON that holds secret-like values,
 * adding an error to the DoctorRun for each find. Files are judged by name first, and only the
 * remaining ones ending in .json are opened and parsed. Both the folder walk and the search within
 * a JSON value use explicit work lists instead of recursion.
 */
#include <nlohmann/json.hpp>

#include "base/files.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "jsonx/jsonx.h"
#include "projectoutputs/internal.h"

namespace vellora::projectoutputs {
namespace {

constexpr std::string_view kSecretKeys[] = {"token",      "secret",      "password",
                                            "privatekey", "accesstoken", "opensecretkey"};

// The whole key must match once separators and case are removed: "Access-Token" becomes
// "accesstoken" and matches, while "token_count" becomes "tokencount" and does not.
bool IsSecretKey(std::string_view key) {
  std::string k;
  for (char c : key) {
    if (c != '_' && c != '-') k.push_back(c);
  }
  k = base::ToLower(k);
  return std::find(std::begin(kSecretKeys), std::end(kSecretKeys), k) != std::end(kSecretKeys);
}

// Expects a lower-cased base name without folders, as the scan passes it.
bool IsForbiddenFile(const std::string& lower_name) {
  return lower_name == ".env" || lower_name.ends_with(".pem") || lower_name.ends_with(".key") ||
         lower_name.find("credential") != std::string::npos;
}

bool HoldsSecret(const std::string& path) {
  try {
    return ContainsSecretValue(jsonx::Parse(base::ReadFile(path)));
  } catch (const Error&) {
    return false;  // what cannot be read or decoded holds nothing to report
  }
}

}  // namespace

bool ContainsSecretValue(const nlohmann::json& value) {
  // Searched with a work list rather than recursion: the file's nesting depth is the author's.
  std::vector<const nlohmann::json*> pending = {&value};
  while (!pending.empty()) {
    const nlohmann::json* v = pending.back();
    pending.pop_back();
    if (v->is_object()) {
      for (auto it = v->begin(); it != v->end(); ++it) {
        // Only non-blank text counts, so {"token": ""} and {"token": 5} are not reported. An
        // object or array under such a key is still searched below.
        if (IsSecretKey(it.key()) && it->is_string() &&
            !base::TrimSpace(it->get_ref<const std::string&>()).empty()) {
          return true;
        }
        pending.push_back(&*it);
      }
    } else if (v->is_array()) {
      for (const nlohmann::json& item : *v) pending.push_back(&item);
    }
  }
  return false;
}

void ScanSensitiveOutputs(DoctorRun& run) {
  // Depth first in lexical order; a folder that cannot be read ends the scan there.
  std::vector<std::string> pending = {"outputs"};
  while (!pending.empty()) {
    std::string rel = std::move(pending.back());
    pending.pop_back();
    std::string path = base::JoinPaths(run.root, rel);
    std::optional<base::FileInfo> info;
    std::vector<base::DirEntry> children;
    try {
      // Lstat does not follow links, so a linked folder is not entered and a link cycle cannot
      // keep the walk going forever.
      info = base::Lstat(path);
      if (info->IsDir()) children = base::ReadDir(path);
    } catch (const Error&) {
      return;
    }
    if (info->IsDir()) {
      // Pushed in reverse because the list is taken from its end: with children a and b, a and
      // everything under it come out before b.
      for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back(rel + "/" + it->name);
      continue;
    }
    std::string name = base::ToLower(base::PathBase(rel));
    // The name test comes first, so "credentials.json" gives one issue and is never opened.
    if (IsForbiddenFile(name)) {
      run.Add(true, "sensitive_output_file_forbidden", rel,
              "outputs must not contain credential or private-key files");
    } else if (name.ends_with(".json") && HoldsSecret(path)) {
      run.Add(true, "sensitive_output_json_forbidden", rel,
              "outputs JSON contains a non-empty secret-like field");
    }
  }
}

}  // namespace vellora::projectoutputs
