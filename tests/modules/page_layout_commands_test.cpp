/*
 * Turns accepted forms of the pagelayout command into requests and checks the endpoint and body of
 * each, then checks that malformed forms are refused before a request is sent. Both tests are
 * tables run by one loop, with the entry's name put in the failure trace. A single wildcard answer
 * serves every POST, so a wrong path shows up in the recorded request and not as a missing answer.
 * The layout saves share one sample payload and the normalised text expected from it.
 */
#include "modules/page_layout_commands.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "highcode/fixture.h"
#include "shortcuts/shortcuts.h"

namespace vellora::test {
namespace {

using nlohmann::json;

class PageLayoutCommandsTest : public HighcodeTest {
 protected:
  void SetUp() override {
    ModulesTest::SetUp();
    fake_.On("POST", "*", FakeResponse::Json(R"({"success":false,"msg":"<x>"})"));
  }
  // Gives the provider line expected on stderr for refused shortcut commands, or nothing. It needs
  // at least two words.
  static std::string LayoutPrefix(const std::vector<std::string>& words) {
    return shortcuts::IsLowCodeShortcut(words[0], words[1]) ? kProviderLine : "";
  }
};

// Holds what a save must remove: title and layoutId at the top, and sortOrder, canDeleteSection,
// categoriesAllowed and canChangeColumns in the section. Its id is spelled sectionid, so the save
// also has to add sectionId. The top-level layoutId serves as the fallback id when the command
// gives none.
constexpr const char* kLayout =
    R"({"layoutId":"own","title":"t","sections":[{"sectionid":"s1","sortOrder":3,"canDeleteSection":true,)"
    R"("categoriesAllowed":[],"canChangeColumns":false,"fields":[{"b":"<1>","a":2}]}]})";
constexpr const char* kLayoutText =
    R"({"sections":[{"fields":[{"a":2,"b":"\u003c1\u003e"}],"sectionId":"s1","sectionid":"s1"}]})";

TEST_F(PageLayoutCommandsTest, FormsPostTheirBodies) {
  // Entries with "@layout.json" read this file; others pass the same payload inline and expect the
  // same text.
  project_.Write("layout.json", kLayout);
  struct Case {
    const char* name;
    std::vector<std::string> words;  // "P" stands for the project path
    // Written without the leading "/setup/api", which the loop adds before comparing.
    std::string path;
    // nlohmann::json reads a list of pairs that start with a text as an object, so {{"prefix",
    // "acc"}} means {"prefix":"acc"}.
    json body;
  };
  // Several entries pin down which source wins. A layout id given as a word comes first; if it is
  // empty, data.layoutId beats the top-level one, so 7 is sent as "7" and not "own". A dynamic
  // create is the reverse: the JSON's own layoutId "L9" beats the word "L1". Enable lets the words
  // win again, so id "x" and isActive false become "d1" and true. The text "50% off" must survive
  // as it is, although a percent sign could be mistaken for the start of an encoded byte.
  const Case cases[] = {
      {"plain get trims the prefix",
       {"get", "pagelayout", "P", " acc "},
       "/layout/queryPageLayout",
       {{"prefix", "acc"}}},
      {"kind words are case-sensitive",
       {"get", "pagelayout", "P", "Row", "L1"},
       "/layout/queryPageLayout",
       {{"prefix", "Row"}}},
      {"desktop is the plain form",
       {"get", "pagelayout", "", "desktop", "acc"},
       "/layout/queryPageLayout",
       {{"prefix", "acc"}}},
      {"detail without blank type",
       {"detail", "pagelayout", "P", "o1", "L1", " "},
       "/modifyLayoutSolvane/queryLayout",
       {{"objId", "o1"}, {"layoutId", "L1"}}},
      {"detail with type",
       {"detail", "pagelayout", "P", "o1", "L1", "t"},
       "/modifyLayoutSolvane/queryLayout",
       {{"objId", "o1"}, {"layoutId", "L1"}, {"type", "t"}}},
      {"desktop save normalises the layout",
       {"update", "pagelayout", "P", "L1", "@layout.json"},
       "/modifyLayoutSolvane/saveLayout",
       {{"layoutId", "L1"}, {"layoutJson", kLayoutText}}},
      {"layout id from the payload",
       {"save", "pagelayout", "P", "", kLayout},
       "/modifyLayoutSolvane/saveLayout",
       {{"layoutId", "own"}, {"layoutJson", kLayoutText}}},
      {"data array of sections and data.layoutId",
       {"save", "pagelayout", "P", "",
        R"({"layoutId":"own","data":{"layoutId":7,"sections":[{"sectionId":"a"}]}})"},
       "/modifyLayoutSolvane/saveLayout",
       {{"layoutId", "7"}, {"layoutJson", R"({"sections":[{"sectionId":"a"}]})"}}},
      {"row get",
       {"get", "pagelayout", "P", "row", "p1", "L1"},
       "/modifyLayoutSolvane/queryMultiLayout",
       {{"prefix", "p1"}, {"layoutId", "L1"}}},
      {"row save",
       {"save", "pagelayout", "P", "multi", "L1", "a,b", " c"},
       "/modifyLayoutSolvane/saveMultiLayout",
       {{"layoutId", "L1"}, {"selectedrequiredFields", "a,b"}, {"selectedFieldIds", " c"}}},
      {"hover save with relation list",
       {"update", "pagelayout", "P", "mini", "L1", "f", "[1]"},
       "/modifyLayoutSolvane/saveMiniLayout",
       {{"layoutId", "L1"}, {"selectedFieldIds", "f"}, {"miniRelationlistjson", "[1]"}}},
      {"hover get",
       {"query", "pagelayout", "P", "hover", "L1"},
       "/modifyLayoutSolvane/queryMiniLayout",
       {{"layoutId", "L1"}}},
      {"mobile save",
       {"save", "pagelayout", "P", "mobile", "L2", "@layout.json"},
       "/modifyLayoutSolvane/saveLayout",
       {{"layoutId", "L2"}, {"layoutJson", kLayoutText}, {"type", "mobile"}}},
      {"mobile buttons",
       {"buttons", "pagelayout", "P", "mobileLayout", "L2"},
       "/modifyLayoutSolvane/queryMobileLayoutButton",
       {{"layoutId", "L2"}, {"type", "mobile"}}},
      {"pc then mobile",
       {"editInfo", "pagelayout", "P", "pc", "mobile", "o", "L"},
       "/modifyLayoutSolvane/queryLayout",
       {{"objId", "o"}, {"layoutId", "L"}, {"type", "mobile"}}},
      {"dynamic create with id and object",
       {"create", "pagelayout", "P", "dynamic", "L1", R"({"n":1})"},
       "/dynamicPageLayout/add",
       {{"n", 1}, {"layoutId", "L1"}}},
      {"dynamic create keeps its own layoutId",
       {"add", "pagelayout", "P", "dynamic", "L1", R"({"layoutId":"L9"})"},
       "/dynamicPageLayout/add",
       {{"layoutId", "L9"}}},
      {"dynamic raw JSON with a percent sign",
       {"save", "pagelayout", "P", "dynamic", R"({"name":"50% off"})"},
       "/dynamicPageLayout/editDynamic",
       {{"name", "50% off"}}},
      {"dynamic enable: the words win",
       {"enable", "pagelayout", "P", "dynamic", "d1", R"({"isActive":false,"id":"x","k":1})"},
       "/dynamicPageLayout/editDynamic",
       {{"id", "d1"}, {"isActive", true}, {"k", 1}}},
      {"dynamic deactivate",
       {"deactivate", "pagelayout", "P", "dynamic", "d1"},
       "/dynamicPageLayout/editDynamic",
       {{"id", "d1"}, {"isActive", false}}},
      {"dynamic list",
       {"getList", "pagelayout", "P", "dynamic", "L1"},
       "/dynamicPageLayout/getDynamicLayoutList",
       {{"layoutId", "L1"}}},
      {"dynamic detail",
       {"detail", "pagelayout", "P", "dynamic", "d1"},
       "/dynamicPageLayout/queryDynamicPageLayout",
       {{"id", "d1"}}},
      {"dynamic remove",
       {"remove", "pagelayout", "P", "dynamic", "d1"},
       "/dynamicPageLayout/deleteDynamicLayout",
       {{"id", "d1"}}},
      {"main condition save",
       {"save", "pagelayout", "P", "main-condition", R"({"c":1})"},
       "/dynamicPageLayout/saveMainCondition",
       {{"c", 1}}},
      {"action delete",
       {"delete", "pagelayout", "P", "dynamicAction", R"({"actionId":"a1"})"},
       "/dynamicPageLayout/deleteAction",
       {{"actionId", "a1"}}},
      {"condition delete by id within its layout",
       {"delete", "pagelayout", "P", "second-condition", "L1", R"({"id":7})"},
       "/dynamicPageLayout/deleteSecondCondition",
       {{"id", 7}, {"layoutId", "L1"}}},
      {"plain create through the table",
       {"create", "pagelayout", "P", R"({"a":1})"},
       "/layout/cloneLayout",
       {{"a", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The expected output has sorted keys, so msg comes before success although the answer has
    // them the other way round.
    RecordedRequest req = ExpectOnePost(c.words, "{\"msg\":\"\\u003cx\\u003e\",\"success\":false}\n");
    EXPECT_EQ(req.path, "/setup/api" + c.path);
    // Parsing an empty text would throw, so an empty body is read as null. That still fails the
    // comparison, as the entries expect objects, but with a readable message.
    EXPECT_EQ(json::parse(req.body.empty() ? "null" : req.body), c.body);
  }
}

// Covers missing words, broken layout payloads, unknown verbs and deletes that name no record. The
// error texts are compared too, so rewording a message in the command means changing it here.
TEST_F(PageLayoutCommandsTest, Refusals) {
  struct Case {
    const char* name;
    std::vector<std::string> words;
    std::string error;
  };
  // The usage text names the main verb and not the one typed: "save" is answered with the update
  // usage and "remove" with the delete usage. A sectionId of "<nil>" counts as missing. When the
  // first word after dynamic is an unreadable file, the file error is reported instead of taking
  // "@gone.json" as a layout id. For child deletes a blank id, or a body that names just the
  // layout, is refused, because neither says which record to remove.
  const Case cases[] = {
      {"get without prefix", {"get", "pagelayout", "P"}, "vellora get pagelayout <projectPath> <prefix>"},
      {"detail with one word",
       {"detail", "pagelayout", "P", "o1"},
       "vellora detail pagelayout <projectPath> <objId> <layoutId> [type]"},
      {"save with one word",
       {"save", "pagelayout", "P", "L1"},
       "vellora update pagelayout <projectPath> <layoutId> <encodedLayoutJSON>"},
      {"no sections",
       {"update", "pagelayout", "P", "L1", R"({"data":{"x":1}})"},
       "invalid layout payload: sections is required and must be an array"},
      {"section not an object",
       {"update", "pagelayout", "P", "L1", R"({"sections":[1]})"},
       "invalid layout payload: each section must be an object"},
      {"section without id",
       {"update", "pagelayout", "P", "L1", R"({"sections":[{"sectionId":"<nil>"}]})"},
       "invalid layout payload: each section must include sectionId"},
      {"no layout id", {"update", "pagelayout", "P", "", R"({"sections":[]})"}, "layoutId is required"},
      {"mobile without sections",
       {"update", "pagelayout", "P", "mobile", "L1", "{}"},
       "invalid layout payload: sections is required and must be an array"},
      {"row save with two words",
       {"save", "pagelayout", "P", "row", "L1", "a"},
       "vellora save pagelayout <projectPath> row <layoutId> <requiredFieldIds> <optionalFieldIds>"},
      {"row unknown verb", {"frob", "pagelayout", "P", "row"}, "unsupported row pagelayout action: frob"},
      {"hover get without id",
       {"get", "pagelayout", "P", "hover"},
       "vellora get pagelayout <projectPath> hover <layoutId>"},
      {"dynamic remove names delete",
       {"remove", "pagelayout", "P", "dynamic"},
       "vellora delete pagelayout <projectPath> dynamic <dynamicLayoutId>"},
      {"dynamic enable without id",
       {"enable", "pagelayout", "P", "dynamic"},
       "vellora enable|disable pagelayout <projectPath> dynamic <dynamicLayoutId>"},
      {"dynamic unreadable file is no layout id",
       {"create", "pagelayout", "P", "dynamic", "@gone.json", R"({"a":1})"},
       "open gone.json: no such file or directory"},
      {"main condition without body",
       {"delete", "pagelayout", "P", "main-condition"},
       "vellora delete pagelayout dynamic-main-condition requires an encoded JSON body"},
      // A destructive request never carries an empty id.
      {"dynamic delete with an empty id",
       {"delete", "pagelayout", "P", "dynamic", ""},
       "vellora delete pagelayout <projectPath> dynamic <dynamicLayoutId>"},
      {"dynamic remove with a blank id",
       {"remove", "pagelayout", "P", "dynamic", " \t"},
       "vellora delete pagelayout <projectPath> dynamic <dynamicLayoutId>"},
      {"child delete of an empty object",
       {"delete", "pagelayout", "P", "dynamic-action", "{}"},
       "vellora delete pagelayout dynamic-action: the JSON body names no record to delete (give \"id\")"},
      {"child delete naming only its layout",
       {"delete", "pagelayout", "P", "main-condition", "L1", R"({"id":" ","name":"x"})"},
       "vellora delete pagelayout dynamic-main-condition: the JSON body names no record to delete (give "
       "\"id\")"},
      {"action get",
       {"get", "pagelayout", "P", "dynamic-action", R"({"a":1})"},
       "unsupported dynamic-action pagelayout action: get"},
      {"plain unknown verb", {"frob", "pagelayout", "P"}, "unsupported pagelayout action: frob"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // LayoutPrefix looks at the verb as well, so the provider line is expected for those verbs
    // that are shortcuts and not for the rest.
    ExpectRefused(c.words, c.error, "", LayoutPrefix(c.words));
  }
  // One check after the loop covers the table: no refused form may have reached the service.
  EXPECT_EQ(fake_.request_count(), 0u);
}

}  // namespace
}  // namespace vellora::test
