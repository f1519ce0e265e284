#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/url.h"
#include "fixture.h"
#include "jsonx/jsonx.h"
#include "support/file_size_limit.h"
#include "support/golden.h"

namespace vellora::test {
namespace {

using nlohmann::json;

constexpr const char* kValidate = "/setup/api/vlPeak/validate";
constexpr const char* kSave = "/setup/api/vlPeak/save";
constexpr const char* kDetail = "/setup/api/vlPeak/detail";
constexpr const char* kTimerDir = "backend/schedule/jobs/T1";
constexpr const char* kTimerConfig = "backend/schedule/jobs/T1/config.json";
constexpr const char* kTimerProgress = "Remote Vellora timer validation passed; posting, please wait...\n";

// The marked body of the timer scaffold, trimmed.
constexpr const char* kBody =
    "vllogger.devLogInfo(\"T1 timer start\");\n        // TODO: implement schedule logic";

class TimerPublishTest : public HighcodeTest {
 protected:
  void SetUp() override {
    ModulesTest::SetUp();
    CliResult r = Run({"create", "timer", "jobs/T1"});
    ASSERT_EQ(r.status, 0) << r;
    fake_.On("POST", kValidate, FakeResponse::Json(R"({"success":true,"data":{"valid":"TRUE "}})"));
    fake_.On("POST", kSave, FakeResponse::Json(R"({"success":true,"data":{"id":"T-9"}})"));
    fake_.On("POST", kDetail, FakeResponse::Json(R"({"success":true,"data":{"version":"5"}})"));
  }

  CliResult Publish(std::vector<std::string> extra = {}) {
    std::vector<std::string> words = {"publish", "timer", "jobs/T1", project_.path()};
    words.insert(words.end(), extra.begin(), extra.end());
    fake_.ClearRequests();
    return Run(words);
  }

  // The record the validate and save requests carry.
  static json Record(const json& id, const char* version) {
    json record = {{"id", id}, {"name", "T1"}, {"source", base::QueryEscape(kBody)}, {"folderId", "wgd"}};
    if (version != nullptr) record["version"] = version;
    return record;
  }

  // The paths and bodies of the service requests, in order.
  std::vector<std::pair<std::string, json>> Sent() const {
    std::vector<std::pair<std::string, json>> sent;
    for (const RecordedRequest& r : ServiceRequests()) sent.emplace_back(r.path, jsonx::Parse(r.body));
    return sent;
  }

  json StoredConfig() const { return jsonx::Parse(project_.Read(kTimerConfig)); }

