/*
 * Shared plumbing for shortcut reads: builds the client, trims the arguments, encodes query text
 * and sends the GET that prints the answer. Adapters check arguments through ShortcutReadArgs and
 * raise shortcutReadUsage before they request anything.
 */
#include "vador/shortcut_read_support.h"

#include "base/error.h"
#include "base/unicode.h"
#include "base/url.h"

namespace vellora::vador {

client shortcutReadClient(const ShortcutCall& call) {
  // Only the client of the returned pair is kept, moved out of the temporary.
  return std::move(newClient({call.projectPath}, call.cwd, call.err).first);
}

ShortcutReadArgs::ShortcutReadArgs(const std::vector<std::string>& rest) {
  args_.reserve(rest.size());
  for (const std::string& arg : rest) args_.push_back(base::TrimSpace(arg));
}

// A blank argument fails the test even when the count fits: {"a", ""} is not Exactly(2).
bool ShortcutReadArgs::Exactly(size_t n) const {
  if (args_.size() != n) return false;
  for (const std::string& arg : args_) {
    if (arg.empty()) return false;
  }
  return true;
}

std::string ShortcutReadArgs::OptionalSecond() const { return args_.size() == 2 ? args_[1] : std::string(); }

ShortcutReadArgs ShortcutReadArgs::From(size_t from) const {
  ShortcutReadArgs tail;
  // The bound check makes a start past the end an empty tail instead of an invalid iterator range.
  if (from < args_.size()) tail.args_.assign(args_.begin() + static_cast<std::ptrdiff_t>(from), args_.end());
  return tail;
}

void shortcutReadUsage(const std::string& message) { throw Error(message); }

void shortcutGet(const ShortcutCall& call, client& c, const std::string& path) {
  c.writeJSON(call.out, "GET", path);
}

std::string shortcutQueryText(const ShortcutQuery& query) {
  std::map<std::string, std::vector<std::string>> form;
  for (const auto& [key, value] : query) form[key].push_back(value);
  return form.empty() ? std::string() : "?" + base::EncodeForm(form);
}

std::string shortcutObjectQuery(std::string_view path, std::string_view object) {
  return std::string(path) + "?object=" + base::QueryEscape(object);
}

}  // namespace vellora::vador
