/*
 * Drives the object, brief and fields commands through the command line against a fake HTTP
 * service and checks what they print, which requests they send and which inputs they refuse. The
 * fixture registers a default answer per endpoint before a test starts, and a test registers the
 * same endpoint again to replace one. Most command checks go through one helper that clears the
 * request log, runs the words, and compares the output and then the recorded requests in order, so
 * the sequence of calls matters as well as their content. The last two tests call the label and
 * flag helpers directly and need no fixture.
 */
#include "modules/object_commands.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "highcode/fixture.h"
#include "shortcuts/shortcuts.h"

namespace vellora::test {
namespace {

using nlohmann::json;

// Approval phrase that purge demands together with --execute. It must match exactly: the refusal
// table passes the same letters in lower case and expects an error. The expected dry-run plan and
// usage texts are built from this constant too, so a change here has to match the command's own
// phrase.
constexpr const char* kPhrase = "IZWGNKR_BCWKZQ_JGEDNBJM_JBEPVA_FAUPRUAN";

// The setup service of a tenant with two standard objects, one custom object and two profiles.
class ObjectCommandsTest : public HighcodeTest {
 protected:
  void SetUp() override {
    ModulesTest::SetUp();
    // The api name comes from label and the printed label from objname, so the second row prints
    // apiname "lead" and label "Lead". The first row's empty objname falls back to label. The bare
    // 7 is not an object and must be dropped, and the long id is above 2^53, so it would lose
    // digits if it passed through a double.
    Answer("standardObjList",
           R"({"data":[{"id":"s1","objname":"","label":"Account","objprefix":"001"},7,)"
           R"({"id":1234567890123456789,"objname":"Lead","label":"lead","objprefix":null}]})");
    // Custom rows use other keys: objLabel gives the label, schemetable_name the objname, prefix
    // the objprefix. The text "<nil>" counts as no value, which is why "Orders" is the label
    // expected later.
    Answer(
        "list",
        R"({"data":{"objList":[{"id":"c1","objLabel":"<nil>","label":"Orders","schemetable_name":"order_co",)"
        R"("prefix":"a01","schemetableName":"order_co"}]}})");
    // Four profile rows, of which create may use two: the empty id and the row without an id are
    // left out of the permissions it posts, while get brief prints the four as they came.
    Answer("newPage", R"({"data":{"objList":[{"id":1234567890123456789},{"id":""},{"id":"p2"},{"x":1}]}})");
    Answer("queryDeletedObjList", R"({"data":[{"id":"d1"}],"success":true})");
    // The service reports a failure inside a normal JSON answer. The create and update tests still
    // expect exit status 0 and this body printed, so success:false is not turned into a command
    // error.
    Answer("saveButton", R"({"success":false,"msg":"dup"})");
    Answer("editPage", R"({"data":{}})");
    Answer("deletePhysics", R"({"success":true})");
    Answer("deleteLogic", R"({"success":true})");
    // The text "skip" sits between two objects to show that trigger rows which are not objects are
    // dropped, while nested values such as [1] are kept.
    fake_.On("POST", "/setup/api/trigger/newobjtrigger",
             FakeResponse::Json(R"({"data":{"targetObjList":[{"id":"t1","x":[1]},"skip",{"id":"t2"}]}})"));
    fake_.On("POST", "/setup/api/fieldSetup/queryField", FakeResponse::Json(R"({"data":[]})"));
  }

  // Registers the answer for one customObject endpoint. Calling it again for the same name
  // replaces the earlier answer, which tests rely on to change the defaults from SetUp.
  void Answer(const std::string& name, const std::string& body) {
    fake_.On("POST", "/setup/api/customObject/" + name, FakeResponse::Json(body));
  }

  // Gives the stderr line expected ahead of other messages when the first two words form a
  // low-code shortcut, or nothing otherwise. It reads words[0] and words[1], so callers must pass
  // at least two words.
  static std::string Prefix(const std::vector<std::string>& words) {
    return shortcuts::IsLowCodeShortcut(words[0], words[1]) ? kProviderLine : "";
  }