  // Standard output with the project path written as <project>.
  std::string Out(const CliResult& r) const {
    std::string text = r.out;
    for (size_t at; (at = text.find(project_.path())) != std::string::npos;) {
      text.replace(at, project_.path().size(), "<project>");
    }
    return text;
  }
};

// A new timer: validated and saved with version "3" and an empty id, its id and the saved
// record's version written back; a second publish updates the same id with the detail version.
TEST_F(TimerPublishTest, PublishesAndRecordsTheSavedId) {
  CliResult r = Publish();
  ASSERT_EQ(r.status, 0) << r;
  EXPECT_EQ(r.err, kTimerProgress);
  ExpectGolden(Out(r), "tests/highcode/testdata/publish/timer_published.json");
  using Sends = std::vector<std::pair<std::string, json>>;
  EXPECT_EQ(Sent(),
            (Sends{{kValidate, Record("", "3")}, {kSave, Record("", "3")}, {kDetail, {{"id", "T-9"}}}}));
  EXPECT_EQ(ServiceRequests()[0].Header("accessToken"), "AT0");
  EXPECT_EQ(StoredConfig(), (json{{"id", "T-9"}, {"interface", true}, {"name", "T1"}, {"version", "5"}}));

  r = Publish();
  ASSERT_EQ(r.status, 0) << r;
  EXPECT_EQ(Sent(), (Sends{{kDetail, {{"id", "T-9"}}},
                           {kValidate, Record("T-9", "5")},
                           {kSave, Record("T-9", "5")},
                           {kDetail, {{"id", "T-9"}}}}));
}

// A comment and a string in GBK, bytes that are not UTF-8, inside the marked region: the markers
// are still found and only the region is sent.
TEST_F(TimerPublishTest, SourceWithBytesThatAreNotUTF8) {
  const std::string path = std::string(kTimerDir) + "/T1.java";
  std::string source = project_.Read(path);
  const std::string gbk = "\xd6\xd0\xce\xc4";  // "Chinese" in GBK
  const std::string original = "vllogger.devLogInfo(\"T1 timer start\");";
  const std::string edited = "vllogger.devLogInfo(\"T1 " + gbk + "\");\n        // " + gbk;
  ASSERT_NE(source.find(original), std::string::npos);
  source.replace(source.find(original), original.size(), edited);
  project_.Write(path, source);

  CliResult r = Publish();
  ASSERT_EQ(r.status, 0) << r;
  std::string body = kBody;
  body.replace(0, original.size(), edited);
  const std::vector<RecordedRequest> sent = ServiceRequests();
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(jsonx::Parse(sent[0].body)["source"], base::QueryEscape(body));
}

// The recorded id keeps its JSON type in the record, the detail read takes its text; the
// version falls back along the version rule; an id only inside the save answer's data counts.
TEST_F(TimerPublishTest, RecordedIdAndVersionRule) {
  struct Case {
    const char* name;
    const char* config;
    FakeResponse detail;
    json sent_id;
    const char* sent_version;  // nullptr: no version key
    json detail_id;
  };
  const Case cases[] = {
      {"integer id, detail without version", R"({"id":1234567890123,"version":"7"})",
       FakeResponse::Json(R"({"success":true,"data":{}})"), 1234567890123, "2", "1234567890123"},
      {"failed detail: local Version", R"({"devId":"D1","Version":" 8 "})",
       FakeResponse::Json(R"({"success":false,"msg":"gone"})"), "D1", "8", "D1"},
      {"failed detail, no local version", R"({"id":"D2"})", FakeResponse::Text("down", 503), "D2", nullptr,
       "D2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    project_.Write(kTimerConfig, c.config);
    fake_.On("POST", kDetail, c.detail);
    fake_.On("POST", kSave, FakeResponse::Json(R"({"success":true,"data":{"record":{"id":"S1"}}})"));
    CliResult r = Publish();
    ASSERT_EQ(r.status, 0) << r;
    std::vector<std::pair<std::string, json>> sent = Sent();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0], (std::pair<std::string, json>{kDetail, {{"id", c.detail_id}}}));
    EXPECT_EQ(sent[1].second, Record(c.sent_id, c.sent_version));
    EXPECT_EQ(sent[3], (std::pair<std::string, json>{kDetail, {{"id", "S1"}}}));
    // The saved record's detail answers as the first: its version, else the version sent.
    json stored = StoredConfig();
    EXPECT_EQ(stored["id"], "S1");
    if (c.sent_version == nullptr) {
      EXPECT_FALSE(stored.contains("version")) << stored;
    } else {
      EXPECT_EQ(stored["version"], c.sent_version);
    }
  }
}

// Every refusal of a platform step prints its record and fails; config.json is left alone.
TEST_F(TimerPublishTest, PlatformFailures) {
  struct Case {
    const char* name;
    FakeResponse validate;
    FakeResponse save;
    int status;
    std::string golden;  // under testdata/publish/
    std::string error;
    size_t requests;
  };
  const Case cases[] = {
      {"validation refused", FakeResponse::Json(R"({"success":true,"data":{"valid":0}})"),
       FakeResponse::Json("{}"), 1, "timer_blocked.json",
       "Remote timer validation failed: unknown error; "
       "responseBody={\"data\":{\"valid\":0},\"success\":true}",
       1},
      {"validation http failure", FakeResponse::Text("boom", 500), FakeResponse::Json("{}"), 1,
       "timer_blocked_null.json", "http 500: boom", 1},
      {"save failure text", FakeResponse::Json(R"({"data":{"valid":true}})"),
       FakeResponse::Json(R"({"success":false,"returnInfo":"name <taken>"})"), 1, "timer_save_failed.json",
       "Vellora timer save failed: name <taken>; responseBody={\"returnInfo\":\"name \\u003ctaken\\u003e\","
       "\"success\":false}",
       2},
      {"no saved id", FakeResponse::Json(R"({"data":{"valid":true}})"),
       FakeResponse::Json(R"({"success":true,"data":"T-9"})"), 0, "timer_published_no_id.json", "", 2},
  };
  const std::string before = project_.Read(kTimerConfig);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake_.On("POST", kValidate, c.validate);
    fake_.On("POST", kSave, c.save);
    CliResult r = Publish();
    EXPECT_EQ(r.status, c.status) << r;
    ExpectGolden(Out(r), "tests/highcode/testdata/publish/" + c.golden);
    // The progress line stands before the error once the validation passed.
    const std::string progress = c.requests == 2 ? kTimerProgress : "";
    EXPECT_EQ(r.err, c.status == 0 ? progress : progress + Routed(c.error));
    EXPECT_EQ(ServiceRequests().size(), c.requests);
    EXPECT_EQ(project_.Read(kTimerConfig), before);
  }
}

