// The scan verb: which word sends which MetadataService request, the fixed usage error, and the
// routed command in vador and shipped builds.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/paths.h"
#include "cli/distribution.h"
#include "metadata/fixture.h"
#include "metadataverbs/scan.h"
#include "support/cli.h"

namespace vellora::test {
namespace {

using nlohmann::json;

// The plan files of a small project: one object, so that every request can be built.
void WriteScanPlans(const TempDir& project) {
  project.Write("config/vellora-metadata-plan.json",
                R"({"objects":[{"key":"k1","label":"Order","apiName":"ord__c"}]})");
  project.Write("config/vellora-business-config-plan.json", "{}");
  project.Write("config/vellora-navigation-plan.json", "{}");
}

class ScanCommandTest : public MetadataTest {
 protected:
  void SetUp() override {
    mds_.On("*", "*", FakeResponse::Json(R"({"z": 1, "a": [], "n": 123456789012345678})"));
    WriteScanPlans(project_);
    project_.Write("compare.json", R"({"checks":[{"values":["<a&b>"]}]})");
  }
};

TEST_F(ScanCommandTest, EachWordSendsItsRequestAndPrintsTheAnswerAsReceived) {
  const std::string project_body =
      R"({"checks":[{"domain":"objects","label":"project object labels","matchColumns":["LABEL","OBJLABEL",)"
      R"("NAME","OBJNAME"],"missingStatus":"informational_gap","table":"tp_sys_object","values":["Order"]},)"
      R"({"domain":"objects","label":"project object API names","matchColumns":["SCHEMETABLE_NAME","OBJNAME",)"
      R"("APINAME","NAME"],"table":"tp_sys_object","values":["ord__c"]}],"maxMissingValues":200,"source":)"
      R"("project:)" +
      base::PathBase(project_.path()) + R"("})";
  const std::string compare_body = R"({"checks":[{"values":["\u003ca\u0026b\u003e"]}]})";
  struct Case {
    std::string name;
    std::vector<std::string> words;
    std::string method, path, body;  // "" = no body
  };
  const std::vector<Case> cases = {
      {"no word is the summary", {}, "GET", "/metadata/v1/scans/summary", ""},
      {"summary in capitals", {" SUMMARY "}, "GET", "/metadata/v1/scans/summary", ""},
      {"catalog", {"catalog"}, "GET", "/metadata/v1/scans/standard-catalog", ""},
      {"standard-objects ignores further words",
       {"Standard-Objects", "x"},
       "GET",
       "/metadata/v1/scans/standard-catalog",
       ""},
      {"project, trimmed and in any case", {" Project "}, "POST", "/metadata/v1/scans:compare", project_body},
      {"a file compare request ignores further words",
       {"@" + project_.Path("compare.json"), "more"},
       "POST",
       "/metadata/v1/scans:compare",
       compare_body},
      {"a relative file is read from the working folder",
       {"@compare.json"},
       "POST",
       "/metadata/v1/scans:compare",
       compare_body},
      {"compare with a file",
       {"COMPARE", "@compare.json", "x"},
       "POST",
       "/metadata/v1/scans:compare",
       compare_body},
      {"JSON text", {R"( {"a":1})"}, "POST", "/metadata/v1/scans:compare", R"({"a":1})"},
      {"percent-encoded JSON anywhere in the word",
       {"%7b%22a%22:2%7D"},
       "POST",
       "/metadata/v1/scans:compare",
       R"({"a":2})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mds_.ClearRequests();
    CliResult r = Handle("scan", c.words);
    ASSERT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.out, "{\n  \"z\": 1,\n  \"a\": [],\n  \"n\": 123456789012345678\n}\n");
    ASSERT_EQ(mds_.request_count(), 1u);
    RecordedRequest req = mds_.request(0);
    EXPECT_EQ(req.method, c.method);
    EXPECT_EQ(req.path, c.path);
    EXPECT_EQ(req.body, c.body);
    EXPECT_EQ(req.Header("accessToken"), "MST");
  }
}

