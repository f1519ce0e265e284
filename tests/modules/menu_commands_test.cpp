/*
 * Checks the menu commands against a fake setup service. An update is two requests: the first
 * reads the tab by its id, the second saves the user's object as given, and a failed read must
 * prevent the save. Other verbs take one request, and refused commands send none.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "highcode/fixture.h"
#include "shortcuts/shortcuts.h"

namespace vellora::test {
namespace {

class MenuCommandsTest : public HighcodeTest {
 protected:
  void SetUp() override {
    ModulesTest::SetUp();
    fake_.On("POST", "*", FakeResponse::Json(R"({"success":false,"msg":"<x>"})"));
  }
  // Reads the first two words without a size check, so callers must pass at least a verb and a
  // module.
  static std::string MenuPrefix(const std::vector<std::string>& words) {
    return shortcuts::IsLowCodeShortcut(words[0], words[1]) ? kProviderLine : "";
  }
};

TEST_F(MenuCommandsTest, UpdateReadsTheTabThenSavesTheObjectUnchanged) {
  const std::string out = "{\"msg\":\"\\u003cx\\u003e\",\"success\":false}\n";
  struct Case {
    const char* name;
    std::string tab;
    std::string id;
  };
  // A usable id is preferred to tabid, and a blank one is skipped. The read carries the id trimmed
  // and as a string, even when it was given as a number.
  const Case cases[] = {
      {"tabId only", R"({"tabId":"t1","name":" Home "})", "t1"},
      {"id first, number kept exact", R"({"id":1234567890123456789,"tabid":"x"})", "1234567890123456789"},
      {"blank id passed over", R"({"id":"","tabid":" t2 "})", "t2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake_.ClearRequests();
    std::vector<std::string> words = {"update", "menu", project_.path(), c.tab};
    CliResult r = Run(words);
    ASSERT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.out, out);
    EXPECT_EQ(r.err, MenuPrefix(words));
    std::vector<RecordedRequest> got = ServiceRequests();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].path, "/setup/api/customTab/updatetab");
    EXPECT_EQ(nlohmann::json::parse(got[0].body), (nlohmann::json{{"id", c.id}}));
    EXPECT_EQ(got[1].path, "/setup/api/customTab/updatesavetab");
    // Compares parsed values, so key order is free but content is not: " Home " keeps its spaces
    // and a numeric id stays a number.
    EXPECT_EQ(nlohmann::json::parse(got[1].body), nlohmann::json::parse(c.tab));
  }
}

TEST_F(MenuCommandsTest, FailedReadStopsBeforeTheSave) {
  // Only the read path fails; the save would still get the answer set for "*".
  fake_.On("POST", "/setup/api/customTab/updatetab", FakeResponse{500, {}, "down"});
  CliResult r = Run({"update", "menu", project_.path(), R"({"id":"t1"})"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(ServiceRequests().size(), 1u);
}

TEST_F(MenuCommandsTest, OtherVerbsUseTheTable) {
  RecordedRequest req =
      ExpectOnePost({"get", "menu", "P"}, "{\"msg\":\"\\u003cx\\u003e\",\"success\":false}\n");
  EXPECT_EQ(req.path, "/setup/api/customTab/queryTabList");
}

TEST_F(MenuCommandsTest, Refusals) {
  struct Case {
    const char* name;
    std::vector<std::string> words;
    std::string error;
  };
  const Case cases[] = {
      {"no object", {"update", "menu", "P"}, "vellora update menu <projectPath> <encodedMenuJSON>"},
      {"no id",
       {"update", "menu", "P", R"({"name":"x","id":null})"},
       "vellora update menu requires id, tabid, or tabId"},
      {"unreadable file", {"update", "menu", "P", "@gone.json"}, "open gone.json: no such file or directory"},
      {"unknown verb", {"frob", "menu", "P"}, "unsupported menu action: frob"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectRefused(c.words, c.error, "", MenuPrefix(c.words));
  }
  // Checked once after the loop, so it covers every case in the table.
  EXPECT_EQ(fake_.request_count(), 0u);
}

}  // namespace
}  // namespace vellora::test
