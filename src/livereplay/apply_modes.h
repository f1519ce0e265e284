// The live replay apply modes that `vellora apply vador [project] <mode word> ...` picks from, in
// the order the dispatcher offers the word, and their entries.
#pragma once

#include <string_view>

#include "livereplay/stage_call.h"

namespace vellora::livereplay {

// What a mode word selects.
struct ApplyMode {
  std::string_view name;  // the mode's own word, for people reading tables and tests
  StageEntry entry;       // never null: the table is checked when it is compiled
};

// The first mode, in the dispatcher's order, whose words hold `word` trimmed and lower-cased;
// nullptr when none does.
const ApplyMode* FindApplyMode(std::string_view word);

}  // namespace vellora::livereplay
