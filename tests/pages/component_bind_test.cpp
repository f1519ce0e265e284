/*
 * Runs the bind command and the component lookups behind it against a fake platform, then checks
 * both the printed result and the requests that went out. SetUp registers one component under the
 * id P1, and a test that needs another page, component or failure replaces that reply before its
 * next call. Layout rules are tested through dry runs, which return the proposed page without
 * posting a save, while the tests of lookup and reference hints call the pages functions directly.
 * Recorded requests accumulate within a test, so those that count them either clear the record
 * first or count from its start.
 */
#include "pages/component_bind.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "custom_page_fixture.h"
#include "jsonx/jsonx.h"
#include "pages/component_query.h"

namespace vellora::test {
namespace {

using nlohmann::json;

constexpr const char* kPcBindList = "/devconsole/custom/pc/1.0/post/pageCustomComp";
constexpr const char* kPcBindDetail = "/devconsole/custom/pc/1.0/post/detailCustomComp";

// Holds the two replies a bind needs to find its component: the list, which turns a name into the
// id P1, and the detail, which supplies the record that is bound. Both are fixed per path, so the
// detail answers with the same record whatever id is posted.
class PcBindTest : public CustomPageTest {
 protected:
  void SetUp() override {
    CustomPageTest::SetUp();
    fake_.On(
        "POST", kPcBindList,
        FakeResponse::Json(
            R"({"returnCode":"200","data":{"list":[{"id":"P1","compUniName":"component-sales-card"}]}})"));
    HoldComponent(R"({"id":"P1","compUniName":"component-sales-card","loadModel":"eager"})");
  }

  // `record` is pasted in as raw JSON text, so it must be a complete JSON value. A later call
  // takes the place of the record SetUp installed.
  void HoldComponent(const std::string& record) {
    fake_.On("POST", kPcBindDetail, FakeResponse::Json(R"({"returnCode":"200","data":)" + record + "}"));
  }

  // The layout a dry run proposes for `page_content` (a JSON array) with `options`.
  json ProposedLayout(const json& page_content, const std::vector<std::string>& options = {}) {
    // The page is stored with a pageLabel, so the layout is the only thing that varies between
    // calls.
    HoldPage(json{{"pageApi", "home"}, {"pageLabel", "Home"}, {"pageContent", page_content}}.dump());
    std::vector<std::string> words = {"bind", "pagecomponent",        project_.path(),
                                      "home", "component-sales-card", "--dry-run"};
    // The options go after --dry-run, at the very end, so a case can finish with an option that
    // has no value.
    words.insert(words.end(), options.begin(), options.end());
    CliResult r = Run(words);
    EXPECT_EQ(r.status, 0) << r;
    // A failed run has already been reported by the EXPECT above. The null returned here keeps the
    // parser away from output that is not JSON.
    return r.status == 0 ? jsonx::Parse(r.out)["proposed"]["payload"]["pageContent"] : json();
  }

