#include "support/vector_levels.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/env_guard.h"

namespace vellora::test {
namespace {

// What a processor of each width runs and says, and which required names fail it: a level it
// lacks, or a name that is no level (a misspelt requirement would otherwise require nothing).
TEST(VectorLevelsTest, NamesTheLevelsRunAndFailsARequiredOneSkipped) {
  struct Case {
    base::VectorLevel widest;
    std::string required;
    std::string said;
    std::vector<std::string> faults;
  };
  const std::string lacks =
      "VELLORA_REQUIRE_VECTOR_LEVELS requires avx512vbmi, which this processor lacks: "
      "its forms went untested";
  const std::vector<Case> cases = {
      {base::VectorLevel::kAvx512Vbmi, "avx2,avx512vbmi", "vectors: ran none, avx2, avx512vbmi", {}},
      {base::VectorLevel::kAvx2,
       "",
       "vectors: ran none, avx2; skipped avx512vbmi, which this processor lacks",
       {}},
      {base::VectorLevel::kAvx2,
       "avx2,avx512vbmi",
       "vectors: ran none, avx2; skipped avx512vbmi, which this processor lacks",
       {lacks}},
      {base::VectorLevel::kNone,
       "avx512vbmi,",
       "vectors: ran none; skipped avx2, avx512vbmi, which this processor lacks",
       {lacks}},
      {base::VectorLevel::kAvx512Vbmi,
       "avx512",
       "vectors: ran none, avx2, avx512vbmi",
       {"VELLORA_REQUIRE_VECTOR_LEVELS names avx512, which is no vector level (none, avx2, avx512vbmi)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.required + " on " + std::to_string(static_cast<int>(c.widest)));
    const VectorLevelPlan plan = PlanVectorLevels(c.widest, c.required);
    EXPECT_EQ(DescribeVectorLevels(plan), c.said);
    EXPECT_EQ(plan.faults, c.faults);
  }
}

// The helper itself reads the variable: a requirement it cannot meet fails the calling test,
// after the levels it has ran.
TEST(VectorLevelsTest, ARequirementThatCannotBeMetFailsTheTest) {
  EnvGuard env{{kRequireVectorLevelsVariable, "none,avx1024"}};
  int runs = 0;
  EXPECT_NONFATAL_FAILURE(ForEachVectorLevel([&] { ++runs; }), "names avx1024, which is no vector level");
  EXPECT_EQ(runs, static_cast<int>(PlanVectorLevels(base::Vectors(), "").run.size()));
  EXPECT_EQ(base::Vectors(), PlanVectorLevels(base::Vectors(), "").run.back().level)
      << "the widest left in use";
}

}  // namespace
}  // namespace vellora::test
