// The live replay apply modes that `vellora apply vador [project] <mode word> ...` picks from, in
// the order the dispatcher offers the word, and their entries.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "metadata/connection.h"

namespace vellora::livereplay {

// An apply entry: runs its stage with the connection, prints its result on the writer, and
// receives the words after the mode word. Throws on failure (after printing what it printed).
using ApplyEntry = void (*)(metadata::Client& c, std::ostream& out, const std::vector<std::string>& args);

// What a mode word selects.
struct ApplyMode {
  std::string_view name;  // the mode's own word, for people reading tables and tests
  ApplyEntry entry;       // never null: the table is checked when it is compiled
};

// The first mode, in the dispatcher's order, whose words hold `word` trimmed and lower-cased;
// nullptr when none does.
const ApplyMode* FindApplyMode(std::string_view word);

}  // namespace vellora::livereplay
