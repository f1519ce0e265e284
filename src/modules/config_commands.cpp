#include "modules/config_commands.h"

#include <fmt/format.h>

#include <cctype>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/redact.h"
#include "base/unicode.h"
#include "base/words.h"
#include "cli/invocation.h"
#include "compatibility/compatibility.h"
#include "console/guarded.h"
#include "jsonx/jsonx.h"
#include "jsonx/writer.h"
#include "modules/generic.h"
#include "secrets/patterns.h"
#include "secrets/secrets.h"

namespace vellora::modules {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

constexpr const char* kRedacted = "[REDACTED]";

// A member shown as kRedacted whole: one the table of credential names names, but for a blank
// developer block (the display hides only a non-blank one, at the top level as below it: a block
// already decoded into its settings is left blank).
bool HiddenWhole(std::string_view key, const json& value) {
  if (key == "VelloraDev") {
    return value.is_structured() ||
           (value.is_string() && !base::TrimSpace(value.get_ref<const std::string&>()).empty());
  }
  return secrets::NamesCredential(key);
}

// Configuration files come from outside; anything nested deeper than this is hidden whole rather
// than walked.
constexpr int kMaxDepth = 64;

// A setting that is one whole address ("scheme://..."): its user information runs to its last
// "@", blanks and quotes in a password and all, where in free text it would end at the first.
std::string WithoutAddressUserInfo(const std::string& text) {
  const std::string_view trimmed = base::TrimSpaceView(text);
  const size_t mark = trimmed.find("://");
  if (mark == 0 || mark == std::string_view::npos || !std::isalpha(static_cast<unsigned char>(trimmed[0])))
    return text;
  for (char c : trimmed.substr(0, mark)) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.')) return text;
  }
  const auto span = base::UserInfoSpan(trimmed);
  if (!span || trimmed.substr(span->first, span->second - span->first) == kRedacted) return text;
  const size_t lead = static_cast<size_t>(trimmed.data() - text.data());
  return text.substr(0, lead + span->first) + kRedacted + text.substr(lead + span->second);
}

void RedactBelow(json& value, int depth) {
  // A stored text may carry a secret of its own: an address with "user:password@", a bearer
  // token, a query key, or a credential the process knows written under any name (a note that
  // quotes the token).
  if (value.is_string()) {
    value = secrets::MessageText(WithoutAddressUserInfo(value.get_ref<const std::string&>()), kRedacted);
    return;
  }
  // A number may be a credential too (a numeric key), and is shown whole or not at all.
  if (value.is_number()) {
    const std::string text = jsonx::Marshal(value);
    if (secrets::MessageText(text, kRedacted) != text) value = kRedacted;
    return;
  }
  if (!value.is_object() && !value.is_array()) return;
  if (depth > kMaxDepth) {
    value = kRedacted;
    return;
  }
  if (value.is_array()) {
    for (json& element : value) RedactBelow(element, depth + 1);
    return;
  }
  const bool named = secrets::NamesCredentialBySibling(value);
  for (auto it = value.begin(); it != value.end(); ++it) {
    if (HiddenWhole(it.key(), it.value()) || (named && secrets::NamesHeldValue(it.key()))) {
      it.value() = kRedacted;
    } else {
      RedactBelow(it.value(), depth + 1);
    }
  }
}

void GetConfig(const cli::Invocation& inv) {
  const std::string project = ProjectPath(inv.rest, inv.cwd);
  const json display = RedactConfigForDisplay(config::Load(TypedProjectPath(inv.rest, inv.cwd)));
  const ordered_json report = compatibility::ToJSON(compatibility::CheckAll(project));
  // The settings stay in ascending key order; the report keeps its own field order inside. Each
  // key is new to the record, which takes it without a search.
  ordered_json shown = ordered_json::object();
  bool placed = false;
  for (auto it = display.begin(); it != display.end(); ++it) {
    if (it.key() == "compatibility") continue;
    if (!placed && it.key() > "compatibility") {
      jsonx::AppendMember(shown, "compatibility", report);
      placed = true;
    }
    jsonx::AppendMember(shown, it.key(), jsonx::ToOrdered(it.value()));
  }
  if (!placed) jsonx::AppendMember(shown, "compatibility", report);
  jsonx::Print(inv.out, shown, jsonx::kLine);
  console::CheckWritten(inv.out);
}

void UseConfig(const cli::Invocation& inv) {
  if (inv.rest.empty()) throw Error("vellora use config <env> [projectPath]");
  const std::string project = inv.rest.size() >= 2 ? ProjectPath({inv.rest[1]}, inv.cwd) : inv.cwd;
  // The name is written down and read back as U+FFFD: it would select another environment.
  base::CheckForeignWord(inv.rest[0]);
  config::Use(project, inv.rest[0]);
}

}  // namespace

json RedactConfigForDisplay(const config::Config& config) {
  json copy = config::ForDisplay(config.raw());
  if (!copy.is_object()) return copy;
  for (auto it = copy.begin(); it != copy.end(); ++it) {
    if (HiddenWhole(it.key(), it.value())) {
      it.value() = kRedacted;
    } else {
      RedactBelow(it.value(), 1);
    }
  }
  return copy;
}

void HandleConfig(const cli::Invocation& inv) {
  if (inv.verb == "get") return GetConfig(inv);
  if (inv.verb == "use") return UseConfig(inv);
  cli::UnsupportedAction("config", inv.verb);
}

}  // namespace vellora::modules