  // Runs `words` and expects success with `out`, then the paths and bodies of the requests sent.
  void ExpectRequests(const std::vector<std::string>& words, const std::string& out,
                      const std::vector<std::pair<std::string, std::string>>& sent) {
    // Several runs share one test, so requests left from an earlier run would otherwise be counted
    // here.
    fake_.ClearRequests();
    CliResult r = RunCli(Words(words), project_.path());
    // A failed ASSERT returns from this helper alone; the calling test goes on to its next line.
    ASSERT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.out, out);
    EXPECT_EQ(r.err, Prefix(words) + (words[0] == "create" ? "Creating, please wait...\n" : ""));
    std::vector<RecordedRequest> got = ServiceRequests();
    // The counts must agree before the loop, because it indexes got by the positions of sent.
    ASSERT_EQ(got.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i) {
      EXPECT_EQ(got[i].path, "/setup" + sent[i].first);
      // Both bodies are parsed first, so key order and spacing do not matter, but a number sent in
      // place of a text does.
      EXPECT_EQ(json::parse(got[i].body), json::parse(sent[i].second)) << sent[i].first;
    }
  }
};

TEST_F(ObjectCommandsTest, GetObjectFilters) {
  const std::string standard =
      R"([{"apiname":"Account","id":"s1","label":"Account","objname":"Account","objprefix":"001",)"
      R"("schemetableName":"Account"},{"apiname":"lead","id":1234567890123456789,"label":"Lead",)"
      R"("objname":"lead","objprefix":null,"schemetableName":"lead"}])";
  const std::string custom =
      R"({"apiname":"order_co","id":"c1","label":"Orders","objname":"order_co","objprefix":"a01",)"
      R"("schemetableName":"order_co"})";
  // Joins the two lists by cutting the closing bracket of standard and appending the custom row,
  // which gives one array with the standard rows first.
  const std::string both = standard.substr(0, standard.size() - 1) + "," + custom + "]\n";
  const std::pair<std::string, std::string> std_req = {"/api/customObject/standardObjList", "{}"};
  const std::pair<std::string, std::string> custom_req = {"/api/customObject/list", "{}"};
  ExpectRequests({"get", "object", "P"}, both, {std_req, custom_req});
  // The filter "chat" gives the same result as no filter. The empty project word works because the
  // command runs from inside the project folder.
  ExpectRequests({"get", "object", "", "chat"}, both, {std_req, custom_req});
  ExpectRequests({"get", "object", "P", "standard"}, standard + "\n", {std_req});
  ExpectRequests({"get", "object", "P", "custom"}, "[" + custom + "]\n", {custom_req});
  ExpectRequests({"get", "object", "P", "trigger"},
                 R"([{"id":"t1","x":[1]},{"id":"t2"}])"
                 "\n",
                 {{"/api/trigger/newobjtrigger", "{}"}});
  // The three words are synonyms for one endpoint, and its answer is printed whole, with data and
  // success, instead of as a bare array of rows.
  for (const char* word : {"deleted", "recycle", "recycle-bin"}) {
    ExpectRequests({"get", "object", "P", word},
                   R"({"data":[{"id":"d1"}],"success":true})"
                   "\n",
                   {{"/api/customObject/queryDeletedObjList", "{}"}});
  }
}

// Row values are read as the decoded answer holds them: a text is judged by what it decodes to,
// a repeated key by its last value, and a value is printed as decoded.
TEST_F(ObjectCommandsTest, RowsReadTheItemsAsDecoded) {
  // The second top-level data key replaces the first when the text is decoded, so the two usable
  // rows disappear and the output is null.
  Answer("list",
         R"({"data":{"objList":[{"id":"c2","objLabel":"\u003cnil>","label":"L","schemetable_name":null,)"
         R"("objname":{"b":1,"a":[2.50]},"prefix":"","schemetableName":"s1","schemetableName":"s\u00e9"},)"
         R"({"id":3,"objLabel":0,"schemetable_name":" ","prefix":null},[],"x"]},"data":{"objList":[]}})");
  ExpectRequests({"get", "object", "P", "custom"}, "null\n", {{"/api/customObject/list", "{}"}});
  Answer("list",
         R"({"data":{"objList":[{"id":"c2","objLabel":"\u003cnil>","label":"L","schemetable_name":null,)"
         R"("objname":{"b":1,"a":[2.50]},"prefix":"","schemetableName":"s1","schemetableName":"s\u00e9"},)"
         R"({"id":3,"objLabel":0,"schemetable_name":" ","prefix":null},[],"x"]}})");
  ExpectRequests(
      {"get", "object", "P", "custom"},
      "[{\"apiname\":\"s\xc3\xa9\",\"id\":\"c2\",\"label\":\"L\",\"objname\":{\"a\":[2.5],\"b\":1},"
      "\"objprefix\":\"\",\"schemetableName\":\"s\xc3\xa9\"},"
      "{\"apiname\":null,\"id\":3,\"label\":0,\"objname\":\" \",\"objprefix\":null,"
      "\"schemetableName\":null}]\n",
      {{"/api/customObject/list", "{}"}});
}

// Each endpoint answers in the shape the other one uses. The row {"id":"x"} lies directly in data,
// where the custom list is not looked for, so it is ignored. Both requests still go out, and no
// rows prints null, not [].
TEST_F(ObjectCommandsTest, EmptyTenantPrintsNull) {
  Answer("standardObjList", R"({"data":{"objList":[]}})");
  Answer("list", R"({"data":[{"id":"x"}]})");
  ExpectRequests({"get", "object", "P"}, "null\n",
                 {{"/api/customObject/standardObjList", "{}"}, {"/api/customObject/list", "{}"}});
}

TEST_F(ObjectCommandsTest, BriefAndFields) {
  ExpectRequests({"get", "brief", "P"},
                 R"([{"id":1234567890123456789},{"id":""},{"id":"p2"},{"x":1}])"
                 "\n",
                 {{"/api/customObject/newPage", R"({"id":""})"}});
  // Without data.objList there are no rows to unwrap, so the whole answer is printed.
  Answer("newPage", R"({"data":{"other":1}})");
  ExpectRequests({"get", "brief", ""},
                 R"({"data":{"other":1}})"
                 "\n",
                 {{"/api/customObject/newPage", R"({"id":""})"}});
  // The prefix goes out with its spaces, unlike the ids of purge, which are trimmed.
  ExpectRequests({"get", "fields", "P", " acc "},
                 R"({"data":[]})"
                 "\n",
                 {{"/api/fieldSetup/queryField", R"({"prefix":" acc "})"}});
}

TEST_F(ObjectCommandsTest, CreatePostsPermissionsForEveryProfile) {
  // Ids are posted as text even when the service gave a number, and the first profile sent gets
  // six ones where the second ends in 0,0.
  const std::string profiles = R"([{"permission":"1,1,1,1,1,1","profileid":"1234567890123456789"},)"
                               R"({"permission":"1,1,1,1,0,0","profileid":"p2"}])";
  // Builds the expected save body as JSON text. The extra part is pasted in after remark, inside
  // obj, so it must be empty or begin with a comma.
  auto body = [&](const std::string& label, const std::string& api, const std::string& remark,
                  const std::string& extra) {
    return R"({"iscreatperm":"true","nameLabel":")" + api + R"(","profileFieldArr":)" + profiles +
           R"(,"obj":{"label":")" + label + R"(","schemetableName":")" + api +
           R"(","dataType":"V","showFormat":"{yyyy}{mm}{dd}{000}","beginIndex":"0","isquickcreated":"false",)"
           R"("islbs":"false","isreportcreated":"false","remark":")" +
           remark + "\"" + extra + "}}";
  };
  const std::pair<std::string, std::string> read = {"/api/customObject/newPage", R"({"id":""})"};
  // With one word after the label, that word is the description and the name is derived: "Sales
  // Order" becomes "sales_order", then "_custom_object" is appended. The description is trimmed
  // before it joins the remark.
  ExpectRequests(
      {"create", "object", "P", "Sales Order", " orders "},
      R"({"msg":"dup","success":false})"
      "\n",
      {read,
       {"/api/customObject/saveButton", body("Sales Order", "sales_order_custom_object",
                                             "用于管理与「Sales Order」相关的业务数据 orders", "")}});
  // Options may stand between the words. Of the words left, "my_api" is the name and is used
  // without a suffix, "d" is the description and "more" is ignored. The label keeps its outer
  // spaces.
  ExpectRequests(
      {"create", "object", "P", " 订单 ", "--accessable=2", "my_api", "d", "more"},
      R"({"msg":"dup","success":false})"
      "\n",
      {read,
       {"/api/customObject/saveButton",
        body(" 订单 ", "my_api", "用于管理与「 订单 」相关的业务数据 d", R"(,"accessable":"2")")}});
  // A label with no ASCII letters or digits falls back to the slug "custom_object", and the usual
  // suffix then doubles it. The value " 0 " is accepted after trimming.
  CliResult r = Run(Words({"create", "object", "P", "订单", "x", "--accessable", " 0 "}));
  EXPECT_EQ(r.err, Prefix({"create", "object"}) + "Creating, please wait...\n");
  json save = json::parse(fake_.last_request().body);
  EXPECT_EQ(save["nameLabel"], "custom_object_custom_object");
  EXPECT_EQ(save["obj"]["accessable"], "0");
}

