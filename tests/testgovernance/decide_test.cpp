/*
 * Runs the decide command, which takes a recommendation together with a person's choice of scope
 * and records both under evidence/testing/decisions, in a folder named after the change set. Each
 * test first gets a real recommendation from advise, since decide checks its hash and refuses one
 * that was altered. The tests then cover the recorded files, the refusals, the rule that a
 * recorded decision cannot be replaced, and what remains after a failed write.
 */
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fixture.h"
#include "jsonx/writer.h"
#include "support/file_size_limit.h"
#include "support/kill_runs.h"

namespace vellora::test {
namespace {

using Json = nlohmann::json;

class DecideTest : public TestGovernanceTest {
 protected:
  void SetUp() override {
    // Two resources, so that a failure case can swap them and change nothing but their order.
    // Views and labels in the prototype phase give the scope smoke, which the requests below agree
    // with or depart from.
    recommendation_ = Advise(Change({{{"kind", "view"}}, {{"kind", "label"}}}, "prototype"));
  }
  Json recommendation_;  // scope "smoke"
};

TEST_F(DecideTest, RecordsBothFilesAndPrintsTheResult) {
  // Padding and capitals are removed from what is recorded: " Smoke " becomes smoke and "HUMAN"
  // becomes human. The time is trimmed but otherwise kept as written, with its half second and its
  // +08:00 offset. The chosen scope equals the recommended one, so no reason is needed and none is
  // printed.
  Json request = DecisionFor(recommendation_);
  request["selectedScope"] = " Smoke ";
  request["confirmedBy"] = "HUMAN";
  request["decidedByRole"] = " qa-lead ";
  request["decidedAt"] = " 2026-03-01T10:00:00.5+08:00 ";
  CliResult r = Testing("decide", request.dump());
  ASSERT_EQ(r.status, 0) << r;
  const std::string hash = recommendation_["recommendationHash"];
  const std::string decision =
      R"({"schemaVersion":"vellora-test-decision/v1","changeSetId":"CS-1","recommendationHash":")" + hash +
      R"(","recommendedScope":"smoke","selectedScope":"smoke","confirmation":"human","decidedByRole":"qa-lead",)"
      R"("decidedAt":"2026-03-01T10:00:00.5+08:00","verificationState":"pending_execution"})";
  EXPECT_EQ(
      r.out,
      R"({"status":"recorded","projectPath":")" + project_.path() +
          R"(","changeSetId":"CS-1","recommendationPath":"evidence/testing/decisions/CS-1/)"
          R"(recommendation.json","decisionPath":"evidence/testing/decisions/CS-1/human-decision.json",)"
          R"("decision":)" +
          decision + "}\n");
  // ordered_json keeps the members as they stand in the text; plain json would sort them by name
  // and the bytes would differ.
  EXPECT_EQ(project_.Read("evidence/testing/decisions/CS-1/human-decision.json"),
            jsonx::MarshalIndent(nlohmann::ordered_json::parse(decision)));
  // The recommendation as decided, in its own member order and list forms.
  const std::string stored = project_.Read("evidence/testing/decisions/CS-1/recommendation.json");
  // This comparison ignores the order of members, so the search after it checks order and null
  // lists in the raw text.
  EXPECT_EQ(Json::parse(stored), recommendation_);
  EXPECT_NE(stored.find("  \"affectedModules\": null,\n  \"scenarioIds\": null,"), std::string::npos)
      << stored;
  EXPECT_EQ(project_.Mode("evidence/testing/decisions/CS-1"), 0755u);
  EXPECT_EQ(project_.Mode("evidence/testing/decisions/CS-1/recommendation.json"), 0644u);
  EXPECT_EQ(project_.Mode("evidence/testing/decisions/CS-1/human-decision.json"), 0644u);
  // The change set's folder stands alone, with no temporary one beside it.
  EXPECT_EQ(project_.Names("evidence/testing/decisions"), std::vector<std::string>{"CS-1"});
}