// Bad input stops the publish before any request; config.json keeps its bytes.
TEST_F(TimerPublishTest, RefusedBeforeAnyRequest) {
  const std::string scaffold = project_.Read(std::string(kTimerDir) + "/T1.java");
  struct Case {
    const char* name;
    std::vector<std::string> words;
    const char* config;  // nullptr: the scaffold's
    const char* source;  // nullptr: the scaffold
    std::string error;
  };
  const Case cases[] = {
      {"no name", {"publish", "timer"}, nullptr, nullptr, "vellora publish <resource> <name>"},
      {"dot-dot name",
       {"publish", "timer", "../T1", "P"},
       nullptr,
       nullptr,
       "invalid resource name \"../T1\": use a relative name without empty or \"..\" parts or backslashes"},
      {"absolute name",
       {"publish", "schedule", "/etc/T1", "P"},
       nullptr,
       nullptr,
       "invalid resource name \"/etc/T1\": use a relative name without empty or \"..\" parts or backslashes"},
      {"config.json not an object",
       {"publish", "timer", "jobs/T1", "P"},
       "[1]",
       nullptr,
       "cannot read " + project_.Path(kTimerConfig) + ": expected a JSON object, found an array"},
      {"marked body declares a class",
       {"publish", "timer", "jobs/T1", "P"},
       nullptr,
       "public class T1 {\n  T1() {\n    // @SOURCE_CONTENT_START\n    class Inner {}\n    // "
       "@SOURCE_CONTENT_END\n  }\n}\n",
       ""},
      {"wrong class name", {"publish", "timer", "jobs/T1", "P"}, nullptr, "public class Other {}\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    project_.Write(kTimerConfig, c.config != nullptr ? c.config : R"({"name":"T1"})");
    project_.Write(std::string(kTimerDir) + "/T1.java", c.source != nullptr ? c.source : scaffold);
    const std::string config_before = project_.Read(kTimerConfig);
    CliResult r = Run(Words(c.words));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    if (!c.error.empty()) {
      EXPECT_EQ(r.err, Routed(c.error));
    } else {
      EXPECT_NE(r.err.find("timer source violates Vellora policy: "), std::string::npos) << r.err;
    }
    EXPECT_TRUE(ServiceRequests().empty());
    EXPECT_EQ(project_.Read(kTimerConfig), config_before);
    fake_.ClearRequests();
  }
}

// A format problem never stops the publish; its repair command names the project as typed.
TEST_F(TimerPublishTest, FormatRepairNamesTheProjectAsTyped) {
  const std::string java = std::string(kTimerDir) + "/T1.java";
  project_.Write(java, project_.Read(java) + "/* never closed\n");
  fake_.ClearRequests();
  CliResult r = RunCli({"publish", "timer", "jobs/T1", "."}, project_.path());
  ASSERT_EQ(r.status, 0) << r;
  json format = jsonx::Parse(r.out)["localFormat"];
  EXPECT_EQ(format["status"], "format_warning");
  EXPECT_EQ(format["repairCommand"], "vellora format timer jobs/T1 . --write");
  EXPECT_EQ(format["sourceFile"], "backend/schedule/jobs/T1/T1.java");
  EXPECT_EQ(StoredConfig()["id"], "T-9");
}

// A second word that begins with "--" is no project: the working directory is used.
TEST_F(TimerPublishTest, OptionLikeSecondWordIsNoProject) {
  fake_.ClearRequests();
  CliResult r = RunCli({"publish", "timer", "jobs/T1", "--anything"}, project_.path());
  ASSERT_EQ(r.status, 0) << r;
  EXPECT_EQ(StoredConfig()["id"], "T-9");
}

// A config.json that cannot be replaced after a successful save (no file may grow, as on a full
// disk): the publish is reported, then the write-back failure fails the command.
TEST_F(TimerPublishTest, WriteBackFailureIsReported) {
  const std::string before = project_.Read(kTimerConfig);
  CliResult r;
  {
    FileSizeLimit full;
    r = Publish();
  }
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("\"status\": \"published\""), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("timer published but local config id could not be updated: "), std::string::npos)
      << r.err;
  EXPECT_EQ(project_.Read(kTimerConfig), before);
}

// The validation renews a rejected token once; a save whose record merely echoes a rejection
// text is posted once.
TEST_F(TimerPublishTest, TokenRenewal) {
  fake_.Enqueue("POST", kValidate, FakeResponse::Json(R"({"success":false,"msg":"accessToken expired"})"));
  fake_.On("POST", kSave,
           FakeResponse::Json(
               R"({"success":true,"data":{"id":"T-9","note":"token expired","x":"invalid_token"}})"));
  CliResult r = Publish();
  ASSERT_EQ(r.status, 0) << r;
  EXPECT_EQ(TokenRequests(), 1u);
  std::vector<RecordedRequest> sent = ServiceRequests();
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0].Header("accessToken"), "AT0");
  EXPECT_EQ(sent[1].path, kValidate);
  EXPECT_EQ(sent[1].Header("accessToken"), "AT1");
  EXPECT_EQ(fake_.RequestsTo("POST", kSave).size(), 1u);
}

// A meridane project takes the local steps, then goes to the main application (here it fails at
// its login, having no credentials) and never reaches the setup service.
TEST_F(TimerPublishTest, MeridaneNeverReachesTheSetupService) {
  Configure(Env({{"platformMode", "meridane"}, {"mainAppUrl", fake_.url()}}));
  const std::string scaffold = project_.Read(std::string(kTimerDir) + "/T1.java");
  project_.Write(std::string(kTimerDir) + "/T1.java", scaffold + "\n\n\n");
  CliResult r = Publish();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, Routed("meridane timer pre-publish id lookup failed: meridane login requires "
                          "auth.username and auth.password"));
  EXPECT_TRUE(ServiceRequests().empty());
  // Formatted in place before the hand-off.
  EXPECT_EQ(project_.Read(std::string(kTimerDir) + "/T1.java"), scaffold);
}

}  // namespace
}  // namespace vellora::test
