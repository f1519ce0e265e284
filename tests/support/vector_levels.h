// Runs a check with each form of the loops that use wider instructions, so that the narrower
// forms are tested on a processor that would never pick them.
#pragma once

#include <gtest/gtest.h>

#include "base/cpu.h"

namespace vellora::test {

// Calls `body` once for each vector level this processor has, narrowest first, with the loops
// limited to it (scoped as "vectors N"), and leaves the widest in use.
template <class Body>
void ForEachVectorLevel(const Body& body) {
  for (base::VectorLevel level :
       {base::VectorLevel::kNone, base::VectorLevel::kAvx2, base::VectorLevel::kAvx512Vbmi}) {
    base::LimitVectors(level);
    if (base::Vectors() != level) continue;
    SCOPED_TRACE(::testing::Message() << "vectors " << static_cast<int>(level));
    body();
  }
  base::LimitVectors(base::VectorLevel::kAvx512Vbmi);
}

}  // namespace vellora::test