TEST_F(ScanCommandTest, FieldMapNamesTheProjectAsTyped) {
  project_.Write("config/vellora-metadata-plan.json", R"({"objects":[{"key":"k1"}]})");
  const json objects = json::parse(
      R"([{"action":"","apiName":"","existingApiName":"","fields":[],"generatedApiName":"","key":"k1",)"
      R"("label":"","phase":"","prefix":""}])");
  struct Case {
    std::string name;
    std::vector<std::string> words;
    std::string source, plan_path;
  };
  const std::vector<Case> cases = {
      {"the working folder as \".\"",
       {"scan", "vador", ".", "field-map"},
       "field-map:.",
       "config/vellora-metadata-plan.json"},
      {"an absolute project",
       {"scan", "vador", project_.path(), "FIELD-API-MAP"},
       "field-map:" + base::PathBase(project_.path()),
       project_.Path("config/vellora-metadata-plan.json")},
      {"no project: the working folder",
       {"scan", "metadata", "field-map"},
       "field-map:" + base::PathBase(project_.path()),
       project_.Path("config/vellora-metadata-plan.json")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mds_.ClearRequests();
    CliResult r = HandleWords(c.words);
    ASSERT_EQ(r.status, 0) << r;
    ASSERT_EQ(mds_.request_count(), 1u);
    EXPECT_EQ(mds_.request(0).path, "/metadata/v1/scans/field-map");
    EXPECT_EQ(json::parse(mds_.request(0).body), (json{{"source", c.source},
                                                       {"objects", objects},
                                                       {"planAvailable", true},
                                                       {"planSourcePath", c.plan_path}}));
  }
}

TEST_F(ScanCommandTest, BadWordsAndInputsFailBeforeAnyRequest) {
  struct Case {
    std::string name;
    std::vector<std::string> words;
    std::string error;  // "" = the usage text
  };
  const std::vector<Case> cases = {
      {"blank first word", {" "}, ""},
      {"compare alone", {"compare"}, ""},
      {"unknown word", {"frob"}, ""},
      {"standard", {"standard"}, ""},
      {"a live replay stage that does not exist", {"setup-svc-live-replay-frob"}, ""},
      {"a live replay stage under a prefix it does not have", {"live-setup-svc-replay-gaps"}, ""},
      {"unreadable compare file", {"@missing.json"}, "open missing.json: no such file or directory"},
      {"a word holding %7b anywhere is a compare request",
       {"x%7b"},
       "vellora scan vador: encodedBodyJson is not valid JSON: invalid character 'x' looking for beginning "
       "of value"},
      {"invalid compare JSON",
       {"{bad"},
       "vellora scan vador: JSON is invalid: invalid character 'b' looking for beginning of object key "
       "string"},
      {"invalid compare argument after compare",
       {"compare", "{"},
       "vellora scan vador compare: JSON is invalid: unexpected end of JSON input"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CliResult r = Handle("scan", c.words);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.error.empty() ? metadataverbs::ScanUsage() : c.error);
  }
  EXPECT_EQ(mds_.request_count(), 0u);
}

TEST_F(ScanCommandTest, PlanScansThatCannotBeBuiltSendNothing) {
  project_.Write("config/vellora-business-config-plan.json", "[1]");
  CliResult r = Handle("scan", {"project"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, project_.Path("config/vellora-business-config-plan.json") +
                       ": JSON file is invalid: expected a JSON object, found an array");
  project_.Write("config/vellora-metadata-plan.json", R"({"objects":[{"phase":"new"}]})");
  r = Handle("scan", {"field-map"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "field-map scan requires config/vellora-metadata-plan.json objects");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(mds_.request_count(), 0u);
}

// The whole command line through app::Run, on the fixture's project and on a folder without
// a configuration.
class ScanRoutedTest : public MetadataTest {
 protected:
  void SetUp() override { mds_.On("*", "*", FakeResponse::Json("{}")); }
  static std::string Routed(const std::string& message) {
    return "\n\u8bf7\u67e5\u770b\u5e2e\u52a9\uff1avellora --help " + message + "\n\n";
  }
  CliResult Scan(const std::string& folder, const std::string& word) const {
    return RunCli({"scan", "vador", folder, word}, project_.path());
  }

  TempDir bare_;
};

TEST_F(ScanRoutedTest, VadorBuildScansTheProjectFolder) {
  cli::ScopedDistributionOverride vador({"vl-fernhollow", "", "vador", "vador"});

  CliResult r = Scan(project_.path(), "local");
  ASSERT_EQ(r.status, 0) << r;
  json report = json::parse(r.out);
  EXPECT_EQ(report["source"], "project:" + base::PathBase(project_.path()));
  EXPECT_EQ(report["domains"].size(), 8u);
  EXPECT_EQ(report["totals"]["missingDomains"], 8);

  // A folder without a configuration is no project: its path becomes the scan word (the
  // provider check then needs the address from the environment).
  EnvGuard address{{"VELLORA_METADATA_SERVICE_URL", mds_.url()}};
  r = Scan(bare_.path(), "local");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, Routed(metadataverbs::ScanUsage()));
  r = Scan(project_.path(), "frob");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, Routed(metadataverbs::ScanUsage()));

  // Without the navigation plan the project scan fails before any request.
  project_.Write("config/vellora-metadata-plan.json", "{}");
  project_.Write("config/vellora-business-config-plan.json", "{}");
  r = Scan(project_.path(), "project");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, Routed("open " + project_.Path("config/vellora-navigation-plan.json") +
                          ": no such file or directory"));
  EXPECT_EQ(mds_.request_count(), 0u);

  project_.Write("config/vellora-navigation-plan.json", "{}");
  r = Scan(project_.path(), "project");
  ASSERT_EQ(r.status, 0) << r;
  EXPECT_EQ(r.out, "{}\n");
  ASSERT_EQ(mds_.request_count(), 1u);
  EXPECT_EQ(mds_.request(0).path, "/metadata/v1/scans:compare");
  EXPECT_EQ(mds_.request(0).body, R"({"checks":[],"maxMissingValues":200,"source":"project:)" +
                                      base::PathBase(project_.path()) + R"("})");
}

