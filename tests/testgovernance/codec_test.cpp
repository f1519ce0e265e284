/*
 * Checks how JSON text becomes the request and record types of testgovernance and how those are
 * written back. Reading goes from text through jsonx::Parse to a typed record, and writing goes
 * through Encode to jsonx::Marshal. The tests pin what other commands build on: how keys match,
 * how null differs from an empty list, which members are left out when empty, and the exact error
 * text for a wrong type.
 */
#include "testgovernance/codec.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "jsonx/jsonx.h"
#include "jsonx/writer.h"

namespace vellora::test {
namespace {

using testgovernance::ChangeRequest;
using testgovernance::Decode;
using testgovernance::Encode;
using testgovernance::HumanDecision;
using testgovernance::Recommendation;
using testgovernance::RunRequest;
using testgovernance::ScenarioIndex;

// Parses the text and converts the value to R. Errors from either step pass through to the caller,
// which the failure cases rely on.
template <class R>
R Read(const std::string& text) {
  return testgovernance::Remarshal<R>(jsonx::Parse(text));
}

TEST(TestGovernanceCodecTest, KeysMatchWithoutLetterCaseAndExactSpellingWins) {
  // Both "Phase" and "phase" are present, and the exact one wins over the loose one that stands
  // before it. Unknown keys are ignored, nested values included, and a null list is held as no
  // value, not as an empty list.
  ChangeRequest r = Read<ChangeRequest>(
      R"({"SCHEMAVERSION":"s","changesetid":"c","Phase":"loose","phase":"exact","unknown":{"deep":[1]},)"
      R"("resources":[{"KIND":"field","Shared":true,"riskTAGS":["a"],"Events":null}]})");
  EXPECT_EQ(r.schemaVersion, "s");
  EXPECT_EQ(r.changeSetId, "c");
  EXPECT_EQ(r.phase, "exact");
  ASSERT_TRUE(r.resources.has_value());
  ASSERT_EQ(r.resources->size(), 1u);
  EXPECT_EQ((*r.resources)[0].kind, "field");
  EXPECT_TRUE((*r.resources)[0].shared);
  EXPECT_EQ((*r.resources)[0].riskTags, std::vector<std::string>{"a"});
  EXPECT_FALSE((*r.resources)[0].events.has_value());
}

TEST(TestGovernanceCodecTest, NullLeavesMembersEmptyAndListsKeepTheirForm) {
  Recommendation r = Read<Recommendation>(
      R"({"changeSetId":null,"advisory":null,"estimatedMinutes":null,"riskTags":null,"scenarioIds":[],)"
      R"("reasons":["a",null]})");
  EXPECT_EQ(r.changeSetId, "");
  EXPECT_FALSE(r.advisory);
  EXPECT_EQ(r.estimatedMinutes, 0);
  const std::string out = jsonx::Marshal(Encode(r));
  // Null and absent lists both come out as null, while [] stays []. The recommendation hash tells
  // the two forms apart, so a round trip that merged them would make an honest decision fail.
  EXPECT_NE(out.find(R"("riskTags":null,"affectedModules":null,"scenarioIds":[],"suiteIds":null)"),
            std::string::npos)
      << out;
  // A null inside a list of texts keeps its place as an empty text.
  EXPECT_NE(out.find(R"("reasons":["a",""])"), std::string::npos) << out;
}

TEST(TestGovernanceCodecTest, WholeNumbersOnlyForIntegers) {
  // A zero fraction still counts as a whole number, and the smallest 64-bit value is accepted.
  EXPECT_EQ(Read<Recommendation>(R"({"estimatedMinutes":3.0})").estimatedMinutes, 3);
  EXPECT_EQ(Read<Recommendation>(R"({"estimatedMinutes":-9223372036854775808})").estimatedMinutes, INT64_MIN);
}

TEST(TestGovernanceCodecTest, WrongTypesFailWithTheDecoderMessage) {
  struct Case {
    std::string name;
    std::string text;
    std::string error;
  };
  // An error names the record type that holds the member, then the keys from the top without list
  // positions. A bad "shared" is thus reported under ResourceChange, but an entry that is no
  // object at all under ChangeRequest, which holds the list.
  const std::vector<Case> cases = {
      {"number for a text", R"({"phase":1})", "ChangeRequest.phase: expected a string, found a number"},
      {"text for a flag in a list entry", R"({"resources":[{"shared":"yes"}]})",
       "ResourceChange.resources.shared: expected a boolean, found a string"},
      {"text for a list of records", R"({"resources":"x"})",
       "ChangeRequest.resources: expected a list of JSON objects, found a string"},
      {"text for a record in a list", R"({"resources":["x"]})",
       "ChangeRequest.resources: expected a JSON object, found a string"},
      {"number in a list of texts", R"({"resources":[{"riskTags":["a",2]}]})",
       "ResourceChange.resources.riskTags: expected a string, found a number"},
      {"object for a list of texts", R"({"resources":[{"events":{}}]})",
       "ResourceChange.resources.events: expected a list of strings, found a JSON object"},
  };
  for (const Case& c : cases) {
    try {
      Read<ChangeRequest>(c.text);
      // Reached when nothing was thrown; without it, input wrongly accepted would pass the test.
      ADD_FAILURE() << c.name << ": no error";
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()), c.error) << c.name;
    }
  }
  // 9223372036854775808 is one more than the largest signed 64-bit value, and the message shows it
  // digit for digit.
  const std::vector<Case> numbers = {
      {"fraction", R"({"recommendation":{"estimatedMinutes":1.5}})",
       "Recommendation.recommendation.estimatedMinutes: expected a whole number, found the number 1.5"},
      {"beyond 64 bits", R"({"recommendation":{"estimatedMinutes":9223372036854775808}})",
       "Recommendation.recommendation.estimatedMinutes: expected a whole number, found the number "
       "9223372036854775808"},
      {"text for a record", R"({"recommendation":"x"})",
       "DecisionRequest.recommendation: expected a JSON object, found a string"},
  };
  for (const Case& c : numbers) {
    try {
      Read<testgovernance::DecisionRequest>(c.text);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()), c.error) << c.name;
    }
  }
  try {
    // At the top level there is no member to name, so the message has no path in front.
    HumanDecision d;
    Decode(jsonx::Parse("[]"), d);
    ADD_FAILURE() << "top-level list: no error";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "expected a JSON object, found an array");
  }
}

TEST(TestGovernanceCodecTest, OmittedWhenEmpty) {
  // The empty environmentFingerprint is dropped, but the equally empty environment is written as
  // "".
  RunRequest run = Read<RunRequest>(R"({"runId":"r","environmentFingerprint":"","scenarioResults":[{}]})");
  EXPECT_EQ(
      jsonx::Marshal(Encode(run)),
      R"({"schemaVersion":"","runId":"r","changeSetId":"","sourceRevision":"","environment":"",)"
      R"("status":"","startedAt":"","completedAt":"","scenarioResults":[{"scenarioId":"","status":""}]})");
  // Zero minutes are left out of a scenario entry, whereas a recommendation prints its
  // estimatedMinutes as 0.
  ScenarioIndex index = Read<ScenarioIndex>(R"({"scenarios":[{"scenarioId":"s","estimatedMinutes":0}]})");
  EXPECT_EQ(jsonx::Marshal(Encode(index)), R"({"schemaVersion":"","scenarios":[{"scenarioId":"s"}]})");
}

}  // namespace
}  // namespace vellora::test
