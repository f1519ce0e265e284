// The apply capture's journal read back into its three batches, line by line as a run leaves it:
// whatever line a run ended after (a cut-short last one included), a record whose apply was sent
// and not answered is unknown, never among those not applied, and one answered is in the hydrate.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/error.h"
#include "livereplay/contract/apply_journal.h"

namespace vellora::test {
namespace {

using nlohmann::json;
using livereplay::contract::ApplyStep;

json Record(const std::string& name) {
  return {{"domain", "menus"}, {"operation", "create"}, {"artifactType", "metadata-service"}, {"name", name}};
}

std::vector<std::string> Names(const std::vector<json>& records) {
  std::vector<std::string> out;
  for (const json& r : records) out.push_back(r.value("name", ""));
  return out;
}

TEST(ApplyJournal, EachStepLeavesEachRecordInOneBatch) {
  const json a = Record("a"), b = Record("b"), c = Record("c");
  json earlier = Record("earlier");
  earlier["planId"] = "p0";
  earlier["applyOutcome"] = "unknown";
  const std::string head = livereplay::contract::ApplyJournalHead(
      {{"ka", &a}, {"kb", &b}, {"kc", &c}}, {{"kx", json{{"name", "applied-before"}}}}, {{"k0", earlier}});
  using livereplay::contract::ApplyJournalStep;
  struct Case {
    const char* name;
    std::string steps;
    std::vector<std::string> retry, unknown, hydrate;
  };
  const Case cases[] = {
      {"nothing done", "", {"a", "b", "c"}, {"earlier"}, {"applied-before"}},
      {"a's apply in flight", ApplyJournalStep(0, ApplyStep::kApplying, "p1"), {"b", "c"}, {"earlier", "a"},
       {"applied-before"}},
      {"a applied, b refused", ApplyJournalStep(0, ApplyStep::kApplying, "p1") +
                                   ApplyJournalStep(0, ApplyStep::kApplied, "p1", "op-1") +
                                   ApplyJournalStep(1, ApplyStep::kApplying, "p2") +
                                   ApplyJournalStep(1, ApplyStep::kFailed),
       {"b", "c"}, {"earlier"}, {"a", "applied-before"}},
      {"a's answer lost, b skipped", ApplyJournalStep(0, ApplyStep::kApplying, "p1") +
                                         ApplyJournalStep(0, ApplyStep::kUnknown, "p1") +
                                         ApplyJournalStep(1, ApplyStep::kSkipped),
       {"c"}, {"earlier", "a"}, {"applied-before"}},
      {"a's answer line cut short", ApplyJournalStep(0, ApplyStep::kApplying, "p1") + "{\"at\":0,\"state\":\"appl",
       {"b", "c"}, {"earlier", "a"}, {"applied-before"}},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    const livereplay::contract::ApplyJournalBatches batches = livereplay::contract::DeriveApplyBatches(head + t.steps);
    EXPECT_EQ(Names(batches.retry), t.retry);
    EXPECT_EQ(Names(batches.hydrate), t.hydrate);
    // By key: "k0" (earlier) before "ka".
    EXPECT_EQ(Names(batches.unknown), t.unknown);
    for (const json& r : batches.unknown) EXPECT_EQ(r["applyOutcome"], "unknown") << r;
    for (const json& r : batches.retry) EXPECT_FALSE(r.contains("applyOutcome")) << r;
  }
  // An applied record keeps the operation id its answer named, and the plan of one unknown.
  const auto applied = livereplay::contract::DeriveApplyBatches(
      head + ApplyJournalStep(0, ApplyStep::kApplying, "p1") + ApplyJournalStep(0, ApplyStep::kApplied, "p1", "op-1") +
      ApplyJournalStep(2, ApplyStep::kApplying, "p3"));
  EXPECT_EQ(applied.hydrate.front().value("operationId", ""), "op-1");
  EXPECT_EQ(applied.unknown.back().value("planId", ""), "p3");
  EXPECT_THROW(livereplay::contract::DeriveApplyBatches("{\"artifacts\":[]}\n"), Error);
}

}  // namespace
}  // namespace vellora::test