// The project path "." stays "." in the errors of a plan file that is missing or invalid: they
// name the file as the command line reaches it, not the folder it resolved to.
TEST_F(ScanRoutedTest, PlanFileErrorsNameThePathAsTyped) {
  cli::ScopedDistributionOverride vador({"vl-fernhollow", "", "vador", "vador"});
  EnvGuard address{{"VELLORA_METADATA_SERVICE_URL", mds_.url()}};
  struct Case {
    const char* name;
    std::string folder;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"missing plan under .", ".", "open config/vellora-navigation-plan.json: no such file or directory"},
      {"invalid plan under .", ".",
       "config/vellora-business-config-plan.json: JSON file is invalid: expected a JSON object, found an "
       "array"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    project_.Write("config/vellora-metadata-plan.json", "{}");
    project_.Write("config/vellora-business-config-plan.json",
                   std::string_view(c.name).starts_with("invalid") ? "[1]" : "{}");
    CliResult r = Scan(c.folder, "project");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, Routed(c.error));
  }
  EXPECT_EQ(mds_.request_count(), 0u);
}

// A scan word where the project path may stand names no folder: the working folder's settings
// decide, and the word is the scan's.
TEST_F(ScanRoutedTest, AWordThatNamesNoFolderIsNoProject) {
  cli::ScopedDistributionOverride vador({"vl-fernhollow", "", "vador", "vador"});
  for (const char* word : {"SUMMARY", "setup-svc-live-replay-packet"}) {
    mds_.ClearRequests();
    CliResult r = RunCli({"scan", "vador", word}, project_.path());
    ASSERT_EQ(r.status, 0) << word << r;
    EXPECT_EQ(r.err, "") << word;
    if (std::string_view(word) == "SUMMARY") {
      ASSERT_EQ(mds_.request_count(), 1u);
      EXPECT_EQ(mds_.request(0).path, "/metadata/v1/scans/summary");
    } else {
      EXPECT_EQ(json::parse(r.out)["project"], project_.path());
    }
  }
}

TEST_F(ScanRoutedTest, ShippedBuildRefusesEveryScanWord) {
  ASSERT_TRUE(cli::CurrentDistribution().package_name.ends_with("-uiapi"));
  CliResult r = Scan(project_.path(), "local");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(
      r.err.ends_with("MetadataService command is unavailable with selected provider uiapi; set "
                      "executionMode=vador only when a compatible MetadataService is configured\n\n"))
      << r;
  EXPECT_EQ(mds_.request_count(), 0u);
}

}  // namespace
}  // namespace vellora::test
