// The module endpoint table: for a module word and a verb, the platform service ("setup" for the
// setup service, "api" for the API service) and the path a module command posts to. Paths are
// spelled exactly as the services name them, misspellings included ("usermange",
// "editAapproval", "schedulAbleprg", "getRecoderTypeDetail", ...).
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "base/fixed_text.h"

namespace vellora::modules {

// The fields hold their text (a table of some two hundred rows that most commands never read).
struct Endpoint {
  base::FixedText<7> base;   // "setup" or "api"
  base::FixedText<55> path;  // appended to the service address; begins with "/"
};

// What a row's request does to the tenant, declared on the row: it only reads, or it writes and
// names the command of this tool that shows what it did (the list `verb` of `module`, the project
// as typed, then `words`) and what in that command's answer shows the record (`shows`). Made only
// by Reads() and Writes(), so that a row declaring neither does not compile.
class Reach {
 public:
  // What follows the project word in the find-out.
  enum class Words : unsigned char {
    kProject,        // nothing: the list of the project's records
    kProjectObject,  // the object the command's body or positional word names
  };

  static consteval Reach Reads() { return Reach(false, "", "", Words::kProject, ""); }
  template <std::size_t V, std::size_t M, std::size_t S>
  static consteval Reach Writes(const char (&verb)[V], const char (&module)[M], Words words,
                                const char (&shows)[S]) {
    return Reach(true, verb, module, words, shows);
  }

  constexpr bool writes() const { return write_; }
  constexpr std::string_view verb() const { return verb_; }
  constexpr std::string_view module() const { return module_; }
  constexpr Words words() const { return words_; }
  constexpr std::string_view shows() const { return shows_; }

 private:
  consteval Reach(bool write, base::FixedText<7> verb, base::FixedText<19> module, Words words,
                  base::FixedText<39> shows)
      : write_(write), verb_(verb), module_(module), words_(words), shows_(shows) {}

  bool write_;
  base::FixedText<7> verb_;
  base::FixedText<19> module_;
  Words words_;
  base::FixedText<39> shows_;
};

struct EndpointRow {
  base::FixedText<19> module;
  base::FixedText<23> verb;
  Endpoint target;
  Reach reach;
};

// Every row, grouped by module word. Static data: nothing is built or relocated at start-up.
std::span<const EndpointRow> ModuleEndpoints();

// The row of `module` and `verb`, both compared exactly and case-sensitively ("Role" finds
// nothing), or nullptr. Aliases of module words are the caller's business.
const Endpoint* FindEndpoint(std::string_view module, std::string_view verb);

// What the row of `module` and `verb` declares, or nullptr when there is no such row.
const Reach* FindReach(std::string_view module, std::string_view verb);

// True when a post to the address path `path` only reads: some row names a path that `path` ends
// with, and every such row declares a read. A path no row names, or one a write row names too,
// may change the tenant.
bool IsReadPath(std::string_view path);

}  // namespace vellora::modules
