/*
 * Checks how fieldTracking commands read an object's candidate fields and turn a user's choice
 * into a save. A write takes two requests in order: the read supplies the candidates, names are
 * resolved to ids against them, and the save posts those ids joined by commas. The fixture answers
 * both paths, so the tests can check the read-only view, the pair of requests and how far a
 * refused command got. Finding the rows in differently shaped answers is tested on its own,
 * without a server.
 */
#include "modules/field_tracking.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "setup_command_fixture.h"

namespace vellora::test {
namespace {

using nlohmann::json;

constexpr const char* kTrackRead = "/setup/api/fieldTrackManage/queryFieldToTrack";
constexpr const char* kTrackSave = "/setup/api/fieldTrackManage/saveButton";

class FieldTrackingTest : public SetupCommandTest {
 protected:
  void SetUp() override {
    SetupCommandTest::SetUp();
    // The three rows spell their keys differently, so each test using them also covers the lookup
    // of alternative names. The first id is an integer too large for a double to hold exactly.
    fake_.On("POST", kTrackRead, FakeResponse::Json(R"({"data":{"fieldList":[
               {"id":1234567890123456789,"apiname":"name","isTracked":"TRUE","schemefieldType":"img "},
               {"ID":"f2","apiName":"Owner","is_tracked":1},
               {"id":"f3","schemefieldName":"amount","isTracked":"1","schemefield_type":"n","labelName":"Amt"}]}})"));
    // A result of false is still a successful command here: the write test expects status 0 and
    // this answer printed with its angle brackets escaped.
    fake_.On("POST", kTrackSave, FakeResponse::Json(R"({"result":false,"msg":"<no>"})"));
  }
};

