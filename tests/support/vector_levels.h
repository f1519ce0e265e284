// Runs a check with each form of the loops that use wider instructions, so that the narrower
// forms are tested on a processor that would never pick them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/cpu.h"
#include "base/env.h"

namespace vellora::test {

// Level names (base::kVectorLevels) separated by commas: each one a test through
// ForEachVectorLevel skips fails it. For a machine known to have them, where a skip means the
// widest forms went untested.
inline constexpr char kRequireVectorLevelsVariable[] = "VELLORA_REQUIRE_VECTOR_LEVELS";

struct VectorLevelPlan {
  std::vector<base::NamedVectorLevel> run;      // narrowest first
  std::vector<base::NamedVectorLevel> skipped;  // wider than the processor has
  std::vector<std::string> faults;              // a required level skipped, a required name no level has
};

// The levels a processor whose widest is `widest` runs and skips, given the names `required`
// holds (as kRequireVectorLevelsVariable does).
VectorLevelPlan PlanVectorLevels(base::VectorLevel widest, std::string_view required);

// "vectors: ran none, avx2; skipped avx512vbmi, which this processor lacks".
std::string DescribeVectorLevels(const VectorLevelPlan& plan);

// Names the levels in the test's output: a line on standard output and the properties
// "vector_levels_run" and "vector_levels_skipped" of the test's report; fails the test for each
// fault.
void ReportVectorLevels(const VectorLevelPlan& plan);

// Calls `body` once for each vector level this processor has, narrowest first, with the loops
// limited to it (scoped as "vectors <name>"), and leaves the widest in use. The levels run and
// skipped are named in the output (ReportVectorLevels); a skipped level that
// kRequireVectorLevelsVariable names fails the test.
template <class Body>
void ForEachVectorLevel(const Body& body) {
  const base::VectorLevel widest = std::end(base::kVectorLevels)[-1].level;
  base::LimitVectors(widest);
  const VectorLevelPlan plan =
      PlanVectorLevels(base::Vectors(), base::LookupEnv(kRequireVectorLevelsVariable).value_or(""));
  ReportVectorLevels(plan);
  for (const base::NamedVectorLevel& level : plan.run) {
    base::LimitVectors(level.level);
    SCOPED_TRACE(::testing::Message() << "vectors " << level.name);
    body();
  }
  base::LimitVectors(widest);
}

}  // namespace vellora::test
