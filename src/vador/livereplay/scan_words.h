// The live replay stages reached through `vellora scan vador [project] <word> ...`: which word
// runs which audit. Each entry prints its result as two-space-indented JSON and a line feed.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "vador/connection.h"

namespace vellora::vador {

// Runs one live replay scan stage for the connection's project; `args` are the words after the
// scan word. Throws only when the result cannot be printed.
using LiveReplayScanEntry = void (*)(client& c, std::ostream& out, const std::vector<std::string>& args);

// The entry of `word` (trimmed, lower-cased, then matched exactly), or nullptr when `word` names
// no live replay stage of this build.
LiveReplayScanEntry FindLiveReplayScanEntry(std::string_view word);

}  // namespace vellora::vador
