// The live replay stages run by `vellora scan vador [project] <word> ...` (the words are in the
// scan table). Each prints its result as two-space-indented JSON and a line feed, and reads no
// word after the scan word: the audits take nothing but the connection.
#pragma once

#include "vador/scan.h"

namespace vellora::vador {

void scanLiveReplayReadiness(const ScanCall& call);
void scanLiveReplayCoverage(const ScanCall& call);

}  // namespace vellora::vador
