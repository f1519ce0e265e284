/*
 * Runs publish and package against a fake console and checks what is sent, printed and stored.
 * Publishing reads config.json, the files reached from the main .vue file and a prebuilt bundle,
 * posts them as one record, keeps a first publish's id in config.json and reports which console
 * pages hold another id. The fixture holds one project and one set of console answers; since a
 * publish can change config.json, the order of runs within a test matters, and a test replaces an
 * answer before the run that is to meet it.
 */
#include "pages/component_publish.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/temp_guard.h"
#include "jsonx/jsonx.h"
#include "modules/fixture.h"
#include "support/file_size_limit.h"
#include "support/saved_record_lines.h"
#include "support/permission_bits.h"

namespace vellora::test {
namespace {

using nlohmann::json;

constexpr const char* kPcPubInsert = "/devconsole/custom/pc/1.0/post/insertCustomComp";
constexpr const char* kPcPubPages = "/devconsole/custom/pc/1.0/post/pageCustomPage";
constexpr const char* kPcPubPageDetail = "/devconsole/custom/pc/1.0/post/detailCustomPage";
constexpr const char* kPcPubDir = "frontend/pagecomponents/sales-card";
constexpr const char* kPcPubBundle = "frontend/build/component-sales-card.umd.min.js";
// n has 24 digits, more than a 64-bit integer holds, so a rewrite of the file must carry every
// digit over. compName is there to lose against the name in the main file.
constexpr const char* kPcPubConfig =
    R"({"compName": "ignored", "bizType": 7, "n": 123456789012345678901234})";

constexpr const char* kPcPubVue = R"(<template><hello-world/></template>
<script>
import HelloWorld from './components/HelloWorld.vue'
import util from '../../shared/util.js'
export default {
  components: { HelloWorld },
  data() {
    return {
      componentInfo: { compName: ' Sales Card ', compDesc: 'cards', loadModel: 'eager' },
      title: 'x',
    }
  },
}
</script>
)";

// The two pages the fake console lists (and one listed without an API name, which is skipped).
json PcPubPage(const std::string& api) {
  // The two pages come in different shapes, and both have to be read: home has its content as an
  // array, the other page has it as a string of JSON text and uses customPageId and label in place
  // of id and pageLabel.
  if (api == "home") {
    return {{"id", "h1"},
            {"pageApi", "home"},
            {"pageLabel", "Home"},
            {"pageContent", json::array({{{"comId", "P1"},
                                          {"name", "component-sales-card"},
                                          {"propObj", {{"workspaceUrl", "https://w"}}}},
                                         {{"comId", "c9"}, {"name", "other"}}})}};
  }
  return {{"customPageId", "o1"},
          {"label", "Other"},
          {"pageContent", R"([{"comId":"OLD","name":" component-sales-card ","embedded":true}])"}};
}

// A project with one publishable component, sales-card, and a console that accepts it as P1. One
// of its imports, util.js, lies outside the component's folder and must not be sent.
class PcPublishTest : public ModulesTest {
 protected:
  void SetUp() override {
    ModulesTest::SetUp();
    project_.Write(std::string(kPcPubDir) + "/config.json", kPcPubConfig);
    project_.Write(std::string(kPcPubDir) + "/sales-card.vue", kPcPubVue);
    project_.Write(std::string(kPcPubDir) + "/components/HelloWorld.vue", "<p>hi & bye</p>");
    project_.Write("frontend/shared/util.js", "export default 1");
    project_.Write(kPcPubBundle, "UMD();");
    AnswerPublish(R"({"returnCode":"200","data":{"id":"P1"}})");
    fake_.On("POST", kPcPubPages,
             FakeResponse::Json(R"({"returnCode":"200","data":{"list":[{"pageApi":"home"},)"
                                R"({"pageLabel":"no api"},{"apiName":" other "}]}})"));
    fake_.On("POST", kPcPubPageDetail, [](const RecordedRequest& r) {
      const json page = PcPubPage(jsonx::Parse(r.body)["body"].value("pageApi", ""));
      return FakeResponse::Json(json{{"returnCode", "200"}, {"data", page}}.dump());
    });
  }

  // A later call replaces the earlier answer, which is how a test changes what its next publish
  // meets.
  void AnswerPublish(const std::string& answer) {
    fake_.On("POST", kPcPubInsert, FakeResponse::Json(answer));
  }

