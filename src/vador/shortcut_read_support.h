// What the shortcut read adapters share: the client made from the project path, the trimmed
// arguments, the one GET or POST that prints the answer, and escaping.
#pragma once

#include <map>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "vador/connection.h"
#include "vador/shortcut_dispatch.h"

namespace vellora::vador {

// The MetadataService client of a shortcut read: newClient with the project path as its only word
// (the working directory is the project when the path names none). Throws its errors unchanged.
client shortcutReadClient(const ShortcutCall& call);

// The arguments of a read, each trimmed.
class ShortcutReadArgs {
 public:
  explicit ShortcutReadArgs(const std::vector<std::string>& rest);
  size_t size() const { return args_.size(); }
  bool empty() const { return args_.empty(); }
  const std::string& operator[](size_t i) const { return args_[i]; }
  // Exactly `n` arguments, none blank.
  bool Exactly(size_t n) const;
  // Exactly one argument, not blank.
  bool One() const { return Exactly(1); }
  // At least one argument, the first not blank.
  bool FirstSet() const { return !args_.empty() && !args_[0].empty(); }
  // The second argument when there are exactly two and it is not blank; "" otherwise.
  std::string OptionalSecond() const;
  // The arguments from `from` on.
  ShortcutReadArgs From(size_t from) const;

 private:
  ShortcutReadArgs() = default;
  std::vector<std::string> args_;
};

// Throws `message` as the command's error.
[[noreturn]] void shortcutReadUsage(const std::string& message);

// GETs `path` (under the service address, query included) and prints the answer on `call.out`.
void shortcutGet(const ShortcutCall& call, client& c, const std::string& path);

// "?" and the form encoding (keys ascending) of `query`, empty values included; "" for no key.
using ShortcutQuery = std::map<std::string, std::string>;
std::string shortcutQueryText(const ShortcutQuery& query);

// "<path>?object=<query-escaped object>".
std::string shortcutObjectQuery(std::string_view path, std::string_view object);

}  // namespace vellora::vador
