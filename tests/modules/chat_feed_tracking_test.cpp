/*
 * Runs the feedTracking commands against fake setup endpoints and checks what they refuse, print
 * and save. An update checks its spec, reads the object, resolves the wanted names against that
 * object's fields, saves them, and reads the object again to compare; clear does the same with no
 * fields. Replies must be in place before Run: Enqueue supplies answers used up in turn, so the
 * reads before and after a save can differ, while On gives an answer that stands.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fixture.h"
#include "shortcuts/shortcuts.h"

namespace vellora::test {
namespace {

using nlohmann::json;

constexpr const char* kFeedList = "/setup/api/feedTrack/queryObjectList";
constexpr const char* kFeedRead = "/setup/api/feedTrack/queryObjectFieldList";
constexpr const char* kFeedSave = "/setup/api/feedTrack/saveTrack";

class ChatFeedTrackingTest : public ModulesTest {
 protected:
  // When the first two words form a shortcut, the provider line is expected before the message.
  // words needs at least two entries, as both are read without a check.
  static std::string FeedFailure(const std::vector<std::string>& words, const std::string& message) {
    return (shortcuts::IsLowCodeShortcut(words[0], words[1]) ? kProviderLine : "") + Routed(message);
  }
  // One object's answer: field 101 "Amount" (tracked when `amount`), field "F2" "stage".
  static std::string ObjectAnswer(bool amount, bool stage, const char* prefix = "\"OPP\"") {
    // The two fields spell the same keys differently (id and fieldId, apiname and apiName) and
    // give the flag as true/false or 1/0, so both spellings get read. The text "skip" is no field
    // and has to be passed over. prefix goes in as raw JSON, which is why its default carries its
    // own quotes and null can be passed.
    return fmt::format(
        R"({{"result":true,"data":{{"objid":"opp","prefix":{},"istracked":true,"fields":[)"
        R"({{"id":101,"apiname":"Amount","label":"A<1>","type":"num","datafield":"d1","istracked":{}}},)"
        R"({{"fieldId":"F2","apiName":"stage","type":"text","dataField":"d2","isTracked":{}}},"skip"]}}}})",
        prefix, amount ? "true" : "false", stage ? "1" : "0");
  }
};

// Spec errors, usage errors and names that do not resolve: exit status 1 and no save.
TEST_F(ChatFeedTrackingTest, BadInputIsRefusedBeforeAnySave) {
  fake_.On("POST", kFeedRead, FakeResponse::Json(ObjectAnswer(false, false)));
  const std::string p = project_.path();
  const auto spec = [](const std::string& inner) { return "{" + inner + "}"; };
  // 21 names, one above the limit of 20. None of them is a field of the object, yet the limit is
  // what gets reported, so the count is checked before the names are looked up.
  json twenty_one = json::array();
  for (int i = 0; i < 21; ++i) twenty_one.push_back("f" + std::to_string(i));
  struct Case {
    const char* name;
    std::vector<std::string> words;
    std::string error;
  };
  // Specs with several faults show the order: objectId is refused before the missing
  // trackedFields, and so is a wrong enabled. In the last case "101" is the id and "AMOUNT" the
  // name, in other letter case, of one field, so the second entry is the duplicate. Usage lines
  // give the full form even when a shortcut was typed.
  const Case cases[] = {
      {"getList with an argument",
       {"getList", "vlchat", p, "feedTracking", "x"},
       "vellora getList vlchat <projectPath> feedTracking "},
      {"get with a blank object",
       {"get", "feedTracking", p, " "},
       "vellora get vlchat <projectPath> feedTracking <object>"},
      {"candidates without object",
       {"candidates", "vlchatFeedTracking", p},
       "vellora candidates vlchat <projectPath> feedTracking <object>"},
      {"other verb", {"delete", "feedTracking", p, "x"}, "vellora delete vlchat <projectPath> feedTracking "},
      {"update without spec",
       {"update", "feedTracking", p},
       "vellora update vlchat <projectPath> feedTracking <encodedSpecJson|@file>"},
      {"server-derived key",
       {"update", "feedTracking", p, spec(R"("objectId":"x","enabled":true)")},
       "vlchat_feed_tracking_invalid: unknown or server-derived field objectId"},
      {"enabled as text",
       {"update", "feedTracking", p, spec(R"("object":"opp","enabled":"true")")},
       "vlchat_feed_tracking_invalid: enabled must be a boolean"},
      {"no trackedFields",
       {"update", "feedTracking", p, spec(R"("object":"opp","enabled":true)")},
       "vlchat_feed_tracking_invalid: trackedFields must be an explicit array"},
      {"21 fields",
       {"update", "feedTracking", p,
        spec(R"("object":"opp","enabled":true,"trackedFields":)" + twenty_one.dump())},
       "vlchat_field_limit_exceeded: at most 20 fields may be tracked"},
      {"blank name",
       {"update", "feedTracking", p, spec(R"("object":"opp","enabled":true,"trackedFields":[" "])")},
       "vlchat_field_not_candidate: every trackedFields item must be a non-empty string"},
      {"object last",
       {"update", "feedTracking", p, spec(R"("object":" ","enabled":true,"trackedFields":[])")},
       "vlchat_object_required: object is required"},
      {"not eligible",
       {"update", "feedTracking", p, spec(R"("object":"opp","enabled":true,"trackedFields":["x"])")},
       R"(vlchat_field_not_candidate: "x" is not eligible)"},
      {"not eligible, quoted by base::Quote",
       {"update", "feedTracking", p,
        spec(R"("object":"opp","enabled":true,"trackedFields":["x\u0001\u00e9"])")},
       "vlchat_field_not_candidate: \"x\\x01\u00e9\" is not eligible"},
      {"same field twice",
       {"update", "feedTracking", p,
        spec(R"("object":"opp","enabled":true,"trackedFields":["101","AMOUNT"])")},
       R"(vlchat_field_duplicate: "AMOUNT" resolves more than once)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CliResult r = Run(c.words);
    EXPECT_EQ(r.status, 1) << r;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, FeedFailure(c.words, c.error));
  }
  // Reads are allowed, as names are resolved with the object's fields; what must not happen is a
  // save.
  EXPECT_EQ(fake_.RequestsTo("POST", kFeedSave).size(), 0u);
}

// "x" is the id of the first field and, letter case aside, the name of the second, so the command
// must refuse instead of taking the first match.
TEST_F(ChatFeedTrackingTest, AmbiguousNameIsRefused) {
  fake_.On("POST", kFeedRead, FakeResponse::Json(R"({"result":true,"data":{"objid":"o","prefix":"P","fields":[
      {"id":"x","apiname":"a","type":"t","datafield":"d"},{"id":"y","apiname":"X","type":"t","datafield":"d"}]}})"));
  CliResult r = Run(
      {"update", "feedTracking", project_.path(), R"({"object":"o","enabled":true,"trackedFields":["x"]})"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(R"(vlchat_field_ambiguous: "x" matches more than one eligible field)"),
            std::string::npos)
      << r;
  EXPECT_EQ(fake_.RequestsTo("POST", kFeedSave).size(), 0u);
}

TEST_F(ChatFeedTrackingTest, ListRowsFromEveryAnswerShape) {
  struct Case {
    const char* name;
    std::string answer;
    std::string items;
  };
  const std::string row =
      R"({"apiName":"opp","enabled":true,"label":"Opp","objectId":7,"prefix":"P","trackedCount":3})";
  // An empty objList does not end the search for rows, and an entry that is no object, such as the
  // 1, is dropped. A count may be text: " -4 " is trimmed to -4, while "3.5" is no whole number
  // and gives 0. What a row lacks becomes null, false or 0, and an id keeps its type, 7 or "a".
  const Case cases[] = {
      {"data array",
       R"({"result":true,"data":[{"id":7,"apiname":"opp","name":"Opp","prefix":"P","tracked":"yes","numsTracked":3},1]})",
       "[" + row + "]"},
      {"rows after an empty objList",
       R"({"result":true,"data":{"objList":[],"rows":[{"objId":"a","trackednums":"3.5"},{"trackedCount":" -4 "}]}})",
       R"([{"apiName":null,"enabled":false,"label":null,"objectId":"a","prefix":null,"trackedCount":0},)"
       R"({"apiName":null,"enabled":false,"label":null,"objectId":null,"prefix":null,"trackedCount":-4}])"},
      {"data as JSON text of an array", R"({"result":true,"data":"[{\"objectId\":\"b\"}]"})",
       R"([{"apiName":null,"enabled":false,"label":null,"objectId":"b","prefix":null,"trackedCount":0}])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake_.Enqueue("POST", kFeedList, FakeResponse::Json(c.answer));
    CliResult r = Run({"getList", "vlchat", project_.path(), "feedTracking"});
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.out, R"({"domain":"vlchat","items":)" + c.items +
                         R"(,"resource":"feedTracking"})"
                         "\n");
  }
  fake_.Enqueue("POST", kFeedList, FakeResponse::Json(R"({"result":true,"data":{"items":[]}})"));
  CliResult r = Run({"getList", "feedTracking", project_.path()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("vlchat_setup_response_invalid: feedTracking.list object array is missing"),
            std::string::npos);
}

TEST_F(ChatFeedTrackingTest, GetAndCandidatesReadOneObject) {
  fake_.On("POST", kFeedRead, FakeResponse::Json(ObjectAnswer(true, false)));
  CliResult r = Run({"candidates", "feedTracking", project_.path(), " opp "});
  ASSERT_EQ(r.status, 0) << r;
  EXPECT_EQ(json::parse(r.out)["limit"], 20);
  EXPECT_EQ(json::parse(r.out)["resource"], "feedTrackingCandidates");
  EXPECT_EQ(json::parse(r.out)["fields"][0]["fieldId"], 101);
  EXPECT_EQ(fake_.requests().back().body, R"({"objId":"opp"})");
  r = Run({"get", "feedTracking", project_.path(), "opp"});
  // Amount alone is listed, since stage has its flag at 0. The id stays the number 101 here,
  // whereas a save sends it as text.
  EXPECT_EQ(r.out,
            R"({"domain":"vlchat","enabled":true,"objectId":"opp","prefix":"OPP","resource":"feedTracking",)"
            R"("trackedFields":[{"apiName":"Amount","datafield":"d1","fieldId":101,"fieldType":"num",)"
            R"("label":"A\u003c1\u003e","tracked":true}]})"
            "\n");

  // This answer takes the place of the first one for the same path; a null prefix counts as
  // missing.
  fake_.On("POST", kFeedRead, FakeResponse::Json(ObjectAnswer(true, false, "null")));
  r = Run({"get", "feedTracking", project_.path(), "opp"});
  EXPECT_NE(r.err.find("feedTracking.read is missing object identity, prefix, or fields"), std::string::npos)
      << r;
}

TEST_F(ChatFeedTrackingTest, UpdateSavesResolvedFieldsAndComparesTheReadback) {
  fake_.Enqueue("POST", kFeedRead, FakeResponse::Json(ObjectAnswer(false, false)));
  fake_.On("POST", kFeedSave, FakeResponse::Json(R"({"success":true})"));
  fake_.Enqueue("POST", kFeedRead, FakeResponse::Json(ObjectAnswer(true, true)));
  CliResult r = Run({"update", "vlchat", project_.path(), "feedTracking",
                     R"({"object":"opp","enabled":true,"trackedFields":["f2"," amount "]})"});
  EXPECT_EQ(r.status, 0) << r;
  std::vector<RecordedRequest> sent = ServiceRequests();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[1].path, kFeedSave);
  // layoutJson is a text holding JSON, so it is compared byte for byte, key order included. The
  // fields follow the order of the request, not that of the object; "f2" finds F2 and " amount "
  // finds Amount because outer spaces and letter case are ignored, and the number 101 is sent as
  // "101".
  EXPECT_EQ(json::parse(sent[1].body)["layoutJson"],
            R"({"fields":[{"api":"stage","datafield":"d2","fieldId":"F2","fieldType":"text"},)"
            R"({"api":"Amount","datafield":"d1","fieldId":"101","fieldType":"num"}],"istracked":true,)"
            R"("objid":"opp","prefix":"OPP"})");
  EXPECT_EQ(sent[2].body, R"({"objId":"opp"})");
  EXPECT_EQ(json::parse(r.out)["trackedFields"].size(), 2u);

  // A readback that lost a field.
  fake_.Enqueue("POST", kFeedRead, FakeResponse::Json(ObjectAnswer(false, false)));
  // One field is tracked, as was asked, but it is 101 and not F2, so comparing the counts would
  // not be enough. The save answer from above still stands, and nothing is printed although the
  // save was sent.
  fake_.Enqueue("POST", kFeedRead, FakeResponse::Json(ObjectAnswer(true, false)));
  r = Run({"update", "feedTracking", project_.path(),
           R"({"object":"opp","enabled":true,"trackedFields":["F2"]})"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("vlchat_readback_mismatch: saved feed tracking does not match setup-service readback"),
            std::string::npos)
      << r;
}

TEST_F(ChatFeedTrackingTest, ClearSavesTrackingOffWithNoFields) {
  fake_.Enqueue("POST", kFeedRead, FakeResponse::Json(ObjectAnswer(true, true)));
  fake_.On("POST", kFeedSave, FakeResponse::Json(R"({"result":true})"));
  // Here data is JSON text and has no istracked, which reads as tracking off and so matches the
  // cleared state.
  fake_.Enqueue(
      "POST", kFeedRead,
      FakeResponse::Json(R"({"result":true,"data":"{\"objid\":\"opp\",\"prefix\":\"OPP\",\"fields\":[]}"})"));
  CliResult r = Run({"clear", "feedTracking", project_.path(), "opp"});
  EXPECT_EQ(r.status, 0) << r;
  ASSERT_EQ(fake_.RequestsTo("POST", kFeedSave).size(), 1u);
  // The prefix comes from the first read, as the command line gives just the object; both fields
  // tracked before are gone.
  EXPECT_EQ(json::parse(fake_.RequestsTo("POST", kFeedSave)[0].body)["layoutJson"],
            R"({"fields":[],"istracked":false,"objid":"opp","prefix":"OPP"})");
  EXPECT_EQ(r.out,
            R"({"domain":"vlchat","enabled":false,"objectId":"opp","prefix":"OPP","resource":"feedTracking",)"
            R"("trackedFields":[]})"
            "\n");
}

}  // namespace
}  // namespace vellora::test