TEST_F(ObjectCommandsTest, CreateWithoutProfilesSendsAnEmptyArray) {
  // The row lies directly in data and not in data.objList, so create finds no profiles. The field
  // must then be [] and not null or absent.
  Answer("newPage", R"({"data":[{"id":"p1"}]})");
  CliResult r = Run(Words({"create", "object", "P", "A", "d"}));
  ASSERT_EQ(r.status, 0) << r;
  EXPECT_EQ(json::parse(fake_.last_request().body)["profileFieldArr"], json::array());
}

TEST_F(ObjectCommandsTest, UpdateReadsTheEditPageThenSavesTheObjectUnchanged) {
  // The id read from objId is sent as text to the edit page with its 19 digits intact, while the
  // save carries the user's JSON as given, with the numeric id and the spaces in label.
  ExpectRequests({"update", "object", "P", R"({"objId":1234567890123456789,"label":" x "})"},
                 R"({"msg":"dup","success":false})"
                 "\n",
                 {{"/api/customObject/editPage", R"({"objid":"1234567890123456789"})"},
                  {"/api/customObject/saveButton", R"({"objId":1234567890123456789,"label":" x "})"}});
  // If the edit page fails, the save must not follow; the single recorded request below proves
  // that it did not.
  fake_.On("POST", "/setup/api/customObject/editPage", FakeResponse{500, {}, "boom"});
  fake_.ClearRequests();
  CliResult r = Run(Words({"update", "object", "P", R"({"id":"o1"})"}));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(ServiceRequests().size(), 1u);
}

