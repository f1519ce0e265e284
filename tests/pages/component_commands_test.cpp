/*
 * Runs the page component commands (get, detail, delete, pull) against a temporary project and a
 * fake platform. Tests set the platform's replies per path, run the command line, then check the
 * output, the posted bodies and the files left on disk. Refusals are checked for what did not
 * happen as well: no request sent, or nothing written. The last test calls the path mapping used
 * by pull directly, and it explains the targets that the pull tests accept or refuse.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/gotext.h"
#include "jsonx/jsonx.h"
#include "modules/fixture.h"
#include "pages/component.h"

namespace vellora::test {
namespace {

using nlohmann::json;
using PcCmdStrings = std::vector<std::string>;

constexpr const char* kPcCmdList = "/devconsole/custom/pc/1.0/post/pageCustomComp";
constexpr const char* kPcCmdDetail = "/devconsole/custom/pc/1.0/post/detailCustomComp";
constexpr const char* kPcCmdDelete = "/devconsole/custom/pc/1.0/post/deleteCustomComp";
constexpr const char* kPcCmdDir = "frontend/pagecomponents/sales-card";

// Adds short helpers over the fake platform and the temporary project of the base fixture. Every
// helper for local files works on the one folder kPcCmdDir, so the name sales-card in the tests
// always means that folder.
class PageComponentCommandTest : public ModulesTest {
 protected:
  // The reply stays in force for every later request to `path` until another call replaces it,
  // which is how one test moves from success to failure.
  void Answer(const char* path, const json& answer) {
    fake_.On("POST", path, FakeResponse::Json(answer.dump()));
  }

  // The bodies (the envelope's "body") posted to `path`.
  std::vector<json> Bodies(const char* path) const {
    // Only the "body" part is compared, so tests do not repeat the common head; the delete test
    // checks that once.
    std::vector<json> got;
    for (const RecordedRequest& r : fake_.RequestsTo("POST", path))
      got.push_back(jsonx::Parse(r.body)["body"]);
    return got;
  }

  // A local component folder with a config.json and a main file.
  void LocalComponent(const json& config, const std::string& source = "<template/>") const {
    // The main file must carry the folder's name, sales-card.vue, because that is where detail
    // looks for the source.
    project_.Write(std::string(kPcCmdDir) + "/config.json", config.dump());
    project_.Write(std::string(kPcCmdDir) + "/sales-card.vue", source);
  }

  // Expects exit status 1 with `message` as the routed error, nothing on standard output.
  static void ExpectFailure(const CliResult& r, const std::string& message,
                            const std::string& err_prefix = "") {
    // `err_prefix` is for commands that print progress before they fail. The error text is
    // compared whole, so any extra output breaks the test.
    EXPECT_EQ(r.status, 1) << r;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, err_prefix + Routed(message));
  }
};

TEST_F(PageComponentCommandTest, RouterRefusesUnknownVerbs) {
  // Verbs are matched with their case, so "Get" is as unknown as "list". A known verb with too few
  // words gets its usage text instead.
  ExpectFailure(Run({"list", "pagecomponent"}), "unsupported pagecomponent action: list");
  ExpectFailure(Run({"Get", "plugins"}), "unsupported pagecomponent action: Get");
  ExpectFailure(Run({"publish", "pagecomponent"}), "vellora publish pagecomponent <name> [projectPath]");
  ExpectFailure(
      Run({"bind", "plugins"}),
      "vellora bind pagecomponent <projectPath> <pageApi> <componentIdOrName> [--embedded true|false] "
      "[--workspace-url <url>] [--dry-run]");
  // Covers all the runs above: each was turned down before anything was sent.
  EXPECT_EQ(fake_.request_count(), 0u);
}

TEST_F(PageComponentCommandTest, GetPrintsSummariesOrNull) {
  // An empty list is printed as null, not as [], and scripts that read the output may depend on
  // it. The name filter is trimmed before it is sent: " Sales " becomes "Sales".
  Answer(kPcCmdList, {{"returnCode", "200"}, {"data", {{"list", json::array()}}}});
  CliResult r = Run({"get", "pagecomponent", project_.path(), " Sales "});
  EXPECT_EQ(r.status, 0) << r;
  EXPECT_EQ(r.out, "null\n");
  ASSERT_EQ(Bodies(kPcCmdList).size(), 1u);
  EXPECT_EQ(Bodies(kPcCmdList)[0]["condition"]["compName"], "Sales");

  // The returnCode is a number here and is accepted like the string "200". The stray 7 in the list
  // is not an object and is dropped, leaving one summary.
  Answer(kPcCmdList, {{"returnCode", 200},
                      {"data",
                       {{"list", json::array({{{"compUniName", "component-a"},
                                               {"compLabel", "A <b>"},
                                               {"compDesc", ""},
                                               {"id", 1234567890123},
                                               {"isDeleted", false},
                                               {"orgId", 1000000},
                                               {"vueData", "{}"},
                                               {"compContentVue", "dropped"}},
                                              7})}}}});
  r = Run({"get", "plugin"});
  EXPECT_EQ(r.status, 0) << r;
  // The summary has a fixed set of keys in a fixed order. Absent fields and the empty compDesc
  // become null, while false stays false and the numeric id stays a number. compContentVue is left
  // out, and angle brackets are escaped.
  EXPECT_EQ(
      r.out,
      R"([{"name":"component-a","component":"component-a","compName":"A \u003cb\u003e","compDesc":null,)"
      R"("id":1234567890123,"version":null,"category":null,"bizType":null,"createBy":null,"createDate":null,)"
      R"("lastModifyBy":null,"lastModifyDate":null,"orgId":1000000,"orgName":null,"isEnabled":null,)"
      R"("isDeleted":false,"disableReason":null,"belongOrgFlag":null,"loadModel":null,"apiName":null,)"
      R"("vueData":"{}","fromLocal":false}])"
      "\n");

  // An empty returnInfo is passed over in favour of msg.
  Answer(kPcCmdList, {{"returnCode", "500"}, {"returnInfo", ""}, {"msg", "no rights"}});
  ExpectFailure(Run({"get", "pagecomponent"}), "Get PageComponent List Failed: no rights");
}

TEST_F(PageComponentCommandTest, DetailLocalOrFromThePlatform) {
  // There is no compName in this config, so the folder name has to serve as one in the output.
  LocalComponent({{"component", "component-sales-card"}, {"compDesc", ""}, {"devid", "D1"}}, "<b>src</b>");
  // A name wins over an id; the id stored for the active environment marks it published.
  CliResult r = Run({"detail", "pagecomponent", "sales-card", "ignored", project_.path()});
  EXPECT_EQ(r.status, 0) << r;
  // The summary turns the empty compDesc into null, but "config" repeats the file's content and
  // keeps the empty string.
  EXPECT_EQ(
      r.out,
      R"({"name":"sales-card","component":"component-sales-card","compName":"sales-card","compDesc":null,)"
      R"("id":"D1","source":"\u003cb\u003esrc\u003c/b\u003e","config":{"compDesc":"","component":)"
      R"("component-sales-card","devid":"D1"},"published":true,"fromLocal":true})"
      "\n");
  // A local folder is enough to answer; the platform is not asked at all.
  EXPECT_EQ(fake_.request_count(), 0u);

  // An empty config is valid: the component name is derived from the folder, and without a stored
  // id the component counts as unpublished.
  project_.Write("frontend/pagecomponents/never/config.json", "{}");
  project_.Write("frontend/pagecomponents/never/never.vue", "");
  r = Run({"detail", "pagecomponent", "never"});
  EXPECT_EQ(jsonx::Parse(r.out)["published"], false);
  EXPECT_EQ(jsonx::Parse(r.out)["id"], "");
  EXPECT_EQ(jsonx::Parse(r.out)["component"], "component-never");

  // This reply signals success with "result" and has no returnCode, so both forms must be
  // accepted.
  Answer(kPcCmdDetail,
         {{"result", true},
          {"data", {{"id", "id1"}, {"compContentJs", "js"}, {"compContentVue", "{}"}, {"n", 1}}}});
  // An empty name switches to the lookup by id, and the id is trimmed before it is posted.
  r = Run({"detail", "pagecomponent", "", " id1 ", project_.path()});
  EXPECT_EQ(r.status, 0) << r;
  // The two content fields are removed from the record, the unknown "n" passes through, and
  // fromLocal is added.
  EXPECT_EQ(r.out, R"({"fromLocal":false,"id":"id1","n":1})"
                   "\n");
  EXPECT_EQ(Bodies(kPcCmdDetail), (std::vector<json>{{{"id", "id1"}}}));
}

TEST_F(PageComponentCommandTest, DetailFailures) {
  const std::string dir = project_.Path("frontend/pagecomponents/gone");
  struct Case {
    const char* name;
    PcCmdStrings words;
    std::string message;
  };
  // A name of blanks counts as no name. "../x" is refused for its form, before any file is opened.
  const Case cases[] = {
      {"neither name nor id",
       {"detail", "pagecomponent", " ", ""},
       "vellora detail pagecomponent <name> [id] [projectPath] or vellora detail pagecomponent \"\" <id> "
       "[projectPath]"},
      {"no local folder",
       {"detail", "pagecomponent", "gone"},
       "pagecomponent not found in local directory " + dir + ": open " + dir +
           "/config.json: no such file or directory"},
      {"a name that is not one folder",
       {"detail", "pagecomponent", "../x"},
       R"(invalid pagecomponent name "../x": use one folder name without "/", "\" or "..")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectFailure(Run(c.words), c.message);
  }
  // The folder and its config exist but nosrc.vue does not, which gives a different error from a
  // missing folder.
  project_.Write("frontend/pagecomponents/nosrc/config.json", "{}");
  CliResult r = Run({"detail", "pagecomponent", "nosrc"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("pagecomponent source not found: open "), std::string::npos) << r;
  EXPECT_EQ(fake_.request_count(), 0u);
}

TEST_F(PageComponentCommandTest, DeleteSendsTheStoredIdOrTheGivenText) {
  Answer(kPcCmdDelete, {{"returnCode", "200"}});
  // Both keys are present to show that devid wins over "id". The number must reach the platform as
  // the text "1234567890123".
  LocalComponent({{"devid", 1234567890123}, {"id", "old"}});
  CliResult r = Run({"delete", "pagecomponent", "sales-card", project_.path()});
  EXPECT_EQ(r.status, 0) << r;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "Deleting pagecomponent (ID: 1234567890123), please wait...\n"
            "Success! PageComponent (ID: 1234567890123) deleted from server.\n");
  // Delete acts on the server only; the local folder stays.
  EXPECT_TRUE(project_.Exists(std::string(kPcCmdDir) + "/config.json"));

  // No such folder exists, so the text itself is sent as the id, after trimming.
  ASSERT_EQ(Run({"delete", "plugin", " other "}).status, 0);
  ASSERT_EQ(Run({"delete", "plugin", "../sales-card"}).status, 0);  // not a folder name: only an id
  EXPECT_EQ(Bodies(kPcCmdDelete),
            (std::vector<json>{{{"id", "1234567890123"}}, {{"id", "other"}}, {{"id", "../sales-card"}}}));
  // The head is compared as a whole, so an added or lost key is noticed as well as a changed one.
  const json head = jsonx::Parse(fake_.RequestsTo("POST", kPcCmdDelete)[0].body)["head"];
  EXPECT_EQ(head, (json{{"accessToken", "AT0"},
                        {"appType", "solvane-setup"},
                        {"appVersion", "0.0.1"},
                        {"source", "vellora_cli"},
                        {"version", "public"}}));

  // The progress line is printed before the request, so it appears even when the platform then
  // refuses.
  Answer(kPcCmdDelete, {{"returnCode", "500"}, {"returnInfo", "in use"}});
  ExpectFailure(Run({"delete", "pagecomponent", "x"}), "Delete PageComponent Failed: in use",
                "Deleting pagecomponent (ID: x), please wait...\n");
}

TEST_F(PageComponentCommandTest, DeleteRefusesBeforeAnyRequest) {
  ExpectFailure(Run({"delete", "pagecomponent", " "}),
                "vellora delete pagecomponent <nameOrId> [projectPath]");
  // A config that cannot be read as an object stops the command. It does not fall back to sending
  // "sales-card" as an id, which could address something else.
  project_.Write(std::string(kPcCmdDir) + "/config.json", "[1]");
  ExpectFailure(Run({"delete", "pagecomponent", "sales-card"}), "expected a JSON object, found an array");
  EXPECT_EQ(fake_.request_count(), 0u);
}

// The record of a pull: keys in the component's own layout land in its folder.
json PcCmdRecord(const json& files) {
  // A string is sent as it is, while an object is dumped first, so compContentVue then carries
  // JSON text inside JSON. Tests that need a real object there set the field afterwards.
  return {{"returnCode", "200"},
          {"data",
           {{"id", "srv9"},
            {"compUniName", "component-sales-card"},
            {"compLabel", "Sales card"},
            {"compDesc", ""},
            {"bizType", "b"},
            {"category", 3},
            {"compContentVue", files.is_string() ? files : json(files.dump())}}}};
}

TEST_F(PageComponentCommandTest, PullWritesTheComponentFolder) {
  // The stored D1 and the bundlePath must both be gone after the pull: the config is rewritten,
  // not merged.
  LocalComponent({{"component", "component-sales-card"}, {"devid", "D1"}, {"bundlePath", "b.js"}});
  Answer(kPcCmdList,
         {{"returnCode", "200"},
          {"data", {{"list", json::array({{{"compUniName", "component-sales-card"}, {"id", "srv9"}}})}}}});
  // The first four keys spell the same folder in different ways and must all land in it. The last
  // two are project files, skipped by their file name at any depth, without failing the pull.
  Answer(kPcCmdDetail, PcCmdRecord({{"frontend/pagecomponents/sales-card/sales-card.vue", "main"},
                                    {"sales-card/components/A.vue", "a"},
                                    {"SalesCard/index.vue", "index"},
                                    {".\\components\\B.vue", "b"},
                                    {"package.json", "{}"},
                                    {"sub/vellora-cli.config.json", "secret"}}));
  CliResult r = Run({"pull", "pagecomponent", "sales-card", project_.path()});
  EXPECT_EQ(r.status, 0) << r;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "Success! PageComponent \"sales-card\" (ID: srv9) pulled to " + project_.Path(kPcCmdDir) + "\n");
  // The id came from the list by the local element name.
  EXPECT_EQ(Bodies(kPcCmdList)[0]["condition"]["compName"], "component-sales-card");
  EXPECT_EQ(Bodies(kPcCmdDetail), (std::vector<json>{{{"id", "srv9"}}}));
  // The skipped config file leaves no trace: "sub" is not created either.
  EXPECT_EQ(project_.Names(kPcCmdDir),
            (PcCmdStrings{"components", "config.json", "index.vue", "sales-card.vue"}));
  EXPECT_EQ(project_.Names(std::string(kPcCmdDir) + "/components"), (PcCmdStrings{"A.vue", "B.vue"}));
  EXPECT_EQ(project_.Read(std::string(kPcCmdDir) + "/sales-card.vue"), "main");
  EXPECT_EQ(project_.Read(std::string(kPcCmdDir) + "/index.vue"), "index");
  // config.json holds only the pulled keys and the id, under the environment's key.
  EXPECT_EQ(
      project_.Read(std::string(kPcCmdDir) + "/config.json"),
      "{\n  \"bizType\": \"b\",\n  \"category\": 3,\n  \"compDesc\": null,\n  \"compName\": \"Sales card\",\n"
      "  \"component\": \"component-sales-card\",\n  \"devid\": \"srv9\",\n  \"loadModel\": \"lazy\"\n}\n");
  EXPECT_FALSE(project_.Exists("package.json"));
  EXPECT_FALSE(project_.Exists(std::string(kPcCmdDir) + "/package.json"));
}

TEST_F(PageComponentCommandTest, PullByIdWithoutALocalFolder) {
  struct Case {
    const char* name;
    json content;  // compContentVue as sent
    json source;
    PcCmdStrings files;  // the folder's entries afterwards
    std::string main;    // sales-card.vue ("" when absent)
  };
  // Content counts as a file map only when every value is a text. With {"a.vue": 1} the whole text
  // becomes sales-card.vue instead. Other text is trimmed, and blank or unusable content gives way
  // to "source". If that is blank too, only config.json is written.
  const Case cases[] = {
      {"not an object of texts",
       R"({"a.vue": 1})",
       nullptr,
       {"config.json", "sales-card.vue"},
       R"({"a.vue": 1})"},
      {"not JSON", " <template/> ", nullptr, {"config.json", "sales-card.vue"}, "<template/>"},
      {"blank content with a source", " ", "<src/>", {"config.json", "sales-card.vue"}, "<src/>"},
      {"blank content without a source", nullptr, " ", {"config.json"}, ""},
      // A JSON object is the file map itself, never its "map[...]" text.
      {"an object of texts",
       json{{"sales-card.vue", "main"}, {"b.js", "b"}},
       nullptr,
       {"b.js", "config.json", "sales-card.vue"},
       "main"},
      {"a list is no content", json::array({"x"}), "<src/>", {"config.json", "sales-card.vue"}, "<src/>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh project per case, so the exact folder listing cannot include files of the case
    // before.
    TempProject project(project_.ReadConfig());
    json record = PcCmdRecord("");
    record["data"]["compContentVue"] = c.content;
    record["data"]["source"] = c.source;
    Answer(kPcCmdDetail, record);
    CliResult r = RunCli({"pull", "pagecomponent", "srv9", project.path()}, project_.path());
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_EQ(project.Names(kPcCmdDir), c.files);
    if (!c.main.empty()) {
      EXPECT_EQ(project.Read(std::string(kPcCmdDir) + "/sales-card.vue"), c.main);
    }
    EXPECT_EQ(jsonx::ReadObjectFile(project.Path(std::string(kPcCmdDir) + "/config.json"))["devid"], "srv9");
  }
  // Without a local folder, srv9 is taken as an id and goes straight to the detail.
  EXPECT_EQ(fake_.RequestsTo("POST", kPcCmdList).size(), 0u);
  for (const json& body : Bodies(kPcCmdDetail)) EXPECT_EQ(body, (json{{"id", "srv9"}}));
}

// Every server-supplied name stays inside the component folder; a refused pull writes nothing.
TEST_F(PageComponentCommandTest, PullRefusesFilesOutsideTheFolder) {
  const std::string dir = project_.Path(kPcCmdDir);
  struct Case {
    const char* key;
  };
  // Some keys leave the project, others only reach a different part of it, such as backend.
  // "sales-card/" names the folder itself, not a file in it. "components/../x.js" would end up
  // inside, but the ".." is refused anyway, and backslashes count as separators.
  const Case cases[] = {
      {"../shared/x.js"}, {"../../x.js"},          {"frontend/../../x.js"},  {"backend/classes/A.java"},
      {"sidecar/run.sh"}, {"frontend/other/x.js"}, {"sales-card/"},          {"/etc/passwd"},
      {"a/../../b"},      {"components/../x.js"},  {"components/..\\..\\x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // The harmless a.vue shows whether all keys are checked before the first write. JSON objects
    // are sorted by key, so a.vue comes before "backend/classes/A.java", and writing one by one
    // would leave a "frontend" folder behind.
    Answer(kPcCmdDetail, PcCmdRecord({{"a.vue", "first"}, {c.key, "evil"}}));
    CliResult r = Run({"pull", "pagecomponent", "srv9"});
    // The key is quoted the way the command quotes it, so the backslashes in the last case appear
    // escaped in the expected text.
    ExpectFailure(r, "pull refused: pagecomponent file " + base::Quote(c.key) + " would be written outside " +
                         dir + "; nothing was written");
    EXPECT_FALSE(project_.Exists("frontend")) << "something was written";
    EXPECT_FALSE(project_.Exists("backend"));
    EXPECT_FALSE(project_.Exists("sidecar"));
    EXPECT_FALSE(project_.Exists("shared"));
  }

  // A file map sent as an object gets the same checks as one sent as text.
  json as_object = PcCmdRecord("");
  as_object["data"]["compContentVue"] = {{"../x.js", "bad"}, {"evil.vue", "ok"}};
  Answer(kPcCmdDetail, as_object);
  ExpectFailure(Run({"pull", "pagecomponent", "srv9"}),
                "pull refused: pagecomponent file \"../x.js\" would be "
                "written outside " +
                    dir + "; nothing was written");
  EXPECT_FALSE(project_.Exists("frontend"));

  json record = PcCmdRecord({{"a.vue", "x"}});
  // The folder name comes from compUniName, so the server's name needs the same check as its file
  // keys.
  record["data"]["compUniName"] = "component-../../x";
  Answer(kPcCmdDetail, record);
  ExpectFailure(
      Run({"pull", "pagecomponent", "srv9"}),
      "pull refused: the server's pagecomponent name \"component-../../x\" is not one folder name; nothing "
      "was written");
  // compLabel is still "Sales card" in this record, yet it is not used: a display label never
  // becomes a folder name.
  record["data"]["compUniName"] = nullptr;
  record["data"]["name"] = " ";
  Answer(kPcCmdDetail, record);
  ExpectFailure(Run({"pull", "pagecomponent", "srv9"}),
                "cannot determine pagecomponent name from server data");
  EXPECT_FALSE(project_.Exists("frontend"));
}

TEST_F(PageComponentCommandTest, PullDoesNotWriteThroughLinksOutOfTheFolder) {
  TempDir outside;
  outside.Write("target.js", "private");
  // Also creates the component folder, which must exist before links can be placed in it.
  project_.MakeDir(std::string(kPcCmdDir) + "/components");
  // One link to a file and one to a directory. Both keys used below look like plain paths inside
  // the folder, so only following the links on disk shows where a write would go.
  ASSERT_EQ(::symlink(outside.Path("target.js").c_str(),
                      project_.Path(std::string(kPcCmdDir) + "/linked.js").c_str()),
            0);
  ASSERT_EQ(::symlink(outside.path().c_str(), project_.Path(std::string(kPcCmdDir) + "/out").c_str()), 0);
  for (const char* key : {"linked.js", "out/new.js"}) {
    SCOPED_TRACE(key);
    Answer(kPcCmdDetail, PcCmdRecord({{key, "evil"}}));
    CliResult r = Run({"pull", "pagecomponent", "srv9"});
    EXPECT_EQ(r.status, 1) << r;
    EXPECT_NE(r.err.find("would be written outside"), std::string::npos) << r;
  }
  // The component folder itself linked out of the project.
  TempProject linked(project_.ReadConfig());
  // "frontend" is a real directory and only the level below it is a link, so the check has to
  // cover the parents of the component folder too.
  linked.MakeDir("frontend");
  ASSERT_EQ(::symlink(outside.path().c_str(), linked.Path("frontend/pagecomponents").c_str()), 0);
  Answer(kPcCmdDetail, PcCmdRecord({{"a.vue", "evil"}}));
  CliResult r = RunCli({"pull", "pagecomponent", "srv9", linked.path()}, project_.path());
  EXPECT_EQ(r.status, 1) << r;
  EXPECT_NE(r.err.find("project path escapes through symlink"), std::string::npos) << r;
  // Content and listing are both checked: the first catches an overwrite through linked.js, the
  // second a new file made through either directory link.
  EXPECT_EQ(outside.Read("target.js"), "private");
  EXPECT_EQ(outside.Names(), (PcCmdStrings{"target.js"}));
  EXPECT_FALSE(project_.Exists(std::string(kPcCmdDir) + "/config.json"));
}

TEST_F(PageComponentCommandTest, PullTargets) {
  // The mapping works on text alone, so these paths need not exist.
  const std::string p = "/p";
  const std::string c = "/p/frontend/pagecomponents/sales-card";
  struct Case {
    const char* key;
    std::string want;
  };
  // Leading folders that repeat the component's name are dropped, ignoring case, "-" and "_", and
  // more than once: "component-sales-card/sales-card/x.js" becomes "x.js". The last part is kept,
  // so "sales-card" is a file while "sales-card/" is the folder. Keys starting with "..",
  // "backend" or "frontend" may map outside `c`; this function only computes the target, and the
  // pull refuses it later.
  const Case cases[] = {
      {"frontend/pagecomponents/sales-card/sales-card.vue", c + "/sales-card.vue"},
      {"sales-card/components/A.vue", c + "/components/A.vue"},
      {"SalesCard/index.vue", c + "/index.vue"},
      {"component-sales-card/sales-card/x.js", c + "/x.js"},
      {"Component_Sales-Card/SALES-CARD/y.js", c + "/y.js"},
      {"./a\\b.js", c + "/a/b.js"},
      {"../shared/x.js", p + "/shared/x.js"},
      {"..//shared/x.js", p + "/shared/x.js"},
      {"backend/x.java", p + "/backend/x.java"},
      {"frontend/other.js", p + "/frontend/other.js"},
      {"sales-card/", c},
      {"sales-card", c + "/sales-card"},
      {".", c},
  };
  for (const Case& tc : cases) {
    EXPECT_EQ(pages::ResolvePulledPageComponentFile(tc.key, p, c, "sales-card", "component-sales-card"),
              tc.want)
        << tc.key;
  }
  // Only the last part of the key decides, and it may be set off by a backslash.
  for (const char* skipped : {"package.json", "a\\vellora-cli.config.js", "x/vellora-cli.config.json"}) {
    EXPECT_TRUE(pages::ShouldSkipPulledPageComponentFile(skipped)) << skipped;
  }
  // The whole file name must match; a longer name that merely begins with a skipped one is pulled.
  EXPECT_FALSE(pages::ShouldSkipPulledPageComponentFile("package.json.bak"));
}

}  // namespace
}  // namespace vellora::test
