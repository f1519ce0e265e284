/*
 * Sorts the known vector levels into those a processor can run and those it lacks, and makes the
 * result visible in a test's output. Planning touches neither the processor nor the environment:
 * both come in as arguments, so any combination can be tried. Problems are only collected as texts
 * in the plan; ReportVectorLevels turns them into test failures.
 */
#include "support/vector_levels.h"

#include <iostream>

namespace vellora::test {
namespace {

std::string Names(const std::vector<base::NamedVectorLevel>& levels) {
  std::string out;
  for (const base::NamedVectorLevel& level : levels)
    out += (out.empty() ? "" : ", ") + std::string(level.name);
  return out;
}

}  // namespace

VectorLevelPlan PlanVectorLevels(base::VectorLevel widest, std::string_view required) {
  VectorLevelPlan plan;
  for (const base::NamedVectorLevel& level : base::kVectorLevels) {
    (level.level <= widest ? plan.run : plan.skipped).push_back(level);
  }
  // Cuts one name off the front each round: "avx2,,x" gives "avx2", an empty name that is passed
  // over, and "x". Without a comma the rest is the last name. Spaces are not trimmed and count as
  // part of a name.
  while (!required.empty()) {
    const size_t comma = required.find(',');
    const std::string_view name = required.substr(0, comma);
    required = comma == std::string_view::npos ? std::string_view() : required.substr(comma + 1);
    if (name.empty()) continue;
    bool known = false;
    for (const base::NamedVectorLevel& level : base::kVectorLevels) {
      if (level.name != name) continue;
      known = true;
      if (level.level > widest) {
        plan.faults.push_back(std::string(kRequireVectorLevelsVariable) + " requires " + std::string(name) +
                              ", which this processor lacks: its forms went untested");
      }
    }
    if (!known) {
      plan.faults.push_back(std::string(kRequireVectorLevelsVariable) + " names " + std::string(name) +
                            ", which is no vector level (" +
                            Names({std::begin(base::kVectorLevels), std::end(base::kVectorLevels)}) + ")");
    }
  }
  return plan;
}

std::string DescribeVectorLevels(const VectorLevelPlan& plan) {
  std::string out = "vectors: ran " + Names(plan.run);
  if (!plan.skipped.empty()) out += "; skipped " + Names(plan.skipped) + ", which this processor lacks";
  return out;
}

void ReportVectorLevels(const VectorLevelPlan& plan) {
  std::cout << DescribeVectorLevels(plan) << std::endl;
  ::testing::Test::RecordProperty("vector_levels_run", Names(plan.run));
  ::testing::Test::RecordProperty("vector_levels_skipped", Names(plan.skipped));
  // ADD_FAILURE does not end the test, so each fault is reported and the caller goes on.
  for (const std::string& fault : plan.faults) ADD_FAILURE() << fault;
}

}  // namespace vellora::test
