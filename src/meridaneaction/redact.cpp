#include "base/redact.h"

#include <memory>
#include <vector>

#include "meridaneaction/client.h"
#include "meridaneaction/patterns.h"
#include "secrets/patterns.h"

namespace vellora::meridaneaction {
namespace {

// A pattern and what each of its matches becomes (\N: group N).
struct Redaction {
  const char* pattern;
  const char* rewrite;
};

// The first two are the main application's query-style pairs and name-then-value form fields;
// the others catch what those two miss: JSON members and value-then-name form fields.
constexpr Redaction kRedactions[] = {
    {R"re((?i)(binding|accessToken|pluginToken|token|password)=([^&\s"'<>]+))re", R"(\1=[REDACTED])"},
    {R"re((?i)(name=["'](?:binding|accessToken|pluginToken|token|password)["'][^>]*value=["'])([^"']*)(["']))re",
     R"(\1[REDACTED]\3)"},
    {R"re((?i)("(?:binding|accessToken|pluginToken|token|password)"\s*:\s*)("(?:[^"\\]|\\.)*"|-?[0-9][-+.0-9eE]*))re",
     R"(\1"[REDACTED]")"},
    {R"re((?i)(value=["'])([^"']*)(["'][^>]*\bname=["'](?:binding|accessToken|pluginToken|token|password)["']))re",
     R"(\1[REDACTED]\3)"},
};

const std::vector<std::unique_ptr<RE2>>& Compiled() {
  static const auto* compiled = [] {
    auto* out = new std::vector<std::unique_ptr<RE2>>;
    for (const Redaction& r : kRedactions) {
      out->push_back(std::make_unique<RE2>(r.pattern, patterns::ByteOptions()));
      patterns::Checked(*out->back());
    }
    return out;
  }();
  return *compiled;
}

}  // namespace

std::string SanitizeResponseContent(std::string_view body) {
  std::string text(body);
  const auto& compiled = Compiled();
  for (size_t i = 0; i < compiled.size(); ++i)
    RE2::GlobalReplace(&text, *compiled[i], kRedactions[i].rewrite);
  // Then the secret patterns (an Authorization line, a JSON member) and the control escapes. The
  // content is the answer's own text, which came through the server-text door: the registered
  // values that may be ordinary words ("success") stay, as they stay in every printed answer.
  return base::EscapeControls(secrets::RedactPatterns(text, "[REDACTED]"));
}

}  // namespace vellora::meridaneaction