TEST_F(DecideTest, SkipIsRiskAcceptedWithAReason) {
  // Choosing skip departs from smoke, so a reason is required; it is stored trimmed. The state is
  // then risk_accepted, where a scope to be run gives pending_execution.
  Json request = DecisionFor(recommendation_);
  request["selectedScope"] = "skip";
  request["reason"] = "  copy change only  ";
  CliResult r = Testing("decide", request.dump());
  ASSERT_EQ(r.status, 0) << r;
  Json decision = Json::parse(r.out)["decision"];
  EXPECT_EQ(decision["verificationState"], "risk_accepted");
  EXPECT_EQ(decision["reason"], "copy change only");
}

TEST_F(DecideTest, FailuresInTheirOrderWriteNothing) {
  struct Case {
    std::string name;
    void (*edit)(Json&);
    std::string error;
  };
  // Each edit breaks a request that would otherwise be recorded. A removed recommendation is
  // reported through its schema version, as the absent member reads as an empty one. The hash
  // covers list order and the difference between null and [], not just the values. The time errors
  // quote what is left where parsing stopped: after the date 2026-03-01 the rest is " 10:00:00Z"
  // where a "T" is due, and without a zone nothing is left.
  const std::vector<Case> cases = {
      {"schema", [](Json& d) { d["schemaVersion"] = "x"; },
       "decision schemaVersion must be vellora-test-decision/v1"},
      {"no recommendation", [](Json& d) { d.erase("recommendation"); },
       "recommendation schemaVersion must be vellora-test-recommendation/v1"},
      {"edited recommendation", [](Json& d) { d["recommendation"]["phase"] = "uat"; },
       "recommendationHash mismatch"},
      {"null list made []", [](Json& d) { d["recommendation"]["suiteIds"] = Json::array(); },
       "recommendationHash mismatch"},
      {"resources reordered",
       [](Json& d) { std::swap(d["recommendation"]["resources"][0], d["recommendation"]["resources"][1]); },
       "recommendationHash mismatch"},
      {"unknown scope", [](Json& d) { d["selectedScope"] = "most"; },
       "selectedScope must be skip, smoke, feature-closure, affected-chain, or full-core"},
      {"confirmed by a bot", [](Json& d) { d["confirmedBy"] = "agent"; }, "confirmedBy must be human"},
      {"no role", [](Json& d) { d["decidedByRole"] = "\t"; }, "decidedByRole is required"},
      {"space instead of T", [](Json& d) { d["decidedAt"] = "2026-03-01 10:00:00Z"; },
       R"(decidedAt must be RFC3339: parsing time "2026-03-01 10:00:00Z" as "2006-01-02T15:04:05Z07:00": )"
       R"(cannot parse " 10:00:00Z" as "T")"},
      {"no zone", [](Json& d) { d["decidedAt"] = "2026-03-01T10:00:00"; },
       R"(decidedAt must be RFC3339: parsing time "2026-03-01T10:00:00" as "2006-01-02T15:04:05Z07:00": )"
       R"(cannot parse "" as "Z07:00")"},
      {"skip without reason", [](Json& d) { d["selectedScope"] = "skip"; },
       "reason is required when skipping or changing the recommended scope"},
      {"wider scope with a blank reason",
       [](Json& d) {
         d["selectedScope"] = "full-core";
         d["reason"] = "  ";
       },
       "reason is required when skipping or changing the recommended scope"},
      {"wrong type", [](Json& d) { d["reason"] = 5; },
       "DecisionRequest.reason: expected a string, found a number"},
  };
  for (const Case& c : cases) {
    // A new copy for each case, so that edits do not add up.
    Json request = DecisionFor(recommendation_);
    c.edit(request);
    CliResult r = Testing("decide", request.dump());
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_EQ(r.err, Routed(c.error)) << c.name;
    // Not even the parent folders may be made before the request has passed its checks.
    EXPECT_FALSE(project_.Exists("evidence")) << c.name;
  }
}

