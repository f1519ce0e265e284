#include "jsonx/jsonx.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/ascii.h"
#include "base/error.h"
#include "base/files.h"
#include "base/unicode.h"
#include "base/url.h"
#include "jsonx/scanner.h"
#include "jsonx/writer.h"

namespace vellora::jsonx {
namespace {

// Replaces each byte that starts no valid UTF-8 sequence with U+FFFD, as Go's reader does inside
// texts (outside texts such bytes never pass the validity check).
std::string ToValidUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 16);
  while (!s.empty()) {
    base::DecodedRune r = base::DecodeRune(s);
    if (r.rune == base::kRuneError && r.size == 1) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(s.substr(0, r.size));
    }
    s.remove_prefix(r.size);
  }
  return out;
}

// The code unit of the "\uXXXX" escape at s[i], or -1 when there is none.
int EscapedUnit(std::string_view s, size_t i) {
  if (i + 6 > s.size() || s[i] != '\\' || s[i + 1] != 'u') return -1;
  int v = 0;
  for (size_t k = i + 2; k < i + 6; ++k) {
    int d = base::HexValue(s[k]);
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

// Rewrites escaped UTF-16 surrogates that are not part of a pair as "\ufffd", which is how Go
// reads them; the JSON library refuses them. `s` is valid JSON.
std::string ReplaceLoneSurrogates(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  bool in_string = false;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (!in_string) {
      in_string = c == '"';
      out.push_back(c);
      continue;
    }
    if (c == '"') {
      in_string = false;
      out.push_back(c);
      continue;
    }
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    int unit = EscapedUnit(s, i);
    if (unit < 0) {  // a two-character escape
      out.append(s.substr(i, 2));
      ++i;
      continue;
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      int low = EscapedUnit(s, i + 6);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        out.append(s.substr(i, 12));
        i += 11;
        continue;
      }
    }
    if (unit >= 0xD800 && unit <= 0xDFFF) {
      out.append("\\ufffd");
    } else {
      out.append(s.substr(i, 6));
    }
    i += 5;
  }
  return out;
}

std::string NotAnObject(const nlohmann::json& v) {
  const char* kind = v.is_array() ? "array" : v.is_string() ? "string" : v.is_boolean() ? "bool" : "number";
  return fmt::format("json: cannot unmarshal {} into Go value of type map[string]interface {{}}", kind);
}

}  // namespace

nlohmann::json Parse(std::string_view text) {
  std::string reason = CheckValid(text);
  if (!reason.empty()) throw Error(reason);
  std::string fixed = base::ValidUTF8(text) ? std::string() : ToValidUtf8(text);
  std::string_view valid = fixed.empty() ? text : std::string_view(fixed);
  try {
    return nlohmann::json::parse(valid);
  } catch (const nlohmann::json::exception&) {
    // Lone escaped surrogates are what the validity check passes and the library refuses.
  }
  try {
    return nlohmann::json::parse(ReplaceLoneSurrogates(valid));
  } catch (const nlohmann::json::exception&) {
    // A number beyond the range of a double, say: the library's own words.
    RethrowWrapped("");
  }
}

nlohmann::json ParseEncodedObject(std::string_view text, std::string_view label, const std::string& cwd) {
  if (text.empty()) throw Error(fmt::format("{}: encodedBodyJson is required", label));
  std::string trimmed = base::TrimSpace(text);
  if (!trimmed.empty() && trimmed[0] == '@') {
    std::string path = trimmed.substr(1);
    if (!path.empty() && path[0] != '/') path = (cwd.empty() ? base::CurrentDir() : cwd) + "/" + path;
    return ReadObjectFile(path);
  }
  std::string decoded;
  try {
    decoded = base::PathUnescape(trimmed);
  } catch (const Error&) {
    RethrowWrapped(fmt::format("{}: encodedBodyJson is not valid URI-encoded JSON: ", label));
  }
  nlohmann::json value;
  try {
    value = Parse(decoded);
    if (!value.is_object() && !value.is_null()) throw Error(NotAnObject(value));
  } catch (const Error&) {
    RethrowWrapped(fmt::format("{}: encodedBodyJson is not valid JSON: ", label));
  }
  if (value.is_null()) throw Error(fmt::format("{}: request body must be a JSON object", label));
  return value;
}

nlohmann::json ReadObjectFile(const std::string& path) {
  nlohmann::json value = Parse(base::ReadFile(path));
  if (value.is_null()) return nlohmann::json::object();
  if (!value.is_object()) throw Error(NotAnObject(value));
  return value;
}

void WriteObjectFile(const std::string& path, const nlohmann::json& object) {
  base::WriteFile(path, MarshalIndent(object), 0644);
}

void WriteObjectFileAtomic(const std::string& path, const nlohmann::json& object) {
  // A user's file that is replaced keeps its mode; a new one is owner-only.
  base::WriteFileAtomic(path, MarshalIndent(object), 0600, /*keep_existing_mode=*/true, ".vellora-config-*");
}

}  // namespace vellora::jsonx
