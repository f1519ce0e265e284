/*
 * Supplies the built-in layout registry and loads a project's own one from its JSON file. Load
 * starts from the default, reads the file through SafePath and hands the text to Parse, which cuts
 * off the first JSON value, decodes it strictly and then checks the schema, the reference path and
 * the entries. The default is replaced only when all of that succeeds. Load keeps a failure as a
 * stored exception, and LoadOrThrow raises it again.
 */
#include <fmt/format.h>

#include <algorithm>

#include "base/error.h"
#include "base/files.h"
#include "base/unicode.h"
#include "jsonx/jsonx.h"
#include "jsonx/record_codec.h"
#include "projectlayout/projectlayout.h"

namespace vellora::projectlayout {
namespace {

// A key that names no member is an error, so that a misspelt key fails instead of being
// ignored; a mismatch names record and member ("Entry.rootEntries.kind: expected a string, found
// a number").
constexpr jsonx::ReadRules kRegistryRules{.naming = jsonx::Naming::kRecordMembersArrays, .strict = true};

// The four white space characters of JSON; anything else after the value is refused by Parse.
bool IsJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The length of the first JSON value in `text` (with the white space before it), found by
// brackets and quotes alone; the value's validity is checked afterwards. Text that never closes
// its first value is all value.
size_t FirstValueLength(std::string_view text) {
  // In {"a":"}"} x the brace inside the quotes is skipped and the last one brings the depth back
  // to 0, so the length is 9 and " x" is left for Parse to refuse.
  size_t i = 0;
  while (i < text.size() && IsJsonSpace(text[i])) ++i;
  if (i == text.size()) return i;
  if (text[i] != '{' && text[i] != '[' && text[i] != '"') {
    // A bare literal or number ends at the first byte that cannot continue it.
    size_t end = text.find_first_of(" \t\n\r,:{}[]\"", i);
    return end == std::string_view::npos ? text.size() : end;
  }
  // Both bracket kinds share one counter, so a mismatched pair such as {] still ends the value;
  // the decoder sees it afterwards.
  int depth = 0;
  bool in_string = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\') {
        // Skips the escaped character, so that \" does not end the string.
        ++i;
      } else if (c == '"') {
        in_string = false;
        // A string outside all brackets is itself the whole value.
        if (depth == 0) return i + 1;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if ((c == '}' || c == ']') && --depth == 0) {
      return i + 1;
    }
  }
  return text.size();
}

bool IsForbiddenNameChar(char c) { return c == '\\' || c == ':' || c == '\0' || c == '\r' || c == '\n'; }

// Stops at the first bad entry, and checks the name before the other members so that later
// messages can quote it.
void CheckEntries(const Registry& r) {
  std::vector<std::string> seen;  // case-folded names
  for (const Entry& e : r.entries) {
    if (e.name.find('/') != std::string::npos || e.name == ".git") {
      throw Error("root entry must be one name; .git is reserved");
    }
    if (e.name.empty() || e.name == "." || e.name == ".." ||
        std::any_of(e.name.begin(), e.name.end(), IsForbiddenNameChar)) {
      throw Error("invalid root entry name");
    }
    // Names differing only in letter case, such as "Docs" and "docs", count as duplicates.
    std::string folded = base::Fold(e.name);
    if (std::find(seen.begin(), seen.end(), folded) != seen.end()) {
      throw Error(fmt::format("duplicate root entry: {}", e.name));
    }
    seen.push_back(std::move(folded));
    // Kind and tracking must match exactly, while the role is free text that must not be blank. A
    // member left out of the JSON stays empty and fails here.
    bool kind_ok = e.kind == "file" || e.kind == "directory";
    bool tracking_ok = e.tracking == "local" || e.tracking == "tracked";
    if (!kind_ok || base::TrimSpace(e.role).empty() || !tracking_ok) {
      throw Error(fmt::format("invalid root entry kind, role, or tracking: {}", e.name));
    }
  }
}

// Decodes and validates the registry file's text. Throws the first failure.
Registry Parse(const std::string& project, std::string_view text) {
  // Split off first, so that extra text after a good value gets its own message instead of a
  // decoding error.
  size_t first = FirstValueLength(text);
  Registry r;
  try {
    jsonx::DecodeRecord(jsonx::ParseInDocumentOrder(text.substr(0, first)), r, kRegistryRules);
  } catch (const Error&) {
    RethrowWrapped("invalid layout registry: ");
  }
  for (char c : text.substr(first)) {
    if (!IsJsonSpace(c)) throw Error("layout registry must contain one JSON object");
  }
  // A file without schemaVersion leaves it empty and is refused here as well.
  if (r.schemaVersion != kSchemaVersion) throw Error("unsupported project layout schema");
  try {
    // Called only for its checks; the resulting path is dropped. An empty referenceMaterials fails
    // here too.
    SafePath(project, r.referenceMaterials);
  } catch (const Error&) {
    RethrowWrapped("invalid referenceMaterials: ");
  }
  CheckEntries(r);
  // "references/specs" gives "references"; without a slash the whole text is kept. That name must
  // belong to a tracked directory entry, compared with its letter case.
  std::string_view first_segment = r.referenceMaterials;
  first_segment = first_segment.substr(0, first_segment.find('/'));
  bool shared = std::any_of(r.entries.begin(), r.entries.end(), [&](const Entry& e) {
    return e.name == first_segment && e.kind == "directory" && e.tracking == "tracked";
  });
  if (!shared) throw Error("referenceMaterials must belong to a registered shared directory");
  return r;
}

}  // namespace

