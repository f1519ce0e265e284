/*
 * Tests how visual pages and custom components of a meridane project are checked, created,
 * published and managed remotely. The two source tests call the validators directly; the others
 * run the command line against the fixture's fake application. They plant files and canned
 * answers, run a command, and compare its exit status and output, the files on disk and the
 * recorded forms. Requests accumulate during a test, so later steps look at the last one or at
 * totals.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "highcode/meridane/page_templates.h"
#include "highcode/meridane/pages.h"
#include "jsonx/jsonx.h"
#include "meridane_fixture.h"
#include "support/golden.h"

namespace vellora::test {
namespace {

using nlohmann::json;

// The smallest page source published here: a lone self-closing declaration, which is all the
// source check demands.
constexpr const char* kPageTag = "<vl:page type=\"normal\" />\n";

TEST(MeridaneSourceTest, VisualPageRules) {
  const std::string start = "meridane visualPage must start with a self-closing <vl:page ... /> declaration";
  // Pairs of source and expected error, empty when accepted. White space and letter case do not
  // matter for the opening tag, but other markup before it or a missing slash does. With both
  // tokens present "<%" is reported although "<jsp:" stands earlier, so the order of the checks is
  // pinned too. The last row passes because "@" and the package name stand outside a vl block.
  const std::pair<std::string, std::string> cases[] = {
      {"  \n<VL:PAGE title=\"x\"/>\n<div>ok</div>", ""},
      {"<br/><vl:page />", start},
      {"<vl:page>", start},
      {"<vl:page/> < % out %>", "meridane visualPage contains forbidden raw JSP token \"<%\""},
      {"<vl:page/><jsp:include page=\"a\"/><%",
       "meridane visualPage contains forbidden raw JSP token \"<%\""},
      {"<vl:page/><JSP:include page=\"a\"/>",
       "meridane visualPage contains forbidden raw JSP token \"<jsp:\""},
      {"<vl:page/><vl> int a; @Override </vl>",
       "meridane visualPage vl block contains forbidden definition/import token \"@\""},
      {"<vl:page/><vl!>\nCom.Kestrune.x y;</vl!>",
       "meridane visualPage vl block contains forbidden definition/import token \"com.kestrune.\""},
      {"<vl:page/><vl>a</vl><p>@home org.apache.cayenne</p>", ""},
  };
  for (const auto& [source, error] : cases) {
    // The init-capture turns the structured binding into an ordinary reference, since not every
    // compiler lets a lambda capture such a binding by name.
    EXPECT_EQ(ErrorOf([&source = source] { highcode::ValidateMeridaneVisualPage(source); }), error) << source;
  }
}

TEST(MeridaneSourceTest, ComponentRules) {
  const std::string wrap =
      "meridane customComponent must start with <vl:component> and end with </vl:component>";
  auto token = [](const char* t) {
    return std::string("meridane customComponent contains forbidden nested/raw JSP token \"") + t + "\"";
  };
  // Rows with several offences fix the order of reporting: "<%" wins over an earlier "<jsp:", and
  // "<component:" over the stray closing tag. The outer </vl:component> is no offence, because
  // "</vl:" does not match the forbidden "</component".
  const std::pair<std::string, std::string> cases[] = {
      {" \n <VL:Component>\n<div/>\n</vl:component>\n", ""},
      {"<vl:component>", wrap},
      {"<div><vl:component></vl:component>", wrap},
      {"<vl:component><jsp:x/><%</vl:component>", token("<%")},
      {"<vl:component><jsp:x/></vl:component>", token("<jsp:")},
      {"<vl:component><component:card/></component></vl:component>", token("<component:")},
      {"<vl:component></component></vl:component>", token("</component")},
      {"<vl:component><vl>com.vellora.X x;</vl></vl:component>",
       "meridane customComponent vl block contains forbidden definition/import token \"com.vellora.\""},
  };
  for (const auto& [source, error] : cases) {
    EXPECT_EQ(ErrorOf([&source = source] { highcode::ValidateMeridaneComponent(source); }), error) << source;
  }
  // The scaffolds pass their own checks.
  EXPECT_EQ(ErrorOf([] { highcode::ValidateMeridaneVisualPage(highcode::VisualPageTemplate()); }), "");
  EXPECT_EQ(ErrorOf([] { highcode::ValidateMeridaneComponent(highcode::CustomComponentTemplate()); }), "");
}

// create, then publish: the form, the identity lookups, the id written back and the receipt.
TEST_F(MeridaneCommandTest, VisualPageCreateAndPublish) {
  // The argument is trimmed and cut to its last path segment, so " pages/Demo " creates
  // visualpage/Demo.
  CliResult created = Run({"create", "visualPage", " pages/Demo "});
  ASSERT_EQ(created.status, 0) << created;
  EXPECT_EQ(created.out, "");
  EXPECT_EQ(created.err, "Created meridane VisualPage: " + project_.Path("visualpage/Demo") + "\n");
  EXPECT_EQ(project_.Read("visualpage/Demo/Demo.jsp"), highcode::VisualPageTemplate());
  // The scaffold has no id, and that absence makes the first publish below look the page up by
  // name.
  EXPECT_EQ(project_.Read("visualpage/Demo/config.json"),
            "{\n  \"appliedmobile\": \"false\",\n  \"folderid\": \"wgd\",\n  \"functiontype\": \"P\",\n"
            "  \"label\": \"Demo\",\n  \"name\": \"Demo\",\n  \"versiontype\": \"oldsystem\"\n}\n");
  EXPECT_EQ(Logins(), 0u);

  detail_page_ = "<input name=\"visualPage.name\" value=\"Demo\">";
  CliResult published = Run({"publish", "visualPage", "visualpage/Demo", "P"});
  ASSERT_EQ(published.status, 0) << published;
  ExpectGolden(published.out, "tests/highcode/testdata/meridane/publish_visualpage.json");
  EXPECT_EQ(published.err, "");
  json config = jsonx::ReadObjectFile(project_.Path("visualpage/Demo/config.json"));
  EXPECT_EQ(config["id"], "R100");

  // With no recorded id the list is searched once, by name. The default list is an empty table, so
  // nothing matches and the save goes out as a new page.
  auto lookups = WithM("list");
  ASSERT_EQ(lookups.size(), 1u);
  EXPECT_EQ(lookups[0].path, "/page.action");
  EXPECT_EQ(Field(lookups[0], "sname"), "Demo");
  auto saves = WithM("save");
  ASSERT_EQ(saves.size(), 1u);
  // Field gives "<absent>" for a missing field, so "" here proves that the id is sent, only
  // without a value.
  EXPECT_EQ(Field(saves[0], "visualPage.id"), "");
  EXPECT_EQ(Field(saves[0], "visualPage.label"), "Demo");
  EXPECT_EQ(Field(saves[0], "visualPage.versiontype"), "oldsystem");
  EXPECT_EQ(Field(saves[0], "visualPage.pageSource"), highcode::VisualPageTemplate());
  EXPECT_EQ(Field(WithM("detail").at(0), "id"), "R100");

  // A second publish sends the recorded id.
  CliResult again = Run({"publish", "visualPage", "Demo"});
  ASSERT_EQ(again.status, 0) << again;
  EXPECT_EQ(Field(WithM("save").back(), "visualPage.id"), "R100");
  // The total stays at the one lookup of the first publish, because the id now in config.json
  // makes another unnecessary.
  EXPECT_EQ(WithM("list").size(), 1u);
}

// The label from config.json is sent and is part of the identity: of two listed pages named Demo
// only the one that also shows the label is taken, before the save.
TEST_F(MeridaneCommandTest, VisualPageLabelIsPartOfTheIdentity) {
  project_.Write("visualpage/Demo/Demo.jsp", kPageTag);
  project_.Write("visualpage/Demo/config.json", "{\"label\": \"Demo page\", \"folderid\": \" \"}\n");
  // Both rows carry the name, but P1 shows "Other" where the label should be. P2 matches although
  // its cells read " demo " and "DEMO PAGE", so surrounding blanks and letter case are ignored in
  // the comparison.
  list_page_ =
      "<table><tr class=\"dataRow\"><td><a class=\"xxx\" id=\"P1\" href=\"#\">Edit</a></td><td>Demo</td>"
      "<td>Other</td></tr>\n<tr class=\"dataRow\"><td><a class=\"xxx\" id=\"P2\" href=\"#\">Edit</a></td>"
      "<td> demo </td><td>DEMO PAGE</td></tr></table>";
  detail_page_ = "<p>Demo</p><p>Demo page</p>";
  // Without the header the save answer names no record, which leaves the id found before the save
  // as the one to report; the receipt calls that source preflight_recovery.
  saved_id_ = "";
  CliResult r = Run({"publish", "visualPage", "Demo"});
  ASSERT_EQ(r.status, 0) << r;
  EXPECT_EQ(
      r.out,
      R"({"operation":"publish","resource":"visualPage","status":"submitted","httpStatus":200,)"
      R"("idResolution":"resolved","id":"P2","configUpdated":true,"resolutionSource":"preflight_recovery",)"
      R"("verification":"detail"})"
      "\n");
  auto saves = WithM("save");
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_EQ(Field(saves[0], "visualPage.id"), "P2");
  EXPECT_EQ(Field(saves[0], "visualPage.label"), "Demo page");
  // The blank folderid counts as unset and goes out as the default "wgd". The default is used for
  // the form only: the file keeps its " " and gains just the id.
  EXPECT_EQ(Field(saves[0], "visualPage.folderid"), "wgd");
  EXPECT_EQ(jsonx::ReadObjectFile(project_.Path("visualpage/Demo/config.json")),
            (json{{"folderid", " "}, {"id", "P2"}, {"label", "Demo page"}}));
}

// The id write-back fails on a full disk: the receipt is printed, then exit status 1.
TEST_F(MeridaneCommandTest, VisualPageWriteBackFailure) {
  project_.Write("visualpage/Demo/Demo.jsp", kPageTag);
  project_.Write("visualpage/Demo/config.json", "{\"label\": \"Demo page\"}\n");
  detail_page_ = "Demo / Demo page";
  // The disk fills while the save is being answered, so the login and the save succeed and the
  // write of the id into config.json is what fails.
  CliResult r = RunFillingDiskAtSave({"publish", "visualPage", "Demo", "P"});
  EXPECT_EQ(r.status, 1);
  // Standard output still carries a complete receipt, with configUpdated false, so a caller learns
  // the id R100 even though the command fails.
  EXPECT_EQ(
      r.out,
      R"({"operation":"publish","resource":"visualPage","status":"submitted","httpStatus":200,)"
      R"("idResolution":"resolved","id":"R100","configUpdated":false,"resolutionSource":"response_header",)"
      R"("verification":"detail"})"
      "\n");
  EXPECT_TRUE(r.err.find("Meridane publish resolved id R100, but local config update failed: ") !=
              std::string::npos)
      << r.err;
  // The old text survives byte for byte; a write that first emptied the file would fail here.
  EXPECT_EQ(project_.Read("visualpage/Demo/config.json"), "{\"label\": \"Demo page\"}\n");
  EXPECT_EQ(Field(WithM("save").at(0), "visualPage.label"), "Demo page");
}

// Bad input stops before any request and writes nothing.
TEST_F(MeridaneCommandTest, PagesRefuseBadInput) {
  project_.Write("visualpage/Bad/Bad.jsp", "<br/>\n<vl:page />");
  project_.Write("visualpage/Demo/Demo.jsp", kPageTag);
  project_.Write("visualpage/Demo/config.json", "[1]\n");
  project_.Write("visualpage/Old/Old.jsp", "kept");
  project_.Write("customComponent/Card/Card.vlcomponent", "<vl:component>x</vl:component>");
  project_.Write("customComponent/Card/config.json", "{\"label\": ");
  // The rows mix bad content and names, missing words and unknown actions. An empty id, as in the
  // delete row, counts as missing. The kind may be typed in another letter case or as "page", yet
  // the messages name visualPage or customComponent. assignProfiles takes the page id first,
  // enableForProfile the profile id.
  ExpectRefusals({
      {{"publish", "visualPage", "Bad"},
       "meridane visualPage must start with a self-closing <vl:page ... /> declaration"},
      {{"publish", "visualPage", "Demo"},
       project_.Path("visualpage/Demo/config.json") + ": expected a JSON object, found an array"},
      {{"publish", "visualPage", "9lives"}, "visualPage name must match ^[A-Za-z][A-Za-z0-9_]{0,49}$"},
      {{"publish", "visualPage"}, "vellora publish visualPage <name> [projectPath]"},
      {{"create", "visualPage"}, "vellora create visualPage <name>"},
      {{"create", "visualPage", "Old"},
       project_.Path("visualpage/Old/Old.jsp") +
           " already exists; create never overwrites an existing resource"},
      {{"create", "customComponent", "a-b"}, "customComponent name must match ^[A-Za-z][A-Za-z0-9_]{0,49}$"},
      {{"publish", "customComponent"}, "vellora publish customComponent <name> [projectPath]"},
      {{"pull", "visualPage", "P"}, "vellora pull visualPage <projectPath> <id>"},
      {{"delete", "page", "P", ""}, "vellora delete visualPage <projectPath> <id>"},
      {{"assignProfiles", "visualPage", "P", "V1"},
       "vellora assignProfiles visualPage <projectPath> <pageId> <profileIds>"},
      {{"enableForProfile", "visualpage", "P", "P1"},
       "vellora enableForProfile visualPage <projectPath> <profileId> <pageIds>"},
      {{"used", "customComponent", "P"}, "vellora used customComponent <projectPath> <id>"},
      {{"detail", "customcomponent", "P"}, "vellora detail customComponent <projectPath> <id>"},
      {{"frob", "visualPage", "P"}, "unsupported visualPage action: frob"},
      {{"frob", "customComponent", "P"}, "unsupported customComponent action: frob"},
  });
  EXPECT_EQ(project_.Read("visualpage/Old/Old.jsp"), "kept");
  // The existing source stops create before it writes anything, so no config.json appears beside
  // it either.
  EXPECT_FALSE(project_.Exists("visualpage/Old/config.json"));
  EXPECT_FALSE(project_.Exists("customComponent/a-b"));
  EXPECT_EQ(app_.request_count(), 0u);
}

// The read, delete and permission verbs: the form each sends and its receipt.
TEST_F(MeridaneCommandTest, PageAndComponentVerbs) {
  struct Case {
    std::vector<std::string> words;
    std::string path;
    std::string body;
    std::string receipt_head;
  };
  // Receipts of the reading verbs go on after "received", so those rows stop before the closing
  // brace; the "submitted" rows hold the whole object. Form keys go out in ascending order, and
  // "p1,p2" is encoded as "p1%2Cp2". The permission verbs have Actions of their own and send no m.
  const Case cases[] = {
      {{"get", "visualPage", "P"},
       "/page.action",
       "m=list&shownum=2000&showpage=1",
       R"({"operation":"get","resource":"visualPage","status":"received")"},
      {{"pull", "page", "P", "V1"},
       "/page.action",
       "id=V1&m=detail",
       R"({"operation":"pull","resource":"visualPage","status":"received")"},
      {{"delete", "visualPage", "P", "V1"},
       "/page.action",
       "id=V1&m=delete",
       R"({"operation":"delete","resource":"visualPage","status":"submitted","httpStatus":200})"},
      {{"assignProfiles", "visualPage", "P", "V1", "p1,p2"},
       "/saveAccessAuthority.action",
       "pids=p1%2Cp2&vid=V1",
       R"({"operation":"assignProfiles","resource":"visualPage","status":"submitted","httpStatus":200})"},
      {{"enableForProfile", "visualPage", "P", "P1", "v1,v2"},
       "/savetenableVP.action",
       "editpid=P1&vpageids=v1%2Cv2",
       R"({"operation":"enableForProfile","resource":"visualPage","status":"submitted","httpStatus":200})"},
      {{"list", "customComponent", "P"},
       "/customComponent.action",
       "m=index",
       R"({"operation":"list","resource":"customComponent","status":"received")"},
      {{"detail", "customcomponent", "P", "C1"},
       "/customComponent.action",
       "id=C1&m=queryById",
       R"({"operation":"detail","resource":"customComponent","status":"received")"},
      {{"used", "customComponent", "P", "C1"},
       "/customComponent.action",
       "id=C1&m=used",
       R"({"operation":"used","resource":"customComponent","status":"received")"},
      {{"delete", "customComponent", "P", "C1"},
       "/customComponent.action",
       "id=C1&m=delete",
       R"({"operation":"delete","resource":"customComponent","status":"submitted","httpStatus":200})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[0] + " " + c.words[1]);
    CliResult r = Run(c.words);
    ASSERT_EQ(r.status, 0) << r;
    EXPECT_TRUE(r.out.starts_with(c.receipt_head)) << r.out;
    // The application records the whole loop, so the last request is the one this verb sent.
    EXPECT_EQ(ActionRequests().back().path, c.path);
    EXPECT_EQ(ActionRequests().back().body, c.body);
  }
}

// A component: created, published with the label falling back to the name and an empty
// description; an unresolved save leaves config.json as it was and says so.
TEST_F(MeridaneCommandTest, CustomComponentCreateAndPublish) {
  CliResult created = Run({"create", "customcomponent", "Card"});
  ASSERT_EQ(created.status, 0) << created;
  EXPECT_EQ(created.err, "Created meridane customComponent: " + project_.Path("customComponent/Card") + "\n");
  EXPECT_EQ(project_.Read("customComponent/Card/config.json"),
            "{\n  \"description\": \"\",\n  \"label\": \"Card\",\n  \"name\": \"Card\"\n}\n");
  // Replaces the scaffold by an id alone, so that label and description must come from their
  // defaults. The number has to go out as 1000000, not in exponent form.
  project_.Write("customComponent/Card/config.json", "{\"id\": 1000000}\n");

  // The save names no record. The id already in config.json is sent, but by itself it does not
  // make the publish resolved.
  saved_id_ = "";
  CliResult published = Run({"publish", "customComponent", "Card"});
  // An unresolved publish still ends with status 0, as the save was accepted; the doubt shows in
  // the receipt and on standard error.
  ASSERT_EQ(published.status, 0) << published;
  EXPECT_EQ(published.out, R"({"operation":"publish","resource":"customComponent","status":"submitted",)"
                           R"("httpStatus":200,"idResolution":"unresolved","configUpdated":false})"
                           "\n");
  EXPECT_EQ(
      published.err,
      "Meridane publish was submitted, but the authoritative id could not be resolved; local config was not "
      "changed.\n");
  EXPECT_EQ(project_.Read("customComponent/Card/config.json"), "{\"id\": 1000000}\n");
  auto saves = WithM("save");
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_EQ(saves[0].path, "/customComponent.action");
  EXPECT_EQ(saves[0].body.find("customComponent.id=1000000&") != std::string::npos, true) << saves[0].body;
  EXPECT_EQ(Field(saves[0], "customComponent.label"), "Card");
  EXPECT_EQ(Field(saves[0], "customComponent.description"), "");
  EXPECT_EQ(Field(saves[0], "customComponent.visibility"), "1");
  EXPECT_EQ(Field(saves[0], "customComponent.isenable"), "1");
  EXPECT_EQ(Field(saves[0], "rtnURL"), "/customComponent.action?m=index");
  EXPECT_EQ(Field(saves[0], "customComponent.content"), highcode::CustomComponentTemplate());
}

TEST_F(MeridaneCommandTest, SolvaneProjectsAreRefused) {
  MakeSolvane();
  // The edition is checked before the action: "frob" gets the edition message here, whereas a
  // meridane project answers that the action is unsupported. Create has wording of its own,
  // different from publish and the remote verbs.
  ExpectRefusals({
      {{"create", "visualPage", "Demo"},
       "visualPage is a meridane-only resource; use customPage for Solvane"},
      {{"publish", "visualPage", "Demo"}, "visualPage is supported only for platformMode=meridane"},
      {{"get", "page", "P"}, "visualPage is supported only for platformMode=meridane"},
      {{"assignProfiles", "visualPage", "P", "V", "p"},
       "visualPage is supported only for platformMode=meridane"},
      {{"create", "customComponent", "Card"},
       "customComponent is meridane-only and is not Solvane pagecomponent"},
      {{"publish", "customComponent", "Card"},
       "customComponent is meridane-only; use pagecomponent for Solvane"},
      {{"used", "customComponent", "P", "C"},
       "customComponent is meridane-only; use pagecomponent for Solvane"},
      {{"frob", "customcomponent", "P"}, "customComponent is meridane-only; use pagecomponent for Solvane"},
  });
  // The refusal comes before the resource folders are made, so a refused create leaves neither
  // behind.
  EXPECT_FALSE(project_.Exists("visualpage"));
  EXPECT_FALSE(project_.Exists("customComponent"));
  EXPECT_EQ(app_.request_count(), 0u);
}

}  // namespace
}  // namespace vellora::test
