#include "base/redact.h"

#include <memory>
#include <vector>

#include "meridaneaction/client.h"
#include "meridaneaction/patterns.h"
#include "secrets/names.h"
#include "secrets/patterns.h"

namespace vellora::meridaneaction {
namespace {

constexpr std::string_view kRedacted = "[REDACTED]";

// A pair the main application writes whose name is captured: the value is replaced when the one
// table of credential names names it. `value` is the group replaced; a JSON member's value becomes
// a quoted "[REDACTED]", whatever it was.
struct Redaction {
  const char* pattern;
  int name;
  int value;
  bool quoted;
};

// JSON members, and form fields whose name comes before or after their value (the secret
// patterns read the rest: query pairs, headers, the same members spelt in any escaping).
constexpr Redaction kRedactions[] = {
    {R"re((?i)"([^"\\<>]*)"\s*:\s*("(?:[^"\\]|\\.)*"|-?[0-9][-+.0-9eE]*))re", 1, 2, true},
    {R"re((?i)name=["']([^"'<>]*)["'][^>]*?value=["']([^"']*)["'])re", 1, 2, false},
    {R"re((?i)value=["']([^"']*)["'][^>]*?\bname=["']([^"'<>]*)["'])re", 2, 1, false},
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

// `text` with the value of every match of `r` whose name is a credential's replaced. The search
// goes on after each match, so the cost stays linear in the text.
std::string Replaced(const std::string& text, const RE2& re, const Redaction& r) {
  std::string out;
  const re2::StringPiece whole(text);
  re2::StringPiece groups[3];
  size_t done = 0;
  for (size_t pos = 0; pos < text.size() && re.Match(whole, pos, text.size(), RE2::UNANCHORED, groups, 3);) {
    const size_t end = static_cast<size_t>(groups[0].data() - text.data()) + groups[0].size();
    pos = end > pos ? end : pos + 1;
    const re2::StringPiece& name = groups[r.name];
    if (!secrets::NamesCredential(std::string_view(name.data(), name.size()))) continue;
    const re2::StringPiece& value = groups[r.value];
    const size_t start = static_cast<size_t>(value.data() - text.data());
    out.append(text, done, start - done);
    if (r.quoted) out.push_back('"');
    out.append(kRedacted);
    if (r.quoted) out.push_back('"');
    done = start + value.size();
  }
  if (done == 0) return text;
  out.append(text, done);
  return out;
}

}  // namespace

std::string SanitizeResponseContent(std::string_view body) {
  std::string text(body);
  const auto& compiled = Compiled();
  for (size_t i = 0; i < compiled.size(); ++i) text = Replaced(text, *compiled[i], kRedactions[i]);
  // Then the secret patterns (an Authorization line, a query pair, a member of an escaped JSON
  // text) and the control escapes. The content is the answer's own text, which came through the
  // server-text door: the registered values that may be ordinary words ("success") stay, as they
  // stay in every printed answer.
  return base::EscapeControls(secrets::RedactPatterns(text, kRedacted));
}

}  // namespace vellora::meridaneaction
