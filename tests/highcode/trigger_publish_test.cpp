/*
 * Drives the publish of a trigger against the fake setup service, from the local checks through
 * remote validation and the save to the write-back into config.json. The fixture creates a real
 * scaffold and lets validation pass; a test then binds the scaffold and replaces single answers to
 * steer one step. Validation comes before the save, and a negative or unreachable validation ends
 * the run there. The record's detail is read after the save on a first publish, when the id is not
 * known earlier, but before it on a later one, because its version goes into the save.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/unicode.h"
#include "base/url.h"
#include "highcode/code_resource_files.h"
#include "trigger_fixture.h"

namespace vellora::test {
namespace {

using nlohmann::json;

constexpr const char* kTriggerDir = "backend/triggers/Account/OnSave";
constexpr const char* kTriggerConfig = "backend/triggers/Account/OnSave/config.json";
constexpr const char* kTriggerProgress =
    "Remote Vellora trigger validation passed; posting trigger, please wait...\n";

// Starts each test with an unbound scaffold at version "3" and a validation that passes. It sets
// no answers for the save or the detail, so a test that gets that far brings its own.
class TriggerPublishTest : public TriggerTest {
 protected:
  void SetUp() override {
    TriggerTest::SetUp();
    CliResult r = Run({"create", "trigger", "Account/OnSave"});
    // A fatal failure in SetUp keeps GoogleTest from running the test body, which would otherwise
    // fail on missing files and hide the cause.
    ASSERT_EQ(r.status, 0) << r;
    // Tests that need another verdict answer the same path again, and the later answer takes over.
    Answer(kValidate, {{"code", "200"}, {"data", {{"valid", true}}}});
  }

  // Fills the two keys that the scaffold leaves empty. `extra` is merged last and key by key, so
  // it can add keys or override any of the scaffold's, while a key it doesn't name, such as
  // version, keeps its value.
  void Bind(json extra = json::object()) {
    json config = json::parse(project_.Read(kTriggerConfig));
    config["targetObjectId"] = "acc";
    config["triggerTime"] = "before";
    config.update(extra);
    project_.Write(kTriggerConfig, config.dump());
  }

  // The trimmed marked section of the source as it now stands.
  std::string Source() const {
    return std::string(
        base::TrimSpace(highcode::MarkedSource(project_.Read(std::string(kTriggerDir) + "/OnSave.java"))));
  }

  // Names the project by its full path; tests about how the project argument is read or echoed
  // call Run themselves.
  CliResult Publish() { return Run({"publish", "trigger", "Account/OnSave", project_.path()}); }
};

TEST_F(TriggerPublishTest, UnboundScaffoldIsRefused) {
  const std::string tail =
      "; targetObjectId and triggerTime, not the directory name, define the trigger object and timing";
  // The missing keys are listed in a fixed order. The Account in schemetableName, already filled
  // in by create, does not count as a binding.
  ExpectRefused(
      {"publish", "trigger", "Account/OnSave", "P"},
      "trigger OnSave is an unbound local scaffold: config.json is missing targetObjectId, triggerTime" +
          tail);
  // A null counts as missing just like an empty text: with targetObjectId set, only triggerTime is
  // left in the message.
  json config = json::parse(project_.Read(kTriggerConfig));
  config["targetObjectId"] = "acc";
  config["triggerTime"] = nullptr;
  project_.Write(kTriggerConfig, config.dump());
  ExpectRefused({"publish", "trigger", "Account/OnSave", "P"},
                "trigger OnSave is an unbound local scaffold: config.json is missing triggerTime" + tail);
}

// The first publish: validation gets the plain source, the save the encoded one; the saved id,
// API name and the version read back land in config.json beside the user's own keys.
TEST_F(TriggerPublishTest, FirstPublishRecordsTheRecord) {
  // Above 2^53, so a rewrite of config.json that passed numbers through a double would turn
  // 12345678901234567 into 12345678901234568. The search of the raw file text below catches that,
  // and an exponent form too.
  Bind({{"orgNo", 12345678901234567}});
  // The id comes back as a number but has to become the text "1234567", both in the detail request
  // and in config.json. The version takes the same route: 4 in the detail, "4" in the file.
  Answer(kSave, {{"code", "200"}, {"data", {{"id", 1234567}, {"apiName", "OnSave_api"}}}});
  Answer(kDetail, {{"data", {{"id", "1234567"}, {"version", 4}}}});
  CliResult r = Publish();
  ASSERT_EQ(r.status, 0) << r;
  EXPECT_EQ(r.err, kTriggerProgress);
  EXPECT_EQ(Paths(), (std::vector<std::string>{kValidate, kSave, kDetail}));

  const std::string source = Source();
  // The version is still the scaffold's "3", because a trigger without an id has no record to take
  // one from. A missing id goes out as an empty text, while the missing API name and remark go out
  // as null.
  json want = {{"id", ""},           {"apiname", nullptr},      {"apiName", nullptr},
               {"isactive", "true"}, {"targetObjectId", "acc"}, {"triggerTime", "before"},
               {"remark", nullptr},  {"name", "OnSave"},        {"triggerSource", source},
               {"folderid", "wgd"},  {"version", "3"}};
  EXPECT_EQ(Bodies(kValidate), std::vector<json>{want});
  // The two bodies may differ in this one field; every other value has to be the same in
  // validation and save.
  want["triggerSource"] = base::QueryEscape(source);
  EXPECT_EQ(Bodies(kSave), std::vector<json>{want});
  EXPECT_EQ(fake_.RequestsTo("POST", kDetail)[0].body, "{\"id\":\"1234567\"}");

  json config = json::parse(project_.Read(kTriggerConfig));
  EXPECT_EQ(config["id"], "1234567");
  EXPECT_EQ(config["apiname"], "OnSave_api");
  EXPECT_EQ(config["version"], "4");
  EXPECT_EQ(config["schemetableName"], "Account");
  EXPECT_NE(project_.Read(kTriggerConfig).find("12345678901234567"), std::string::npos);

  // ordered_json keeps the keys as they were printed. The plain json type sorts them when parsing,
  // which would make the check of their order below pass for any output.
  nlohmann::ordered_json result = nlohmann::ordered_json::parse(r.out);
  std::vector<std::string> keys;
  for (auto& [key, value] : result.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"localFormat", "name", "remoteValidation", "resource",
                                            "saveResponse", "status"}));
  EXPECT_EQ(result["status"], "published");
  EXPECT_EQ(result["name"], "OnSave");
  EXPECT_EQ(result["localFormat"]["resource"], "trigger");
  // The service's answer is passed on as received, so the id is still a number here although
  // config.json holds it as text.
  EXPECT_EQ(result["saveResponse"]["data"]["id"], 1234567);
  EXPECT_EQ(r.out.substr(0, 4), "{\n  ");
}

// A format problem never stops the publish; its repair command names the project as typed.
TEST_F(TriggerPublishTest, FormatRepairNamesTheProjectAsTyped) {
  Bind();
  Answer(kSave, {{"code", "200"}, {"data", {{"id", "9"}}}});
  const std::string java = std::string(kTriggerDir) + "/OnSave.java";
  // The unclosed comment gives the local format check something it cannot accept, while validation
  // and save still go through with status 0.
  project_.Write(java, project_.Read(java) + "/* never closed\n");
  CliResult r = Run({"publish", "trigger", "Account/OnSave", "."});
  ASSERT_EQ(r.status, 0) << r;
  json format = json::parse(r.out)["localFormat"];
  EXPECT_EQ(format["status"], "format_warning");
  // The "." is repeated as typed so the command can be run from the same place; sourceFile, in
  // contrast, is given relative to the project.
  EXPECT_EQ(format["repairCommand"], "vellora format trigger Account/OnSave . --write");
  EXPECT_EQ(format["sourceFile"], "backend/triggers/Account/OnSave/OnSave.java");
}

// A later publish sends the version of the record's detail, "2" when it holds none, and the
// stored one when the detail cannot be read; a save without an object data keeps config.json.
TEST_F(TriggerPublishTest, LaterPublishVersion) {
  struct Case {
    const char* name;
    FakeResponse detail;
    std::string sent;
  };
  // The stored version is "6", so each value sent shows its origin: "7" from the record, "2" as
  // the default, "6" as the fallback. The first case nests the record under data.trigger, where
  // other tests put it directly in data. An error code inside a normal response counts as
  // unreadable just like a status of 500.
  const Case cases[] = {
      {"record version", FakeResponse::Json(R"({"data":{"trigger":{"id":"T1","version":"7"}}})"), "7"},
      {"no version in the detail", FakeResponse::Json(R"({"data":{"id":"T1"}})"), "2"},
      {"detail fails", FakeResponse::Json(R"({"code":"E","msg":"x"})"), "6"},
      {"detail unreachable", FakeResponse::Json("{}", 500), "6"},
  };
  // The id makes this a later publish. The other keys check the mapping to the request: isActive 0
  // becomes isactive "false", and folderId is sent as folderid.
  Bind({{"id", "T1"}, {"version", "6"}, {"isActive", 0}, {"remark", "r"}, {"folderId", "F"}});
  // "000-000" is accepted as a success code like "200". With a text as data there is no id to
  // record, so config.json must stay as it is.
  Answer(kSave, {{"code", "000-000"}, {"data", "ok"}});
  // Taken after Bind, since Bind rewrites the file. As no case may change it, each one starts from
  // version "6" again.
  const std::string before = project_.Read(kTriggerConfig);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake_.On("POST", kDetail, c.detail);
    // The counts below are per case, so the requests of the previous one have to go first.
    fake_.ClearRequests();
    CliResult r = Publish();
    ASSERT_EQ(r.status, 0) << r;
    std::vector<json> saved = Bodies(kSave);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]["version"], c.sent);
    EXPECT_EQ(saved[0]["id"], "T1");
    EXPECT_EQ(saved[0]["isactive"], "false");
    EXPECT_EQ(saved[0]["remark"], "r");
    EXPECT_EQ(saved[0]["folderid"], "F");
    // Exactly one detail request: the one before the save, with no second read afterwards.
    EXPECT_EQ(Bodies(kDetail), (std::vector<json>{{{"id", "T1"}}}));
    EXPECT_EQ(project_.Read(kTriggerConfig), before);
  }
}

TEST_F(TriggerPublishTest, RemoteValidationBlocks) {
  Bind();
  // The code alone does not let a trigger through: it is "200" here, and the "no" in data.valid
  // still blocks.
  Answer(kValidate, {{"code", "200"}, {"data", {{"valid", "no"}}}, {"msg", "<bad>"}});
  CliResult r = Publish();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "{\n  \"name\": \"OnSave\",\n  \"remoteValidation\": {\n    \"code\": \"200\",\n    \"data\": {\n"
            "      \"valid\": \"no\"\n    },\n    \"msg\": \"<bad>\"\n  },\n  \"resource\": \"trigger\",\n"
            "  \"status\": \"blocked_remote_validation\"\n}\n");
  EXPECT_EQ(r.err, Routed("Remote trigger validation failed: <bad>; responseBody={\"code\":\"200\",\"data\":{"
                          "\"valid\":\"no\"},\"msg\":\"\\u003cbad\\u003e\"}"));
  EXPECT_EQ(Paths(), std::vector<std::string>{kValidate});
}

// A validation that cannot be reached blocks with no answer to show.
TEST_F(TriggerPublishTest, UnreachableValidationBlocks) {
  Bind();
  // The plain-text reply leaves nothing to show, hence the null; the resource and status match
  // those of a negative answer, and only the error line tells the two apart.
  fake_.On("POST", kValidate, FakeResponse::Text("busy", 503));
  CliResult r = Publish();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "{\n  \"name\": \"OnSave\",\n  \"remoteValidation\": null,\n  \"resource\": \"trigger\",\n"
            "  \"status\": \"blocked_remote_validation\"\n}\n");
  EXPECT_EQ(r.err, Routed("http 503: busy"));
  EXPECT_EQ(Paths(), std::vector<std::string>{kValidate});
}

// The binding check holds in both editions; a bound meridane trigger never reaches the setup
// service while its own publish is not part of the build.
TEST_F(TriggerPublishTest, MeridaneIsCheckedLocallyAndNeverFallsThrough) {
  // The main application's address also points at the fake server, so the final count of zero
  // covers requests to either service.
  Configure({{"platformMode", "meridane"}, {"mainAppUrl", fake_.url() + "/"}});
  ExpectRefused(
      {"publish", "triggers", "Account/OnSave", "P"},
      "trigger OnSave is an unbound local scaffold: config.json is missing targetObjectId, triggerTime; "
      "targetObjectId and triggerTime, not the directory name, define the trigger object and timing");
  Bind();
  // Reaching the login error shows that the binding check has passed; without credentials the
  // command stops before it sends anything.
  ExpectRefused({"publish", "triggers", "Account/OnSave", "P"},
                "meridane trigger pre-publish id lookup failed: meridane login requires auth.username and "
                "auth.password");
  EXPECT_EQ(fake_.request_count(), 0u);
}

// Nothing is sent for a source that declares a type, a config.json that is no object, or a name
// that leads out of backend/triggers; a "--" argument is no project path.
TEST_F(TriggerPublishTest, LocalRefusals) {
  Bind();
  const std::string java = std::string(kTriggerDir) + "/OnSave.java";
  const std::string good = project_.Read(java);
  project_.Write(java, "// @SOURCE_CONTENT_START\nclass Inner {}\n// @SOURCE_CONTENT_END\n");
  CliResult r = Publish();
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("trigger source violates Vellora policy: "), std::string::npos) << r.err;
  // The refusal must leave the source exactly as written, with no reformatting on the way.
  EXPECT_EQ(project_.Read(java), "// @SOURCE_CONTENT_START\nclass Inner {}\n// @SOURCE_CONTENT_END\n");
  // Each local fault is undone before the next is set up, so that the refusal below can only come
  // from config.json.
  project_.Write(java, good);

  const std::string config = project_.Read(kTriggerConfig);
  project_.Write(kTriggerConfig, "[1]");
  // The error names the config.json of the working project, which shows that "--check" was not
  // taken for a project path.
  ExpectRefused({"publish", "trigger", "Account/OnSave", "--check"},
                project_.Path(kTriggerConfig) + ": expected a JSON object, found an array");
  project_.Write(kTriggerConfig, config);

  const std::string bad_name =
      "invalid resource name \"../x\": use a relative name without empty or \"..\" parts or "
      "backslashes";
  ExpectRefused({"publish", "trigger", "../x", "P"}, bad_name);
  ExpectRefused({"publish", "trigger"}, "vellora publish trigger <object/name> [projectPath]");
  // Covers all the refusals above at once; the create in SetUp sends nothing either.
  EXPECT_EQ(fake_.request_count(), 0u);
}

// A save that succeeded is reported even when config.json cannot take the new id: the result
// is printed, then the command fails.
TEST_F(TriggerPublishTest, WriteBackFailureIsReported) {
  Bind();
  const std::string dir = project_.Path(kTriggerDir);
  // The handler runs while the save is being answered, after the local files were read and before
  // the new id is written back. Replacing the folder with a plain file of the same name means
  // config.json can neither be opened nor created again.
  fake_.On("POST", kSave, [dir](const RecordedRequest&) {
    std::filesystem::remove_all(dir);
    std::ofstream(dir) << "not a folder";
    return FakeResponse::Json(R"({"code":"200","data":{"id":"T5"}})");
  });
  Answer(kDetail, {{"data", {{"id", "T5"}}}});
  CliResult r = Publish();
  // Status 1 goes together with a result that says published: the record exists remotely, and the
  // caller has to learn both facts.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("\"status\": \"published\""), std::string::npos) << r.out;
  EXPECT_TRUE(r.err.starts_with(kTriggerProgress)) << r.err;
  EXPECT_NE(r.err.find("trigger published but local config id could not be updated: "), std::string::npos);
}

}  // namespace
}  // namespace vellora::test
