// What the processor the program runs on can do, for the few loops that use wider instructions
// than the build assumes.
#pragma once

namespace vellora::base {

// True when the processor has AVX2 (x86-64 only; false elsewhere). Asked once.
bool HasAvx2();

}  // namespace vellora::base
