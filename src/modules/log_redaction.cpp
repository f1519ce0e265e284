#include "modules/log_redaction.h"

#include <re2/re2.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "base/unicode.h"
#include "jsonx/jsonx.h"
#include "jsonx/writer.h"
#include "modules/secret_keys.h"

namespace vellora::modules {
namespace {

using nlohmann::json;

constexpr std::string_view kMarker = "<redacted>";

struct SecretPattern {
  std::string_view expression;
  std::string_view rewrite;  // RE2 form of "${1}<redacted>" / "${1}<redacted>${2}"
};

// Order matters: the patterns that keep a closing tag or quote run first, so that the open-ended
// ones below never eat a closing quote or tag. The last three catch what log texts also carry:
// JSON pairs inside text that is no JSON document, "name: value" forms and cookie header lines.
constexpr SecretPattern kPatterns[] = {
    {R"((?is)(<(?:(?:[A-Za-z_][A-Za-z0-9_.-]*):)?[A-Za-z0-9_.-]*(?:authorization|cookie|token|password|passwd|secret|apikey|appkey|safetymark)[A-Za-z0-9_.-]*(?:\s[^>]*)?>).*?(</(?:(?:[A-Za-z_][A-Za-z0-9_.-]*):)?[A-Za-z0-9_.-]*(?:authorization|cookie|token|password|passwd|secret|apikey|appkey|safetymark)[A-Za-z0-9_.-]*\s*>))",
     R"(\1<redacted>\2)"},
    {R"((?i)(\b(?:authorization|cookie|access[_-]?token|refresh[_-]?token|id[_-]?token|token|password|passwd|secret|api[_-]?key|app[_-]?key|client[_-]?secret|safetymark)\s*=\s*["'])[^"']*(["']))",
     R"(\1<redacted>\2)"},
    {R"((?i)("[A-Za-z0-9_. -]*(?:authorization|cookie|access[_-]?token|refresh[_-]?token|id[_-]?token|token|password|passwd|secret|api[_-]?key|app[_-]?key|safetymark)[A-Za-z0-9_. -]*"\s*:\s*")(?:[^"\\]|\\.)*("))",
     R"(\1<redacted>\2)"},
    {R"((?i)(authorization\s*[:=]\s*)(bearer\s+)?[A-Za-z0-9._~+/=-]+)", R"(\1<redacted>)"},
    {R"((?i)(access[_-]?token\s*[:=]\s*)[A-Za-z0-9._~+/=-]+)", R"(\1<redacted>)"},
    {R"((?i)(refresh[_-]?token\s*[:=]\s*)[A-Za-z0-9._~+/=-]+)", R"(\1<redacted>)"},
    {R"((?i)(id[_-]?token\s*[:=]\s*)[A-Za-z0-9._~+/=-]+)", R"(\1<redacted>)"},
    {R"((?i)(token=)[^&\s"'<>]+)", R"(\1<redacted>)"},
    {R"((?i)(secret=)[^&\s"'<>]+)", R"(\1<redacted>)"},
    {R"((?i)(password=)[^&\s"'<>]+)", R"(\1<redacted>)"},
    {R"((?im)^([ \t]*(?:set-)?cookie[ \t]*:[ \t]*)[^\r\n]*[^\s\r\n])", R"(\1<redacted>)"},
    {R"((?i)(\b(?:token|password|passwd|secret|api[_-]?key|app[_-]?key|client[_-]?secret|safetymark)\s*:\s*)[^\s"'<>&,;]+)",
     R"(\1<redacted>)"},
};

const std::vector<std::unique_ptr<RE2>>& compiled() {
  static const std::vector<std::unique_ptr<RE2>> patterns = [] {
    std::vector<std::unique_ptr<RE2>> out;
    RE2::Options options;
    options.set_log_errors(false);
    // Room for the DFA on texts of many megabytes, so matching stays on the linear fast path.
    options.set_max_mem(int64_t{64} << 20);
    for (const SecretPattern& p : kPatterns) {
      auto re = std::make_unique<RE2>(p.expression, options);
      if (!re->ok()) {
        std::fprintf(stderr, "vellora: secret pattern does not compile: %s\n", re->error().c_str());
        std::abort();
      }
      out.push_back(std::move(re));
    }
    return out;
  }();
  return patterns;
}

std::string redactByPatterns(std::string_view text) {
  std::string out(text);
  const auto& patterns = compiled();
  for (size_t i = 0; i < patterns.size(); ++i) {
    RE2::GlobalReplace(&out, *patterns[i],
                       re2::StringPiece(kPatterns[i].rewrite.data(), kPatterns[i].rewrite.size()));
  }
  return out;
}

}  // namespace

size_t apiRegistrarSecretPatternCount() { return compiled().size(); }

json redactApiRegistrarLogValue(const json& value) {
  if (value.is_object()) {
    json out = json::object();
    for (auto it = value.begin(); it != value.end(); ++it) {
      out[it.key()] =
          isApiRegistrarSensitiveKey(it.key()) ? json(kMarker) : redactApiRegistrarLogValue(it.value());
    }
    return out;
  }
  if (value.is_array()) {
    json out = json::array();
    for (const json& element : value) out.push_back(redactApiRegistrarLogValue(element));
    return out;
  }
  if (value.is_string()) return redactApiRegistrarLogString(value.get_ref<const std::string&>());
  return value;
}

std::string redactApiRegistrarLogString(std::string_view text) {
  const std::string trimmed = base::TrimSpace(text);
  if (!trimmed.empty() && (trimmed.front() == '{' || trimmed.front() == '[')) {
    try {
      return jsonx::Marshal(redactApiRegistrarLogValue(jsonx::Parse(text)));
    } catch (const std::exception&) {
      // Not one JSON document after all: the patterns still apply.
    }
  }
  return redactByPatterns(text);
}

}  // namespace vellora::modules