Registry DefaultRegistry() {
  struct Row {
    const char* name;
    const char* kind;
    const char* role;
    const char* tracking;
  };
  static constexpr Row kRows[] = {
      {".quorl", "directory", "project-state", "tracked"},
      {".ai-dev", "directory", "legacy-project-state", "tracked"},
      {"docs", "directory", "design-and-governance", "tracked"},
      {"references", "directory", "source-materials", "tracked"},
      {"backend", "directory", "server-code", "tracked"},
      {"frontend", "directory", "frontend-code", "tracked"},
      {"sidecar", "directory", "external-services", "tracked"},
      {"html", "directory", "html-resources", "tracked"},
      {"staticResource", "directory", "static-resources", "tracked"},
      {"visualpage", "directory", "meridane-pages", "tracked"},
      {"customComponent", "directory", "meridane-components", "tracked"},
      {"tools", "directory", "project-tools", "tracked"},
      {"test-assets", "directory", "reusable-tests", "tracked"},
      {"evidence", "directory", "execution-evidence", "tracked"},
      {"outputs", "directory", "deliverables", "tracked"},
      {".agents", "directory", "project-skills", "tracked"},
      {"README.md", "file", "project-entry", "tracked"},
      {"AGENTS.md", "file", "project-entry", "tracked"},
      {".gitignore", "file", "project-entry", "tracked"},
      {"vellora-cli.config.example.json", "file", "project-entry", "tracked"},
      {"vellora-cli.config.json", "file", "local-configuration", "local"},
      {".vellora-cache.json", "file", "local-configuration", "local"},
      {".DS_Store", "file", "local-configuration", "local"},
      {".quorl-local", "directory", "local-work", "local"},
      {"captures", "directory", "local-work", "local"},
  };
  // Init writes this value to disk and Parse must accept it again, so the reference path needs a
  // tracked directory row of the same first segment, here "references".
  Registry r{std::string(kSchemaVersion), "references", {}};
  for (const Row& row : kRows) r.entries.push_back({row.name, row.kind, row.role, row.tracking, false});
  return r;
}

Loaded Load(const std::string& project) {
  // Set up front, so each early return and each failure below leaves a usable registry.
  Loaded loaded{DefaultRegistry(), false, nullptr};
  std::optional<std::string> text;
  try {
    text = base::ReadFileIfExists(SafePath(project, kRegistryFile), base::kSmallFileLimit);
  } catch (const Error&) {
    loaded.error = std::current_exception();
    return loaded;
  }
  if (!text) return loaded;
  // Set before parsing, so a file with refused content still counts as registered, while a failed
  // read does not.
  loaded.registered = true;
  try {
    loaded.registry = Parse(project, *text);
  } catch (const Error&) {
    loaded.error = std::current_exception();
  }
  return loaded;
}

Registry LoadOrThrow(const std::string& project, bool* registered) {
  Loaded loaded = Load(project);
  // Filled in before the rethrow, so the caller learns whether a file was found even when this
  // throws.
  if (registered != nullptr) *registered = loaded.registered;
  if (loaded.error) std::rethrow_exception(loaded.error);
  return std::move(loaded.registry);
}

}  // namespace vellora::projectlayout
