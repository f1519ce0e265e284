/*
 * Turns a shortcut's raw words into trimmed positional arguments and a client, then sends one GET
 * whose answer goes to the caller's output. Handlers check a ReadArgs first, because its index
 * operator does no bounds check, and build the path with the query helpers here.
 */
#include "shortcuts/read_support.h"

#include "base/error.h"
#include "base/unicode.h"
#include "base/url.h"

namespace vellora::shortcuts {

metadata::Client ShortcutReadClient(const ShortcutCall& call) {
  return std::move(metadata::NewClient({call.projectPath}, call.cwd, call.err).first);
}

ReadArgs::ReadArgs(const std::vector<std::string>& rest) {
  args_.reserve(rest.size());
  // A blank argument is kept as "", so it still counts in size() and later words keep their
  // positions.
  for (const std::string& arg : rest) args_.push_back(base::TrimSpace(arg));
}

bool ReadArgs::Exactly(size_t n) const {
  if (args_.size() != n) return false;
  for (const std::string& arg : args_) {
    if (arg.empty()) return false;
  }
  return true;
}

std::string ReadArgs::OptionalSecond() const { return args_.size() == 2 ? args_[1] : std::string(); }

ReadArgs ReadArgs::From(size_t from) const {
  ReadArgs tail;
  // A start at or past the end gives an empty list.
  if (from < args_.size()) tail.args_.assign(args_.begin() + static_cast<std::ptrdiff_t>(from), args_.end());
  return tail;
}

void ShortcutReadUsage(const std::string& message) { throw Error(message); }

void ShortcutGet(const ShortcutCall& call, metadata::Client& c, const std::string& path) {
  c.WriteJSON(call.out, "GET", path);
}

std::string ShortcutQueryText(const Query& query) {
  std::map<std::string, std::vector<std::string>> form;
  for (const auto& [key, value] : query) form[key].push_back(value);
  return form.empty() ? std::string() : "?" + base::EncodeForm(form);
}

std::string ShortcutObjectQuery(std::string_view path, std::string_view object) {
  return std::string(path) + "?object=" + base::QueryEscape(object);
}

}  // namespace vellora::shortcuts
