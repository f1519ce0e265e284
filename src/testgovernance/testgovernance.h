// Test governance of a delivery project: advisory test scope for a change set, the recorded human
// decision on it, and immutable evidence of each test run. The readers other commands share
// (LoadImpactMap, LoadScenarioIndex, ReadDecision) are declared in advise.h and evidence.h.
#pragma once

#include "cli/invocation.h"

namespace vellora::testgovernance {

// Serves `vellora advise|decide|record testing <projectPath> <@file|json>` (`inv.verb` is the
// action, `inv.rest` its arguments; words after the second are ignored). The project path is
// taken from `inv.cwd` when relative or empty, and so is an "@file". Prints the result on
// `inv.out` as one compact JSON line. Throws vellora::Error, with nothing printed, for a missing
// argument (the action's usage line), "unsupported testing governance action <action>", bad
// input or a failed operation. "init" and "doctor" go to HandleAdoption (doctor.h).
void Handle(const cli::Invocation& inv);

}  // namespace vellora::testgovernance