TEST_F(ObjectCommandsTest, DeleteAndPurge) {
  // A logical delete passes the id on untrimmed, whereas purge trims it in the cases below.
  ExpectRequests({"delete", "object", "P", " o1 "},
                 R"({"success":true})"
                 "\n",
                 {{"/api/customObject/deleteLogic", R"({"objid":" o1 "})"}});
  // Text of the dry-run plan, with sorted keys and the trimmed id, compared character by
  // character.
  const std::string plan =
      std::string(R"({"approvalRequired":")") + kPhrase +
      R"(","dryRun":true,"endpoint":"/api/customObject/deletePhysics","executeFlag":"--execute","objid":"o1",)"
      R"("operation":"customObjectPhysicalDelete","requestBodyPreview":{"objid":"o1"},"warning":"This physically )"
      R"(deletes a logically deleted custom object through setup-svc and cannot be rolled back by )"
      R"(deleteLogicCancel."})"
      "\n";
  // The dry run loads no settings: it works outside any project.
  TempDir elsewhere;
  fake_.ClearRequests();
  // Without --execute the plan is printed whatever the approval says, right, wrong or absent, and
  // a stray word changes nothing. The first list names its type because the loop cannot deduce one
  // from bare braces.
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"purge", "object", "", " o1 "},
        {"purge", "object", "P", "o1", "--approval", kPhrase, "stray"},
        {"purge", "object", "P", "o1", "--approval", "wrong"}}) {
    CliResult r = RunCli(Words(words), elsewhere.path());
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.out, plan);
  }
  EXPECT_EQ(ServiceRequests().size(), 0u);
  const std::pair<std::string, std::string> purge = {"/api/customObject/deletePhysics", R"({"objid":"o1"})"};
  ExpectRequests({"purge", "object", "P", " o1", "--execute", "--approval", kPhrase},
                 R"({"success":true})"
                 "\n",
                 {purge});
  // The last --approval wins, so the wrong "x" is overridden by the phrase. The flags may come in
  // either order and in the --name=value form.
  ExpectRequests(
      {"purge", "object", "P", "o1", "--approval=x", "--execute", std::string("--approval=") + kPhrase},
      R"({"success":true})"
      "\n",
      {purge});
}

