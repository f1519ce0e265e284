/*
 * Covers the trigger commands from their value helpers up to full command runs. Some tests call
 * the request, list, record and flag functions directly; the others run the CLI against a fake
 * server with canned list, detail, save and delete answers, then inspect the recorded requests.
 * Commands that take a selector read the list first, then the detail; a save reads the detail only
 * when the document has an id. Recorded requests pile up within a test, so they are cleared where
 * a later count must start from zero.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/error.h"
#include "config/config.h"
#include "highcode/triggers/request.h"
#include "trigger_fixture.h"

namespace vellora::test {
namespace {

using nlohmann::json;

// The trigger answers' own success rule: unlike the other setup-service rules, `result` false
// fails whatever the code, "0" fails, and the message never comes from `message`.
TEST_F(TriggerTest, RequestSuccessRule) {
  struct Case {
    const char* name;
    json answer;
    std::string error;  // "" for success
  };
  // A non-empty returnCode is read before code: with returnCode "" and code "E1", E1 decides and
  // the answer fails. Blanks and case around "success" do not matter, and "-000-" anywhere in the
  // code is enough, as in "VL-000-17". For the message, returnInfo beats msg, and errormsg is used
  // when it stands alone.
  const Case cases[] = {
      {"no code", {{"data", 1}}, ""},
      {"code 1", {{"returnCode", "1"}}, ""},
      {"code 200 as a number", {{"code", 200}}, ""},
      {"000-000", {{"returnCode", "000-000"}}, ""},
      {"holds -000-", {{"returnCode", "VL-000-17"}}, ""},
      {"SUCCESS in capitals", {{"code", " SUCCESS "}}, ""},
      {"empty returnCode gives way to code",
       {{"returnCode", ""}, {"code", "E1"}, {"msg", "bad"}},
       "Lbl: bad; responseBody={\"code\":\"E1\",\"msg\":\"bad\",\"returnCode\":\"\"}"},
      {"code 0 fails", {{"code", "0"}}, "Lbl: unknown error; responseBody={\"code\":\"0\"}"},
      {"result false with 200",
       {{"result", false}, {"code", "200"}, {"returnInfo", "no"}, {"msg", "later"}},
       "Lbl: no; responseBody={\"code\":\"200\",\"msg\":\"later\",\"result\":false,\"returnInfo\":\"no\"}"},
      {"only errormsg",
       {{"returnCode", "E"}, {"errormsg", "<x>"}},
       "Lbl: <x>; responseBody={\"errormsg\":\"\\u003cx\\u003e\",\"returnCode\":\"E\"}"},
      {"message is not read",
       {{"code", "E"}, {"message", "m"}},
       "Lbl: unknown error; responseBody={\"code\":\"E\",\"message\":\"m\"}"},
      {"result text false is no failure", {{"result", "false"}}, ""},
  };
  // The direct calls below bypass the command line, so the configuration is loaded here by hand
  // and shared by the cases.
  config::Config cfg = config::Load(project_.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Answer(kList, c.answer);
    if (c.error.empty()) {
      // A success hands back the entire answer, not just its data member.
      EXPECT_EQ(
          highcode::TriggerRequest(project_.path(), cfg, highcode::kTriggerListPath, json::object(), "Lbl"),
          c.answer);
    } else {
      try {
        highcode::TriggerRequest(project_.path(), cfg, highcode::kTriggerListPath, json::object(), "Lbl");
        ADD_FAILURE() << "no failure";
      } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), c.error);
      }
    }
  }
}

// Feeds the same answer to both readers, because the record reader can also draw on the rows. One
// usable row doubles as the record, while the two rows of the "data array" case give null, since
// neither can be preferred.
TEST(TriggerValuesTest, ListItemsAndDetailRecord) {
  struct Case {
    const char* name;
    json answer;
    json rows;
    json record;
  };
  const json row = {{"id", "T1"}};
  // The top-level list wins over data, and entries that are not objects, such as 3 and "x", are
  // dropped. An id of "" or "<nil>" counts as absent: in the "trigger member" case the reader goes
  // one level deeper and finds "IN", and in the next it moves on to data. An object with neither
  // id nor name, like the one holding only total, is no record.
  const Case cases[] = {
      {"list first", {{"list", {row, 3}}, {"data", {{"list", {{{"id", "X"}}}}}}}, json::array({row}), row},
      {"data array", {{"data", {row, "x", row}}}, json::array({row, row}), nullptr},
      {"data.rows after an empty data.list that is no array",
       {{"data", {{"list", nullptr}, {"rows", {row}}}}},
       json::array({row}),
       row},
      {"data.records", {{"data", {{"records", {row}}}}}, json::array({row}), row},
      {"no rows", {{"data", {{"total", 0}}}}, json::array(), nullptr},
      {"trigger member",
       {{"trigger", {{"id", ""}, {"trigger", {{"id", "IN"}}}}}},
       json::array(),
       {{"id", "IN"}}},
      {"trigger without usable id falls to data",
       {{"trigger", {{"id", "<nil>"}}}, {"data", {{"id", 7}, {"name", "n"}}}},
       json::array(),
       {{"id", 7}, {"name", "n"}}},
      {"data.trigger", {{"data", {{"trigger", {{"name", "x"}}}}}}, json::array(), {{"name", "x"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(json(highcode::TriggerListItems(c.answer)), c.rows);
    EXPECT_EQ(highcode::TriggerDetailRecord(c.answer), c.record);
  }
}

TEST(TriggerValuesTest, NormalizeIsActiveAndSourceEncoded) {
  // Only zero, "0", false and the text false, in any case or padding, switch a trigger off. Null
  // and the empty string give "true", so a flag left blank means active.
  const std::pair<json, std::string> active[] = {
      {0, "false"},      {0.0, "false"}, {"0", "false"},       {"FALSE", "false"},
      {false, "false"},  {1, "true"},    {"yes", "true"},      {"", "true"},
      {nullptr, "true"}, {true, "true"}, {" false ", "false"},
  };
  for (const auto& [value, want] : active)
    EXPECT_EQ(highcode::NormalizeTriggerIsActive(value), want) << value;
  // Either key can mark the source as encoded, so a false sourceEncoded does not cancel a true
  // triggerSourceEncoded. Text is trimmed and compared without case, but the number 1 does not
  // count as true.
  EXPECT_TRUE(highcode::TriggerSpecSourceEncoded({{"sourceEncoded", " True "}}));
  EXPECT_TRUE(highcode::TriggerSpecSourceEncoded({{"sourceEncoded", false}, {"triggerSourceEncoded", true}}));
  EXPECT_FALSE(highcode::TriggerSpecSourceEncoded({{"sourceEncoded", 1}}));
  EXPECT_FALSE(highcode::TriggerSpecSourceEncoded(json::object()));
}

// get lists with an empty sname, a plain filter or the members of a JSON object; an "@file"
// that cannot be read is an error, never a filter.
TEST_F(TriggerTest, ListFilters) {
  Answer(kList, {{"list", json::array()}, {"note", "<b>"}});
  const std::string line = "{\"list\":[],\"note\":\"\\u003cb\\u003e\"}\n";
  // The request body when no filter is given; each case lists only what its filter changes.
  const json base = {{"shownum", "2000"}, {"showpage", "1"}, {"sname", ""},
                     {"objId", ""},       {"fid", ""},       {"rptcond", "lastmodifydate"},
                     {"rptorder", "desc"}};
  struct Case {
    const char* name;
    std::vector<std::string> words;
    json changes;
  };
  // A plain filter is trimmed and becomes sname. Text that starts like an object but does not
  // parse is used as a name too, so "{oops" is searched for and not reported.
  const Case cases[] = {
      {"no filter", {"get", "trigger", "P"}, json::object()},
      {"blank filter", {"get", "triggers", "P", "  "}, json::object()},
      {"plain filter", {"get", "trigger", "P", " OnSave "}, {{"sname", "OnSave"}}},
      {"object filter",
       {"get", "trigger", "P", R"({"shownum":"5","extra":1})"},
       {{"shownum", "5"}, {"extra", 1}}},
      {"broken JSON is a name", {"get", "trigger", "P", "{oops"}, {{"sname", "{oops"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordedRequest req = ExpectOnePost(c.words, line);
    EXPECT_EQ(req.path, kList);
    json want = base;
    // Merging replaces members that exist and adds new ones: the object filter turns shownum from
    // "2000" into "5" and adds extra, leaving the other defaults in place.
    want.update(c.changes);
    EXPECT_EQ(json::parse(req.body), want);
    EXPECT_EQ(req.Header("accessToken"), "AT0");
  }
  ExpectRefused({"get", "trigger", "P", "@missing.json"}, "open missing.json: no such file or directory");
}

// detail and delete resolve the selector through the list first, each row counted once,
// matching id, name, apiname or apiName without regard to case.
TEST_F(TriggerTest, SelectorResolution) {
  // The rows are built to catch wrong matching. T1 matches "onsave" by both name and apiname but
  // must count once, T2 merely contains that text and must not match, T3 and T4 share "dup" across
  // different columns, and the last row has no id to act on.
  const json rows = {{{"id", "T1"}, {"name", "OnSave"}, {"apiname", "onsave"}},
                     {{"id", "T2"}, {"name", "Other"}, {"apiName", "acct_onsave2"}},
                     {{"id", "T3"}, {"name", "Dup"}},
                     {{"id", "T4"}, {"apiName", "DUP"}},
                     {{"name", "Lost"}}};
  Answer(kList, {{"data", {{"list", rows}}}});
  Answer(kDetail, {{"data", {{"id", "T1"}, {"version", "4"}}}});
  Answer(kDelete, {{"result", true}});

  CliResult r = Run({"detail", "trigger", project_.path(), " onSAVE "});
  ASSERT_EQ(r.status, 0) << r;
  EXPECT_EQ(r.out, "{\"data\":{\"id\":\"T1\",\"version\":\"4\"}}\n");
  EXPECT_EQ(Paths(), (std::vector<std::string>{kList, kDetail}));
  // The selector is trimmed but keeps its case in the list request; case is ignored only when the
  // rows are compared.
  EXPECT_EQ(Bodies(kList)[0]["sname"], "onSAVE");
  EXPECT_EQ(Bodies(kDetail)[0], (json{{"id", "T1"}}));

  // Starts the count afresh, so the delete bodies checked from here on belong to the commands
  // below.
  fake_.ClearRequests();
  r = Run({"delete", "trigger", project_.path(), "acct_onsave2"});
  ASSERT_EQ(r.status, 0) << r;
  EXPECT_EQ(r.out, "{\"result\":true}\n");
  EXPECT_EQ(Bodies(kDelete), (std::vector<json>{{{"id", "T2"}}}));

  ExpectFails({"detail", "trigger", "P", "dup"},
              "ambiguous trigger selector \"dup\" matched 2 tp_sys_trigger rows; use the unique id");
  ExpectFails({"delete", "trigger", "P", "lost"}, "trigger selector \"lost\" matched a row without id");
  // Still the delete of T2 alone: a selector that resolves to a row without id must stop before
  // anything is deleted.
  EXPECT_EQ(Bodies(kDelete).size(), 1u);
}

// A selector that no row matches is tried as a record id; the id used is the record's own.
TEST_F(TriggerTest, SelectorFallsBackToTheDetail) {
  Answer(kList, {{"list", json::array()}});
  // Two answers are queued because the fallback reads the detail twice: first with "12" taken as
  // an id, then with "REAL", the id found in that record.
  fake_.Enqueue("POST", kDetail, FakeResponse::Json(R"({"trigger":{"id":"REAL","name":"x"}})"));
  fake_.Enqueue("POST", kDetail, FakeResponse::Json(R"({"trigger":{"id":"REAL","name":"x"}})"));
  CliResult r = Run({"pull", "trigger", project_.path(), "12"});
  ASSERT_EQ(r.status, 0) << r;
  EXPECT_EQ(Bodies(kDetail), (std::vector<json>{{{"id", "12"}}, {{"id", "REAL"}}}));

  // An empty data array holds no record, so the fallback finds nothing either and the selector is
  // reported as not found.
  Answer(kDetail, {{"data", json::array()}});
  ExpectFails({"detail", "trigger", "P", "nope"}, "trigger \"nope\" was not found in tp_sys_trigger");

  // Resolved, but the detail of the id holds no record.
  Answer(kList, {{"list", {{{"id", "T9"}, {"name", "Gone"}}}}});
  ExpectFails({"pullList", "trigger", "P", "gone"},
              "trigger \"gone\" resolved to \"T9\" but detail response contained no tp_sys_trigger record");
}

// Missing or blank arguments are refused before any request. pull shares the usage text of detail,
// and update also needs an id that is neither null nor blank.
TEST_F(TriggerTest, UsageComesFirst) {
  ExpectRefused({"detail", "trigger", "P"}, "vellora detail trigger <projectPath> <id|name|apiName>");
  ExpectRefused({"pull", "trigger", "P", " "}, "vellora detail trigger <projectPath> <id|name|apiName>");
  ExpectRefused({"delete", "trigger", "P", ""}, "vellora delete trigger <projectPath> <id|name|apiName>");
  ExpectRefused({"save", "trigger", "P"}, "vellora save trigger <projectPath> <encodedTriggerJson|@file>");
  ExpectRefused({"update", "trigger", "P", R"({"id":" ","name":"x"})"},
                "vellora update trigger requires spec.id");
  ExpectRefused({"update", "trigger", "P", R"({"id":null})"}, "vellora update trigger requires spec.id");
  ExpectRefused({"save", "trigger", "P", "@nofile.json"}, "open nofile.json: no such file or directory");
  // The malformed escape is found before the configuration is read.
  project_.WriteConfig("not json");
  // The argument is itself URL-decoded, which turns "a%25zzb" into "a%zzb"; decoding the source
  // then fails on "%zz". The broken configuration written above would give a different error if it
  // were read first.
  ExpectRefused({"save", "trigger", "P", R"({"sourceEncoded":"True","triggerSource":"a%25zzb"})"},
                "meridane trigger sourceEncoded value is invalid: invalid URL escape \"%zz\"");
  EXPECT_EQ(fake_.request_count(), 0u);
}

// The solvane save reshapes the document: the source encoded unless already so, folderid only when
// absent, isactive normalised, the source keys removed, the version from the record's detail.
TEST_F(TriggerTest, SaveSpecShapesTheBody) {
  Answer(kSave, {{"code", "200"}, {"data", {{"id", "N1"}}}});
  // Only the text between the markers is sent, trimmed and then encoded; the "x" line before them
  // must not appear in the body.
  project_.Write("src/Hook.java",
                 "x\n// @SOURCE_CONTENT_START\n  if (a & b) { go(); }\n// @SOURCE_CONTENT_END\n");
  struct Case {
    const char* name;
    std::vector<std::string> words;
    json detail;  // null: the detail request fails
    json want;
    std::string detail_body;  // the version read's body; "" when none is sent
  };
  // Without an id there is nothing to look up, so the version is "3" and no detail request is
  // made. With one, the record's "5" replaces the document's "9", which survives only if the read
  // fails. A folderId is copied to folderid, while a folderid that is present but empty stays
  // empty. The default source belongs to create: the last update gives no source and sends no
  // triggerSource.
  const Case cases[] = {
      {"create with a spec only, default source",
       {"create", "trigger", R"({"targetObjectId":"a","triggerTime":"before"})"},
       nullptr,
       {{"targetObjectId", "a"},
        {"triggerTime", "before"},
        {"triggerSource", "%2F%2F+Empty+trigger+created+by+Vellora+CLI."},
        {"folderid", "wgd"},
        {"isactive", "true"},
        {"version", "3"}},
       ""},
      {"save with a source file, isActive 0, blank folderid kept",
       {"save", "trigger", "P", R"({"sourceFile":"src/Hook.java","isActive":0,"folderid":"","x":[1]})"},
       nullptr,
       {{"triggerSource", "if+%28a+%26+b%29+%7B+go%28%29%3B+%7D"},
        {"isActive", 0},
        {"isactive", "false"},
        {"folderid", ""},
        {"x", {1}},
        {"version", "3"}},
       ""},
      {"update with an id takes the record's version",
       {"update", "trigger", "P",
        "%7B%22id%22%3A1234567%2C%22triggerSource%22%3A%22a%2Bb%22%2C%22triggerSourceEncoded%22%3Atrue%2C%"
        "22folderId%22%3A%22F%22%2C%22version%22%3A%229%22%7D"},
       {{"data", {{"version", "5"}}}},
       {{"id", 1234567},
        {"triggerSource", "a+b"},
        {"folderId", "F"},
        {"folderid", "F"},
        {"isactive", "true"},
        {"version", "5"}},
       "{\"id\":1234567}"},
      {"a failed version read keeps the document's version",
       {"update", "trigger", "P", R"({"id":"T1","version":"9","isactive":"FALSE"})"},
       nullptr,
       {{"id", "T1"}, {"folderid", "wgd"}, {"isactive", "false"}, {"version", "9"}},
       "{\"id\":\"T1\"}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.detail.is_null()) {
      // Code 500 makes the version read fail under the trigger success rule, although the service
      // did answer. The save must still go through.
      Answer(kDetail, {{"code", "500"}, {"msg", "down"}});
    } else {
      Answer(kDetail, c.detail);
    }
    // Each case expects exactly one save and at most one detail read, so requests from the
    // previous case must go.
    fake_.ClearRequests();
    CliResult r = Run(Words(c.words));
    ASSERT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.out, "{\"code\":\"200\",\"data\":{\"id\":\"N1\"}}\n");
    std::vector<json> saved = Bodies(kSave);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0], c.want);
    std::vector<RecordedRequest> reads = fake_.RequestsTo("POST", kDetail);
    ASSERT_EQ(reads.size(), c.detail_body.empty() ? 0u : 1u);
    if (!reads.empty()) {
      // Compared as text, which shows that the id keeps its JSON type: 1234567 is sent as a number
      // and "T1" as a string.
      EXPECT_EQ(reads[0].body, c.detail_body);
    }
  }
}

TEST_F(TriggerTest, SaveFailureIsReported) {
  // The code alone would mean success; result false overrides it, so the command fails and prints
  // nothing on standard output.
  Answer(kSave, {{"result", false}, {"code", "200"}, {"msg", "dup name"}});
  CliResult r = Run({"save", "trigger", project_.path(), R"({"name":"x"})"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, Routed("Save Trigger Failed: dup name; responseBody={\"code\":\"200\",\"msg\":\"dup "
                          "name\",\"result\":false}"));
}

}  // namespace
}  // namespace vellora::test

namespace vellora::test {
namespace {

// In a meridane project the document is one form post to the trigger Action page: single values,
// isactive as given (default "true"), folderid "wgd", version "2", the source decoded.
TEST_F(TriggerTest, MeridaneSaveIsOneFormPost) {
  // Stands in for the main application's login, handing out a session cookie, a binding and a
  // token, so that the command can go on to its form post.
  fake_.On("POST", "/distributor.action", [](const RecordedRequest&) {
    return FakeResponse::Json(R"({"result":true,"returnCode":"1","binding":"B1","token":"TOK"})")
        .WithHeader("Set-Cookie", "JSESSIONID=S1; Path=/");
  });
  fake_.On("POST", "/trigger.action", FakeResponse::Text("saved"));
  // The address ends in a slash, yet the post must arrive at "/trigger.action", so joining the two
  // must not double the slash.
  Configure({{"platformMode", "meridane"},
             {"mainAppUrl", fake_.url() + "/"},
             {"auth", {{"username", "amy"}, {"password", "pw"}}}});
  CliResult r = Run(
      {"update", "trigger", project_.path(),
       R"({"id":1234567,"apiName":"A","isActive":"FALSE","triggerSource":"a+%26b","sourceEncoded":true})"});
  ASSERT_EQ(r.status, 0) << r;
  EXPECT_EQ(
      r.out,
      "{\"operation\":\"update\",\"resource\":\"trigger\",\"status\":\"submitted\",\"httpStatus\":200}\n");
  std::vector<RecordedRequest> posts = fake_.RequestsTo("POST", "/trigger.action");
  ASSERT_EQ(posts.size(), 1u);
  // Fields the document lacks are sent empty. The numeric id becomes the text "1234567", and
  // "a+%26b" is decoded to "a &b". "FALSE" keeps its capitals here, whereas the setup-service save
  // would send "false".
  std::vector<std::pair<std::string, std::string>> want = {
      {"m", "save"},
      {"trigger.apiname", "A"},
      {"trigger.folderid", "wgd"},
      {"trigger.id", "1234567"},
      {"trigger.isactive", "FALSE"},
      {"trigger.name", ""},
      {"trigger.remark", ""},
      {"trigger.targetObjectId", ""},
      {"trigger.triggerSource", "a &b"},
      {"trigger.triggerTime", ""},
      {"trigger.version", "2"},
  };
  EXPECT_EQ(posts[0].FormParams(), want);
  // The setup service must get no save, or the trigger would be submitted to both sides.
  EXPECT_TRUE(fake_.RequestsTo("POST", kSave).empty());
}

}  // namespace
}  // namespace vellora::test