  // Collects the bodies of the saves in the order they were sent. An empty result proves that a
  // run stopped before saving.
  std::vector<json> SavedBodies() const {
    std::vector<json> got;
    for (const RecordedRequest& r : fake_.RequestsTo("POST", kCustomPageSave))
      got.push_back(jsonx::Parse(r.body)["body"]);
    return got;
  }
};

TEST_F(PcBindTest, DryRunProposesAndARealBindSaves) {
  CliResult r = Run({"bind", "pagecomponent", project_.path(), "home", "component-sales-card", "--dry-run"});
  ASSERT_EQ(r.status, 0) << r;
  EXPECT_EQ(
      r.out,
      R"({"pageApi":"home","previous":{"componentRefs":[{"comId":"c1","embedded":false,"name":"component-sales-card",)"
      R"("version":"1.0.0","workspaceUrl":""}]},"proposed":{"componentId":"P1","componentName":"component-sales-card",)"
      R"("payload":{"canvasStyleData":"{}","compList":[{"compUniName":"component-sales-card","id":"P1"}],)"
      R"("id":"65a000000000000000000001","orgId":1234567890123,"pageApi":"home","pageContent":[{"comId":"P1",)"
      R"("componentInfo":{"component":"component-sales-card","id":"P1","loadModel":"eager"},)"
      R"("name":"component-sales-card","propObj":{},"version":"1.0.0"}],"pageLabel":"Home","renderVersion":"r1"}},)"
      R"("status":"dry_run"})"
      "\n");
  // Must come before the real bind below, because the saves recorded for this fixture add up.
  EXPECT_TRUE(SavedBodies().empty());

  // "plugin" reaches the same command as "pagecomponent", and the upper-case TRUE is read as true.
  // The page on the fake is unchanged by the dry run, so "previous" still shows c1.
  r = Run({"bind", "plugin", project_.path(), "home", "component-sales-card", "--embedded", "TRUE",
           "--workspace-url", "https://w"});
  ASSERT_EQ(r.status, 0) << r;
  EXPECT_EQ(r.out, R"({"current":{"componentId":"P1","componentName":"component-sales-card","detail":)" +
                       HomeSummary() +
                       R"(},"pageApi":"home","previous":{"componentRefs":[{"comId":"c1","embedded":false,)"
                       R"("name":"component-sales-card","version":"1.0.0","workspaceUrl":""}]},)"
                       R"("response":{"data":"saved","returnCode":"200"},"status":"updated"})"
                       "\n");
  ASSERT_EQ(SavedBodies().size(), 1u);
  const json saved = SavedBodies()[0];
  EXPECT_EQ(saved["compList"], jsonx::Parse(R"([{"compUniName":"component-sales-card","id":"P1"}])"));
  // The expected value is a string, not an array: the save sends pageContent as serialized JSON
  // text, while compList just above goes out as a real array. The dry run shows pageContent as an
  // array.
  EXPECT_EQ(
      saved["pageContent"],
      R"([{"comId":"P1","componentInfo":{"component":"component-sales-card","id":"P1","loadModel":"eager"},)"
      R"("embedded":true,"name":"component-sales-card","propObj":{"workspaceUrl":"https://w"},"version":"1.0.0"}])");

  // The save's own refusal.
  fake_.On("POST", kCustomPageSave, FakeResponse::Json(R"({"returnCode":"500","returnInfo":"locked"})"));
  r = Run({"bind", "plugins", project_.path(), "home", "component-sales-card"});
  EXPECT_EQ(r.status, 1);
  // The refusal comes after the request was made, yet standard output stays empty, so a caller
  // never reads a half result there.
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("Bind PageComponent Failed: locked"), std::string::npos) << r.err;
}

TEST_F(PcBindTest, TheEntryToRebindAndItsOptions) {
  // Carries its own workspaceUrl and embedded flag, so a case can tell values kept from the old
  // entry from values written by the bind.
  const json placeholder = {
      {"name", "placeholder"}, {"propObj", {{"workspaceUrl", "keep"}}}, {"embedded", true}};
  struct Case {
    const char* name;
    json content;
    std::vector<std::string> options;
    json expected;
  };
  // The keys a rebind overwrites in the chosen entry, whatever was there before.
  const json rebound = {
      {"comId", "P1"},
      {"componentInfo", {{"component", "component-sales-card"}, {"id", "P1"}, {"loadModel", "eager"}}},
      {"name", "component-sales-card"}};
  // Builds an expected entry in the order of precedence: the old entry, then the rebound keys,
  // then what the options set. For the placeholder, the name becomes component-sales-card while
  // propObj and embedded stay.
  auto with = [&](json base, const json& extra) {
    base.update(rebound);
    base.update(extra);
    return base;
  };
  // An entry whose name or component matches is chosen wherever it stands; without a match the
  // first entry is taken, as "first" is in the third case. "1" turns embedded on and "yes" turns
  // it off. A trailing --workspace-url without a value leaves propObj empty.
  const Case cases[] = {
      {"a placeholder is rebound and keeps its workspace",
       json::array({placeholder}),
       {"--embedded"},
       json::array({with(placeholder, json::object())})},
      {"the entry naming the component by component",
       json::array({placeholder, {{"component", "component-sales-card"}}}),
       {"--embedded", "yes"},
       json::array({placeholder, with({{"component", "component-sales-card"}, {"propObj", json::object()}},
                                      {{"embedded", false}})})},
      {"a differing name does not match through compUniName",
       json::array({{{"name", "first"}}, {{"name", "x"}, {"compUniName", "component-sales-card"}}}),
       {"--embedded", "1", "--workspace-url"},
       json::array({with({{"propObj", json::object()}}, {{"embedded", true}}),
                    {{"name", "x"}, {"compUniName", "component-sales-card"}}})},
      {"an empty layout gets one entry",
       json::array(),
       {},
       json::array({with({{"propObj", json::object()}}, json::object())})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ProposedLayout(c.content, c.options), c.expected);
  }

  // loadModel: the component's, else the entry's old one, else "lazy".
  HoldComponent(R"({"id":"P1","compUniName":"component-sales-card"})");
  // The old componentInfo is merged rather than replaced: "v" is unknown to the bind and still
  // survives beside the new component and id.
  EXPECT_EQ(ProposedLayout(
                json::array({{{"componentInfo", {{"loadModel", "old"}, {"v", 1}}}}}))[0]["componentInfo"],
            (json{{"component", "component-sales-card"}, {"id", "P1"}, {"loadModel", "old"}, {"v", 1}}));
  EXPECT_EQ(ProposedLayout(json::array())[0]["componentInfo"]["loadModel"], "lazy");
  EXPECT_TRUE(SavedBodies().empty());
}

TEST_F(PcBindTest, RefusalsBeforeAnySave) {
  const std::string usage =
      "vellora bind pagecomponent <projectPath> <pageApi> <componentIdOrName> [--embedded true|false] "
      "[--workspace-url <url>] [--dry-run]";
  // One argument short: the page is given but no component, so the usage text is the whole error.
  CliResult r = Run({"bind", "pagecomponent", project_.path(), "home"});
  EXPECT_EQ(r.err, Routed(usage));

  // Another entry keeps its own comId, which the new compList no longer holds.
  HoldPage(R"({"pageApi":"home","pageLabel":"Home","pageContent":[{"name":"a"},{"name":"b","comId":"c9"}]})");
  // Neither entry matches, so "a" is rebound to P1 and "b" is left alone with c9. The new compList
  // holds P1 only, which makes c9 dangling, and even a dry run refuses that.
  r = Run({"bind", "pagecomponent", project_.path(), "home", "component-sales-card", "--dry-run"});
  EXPECT_EQ(r.err, Routed(R"(customPage pageContent comId "c9" is not present in compList ids)"));

  // Without pageLabel a dry run passes and the real bind is refused by the save's own rules.
  HoldPage(R"({"pageApi":"home","pageContent":[]})");
  r = Run({"bind", "pagecomponent", project_.path(), "home", "component-sales-card", "--dry-run"});
  EXPECT_EQ(r.status, 0) << r;
  r = Run({"bind", "pagecomponent", project_.path(), "home", "component-sales-card"});
  EXPECT_EQ(r.err, Routed("customPage pageLabel is required"));

  // The held page still lacks its pageLabel, yet the error is about the component: the target is
  // checked before the page. An id made of blanks counts as missing.
  HoldComponent(R"({"id":" ","compUniName":"component-sales-card"})");
  r = Run({"bind", "pagecomponent", project_.path(), "home", "component-sales-card"});
  EXPECT_EQ(r.err, Routed("target pagecomponent id is required"));
  // An empty name does not stand in for the absent compUniName.
  HoldComponent(R"({"id":"P1","name":""})");
  r = Run({"bind", "pagecomponent", project_.path(), "home", "component-sales-card"});
  EXPECT_EQ(r.err, Routed("target pagecomponent compUniName is required"));
  EXPECT_TRUE(SavedBodies().empty());
}

TEST_F(PcBindTest, ResolutionTriesTheListForComponentNames) {
  // Returns the bodies posted to one path, so a test can tell which of the two lookups ran and
  // with what text.
  auto bodies = [&](const char* path) {
    std::vector<json> got;
    for (const RecordedRequest& r : fake_.RequestsTo("POST", path))
      got.push_back(jsonx::Parse(r.body)["body"]);
    return got;
  };
  const base::TypedPath project{project_.path(), project_.path()};

  // An id goes straight to the detail, as typed.
  fake_.ClearRequests();
  // The list is skipped because the reference lacks the "component-" prefix. The blank in " P1" is
  // posted unchanged.
  EXPECT_EQ(pages::ResolvePageComponentReference(project, " P1")["id"], "P1");
  EXPECT_TRUE(bodies(kPcBindList).empty());
  EXPECT_EQ(bodies(kPcBindDetail), (std::vector<json>{{{"id", " P1"}}}));

  // A name missing from the list falls back to the detail by id.
  fake_.ClearRequests();
  // The id P1 in the result is just the fake's fixed reply. The proof of the fallback is in the
  // recorded bodies: one list request, then a detail request with the name as its id.
  EXPECT_EQ(pages::ResolvePageComponentReference(project, "component-gone")["id"], "P1");
  EXPECT_EQ(bodies(kPcBindList).size(), 1u);
  EXPECT_EQ(bodies(kPcBindDetail), (std::vector<json>{{{"id", "component-gone"}}}));

  // When the detail fails too, the list's failure is the answer.
  fake_.On("POST", kPcBindDetail, FakeResponse::Json(R"({"returnCode":"404","msg":"none"})"));
  EXPECT_EQ(CustomPageErrorOf([&] { pages::ResolvePageComponentReference(project, "component-gone"); }),
            R"(pagecomponent "component-gone" not found)");
  // A plain id gets the same wording, and the platform's own "none" is not shown.
  EXPECT_EQ(CustomPageErrorOf([&] { pages::ResolvePageComponentReference(project, "X9"); }),
            R"(pagecomponent "X9" not found)");
}

// The folder `create pagecomponent` made stands for the component it holds, as pull takes it: the
// list entry of its element name, else its stored id; a folder name the project does not hold is
// looked up on the platform as before.
TEST_F(PcBindTest, AFolderOfTheProjectNamesItsComponent) {
  const base::TypedPath project{project_.path(), project_.path()};
  // The two values lead to different ids, P1 through the list and P-stored through devid, so the
  // posted id shows which route was taken.
  project_.Write("frontend/pagecomponents/sales-card/config.json",
                 R"({"component":"component-sales-card","devid":"P-stored"})");
  fake_.ClearRequests();
  EXPECT_EQ(pages::ResolvePageComponentReference(project, "sales-card")["id"], "P1");
  EXPECT_EQ(fake_.RequestsTo("POST", kPcBindDetail).size(), 1u);
  EXPECT_EQ(jsonx::Parse(fake_.RequestsTo("POST", kPcBindDetail)[0].body)["body"], (json{{"id", "P1"}}));

  // With the list emptied, the element name finds nothing and only devid is left to use.
  fake_.On("POST", kPcBindList, FakeResponse::Json(R"({"returnCode":"200","data":{"list":[]}})"));
  fake_.ClearRequests();
  pages::ResolvePageComponentReference(project, "sales-card");
  EXPECT_EQ(jsonx::Parse(fake_.RequestsTo("POST", kPcBindDetail).at(0).body)["body"], (json{{"id", "P-stored"}}))
      << "not in the list: the stored id";

  HoldPage(R"({"id":"p1","pageApi":"home","pageLabel":"Home","pageContent":[]})");
  // The list is still empty here, so this dry run succeeds through the stored id.
  CliResult r = Run({"bind", "pagecomponent", project.open, "home", "sales-card", "--dry-run"});
  EXPECT_EQ(r.status, 0) << r;
}

TEST_F(PcBindTest, ReferenceHintsPerStatus) {
  // Three entries for three situations: the component's name without a comId, the same name with
  // P1, and an unrelated component Z.
  HoldPage(
      R"({"id":"p1","pageApi":"home","pageLabel":"Home","pageContent":[{"name":"component-sales-card"},)"
      R"({"name":"component-sales-card","comId":"P1","propObj":{"url":"u"}},{"name":"zzz","comId":"Z"}]})");
  // The second list entry has no pageApi and adds no hints; otherwise the expected lists below
  // would be longer.
  fake_.On("POST", kCustomPageList,
           FakeResponse::Json(R"({"returnCode":"200","data":{"list":[{"pageApi":"home"},{"label":"x"}]}})"));
  const base::TypedPath project{project_.path(), project_.path()};
  // The "-" appears only when a hint lacks currentComponentId, so a status ending in a bare colon
  // means the key is there and empty.
  auto statuses = [&](const std::string& name, const std::string& id) {
    std::vector<std::string> got;
    for (const json& hint : pages::PageComponentCustomPageReferenceHints(project, name, id))
      got.push_back(hint["status"].get<std::string>() + ":" + hint.value("currentComponentId", "-"));
    return got;
  };
  // Entries are picked by name and then compared by id: the empty comId differs from P1 and is
  // stale, the second equals it, and zzz is left out.
  EXPECT_EQ(statuses("component-sales-card", "P1"),
            (std::vector<std::string>{"stale_component_reference:", "same_component_latest_version:P1"}));
  // Without a published id there is nothing to compare with, so both matches are reported as
  // unknown.
  EXPECT_EQ(statuses("component-sales-card", ""),
            (std::vector<std::string>{"referenced_component_unknown:", "referenced_component_unknown:P1"}));
  // An empty name filters nothing out, so all three entries are compared with Z.
  EXPECT_EQ(statuses("", "Z"),
            (std::vector<std::string>{"stale_component_reference:", "stale_component_reference:P1",
                                      "same_component_latest_version:Z"}));
  // No match yields one explicit not_referenced hint instead of an empty list.
  EXPECT_EQ(pages::PageComponentCustomPageReferenceHints(project, "component-none", "P1"),
            (std::vector<json>{{{"componentName", "component-none"},
                                {"publishedComponentId", "P1"},
                                {"status", "not_referenced"}}}));
  // The entry stores its address under propObj "url", and the hint reports it as workspaceUrl.
  EXPECT_EQ(
      pages::PageComponentCustomPageReferenceHints(project, "component-sales-card", "P1")[1]["workspaceUrl"],
      "u");
  // Three calls through `statuses` and two direct ones make five: each call fetches the page list
  // once and nothing is cached between them.
  EXPECT_EQ(fake_.RequestsTo("POST", kCustomPageList).size(), 5u);

  // One failing detail ends the whole check.
  fake_.On("POST", kCustomPageDetail, FakeResponse::Json(R"({"returnCode":"500","returnInfo":"gone"})"));
  // rfind with position 0 is a prefix test, so text after "gone" is allowed.
  EXPECT_EQ(CustomPageErrorOf([&] {
              pages::PageComponentCustomPageReferenceHints(project, "", "");
            }).rfind("Get CustomPage Details Failed: gone", 0),
            0u);
}

}  // namespace
}  // namespace vellora::test
