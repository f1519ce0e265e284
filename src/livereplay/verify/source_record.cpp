#include "livereplay/verify/source_record.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "base/crypto.h"
#include "livereplay/verify/artifact.h"

namespace vellora::livereplay::verify {

nlohmann::json ToJSON(const ImportedSource& source) {
  nlohmann::json out{{"digest", source.digest}, {"size", source.size}, {"modifiedNs", source.modifiedNs}};
  if (!source.written.empty()) out["written"] = source.written;
  return out;
}

namespace {

bool Space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The offset just past the string whose opening quote is at `at`, or npos when it does not end.
size_t PastString(std::string_view text, size_t at) {
  for (size_t i = at + 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '"') {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

// The offset just past the value that starts at `at` (no space before it), or npos when it does
// not end. Only the nesting and the strings are followed: the judges read the value, this only
// finds where it ends.
size_t PastValue(std::string_view text, size_t at) {
  if (at >= text.size()) return std::string_view::npos;
  if (text[at] == '"') return PastString(text, at);
  if (text[at] != '{' && text[at] != '[') {
    size_t i = at;
    while (i < text.size() && !Space(text[i]) && text[i] != ',' && text[i] != '}' && text[i] != ']') ++i;
    return i;
  }
  size_t depth = 0;
  for (size_t i = at; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      i = PastString(text, i);
      if (i == std::string_view::npos) return i;
      --i;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if ((c == '}' || c == ']') && --depth == 0) {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

// Where the first top-level member named `key` (as written, no escapes) stands: from its name's
// opening quote to the end of its value. Nothing when the top level is no object or the member is
// not found before the text stops making sense.
std::optional<std::pair<size_t, size_t>> TopLevelMember(std::string_view text, std::string_view key) {
  size_t i = 0;
  auto skip = [&] {
    while (i < text.size() && Space(text[i])) ++i;
  };
  skip();
  if (i >= text.size() || text[i] != '{') return std::nullopt;
  ++i;
  for (;;) {
    skip();
    if (i >= text.size() || text[i] != '"') return std::nullopt;
    const size_t name = i;
    const size_t past_name = PastString(text, name);
    if (past_name == std::string_view::npos) return std::nullopt;
    i = past_name;
    skip();
    if (i >= text.size() || text[i] != ':') return std::nullopt;
    ++i;
    skip();
    const size_t past_value = PastValue(text, i);
    if (past_value == std::string_view::npos) return std::nullopt;
    if (text.substr(name + 1, past_name - name - 2) == key) return std::make_pair(name, past_value);
    i = past_value;
    skip();
    if (i >= text.size() || text[i] != ',') return std::nullopt;
    ++i;
  }
}

}  // namespace

std::string WrittenDigest(std::string_view text) {
  const auto member = TopLevelMember(text, kImportedSourceKey);
  if (!member) return SnapshotDigest(text);
  base::Sha256 digest;
  digest.Update(text.substr(0, member->first));
  digest.Update(text.substr(member->second));
  return "sha256:" + digest.HexDigest();
}

bool EditedSinceImport(const ImportedSource& record, std::string_view text) {
  return !record.written.empty() && WrittenDigest(text) != record.written;
}

std::optional<ImportedSource> RecordedImportedSource(const nlohmann::json& evidence) {
  if (!evidence.is_object()) return std::nullopt;
  auto record = evidence.find(kImportedSourceKey);
  if (record == evidence.end() || !record->is_object()) return std::nullopt;
  auto digest = record->find("digest");
  if (digest == record->end() || !digest->is_string() || digest->get_ref<const std::string&>().empty())
    return std::nullopt;
  ImportedSource out;
  out.digest = digest->get<std::string>();
  auto number = [&](const char* key) -> int64_t {
    auto it = record->find(key);
    return it != record->end() && it->is_number_integer() ? it->get<int64_t>() : -1;
  };
  out.size = number("size");
  out.modifiedNs = number("modifiedNs");
  if (auto written = record->find("written"); written != record->end() && written->is_string())
    out.written = written->get<std::string>();
  return out;
}

}  // namespace vellora::livereplay::verify
