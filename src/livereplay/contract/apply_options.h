// What every live replay apply mode shares: the parser of the options that choose between a dry
// run and an execute run. Every stage is a dry run unless "--execute" is given, and an execute
// run also needs "--approval" with the exact phrase of the stage's row (ApprovalPhrase).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "livereplay/contract/stages.h"

namespace vellora::livereplay::contract {

struct ApplyOptions {
  bool execute = false;  // false: a dry run
  std::string approval;
};

// The options among `args`, each trimmed and compared case-sensitively, left to right:
// "--execute" sets and "--dry-run" clears execute (the last wins); "--approval" takes the next
// argument, whatever it is, trimmed, as the approval ("--approval" last is ignored);
// "--approval=<text>" takes the trimmed text (possibly empty); a later approval replaces an
// earlier one. Every other argument is ignored. Never fails.
ApplyOptions ValidationRuleApplyOptions(const std::vector<std::string>& args);

}  // namespace vellora::livereplay::contract