TEST(FieldTrackingRows, CandidateShapes) {
  const json a = {{"a", 1}};
  const json b = {{"b", 2}};
  struct Case {
    const char* name;
    json answer;
    std::vector<json> rows;
  };
  // Entries that are not objects, such as 7 and "x", are dropped. A non-empty fields list wins
  // alone, but when it is empty the rows of trackList come first and those of typeList after,
  // though the answer is written the other way round. A list at the top level is preferred to one
  // under data.
  const Case cases[] = {
      {"data fieldList", {{"data", {{"fieldList", {a, 7}}}}}, {a}},
      {"fields wins over trackList", {{"fields", {a}}, {"trackList", {b}}}, {a}},
      {"empty fields: lists concatenated",
       {{"fields", json::array()}, {"typeList", {b}}, {"trackList", {a, "x"}}},
       {a, b}},
      {"fields without objects falls through", {{"fieldlist", {1}}, {"fieldList", {b}}}, {b}},
      {"top level wins over data", {{"tracklist", {a}}, {"data", {{"fields", {b}}}}}, {a}},
      {"nothing", {{"data", "x"}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(modules::FieldTrackingRows(c.answer), c.rows);
  }
}

// The strings "TRUE" and "1" count as tracked but the number 1 does not, so Owner is unselected
// and selectedCount is 2. Types are trimmed and put in upper case, and "img " becomes IMG, the one
// type here with the change-only mode.
TEST_F(FieldTrackingTest, ReadViewOfCandidates) {
  RecordedRequest req = ExpectOnePost(
      {"get", "fieldTracking", "P", " acc "},
      R"({"fields":[{"apiName":"name","fieldType":"IMG","id":1234567890123456789,"label":null,"selected":true,)"
      R"("systemManaged":false,"trackingMode":"change-only"},{"apiName":"Owner","fieldType":"","id":"f2","label":null,)"
      R"("selected":false,"systemManaged":false,"trackingMode":"old-and-new"},{"apiName":"amount","fieldType":"N",)"
      R"("id":"f3","label":"Amt","selected":true,"systemManaged":false,"trackingMode":"old-and-new"}],"limit":null,)"
      R"("object":{"apiName":"acc"},"projection":"read-only-field-tracking","quotaEnforcedBy":"setup-service",)"
      R"("selectedCount":2})"
      "\n");
  EXPECT_EQ(req.path, kTrackRead);
  EXPECT_EQ(req.body, R"({"objid":"acc"})");
}

TEST_F(FieldTrackingTest, WritesResolveNamesThenSave) {
  // Resolves to all three candidates: NAME and Amount match API names regardless of case, and " f2
  // " matches an id once trimmed.
  project_.Write("t.json", R"({"object":" acc ","trackedFields":["NAME"," f2 ","Amount"]})");
  struct Case {
    const char* name;
    std::vector<std::string> words;
    std::string save;
  };
  const Case cases[] = {
      {"update by names and ids",
       {"update", "fieldTracking", "P", "@t.json"},
       R"({"id":"1234567890123456789,f2,f3","objid":"acc"})"},
      {"save by integer id",
       {"save", "fieldTracking", "P", R"({"object":"acc","trackedFields":[1234567890123456789]})"},
       R"({"id":"1234567890123456789","objid":"acc"})"},
      {"empty list clears",
       {"update", "fieldTracking", "P", R"({"object":"acc","trackedFields":[]})"},
       R"({"id":"","objid":"acc"})"},
      {"clear", {"clear", "fieldTracking", "P", "acc"}, R"({"id":"","objid":"acc"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The checks below use a count of 2 and fixed positions, so requests of the previous case must
    // go first.
    fake_.ClearRequests();
    CliResult r = Run(Words(c.words));
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.out, "{\"msg\":\"\\u003cno\\u003e\",\"result\":false}\n");
    // Clearing also makes the read before its save. This must be an ASSERT, since the lines below
    // index both requests.
    ASSERT_EQ(fake_.request_count(), 2u);
    EXPECT_EQ(fake_.requests()[0].body, R"({"objid":"acc"})");
    EXPECT_EQ(fake_.requests()[1].path, kTrackSave);
    EXPECT_EQ(fake_.requests()[1].body, c.save);
  }
}

TEST_F(FieldTrackingTest, RefusalsSendNoSave) {
  struct Case {
    const char* name;
    std::vector<std::string> words;
    std::string error;
    size_t reads;  // candidate reads made before the refusal
  };
  // Faults visible in the words or spec alone are refused with 0 reads; those that need the
  // candidates cost 1. A blank string is caught early, while null reaches the lookup as "<nil>".
  // Owner and F2 look different but both resolve to f2, so that repeat shows only after the read.
  const Case cases[] = {
      {"read without object",
       {"get", "fieldTracking", "P"},
       "vellora get fieldTracking <projectPath> <object>",
       0},
      {"read with three",
       {"candidates", "fieldTracking", "P", "a", "b"},
       "vellora candidates fieldTracking <projectPath> <object>",
       0},
      {"update usage",
       {"update", "fieldTracking", "P"},
       "vellora update fieldTracking <projectPath> <@tracking.json>",
       0},
      {"object a number",
       {"save", "fieldTracking", "P", R"({"object":1,"trackedFields":[]})"},
       "fieldTracking update requires object and an explicit trackedFields array",
       0},
      {"blank field",
       {"update", "fieldTracking", "P", R"({"object":"acc","trackedFields":[" "]})"},
       "trackedFields must contain non-empty field IDs or API names",
       0},
      {"unknown field",
       {"update", "fieldTracking", "P", R"({"object":"acc","trackedFields":["unknownField"]})"},
       "field \"unknownField\" is not an eligible field-tracking candidate on object acc",
       1},
      {"null field",
       {"update", "fieldTracking", "P", R"({"object":"acc","trackedFields":[null]})"},
       "field \"<nil>\" is not an eligible field-tracking candidate on object acc",
       1},
      {"same field twice",
       {"update", "fieldTracking", "P", R"({"object":"acc","trackedFields":["Owner","F2"]})"},
       "trackedFields resolves to duplicate field f2",
       1},
      {"clear blank",
       {"clear", "fieldTracking", "P", " "},
       "vellora clear fieldTracking <projectPath> <object>",
       0},
      {"other verb", {"delete", "fieldTracking", "P", "acc"}, "unsupported fieldTracking action: delete", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake_.ClearRequests();
    CliResult r = Run(Words(c.words));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, Provider(c.words) + Routed(c.error));
    EXPECT_EQ(fake_.RequestsTo("POST", kTrackRead).size(), c.reads);
    EXPECT_EQ(fake_.RequestsTo("POST", kTrackSave).size(), 0u);
  }
  ExpectConfigurationFirst("delete", "fieldTracking");
}

}  // namespace
}  // namespace vellora::test