// A change set that has a decision folder is refused whatever the second request holds, the very
// same request included, and whatever the folder holds by then; nothing there changes.
TEST_F(DecideTest, DecisionsAreImmutable) {
  namespace fs = std::filesystem;
  const std::string folder = "evidence/testing/decisions/CS-1";
  const Json request = DecisionFor(recommendation_);
  Json changed = request;
  // Given a reason, this second request would be valid for a new change set, so the refusal can
  // come from the existing decision alone.
  changed["selectedScope"] = "full-core";
  changed["reason"] = "second thoughts";
  struct Case {
    const char* name;
    Json again;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"the same request", request, [] {}},
      {"a changed scope", changed, [] {}},
      {"the same request, the recommendation missing since", request,
       [&] { fs::remove(project_.Path(folder + "/recommendation.json")); }},
      {"the same request, the folder a link to a whole copy", request,
       [&] {
         // Moves the recorded folder away and puts a link in its place, so the path still leads to
         // both files.
         fs::rename(project_.Path(folder), project_.Path("elsewhere"));
         fs::create_directory_symlink(project_.Path("elsewhere"), project_.Path(folder));
       }},
  };
  for (const Case& c : cases) {
    // The cases share one project, and the first decide must find the place free. Where the folder
    // is a link, remove_all deletes the link and not what it points to, hence the separate call
    // for "elsewhere".
    fs::remove_all(project_.Path("elsewhere"));
    fs::remove_all(project_.Path(folder));
    ASSERT_EQ(Testing("decide", request.dump()).status, 0) << c.name;
    c.change();
    // Taken after the case's own change, so that a difference can come from the second decide
    // alone.
    const std::map<std::string, std::string> before = TreeSnapshot(project_.path());
    const CliResult r = Testing("decide", c.again.dump());
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_EQ(r.err, Routed("decision already exists for changeSetId CS-1; decisions are immutable"))
        << c.name;
    EXPECT_EQ(TreeSnapshot(project_.path()), before) << c.name;
  }
}

TEST_F(DecideTest, AnythingInThePlaceBlocksTheDecision) {
  // An empty plain file stands where the folder would go; it blocks the decision too and keeps its
  // content.
  project_.Write("evidence/testing/decisions/CS-1", "");
  CliResult r = Testing("decide", DecisionFor(recommendation_).dump());
  EXPECT_EQ(r.err, Routed("decision already exists for changeSetId CS-1; decisions are immutable"));
  EXPECT_EQ(project_.Read("evidence/testing/decisions/CS-1"), "");
}

TEST_F(DecideTest, ALookUpFailureIsGivenBack) {
  // With a file as the parent, the lookup fails with "not a directory", which is not the same as
  // finding nothing there. Taking it for a free place would lose the real cause.
  project_.Write("evidence/testing/decisions", "not a folder");
  CliResult r = Testing("decide", DecisionFor(recommendation_).dump());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, Routed("lstat " + project_.path() + "/evidence/testing/decisions/CS-1: not a directory"));
  EXPECT_EQ(project_.Read("evidence/testing/decisions"), "not a folder");
}

TEST_F(DecideTest, AWriteFailureLeavesNoDecisionOrTemporaryFolder) {
  const std::string request = DecisionFor(recommendation_).dump();
  CliResult r;
  {
    // The limit holds for this block alone, so the repeated decide at the end can write its files.
    // The recommendation's hash is 64 characters by itself, so its file cannot fit.
    FileSizeLimit limit(64);
    r = Testing("decide", request);
  }
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("file too large"), std::string::npos) << r;
  EXPECT_EQ(project_.Names("evidence/testing/decisions"), std::vector<std::string>{});
  // Nothing blocks the same decision afterwards.
  EXPECT_EQ(Testing("decide", request).status, 0);
}

}  // namespace
}  // namespace vellora::test