  std::vector<json> Posted() const {
    std::vector<json> got;
    for (const RecordedRequest& r : fake_.RequestsTo("POST", kPcPubInsert))
      got.push_back(jsonx::Parse(r.body));
    return got;
  }

  std::string ConfigText() const { return project_.Read(std::string(kPcPubDir) + "/config.json"); }
};

TEST_F(PcPublishTest, FirstPublishStoresTheIdAndTheNextSendsIt) {
  CliResult r = Run({"publish", "pagecomponent", " sales-card ", project_.path()});
  ASSERT_EQ(r.status, 0) << r;
  EXPECT_EQ(r.err, "Publishing prebuilt pagecomponent bundle: " + project_.Path(kPcPubBundle) + "\n");
  // Home holds P1, the id just returned, and so has the latest version; the other page still holds
  // OLD and is stale. The blanks around that page's API and component names are gone, and its
  // missing workspaceUrl is printed as null.
  EXPECT_EQ(
      r.out,
      R"({"customPageReferences":[{"componentName":"component-sales-card","currentComponentId":"P1",)"
      R"("customPageId":"h1","embedded":false,"pageApi":"home","pageLabel":"Home",)"
      R"("publishedComponentId":"P1","status":"same_component_latest_version","workspaceUrl":"https://w"},)"
      R"({"componentName":"component-sales-card","currentComponentId":"OLD","customPageId":"o1",)"
      R"("embedded":true,"pageApi":"other","pageLabel":"Other","publishedComponentId":"P1",)"
      R"("status":"stale_component_reference","workspaceUrl":null}],"data":{"id":"P1"},"returnCode":"200"})"
      "\n");

  ASSERT_EQ(Posted().size(), 1u);
  const json sent = Posted()[0];
  EXPECT_EQ(sent["head"], (json{{"accessToken", "PT"}, {"source", "vellora_cli"}}));
  const json& body = sent["body"];
  EXPECT_EQ(body.size(), 12u) << body.dump();
  EXPECT_EQ(body["id"], "");
  EXPECT_EQ(body["compLabel"], "Sales Card");
  EXPECT_EQ(body["compUniName"], "component-sales-card");
  EXPECT_EQ(body["compContentJs"], "UMD();");
  EXPECT_EQ(
      body["compContentVue"],
      R"({"frontend/pagecomponents/sales-card/components/HelloWorld.vue":"\u003cp\u003ehi \u0026 bye\u003c/p\u003e",)"
      R"("frontend/pagecomponents/sales-card/sales-card.vue":)" +
          jsonx::Marshal(json(std::string(kPcPubVue))) + "}")
      << "the walked files, ../../shared/util.js left out";
  EXPECT_EQ(body["dependencies"], body["compContentVue"]);
  // vueData is JSON text inside the body, hence the second parse. The main file has no propObj,
  // events or style, so these were added on the way.
  const json vue_data = jsonx::Parse(body["vueData"].get<std::string>());
  EXPECT_EQ(vue_data["title"], "x");
  EXPECT_TRUE(vue_data.contains("propObj") && vue_data.contains("events") && vue_data.contains("style"));
  EXPECT_EQ(body["compDesc"], "cards");
  EXPECT_EQ(body["bizType"], 7);
  // Neither config.json nor the main file sets a category; the field is sent as null, not left
  // out.
  EXPECT_TRUE(body["category"].is_null());
  EXPECT_EQ(body["loadModel"], "eager");
  EXPECT_EQ(body["belongOrgFlag"], "custom");

  const std::string stored = ConfigText();
  EXPECT_EQ(jsonx::Parse(stored)["devid"], "P1");
  // Searched for in the text, where a lost digit shows whatever the parser makes of the number.
  EXPECT_NE(stored.find("\"n\": 123456789012345678901234"), std::string::npos) << stored;
  EXPECT_EQ(jsonx::Parse(stored)["compName"], "ignored");

  // A later publish updates the same record and leaves config.json alone, even when the answer
  // brings another id.
  fake_.ClearRequests();
  // The other accepted form: a numeric code, and the id as a bare string in data.
  AnswerPublish(R"({"returnCode":200,"data":"P2"})");
  r = Run({"publish", "pagecomponent", "sales-card"});
  ASSERT_EQ(r.status, 0) << r;
  ASSERT_EQ(Posted().size(), 1u);
  EXPECT_EQ(Posted()[0]["body"]["id"], "P1");
  EXPECT_EQ(ConfigText(), stored);
  // The publish answered P2 this time, so even home, which still holds P1, is now stale.
  EXPECT_EQ(jsonx::Parse(r.out)["customPageReferences"][0]["status"], "stale_component_reference");
}

// Until its answer comes, a stop names the publish as sent with its outcome unknown, with the
// command that lists what the console holds; a first publish, which creates the component, says
// where its id goes, since the next publish would otherwise create a second one, and names the new
// id, where to keep it until it is kept, and the publish that goes on from it.
TEST_F(PcPublishTest, APublishInFlightIsNamedWithTheCommandThatFindsOut) {
  std::vector<std::string> notes;
  // The hook refers to notes, so notes is declared first and outlives it.
  base::ScopedSignalNoteHookForTesting hook(
      [&](const std::string& head, const std::string& lines) { notes.push_back(head + "\n" + lines); });
  ASSERT_EQ(Run({"publish", "pagecomponent", "sales-card", "."}).status, 0);
  ASSERT_EQ(Run({"publish", "pagecomponent", "sales-card", "."}).status, 0);
  const std::string head = "sent with its outcome unknown: POST /devconsole/custom/pc/1.0/post/insertCustomComp\n"
                           "find out with: vellora get pagecomponent .\n";
  // The first run leaves three notes: sent, with the advice to store an id found on the console;
  // saved, with the line to keep; and saved without that line, once config.json holds the id. The
  // second run already has the id and leaves only the plain sent note.
  EXPECT_EQ(notes, (std::vector<std::string>{
                       head + "if it is listed there, put its id in frontend/pagecomponents/sales-card/config.json "
                              "before publishing again\n",
                       "saved with id P1: page component sales-card\n"
                       "keep it: put \"devid\": \"P1\" in frontend/pagecomponents/sales-card/config.json\n"
                       "go on with: vellora publish pagecomponent sales-card .\n",
                       "saved with id P1: page component sales-card\n"
                       "go on with: vellora publish pagecomponent sales-card .\n",
                       head}));
}

TEST_F(PcPublishTest, FailuresAfterThePostAreReportedAsTheyFall) {
  // A business refusal writes nothing.
  AnswerPublish(R"({"returnCode":"500","returnInfo":"","msg":"duplicate"})");
  // returnInfo is empty here, so the reason is taken from msg.
  CliResult r = Run({"publish", "pagecomponent", "sales-card"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Publishing prebuilt pagecomponent bundle: " + project_.Path(kPcPubBundle) + "\n" +
                       Routed("Publish PageComponent Failed: duplicate"));
  EXPECT_EQ(ConfigText(), kPcPubConfig);

  // A failed reference check is part of the answer; the publish still succeeds.
  AnswerPublish(R"({"returnCode":"200","data":[1]})");
  fake_.On("POST", kPcPubPages, FakeResponse::Json(R"({"returnCode":"403","returnInfo":"denied"})"));
  r = Run({"publish", "pagecomponent", "sales-card"});
  ASSERT_EQ(r.status, 0) << r;
  const json printed = jsonx::Parse(r.out);
  // rfind with position 0 tests for a prefix only; what follows the reason is left open.
  EXPECT_EQ(printed["customPageReferenceCheckError"].get<std::string>().rfind(
                "Check CustomPage References Failed: denied", 0),
            0u)
      << r.out;
  EXPECT_FALSE(printed.contains("customPageReferences"));
  EXPECT_EQ(ConfigText(), kPcPubConfig) << "an array is no id";
}

TEST_F(PcPublishTest, AConfigThatCannotBeRewrittenFailsAfterPrinting) {
  CliResult r;
  {
    // The limit ends with the block, because FollowKeepLine has to write in the project
    // afterwards.
    FileSizeLimit full;  // as on a full disk: no file may grow, whoever writes it
    r = Run({"publish", "pagecomponent", "sales-card"});
  }
  EXPECT_EQ(r.status, 1);
  // The component exists on the console by now, so the full answer is still printed although the
  // exit status is 1.
  EXPECT_EQ(jsonx::Parse(r.out)["customPageReferences"].size(), 2u) << r;
  EXPECT_NE(r.err.find("pagecomponent published but local config id could not be updated: "),
            std::string::npos)
      << r.err;
  EXPECT_EQ(ConfigText(), kPcPubConfig);
  // The new id is named with where it goes and the publish that goes on: followed as printed, that
  // publish updates the component the first one created.
  const SavedRecordLines lines = ReadSavedRecordLines(r.err);
  EXPECT_EQ(lines.id, "P1") << r.err;
  EXPECT_EQ(lines.goOn, (std::vector<std::string>{"publish", "pagecomponent", "sales-card", project_.path()}));
  FollowKeepLine(lines.keep, project_.path());
  // Cleared so that the count below covers the second publish alone, whose P1 can only come from
  // the line just followed.
  fake_.ClearRequests();
  r = Run(lines.goOn);
  ASSERT_EQ(r.status, 0) << r;
  ASSERT_EQ(Posted().size(), 1u);
  EXPECT_EQ(Posted()[0]["body"]["id"], "P1");
}

// A first publish keeps the new id in config.json: a folder it cannot write in is found before the
// component is created on the console, whoever runs the command.
TEST_F(PcPublishTest, AnUnwritableConfigFolderIsRefusedBeforeTheComponentIsCreated) {
  const std::string dir = project_.Path(kPcPubDir);
  // The folder loses its write bit while config.json keeps its own, so looking at the file alone
  // would miss the problem.
  std::filesystem::permissions(dir, std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
  CliResult r;
  {
    // Root writes past permission bits, which would let the publish through; the guard covers this
    // run alone.
    test::PermissionBits as_any_user;
    r = Run({"publish", "pagecomponent", "sales-card"});
  }
  // Given back before the checks, so the folder can be cleared at the end even if one of them
  // fails.
  std::filesystem::permissions(dir, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("cannot write " + dir + "/config.json: "), std::string::npos) << r.err;
  EXPECT_TRUE(fake_.RequestsTo("POST", kPcPubInsert).empty());
  EXPECT_EQ(ConfigText(), kPcPubConfig);
}

TEST_F(PcPublishTest, RefusalsComeBeforeAnyRequest) {
  const std::string dir = project_.Path(kPcPubDir);
  const std::string build = project_.Path("frontend/build/component-sales-card");
  // The six default places in the order they are listed, since config.json names no bundle: two in
  // the project's frontend/build, four in the component's own build folder.
  const std::string no_bundle =
      "pagecomponent publish requires a prebuilt UMD bundle; checked " + build + ".umd.min.js, " + build +
      ".umd.js, " + dir + "/build/component-sales-card.umd.min.js, " + dir +
      "/build/component-sales-card.umd.js, " + dir + "/build/sales-card.umd.min.js, " + dir +
      "/build/sales-card.umd.js. Build the bundle outside the kiv skill runtime, or set "
      "bundlePath/prebuiltBundlePath in frontend/pagecomponents/sales-card/config.json. The kiv CLI does not "
      "invoke Node/npm";
  struct Case {
    const char* name;
    std::vector<std::string> words;
    std::string message;
    std::string err_prefix;
    bool remove_bundle = false;
  };
  const Case cases[] = {
      {"no name",
       {"publish", "pagecomponent", " "},
       "vellora publish pagecomponent <name> [projectPath]",
       ""},
      {"package without name",
       {"package", "pagecomponent"},
       "vellora package pagecomponent <name> [projectPath] --dry-run",
       ""},
      {"dot-dot folder",
       {"publish", "pagecomponent", ".."},
       R"(invalid pagecomponent name "..": use one folder name without "/", "\" or "..")",
       ""},
      {"nested folder",
       {"package", "pagecomponent", "a/b", "--dry-run"},
       R"(invalid pagecomponent name "a/b": use one folder name without "/", "\" or "..")",
       ""},
      {"missing config", {"publish", "pagecomponent", "nothing"}, "cannot read pagecomponent config: ", ""},
      {"no bundle", {"publish", "pagecomponent", "sales-card"}, no_bundle, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.remove_bundle) unlink(project_.Path(kPcPubBundle).c_str());
    CliResult r = Run(c.words);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // A message ending in a colon and a blank is followed by details the test does not fix, so it
    // is only searched for; the others must match whole.
    if (c.message.ends_with(": ")) {
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    } else {
      EXPECT_EQ(r.err, c.err_prefix + Routed(c.message));
    }
    EXPECT_EQ(fake_.request_count(), 0u);
    EXPECT_EQ(ConfigText(), kPcPubConfig);
    // Put back so the cases do not depend on their order.
    if (c.remove_bundle) project_.Write(kPcPubBundle, "UMD();");
  }
}

TEST_F(PcPublishTest, NoTokenIsRefusedBeforeTheRequest) {
  // Without a username nothing can complete the environment's tokens.
  Configure(Env({{"pluginToken", ""}, {"accessToken", ""}, {"username", ""}}));
  CliResult r = Run({"publish", "pagecomponent", "sales-card"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  // The bundle line comes first, so the bundle has been found by the time the tokens are checked.
  EXPECT_EQ(r.err, "Publishing prebuilt pagecomponent bundle: " + project_.Path(kPcPubBundle) + "\n" +
                       Routed("pagecomponent publish requires pluginToken or accessToken in config"));
  EXPECT_EQ(fake_.request_count(), 0u);
}

TEST_F(PcPublishTest, PackagePrintsTheRecordAndSendsNothing) {
  // env-only has no bundle in any default place and names none in its config.json; only the
  // environment set below points to one.
  project_.Write("frontend/pagecomponents/env-only/config.json", R"({"component":"x-env-only"})");
  project_.Write("frontend/pagecomponents/env-only/env-only.vue", "<template/>");
  project_.Write("bundles/env.js", "ENV();");
  Configure(Env({{"pagecomponentBundlePath", "bundles/env.js"}}));

  CliResult r = Run({"package", "plugin", "sales-card", "--dry-run"});
  ASSERT_EQ(r.status, 0) << r;
  const json record = jsonx::Parse(r.out);
  EXPECT_EQ(record["mode"], "pagecomponent-package-dry-run");
  EXPECT_EQ(record["name"], "sales-card");
  EXPECT_EQ(record["component"], "component-sales-card");
  EXPECT_EQ(record["projectPath"], project_.path());
  EXPECT_EQ(record["files"], (json{"frontend/pagecomponents/sales-card/components/HelloWorld.vue",
                                   "frontend/pagecomponents/sales-card/config.json",
                                   "frontend/pagecomponents/sales-card/sales-card.vue"}));
  EXPECT_EQ(record["bundlePath"], kPcPubBundle);
  EXPECT_EQ(record["checkedBundlePath"].size(), 6u);
  EXPECT_EQ(record["safeDependencyPolicy"],
            (json{{"include", {"frontend/pagecomponents/sales-card"}},
                  {"exclude", {"vellora-cli.config.json", ".env", "token cache", ".quorl-local"}}}));

  // A bundle configured only in the environment: package does not load it, publish does.
  r = Run({"package", "pagecomponent", "env-only", "."});
  ASSERT_EQ(r.status, 0) << r;
  // No bundle is an empty field here and not a failure: package still exits with 0. Leaving out
  // --dry-run changes nothing either, as the zero requests show.
  EXPECT_EQ(jsonx::Parse(r.out)["bundlePath"], "");
  EXPECT_EQ(jsonx::Parse(r.out)["component"], "x-env-only");
  EXPECT_EQ(fake_.request_count(), 0u);

  r = Run({"publish", "pagecomponent", "env-only"});
  ASSERT_EQ(r.status, 0) << r;
  EXPECT_EQ(r.err, "Publishing prebuilt pagecomponent bundle: " + project_.Path("bundles/env.js") + "\n");
  ASSERT_EQ(Posted().size(), 1u);
  EXPECT_EQ(Posted()[0]["body"]["compContentJs"], "ENV();");
  // env-only.vue has no script, so there is no componentInfo to carry over.
  EXPECT_EQ(jsonx::Parse(Posted()[0]["body"]["vueData"].get<std::string>()).count("componentInfo"), 0u);
}

TEST(PcPublishReturnedId, ReadsOnlyUsableIds) {
  // An empty result means no usable id. Text is trimmed and a number becomes its digits, but null,
  // true, an array, an object without id and the text "<nil>" give nothing, so that none of them
  // ends up stored as an id.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"data":{"id":" X1 "}})", "X1"},
      {R"({"data":" S "})", "S"},
      {R"({"data":42})", "42"},
      {R"({"data":{"id":null}})", ""},
      {R"({"data":{"x":1}})", ""},
      {R"({"data":[1]})", ""},
      {R"({"data":true})", ""},
      {R"({"data":null})", ""},
      {R"({})", ""},
      {R"({"data":"<nil>"})", ""},
  };
  for (const auto& [answer, id] : cases) {
    EXPECT_EQ(pages::ReturnedPageComponentID(jsonx::Parse(answer)), id) << answer;
  }
}

}  // namespace
}  // namespace vellora::test
