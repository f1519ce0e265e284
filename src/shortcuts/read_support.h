// What the shortcut read adapters share: the client made from the project path, the trimmed
// arguments, the one GET or POST that prints the answer, and escaping.
#pragma once

#include <map>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "metadata/connection.h"
#include "shortcuts/dispatch.h"

namespace vellora::shortcuts {

// The MetadataService client of a shortcut read: NewClient with the project path as its only word
// (the working directory is the project when the path names none). Throws its errors unchanged.
metadata::Client ShortcutReadClient(const ShortcutCall& call);

// The arguments of a read, each trimmed.
class ReadArgs {
 public:
  explicit ReadArgs(const std::vector<std::string>& rest);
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
  ReadArgs From(size_t from) const;

 private:
  ReadArgs() = default;
  std::vector<std::string> args_;
};

// Throws `message` as the command's error.
[[noreturn]] void ShortcutReadUsage(const std::string& message);

// GETs `path` (under the service address, query included) and prints the answer on `call.out`.
void ShortcutGet(const ShortcutCall& call, metadata::Client& c, const std::string& path);

// "?" and the form encoding (keys ascending) of `query`, empty values included; "" for no key.
using Query = std::map<std::string, std::string>;
std::string ShortcutQueryText(const Query& query);

// "<path>?object=<query-escaped object>".
std::string ShortcutObjectQuery(std::string_view path, std::string_view object);

}  // namespace vellora::shortcuts