TEST_F(ObjectCommandsTest, Refusals) {
  const std::string create_usage =
      "vellora create object <projectPath> <label> [nameLabel] <businessDescription> [--accessable <0|1|2>]";
  const std::string accessable =
      "vellora create object --accessable only supports 0 (private), 1 (public read), or 2 (public "
      "read/write)";
  const std::string approval =
      std::string("vellora purge object requires --approval ") + kPhrase + " when --execute is used";
  struct Case {
    const char* name;
    std::vector<std::string> words;
    std::string error;
  };
  // Pairs of near-identical input with different errors are deliberate here: "--accessable=" is an
  // unsupported value, while a trailing "--accessable" lacks one. In "create with two words" the
  // option and its 1 are taken out first, which leaves just the label and so gives the usage text.
  // An objid of "" and an id of null count as absent.
  const Case cases[] = {
      {"unknown filter", {"get", "object", "P", "custome"}, "unsupported object filter: custome"},
      {"filters compared exactly", {"get", "object", "P", "Custom"}, "unsupported object filter: Custom"},
      {"brief verbs", {"update", "brief", "P"}, "unsupported brief action: update"},
      {"object verbs", {"frob", "object", "P"}, "unsupported object action: frob"},
      {"fields without prefix", {"get", "fields", "P"}, "vellora get fields <projectPath> <prefix>"},
      {"create with two words", {"create", "object", "P", "A", "--accessable", "1"}, create_usage},
      {"create accessable 3", {"create", "object", "P", "A", "d", "--accessable", "3"}, accessable},
      {"create accessable empty", {"create", "object", "P", "A", "d", "--accessable="}, accessable},
      {"create accessable last",
       {"create", "object", "P", "A", "d", "--accessable"},
       "vellora create object --accessable requires one of 0, 1, or 2"},
      {"update without object",
       {"update", "object", "P"},
       "vellora update object <projectPath> <encodedCustomObjectJSON>"},
      {"update without id",
       {"update", "object", "P", R"({"objid":"","id":null})"},
       "vellora update object requires objid, objId, or id"},
      {"update from a missing file",
       {"update", "object", "P", "@missing.json"},
       "open missing.json: no such file or directory"},
      {"delete without id", {"delete", "object", "P"}, "vellora delete object <projectPath> <objid>"},
      {"delete with blank id",
       {"delete", "object", "P", "  "},
       "vellora delete object <projectPath> <objid>"},
      {"purge without id",
       {"purge", "object", "P"},
       std::string("vellora purge object <projectPath> <objid> [--execute --approval ") + kPhrase + "]"},
      {"purge blank id with execute",
       {"purge", "object", "P", " ", "--execute"},
       "vellora purge object: objid is required"},
      {"purge phrase case",
       {"purge", "object", "P", "o1", "--execute", "--approval", "izwgnkr_bcwkzq_jgednbjm_jbepva_faupruan"},
       approval},
      {"purge later phrase wins",
       {"purge", "object", "P", "o1", "--execute", "--approval", kPhrase, "--approval=x"},
       approval},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectRefused(c.words, c.error, "", Prefix(c.words));
  }
  // Checked after the whole table: a refusal has to come before the first request, or a rejected
  // command could already have changed something.
  EXPECT_EQ(fake_.request_count(), 0u);
}

// Letters are lowered and a run of other characters becomes one underscore, with none left at the
// ends: "  --Sales--Order 2--  " gives "sales_order_2". Non-ASCII letters count as separators, so
// "客户 VIP" gives "vip", and a label with nothing left gives "custom_object".
TEST(ObjectLabelSlug, Table) {
  const std::pair<const char*, const char*> cases[] = {{"Sales Order", "sales_order"},
                                                       {"  --Sales--Order 2--  ", "sales_order_2"},
                                                       {"订单", "custom_object"},
                                                       {"", "custom_object"},
                                                       {"A_b", "a_b"},
                                                       {"客户 VIP", "vip"}};
  for (const auto& [label, slug] : cases) EXPECT_EQ(modules::LabelToSlug(label), slug) << label;
}

// Flags and values are trimmed. The final "--approval" has no value after it and so leaves the
// earlier "a" in place, whereas "--approval= " does carry a value, an empty one, and clears it.
TEST(ObjectDestructiveFlags, LaterPhraseWinsAndTrailingApprovalIsIgnored) {
  modules::DestructiveFlags f =
      modules::ParseDestructiveFlags({" --execute ", "--approval", " a ", "--approval"});
  EXPECT_TRUE(f.execute);
  EXPECT_EQ(f.approval, "a");
  f = modules::ParseDestructiveFlags({"--approval=a", "x", "--approval= "});
  EXPECT_FALSE(f.execute);
  EXPECT_EQ(f.approval, "");
}

}  // namespace
}  // namespace vellora::test
