// The chat shortcut, the direct queries, the object views and the dashboards through the whole
// command line.
#include <sstream>

#include "shortcuts/read.h"
#include "shortcuts/read_fixture.h"

namespace vellora::test {
namespace {

using nlohmann::json;

// Each case holds a name, the words typed after vellora, the request expected and, where that
// request is empty, the message of the refusal. The chat has two resources. A first word such as
// vlchatSetting or feedTracking names one by itself, while plain vlchat takes it from the argument
// after the project path, so with a combined word the remaining arguments sit one place earlier.
TEST_F(ShortcutReadTest, ChatReadsAndUsage) {
  const std::string settings = "GET /metadata/v1/vlchat/settings";
  const std::string tracking = "GET /metadata/v1/vlchat/feed-tracking";
  // The resource argument is trimmed but compared by case, so " settings " passes and "Settings"
  // is refused. A blank object counts as a missing one. The usage text repeats the verb as typed,
  // which gives " get " two blanks on either side. A word starting with @ names a file, and its
  // read error is shown unchanged, while "plain", which is neither a file word nor JSON, gets the
  // usage text.
  RunCases({
      {"settings named by an argument", {"get", "vlchat", "P", " settings "}, settings},
      {"settings named by the word", {"get", "vlchatSetting", "P"}, settings},
      {"tracking list", {"getList", "vlChat", "P", "feedTracking"}, tracking},
      {"tracking of an object",
       {"get", "feedTracking", "P", "Some Object"},
       tracking + "?object=Some+Object"},
      {"tracking candidates",
       {"candidates", "vlchat-feed-tracking", "P", "Account"},
       tracking + "/candidates?object=Account"},
      {"no resource word",
       {" get ", "vlchat", "P"},
       "",
       "vellora  get  vlchat <projectPath> <settings|feedTracking> [object|@spec.json]"},
      {"resource words are case-sensitive",
       {"get", "vlchat", "P", "Settings"},
       "",
       "vlchat_resource_invalid: expected settings or feedTracking, got \"Settings\""},
      {"settings get takes no argument",
       {"get", "vlchat-settings", "P", "x"},
       "",
       "vellora get vlchat <projectPath> settings"},
      {"settings update needs a spec",
       {"update", "vlchat", "P", "settings", "plain"},
       "",
       "vellora update vlchat <projectPath> settings <encodedSpecJson|@file>"},
      {"tracking getList with an argument ends in a blank",
       {"getList", "feedTracking", "P", "x"},
       "",
       "vellora getList vlchat <projectPath> feedTracking "},
      {"tracking clear without object",
       {"clear", "feedTracking", "P", " "},
       "",
       "vellora clear vlchat <projectPath> feedTracking <object>"},
      {"tracking update with two specs",
       {"update", "feedTracking", "P", "@spec.json", "{}"},
       "",
       "vellora update vlchat <projectPath> feedTracking <encodedSpecJson|@file>"},
      {"a spec file that cannot be read",
       {"update", "feedTracking", "P", "@missing.json"},
       "",
       "open missing.json: no such file or directory"},
  });
}

TEST_F(ShortcutReadTest, ChatWritesAreFiledAsPlans) {
  // The answer is registered once for the whole loop. Clearing the recorded requests must leave it
  // in place, since the later cases expect the same planId.
  fake_.On("POST", "/metadata/v1/plans", FakeResponse::Json(R"({"planId":"p-1"})"));
  struct Case {
    std::string name;
    std::vector<std::string> words;
    std::string operation;
    json spec;
  };
  // The number 12345678901234567 is odd and above 2^53, so a double cannot hold it, and an integer
  // written back from one would read 12345678901234568. It must reach the plan's spec digit for
  // digit. The clear case shows that the object is trimmed before it is filed.
  const std::vector<Case> cases = {
      {"tracking update from a file",
       {"update", "vlchat", "P", "feedTracking", "@spec.json"},
       "update-feed-tracking",
       {{"object", "Account"}, {"fields", {"Name"}}, {"n", 12345678901234567}}},
      {"tracking clear keeps only the trimmed object",
       {"clear", "feedTracking", "P", " Account "},
       "clear-feed-tracking",
       {{"object", "Account"}}},
      {"settings update from inline JSON",
       {"update", "vlchat-settings", "P", R"({"enabled":true})"},
       "update-settings",
       {{"enabled", true}}},
  };
  for (const Case& c : cases) {
    // Without this the count of one and request(0) below would still refer to the plan of the case
    // before.
    fake_.ClearRequests();
    CliResult r = Run(c.words);
    ASSERT_EQ(r.status, 0) << c.name << r;
    EXPECT_EQ(r.out, "{\n  \"planId\": \"p-1\"\n}\n") << c.name;
    // This stops the test before request(0) is read when nothing was sent. It also shows that
    // filing a plan takes a single request, with no read of the chat beforehand.
    ASSERT_EQ(fake_.request_count(), 1u) << c.name;
    RecordedRequest plan = fake_.request(0);
    EXPECT_EQ(plan.Summary(), "POST /metadata/v1/plans") << c.name;
    // Mode and operation carry the same word. Both sides are compared as parsed JSON, so the order
    // of keys in the sent body does not matter.
    json want = {{"context", {{"locale", "zh-CN"}, {"source", "cli"}}},
                 {"domain", "vlchat"},
                 {"mode", c.operation},
                 {"operation", c.operation},
                 {"spec", c.spec}};
    EXPECT_EQ(json::parse(plan.body), want) << c.name;
  }
}

// These words share one road: a verb that lists sends an optional filter in the query string, and
// a verb that reads one item puts its selector in the path. The query name depends on the word, so
// button and approval send object= where menu and application send filter=.
TEST_F(ShortcutReadTest, DirectQueries) {
  // The filter is decoded before it is encoded, or "%41cc" would go out as "%2541cc" and match
  // nothing. "50%" is no valid escape, so the text stays as typed and is encoded to "50%25". A
  // blank becomes + in a query but %20 in a path, and a slash in an id becomes %2F so that it
  // stays one path segment. In the usage text the verb is trimmed but the object word is not,
  // hence the double blanks around identityProvider.
  RunCases({
      {"a percent-encoded filter is decoded, then encoded once",
       {"getList", "button", "P", "%41cc"},
       "GET /metadata/v1/buttons?object=Acc"},
      {"a plus is a blank", {"get", "menu", "P", " a+b "}, "GET /metadata/v1/menus?filter=a+b"},
      {"a lone percent keeps the typed text",
       {"get", "application", "P", "50%"},
       "GET /metadata/v1/applications?filter=50%25"},
      {"approval",
       {"runtime", "approval", "P", "Account"},
       "GET /metadata/v1/approval-processes?object=Account"},
      {"approvalProcess",
       {"newInfo", "approvalProcess", "P", "Account"},
       "GET /metadata/v1/approval-processes?object=Account"},
      {"no filter", {"get", "customSetting", "P"}, "GET /metadata/v1/custom-settings"},
      {"a blank filter", {"get", "dupeCatcher", "P", " "}, "GET /metadata/v1/dupe-catchers"},
      {"validDelete reads one item",
       {"validDelete", "singleSignOn", "P", "s/1"},
       "GET /metadata/v1/single-sign-ons/s%2F1"},
      {"a padded word",
       {"detail", " identityProvider ", "P", "idp 1"},
       "GET /metadata/v1/identity-providers/idp%201"},
      {"one item without a selector",
       {" detail ", " identityProvider ", "P"},
       "",
       "vellora detail  identityProvider  <projectPath> <selector>"},
      {"two filters",
       {"get", "dupeCatcher", "P", "a", "b"},
       "",
       "vellora get dupeCatcher <projectPath> [filter-or-selector]"},
  });
}

// The decoder is called directly here, which shows its result before the query encoding hides the
// difference between a plus and a blank.
TEST_F(ShortcutReadTest, DecodeShortcutFilter) {
  EXPECT_EQ(shortcuts::DecodeShortcutFilter(" %41cc "), "Acc");
  EXPECT_EQ(shortcuts::DecodeShortcutFilter("a+b%2Fc"), "a b/c");
  // "%zz" is no hexadecimal escape, so decoding is given up for the whole text, but the outer
  // blanks are still removed.
  EXPECT_EQ(shortcuts::DecodeShortcutFilter(" 100%zz "), "100%zz");
}

// Views are read by POST, so the arguments travel in a JSON body, the fifth field of a case.
// Detail and editInfo need a view id, which becomes id. The listing verbs take an optional object,
// which becomes objectId, and a missing or blank one gives an empty object.
TEST_F(ShortcutReadTest, ObjectViews) {
  // An argument that is JSON replaces the whole body and keeps its large number exact. Text that
  // opens like an object but does not parse is an error and is not taken for an object name. That
  // message names the verb trimmed, unlike the chat usage texts.
  RunCases({
      {"one view",
       {"detail", "view", "P", " V1 "},
       "POST /metadata/v1/object-views:detail",
       "",
       R"({"id":"V1"})"},
      {"views of an object",
       {"get", "view", "P", "Account"},
       "POST /metadata/v1/object-views:query",
       "",
       R"({"objectId":"Account"})"},
      {"every view", {"validDelete", "view", "P"}, "POST /metadata/v1/object-views:query", "", "{}"},
      {"a blank argument", {"getList", "view", "P", " "}, "POST /metadata/v1/object-views:query", "", "{}"},
      {"JSON options are the body",
       {"runtime", "view", "P", R"({"objectId":"A","n":12345678901234567})"},
       "POST /metadata/v1/object-views:query",
       "",
       R"({"n":12345678901234567,"objectId":"A"})"},
      {"view id missing", {"editInfo", "view", "P"}, "", "vellora editInfo view <projectPath> <view-id>"},
      {"two arguments",
       {"get", "view", "P", "a", "b"},
       "",
       "vellora get view <projectPath> [object-id-apiName-or-json-filter]"},
      {"invalid JSON options",
       {" get ", "view", "P", "{oops"},
       "",
       "vellora get view: JSON is invalid: invalid character 'o' looking for beginning of object key string"},
  });
}

TEST_F(ShortcutReadTest, Dashboards) {
  // This ends in a question mark because a listing has at least the solvane parameter. The runtime
  // path below has none, since without arguments it is sent bare.
  const std::string list = "GET /metadata/v1/dashboards?";
  const std::string runtime = "GET /metadata/v1/dashboards/runtime-visible";
  // Solvane defaults to true when it is absent, null or empty, but an explicit false must survive.
  // In a list the blank selector and the userId are dropped; userId counts only for runtime. The
  // runtime places are userId, roleId, profileId, folderId and filter, and a blank holds its
  // place, so in "u", " ", "p" the p is still the profile. Parameters go out sorted by name.
  // 1234567 must not turn into an exponent form such as 1.23457e+06.
  RunCases({
      {"list sends solvane", {"get", "dashboard", "P"}, list + "solvane=true"},
      {"list with a filter", {"getList", "dashboard", "P", "my dash"}, list + "filter=my+dash&solvane=true"},
      {"list options keep whole numbers and false",
       {"validDelete", "dashboard", "P",
        R"({"solvane":false,"folderId":1234567,"selector":" ","userId":"u"})"},
       list + "folderId=1234567&solvane=false"},
      {"null solvane", {"newInfo", "dashboard", "P", R"({"solvane":null})"}, list + "solvane=true"},
      {"empty solvane", {"get", "dashboard", "P", R"({"solvane":""})"}, list + "solvane=true"},
      {"runtime without arguments", {"runtime", "dashboard", "P"}, runtime},
      {"runtime by position, a blank left out",
       {"runtime", "dashboard", "P", "u", " ", "p", "f", "x y"},
       runtime + "?filter=x+y&folderId=f&profileId=p&userId=u"},
      {"runtime options",
       {"runtime", "dashboard", "P", R"({"userId":1234567,"roleId":"<nil>"})", "ignored"},
       runtime + "?userId=1234567"},
      {"one dashboard", {"detail", "dashboard", "P", "D 1"}, "GET /metadata/v1/dashboards/D%201"},
      {"six runtime arguments",
       {"runtime", "dashboard", "P", "1", "2", "3", "4", "5", "6"},
       "",
       "vellora runtime dashboard <projectPath> [userId] [roleId] [profileId] [folderId] [filter]"},
      {"two list arguments",
       {"get", "dashboard", "P", "a", "b"},
       "",
       "vellora get dashboard <projectPath> [filter-or-json-options]"},
      {"dashboard id missing",
       {"editInfo", "dashboard", "P", " "},
       "",
       "vellora editInfo dashboard <projectPath> <dashboard-id>"},
      {"options file missing",
       {"get", "dashboard", "P", "@missing.json"},
       "",
       "open missing.json: no such file or directory"},
  });
}

// An id of "." or ".." would be resolved away on its way to the server, and the read would
// answer for the collection or its parent as if it were the record.
TEST_F(ShortcutReadTest, IdsThatWouldBeDotSegmentsAreRefused) {
  // Percent-encoding cannot protect such an id, because a dot is an unreserved character and %2E
  // means the same as a dot. The id is therefore refused with the usage text a missing one would
  // get. The check comes after trimming, so " . " is caught too, and it covers each segment:
  // Acc/../plans would resolve to plans. Only a whole segment of dots counts, so "..a" is sent.
  RunCases({
      {"dashboard ..",
       {"detail", "dashboard", "P", ".."},
       "",
       "vellora detail dashboard <projectPath> <dashboard-id>"},
      {"object ..", {"get", "object", "P", ".."}, "", "vellora get object <projectPath> [id-or-apiName]"},
      {"workflow ..",
       {"detail", "workflow", "P", ".."},
       "",
       "vellora detail workflow <projectPath> <workflow-id>"},
      {"workflow . after trimming",
       {"detail", "workflow", "P", " . "},
       "",
       "vellora detail workflow <projectPath> <workflow-id>"},
      {"fiscal year ..",
       {"get", "fiscalYear", "P", ".."},
       "",
       "vellora get fiscalYear <projectPath> <id-or-year-name>"},
      {"field dependency climbing to plans",
       {"detail", "fieldDependency", "P", "Acc", "..", "plans"},
       "",
       "vellora detail fieldDependency <projectPath> <object> <control-field> <dependent-field>"},
      {"field dependency .",
       {"detail", "fieldDependency", "P", "Acc", "F", "."},
       "",
       "vellora detail fieldDependency <projectPath> <object> <control-field> <dependent-field>"},
      {"validation rule .",
       {"detail", "validationRule", "P", "."},
       "",
       "vellora detail validationRule <projectPath> <rule-id>"},
      {"page layout ..",
       {"detail", "pagelayout", "P", "Acc", ".."},
       "",
       "vellora detail pagelayout <projectPath> <object-id-apiName-or-prefix> <layout-id-apiName-or-name> "
       "[type]"},
      {"record type ..",
       {"detail", "recordType", "P", ".."},
       "",
       "vellora detail recordType <projectPath> <record-type-id-apiName-or-name> "
       "[object-id-apiName-or-prefix]"},
      {"a dot inside an id is no dot segment",
       {"detail", "dashboard", "P", "..a"},
       "GET /metadata/v1/dashboards/..a"},
  });
}

}  // namespace
}  // namespace vellora::test
