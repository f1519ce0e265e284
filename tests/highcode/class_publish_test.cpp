#include <gtest/gtest.h>
#include <re2/re2.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "base/url.h"
#include "class_dev_fixture.h"
#include "highcode/classdev/publish.h"
#include "highcode/code_resource_files.h"
#include "jsonx/jsonx.h"
#include "jsonx/writer.h"
#include "support/golden.h"
#include "support/permission_bits.h"

namespace vellora::test {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

constexpr const char* kGatewayPath = "/x/vldomaingateway/setup";
constexpr const char* kClassConfig = "backend/classes/Foo/config.json";
constexpr const char* kClassSource = "backend/classes/Foo/Foo.java";
constexpr const char* kClassProgress =
    "Local and remote Vellora class validation passed; publishing through the target gateway and reading "
    "back...\n";

// The stand-ins of the class workflow, for the cases about the platform's answers: a parser of "<name>
// [project] [--validation-evidence f]", a local validation that passes (or fails when told to) with the
// digest of the current source, and a gateway under the fake server. They count their calls.
struct Workflow {
  std::string gateway;
  bool fail_validation = false;
  int validations = 0;
};
Workflow workflow;

highcode::ClassPublishOptions ParseStub(const std::vector<std::string>& args, const std::string& cwd) {
  if (args.empty()) throw Error("class name is required");
  highcode::ClassPublishOptions options;
  options.name = base::PathBase(args[0]);
  options.project = cwd;
  for (size_t k = 1; k < args.size(); ++k) {
    if (args[k] == "--validation-evidence" && k + 1 < args.size()) {
      options.validationEvidence = args[++k];
    } else {
      options.project = base::AbsPath(args[k], cwd);
    }
  }
  return options;
}

highcode::ClassLocalValidation ValidateStub(const highcode::ClassPublishOptions& options) {
  ++workflow.validations;
  const std::string file =
      base::JoinPaths(options.project, "backend/classes", options.name, options.name + ".java");
  ordered_json record = {{"status", workflow.fail_validation ? "failed" : "passed"},
                         {"valid", !workflow.fail_validation},
                         {"className", options.name},
                         {"sourceSha256", highcode::SourceDigest(highcode::ReadMarkedSource(file))}};
  if (!workflow.fail_validation) return {record, nullptr};
  return {record, std::make_exception_ptr(Error("Vellora class compilation failed"))};
}

std::string GatewayStub(const config::Config&) { return workflow.gateway; }

constexpr highcode::ClassPublishSteps kSteps{ParseStub, ValidateStub, GatewayStub};

// The publish runs the class workflow for real (the stand-in bundle and the wrapper JDK 21, the
// gateway from classPublishUrl) through the command, or with the stand-ins above.
class ClassPublishTest : public ClassDevTest {
 protected:
  void SetUp() override {
    ClassDevTest::SetUp();
    workflow = Workflow{fake_.url() + kGatewayPath};
    Configure(Env({{"classPublishUrl", fake_.url() + kGatewayPath}}));
    source_ = base::TrimSpace(highcode::ReadMarkedSource(project_.Path(kClassSource)));
    fake_.On("POST", Path("list"), FakeResponse::Json(R"({"success":true,"data":{"list":[]}})"));
    fake_.On("POST", Path("validate"), FakeResponse::Json(R"({"success":true,"data":{"valid":true}})"));
    fake_.On("POST", Path("save"), FakeResponse::Json(R"({"success":true,"data":"C-1"})"));
    Detail(source_, "4");
  }

  static std::string Path(const std::string& verb) {
    return std::string(kGatewayPath) + "/api/vlfag/" + verb;
  }

  // The gateway's detail answer: the source as stored, a version when given.
  void Detail(const std::string& source, const char* version) {
    json data = {{"id", "C-1"}, {"source", source}};
    if (version != nullptr) data["version"] = version;
    fake_.On("POST", Path("detail"), FakeResponse::Json(json{{"success", true}, {"data", data}}.dump()));
  }

  // "vellora publish classes Foo <project>" and `extra`.
  CliResult PublishCli(std::vector<std::string> extra = {}) {
    std::vector<std::string> words = {"publish", "classes", "Foo", project_.path()};
    words.insert(words.end(), extra.begin(), extra.end());
    fake_.ClearRequests();
    return Run(words);
  }

  // Publishes with the stand-in workflow; `extra` after the name and project.
  CliResult Publish(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"Foo", project_.path()};
    args.insert(args.end(), extra.begin(), extra.end());
    fake_.ClearRequests();
    CliResult r;
    std::ostringstream out, err;
    try {
      highcode::PublishClassResourceWith(kSteps, args, out, err, project_.path());
      r.status = 0;
    } catch (const std::exception& e) {
      r.status = 1;
      err << "error: " << e.what() << "\n";
    }
    r.out = out.str();
    r.err = err.str();
    return r;
  }

  std::vector<std::string> SentPaths() const {
    std::vector<std::string> paths;
    for (const RecordedRequest& r : ServiceRequests()) paths.push_back(r.path);
    return paths;
  }
  json SentBody(size_t i) const { return jsonx::Parse(ServiceRequests().at(i).body); }

  json Record(const std::string& id, const char* version) const {
    json record = {{"id", id}, {"name", "Foo"}, {"source", base::QueryEscape(source_)}, {"folderId", "wgd"}};
    if (version != nullptr) record["version"] = version;
    return record;
  }

  // The output with the project and server as <base>, the validation's temporary folder as
  // <tmp>, the bundle as <bundle>, its manifest digest as <digest> and the JDK as <jdk>.
  std::string Out(const CliResult& r) const {
    std::string text = r.out;
    RE2::GlobalReplace(&text, RE2::QuoteMeta(tmp_.path()) + "/vellora-class-validate-[^/]+", "<tmp>");
    const std::string digest = highcode::SourceDigest(base::ReadFile(Bundle() + "/manifest.json"));
    for (const auto& [from, to] :
         std::vector<std::pair<std::string, std::string>>{{Bundle(), "<bundle>"},
                                                          {Jdk21(), "<jdk>"},
                                                          {digest, "<digest>"},
                                                          {project_.path(), "<base>"},
                                                          {fake_.url(), "<base>"}}) {
      for (size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
    }
    return text;
  }

  std::string source_;
};

// A new class: looked up by name, validated at the gateway with version "3", saved, read back
// and recorded; the second publish updates the same id with the detail's version.
TEST_F(ClassPublishTest, PublishesVerifiesAndUpdatesTheSameId) {
  CliResult r = PublishCli();
  ASSERT_EQ(r.status, 0) << r;
  EXPECT_EQ(r.err, kClassProgress);
  ExpectGolden(Out(r), "tests/highcode/testdata/publish/class_published.json");
  EXPECT_EQ(SentPaths(),
            (std::vector<std::string>{Path("list"), Path("validate"), Path("save"), Path("detail")}));
  EXPECT_EQ(SentBody(1), Record("", "3"));
  EXPECT_EQ(SentBody(2), Record("", "3"));
  EXPECT_EQ(SentBody(3), (json{{"id", "C-1"}}));
  EXPECT_EQ(ServiceRequests()[1].Header("accessToken"), "AT0");
  EXPECT_EQ(jsonx::Parse(project_.Read(kClassConfig)),
            (json{{"id", "C-1"}, {"interface", true}, {"name", "Foo"}, {"version", "4"}}));
  EXPECT_EQ(tmp_.Names(), std::vector<std::string>{});

  r = PublishCli();
  ASSERT_EQ(r.status, 0) << r;
  EXPECT_EQ(SentPaths(),
            (std::vector<std::string>{Path("detail"), Path("validate"), Path("save"), Path("detail")}));
  EXPECT_EQ(SentBody(1), Record("C-1", "4"));
}

// The stops after the save: each prints its record and leaves config.json as it was, and one after a
// save that created the class names it; read-back
// source that differs only in CRLF or surrounding blanks still matches.
TEST_F(ClassPublishTest, SaveAndReadbackOutcomes) {
  struct Case {
    const char* name;
    FakeResponse save;
    std::string readback;  // the source the detail returns
    std::string status;    // of the printed record; "" for the verified publish
    std::string error;
  };
  std::string crlf = "\n  ";
  for (char c : source_) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  crlf += "\r\n\t";
  const Case cases[] = {
      {"save failure text", FakeResponse::Json(R"({"success":false,"returnInfo":"locked"})"), source_,
       "publish_failed", "Vellora class save failed: locked"},
      {"read-back with another source", FakeResponse::Json(R"({"success":true,"data":"C-1"})"),
       source_ + " x", "readback_mismatch",
       "class saved but readback source does not match the locally validated source"},
      {"read-back without source", FakeResponse::Json(R"({"success":true,"id":"C-1"})"), "",
       "readback_failed", "class saved but detail readback did not return source"},
      {"CRLF and blanks only", FakeResponse::Json(R"({"success":true,"data":"C-1"})"), crlf, "", ""},
  };
  const std::string before = project_.Read(kClassConfig);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    project_.Write(kClassConfig, before);
    fake_.On("POST", Path("save"), c.save);
    Detail(c.readback, nullptr);
    CliResult r = Publish();
    if (c.status.empty()) {
      EXPECT_EQ(r.status, 0) << r;
      EXPECT_NE(project_.Read(kClassConfig), before);
      EXPECT_EQ(jsonx::Parse(project_.Read(kClassConfig))["version"], "3");
      continue;
    }
    EXPECT_EQ(r.status, 1);
    // A class the save created is named after a failure that follows, with the publish that goes on
    // from it (its name look-up finds it).
    const std::string named = c.status == "publish_failed" ? ""
                                                           : "saved with id C-1: class Foo\n"
                                                             "go on with: vellora publish classes Foo " +
                                                                 project_.path() + "\n";
    EXPECT_EQ(r.err, std::string(kClassProgress) + "error: " + c.error + "\n" + named);
    EXPECT_EQ(jsonx::Parse(r.out)["status"], c.status) << r.out;
    EXPECT_EQ(project_.Read(kClassConfig), before);
  }
}

// Each record of the failure table, byte for byte.
TEST_F(ClassPublishTest, FailureRecords) {
  fake_.On("POST", Path("validate"), FakeResponse::Json(R"({"success":true,"data":{"valid":null}})"));
  CliResult r = Publish();
  EXPECT_EQ(r.status, 1);
  ExpectGolden(Out(r), "tests/highcode/testdata/publish/class_blocked_remote.json");
  EXPECT_EQ(SentPaths(), (std::vector<std::string>{Path("list"), Path("validate")}));

  fake_.On("POST", Path("validate"), FakeResponse::Json(R"({"data":{"valid":"TRUE "}})"));
  Detail(source_ + "\nchanged", nullptr);
  r = Publish();
  EXPECT_EQ(r.status, 1);
  ExpectGolden(Out(r), "tests/highcode/testdata/publish/class_readback_mismatch.json");

  // The class does not compile: nothing is sent.
  WriteFooBody(
      "public class Foo {\n    public Foo(UserInfo userInfo) {\n        int x = \"text\";\n    }\n}\n");
  r = PublishCli();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, Routed("Vellora class compilation failed"));
  ExpectGolden(Out(r), "tests/highcode/testdata/publish/class_blocked_local.json");
  EXPECT_TRUE(ServiceRequests().empty());
  EXPECT_EQ(tmp_.Names(), std::vector<std::string>{});
}

// A structure policy refusal prints the policy record; nothing is formatted or sent.
TEST_F(ClassPublishTest, PolicyRecord) {
  project_.Write(kClassSource, "// @SOURCE_CONTENT_START\npublic class Bar {\n}\n// @SOURCE_CONTENT_END\n");
  CliResult r = Publish();
  EXPECT_EQ(r.status, 1);
  ExpectGolden(Out(r), "tests/highcode/testdata/publish/class_policy.json");
  EXPECT_NE(r.err.find("error: class source violates Vellora policy: "), std::string::npos) << r.err;
  EXPECT_EQ(fake_.request_count(), 0u);
  EXPECT_EQ(workflow.validations, 0);
}

// Evidence replaces the local validation only when it passed for this exact source; a
// reformatting makes old evidence stale. Evidence failures print nothing.
TEST_F(ClassPublishTest, ValidationEvidence) {
  // No JDK at all: a publish that ran the local validation would fail.
  dev_env_.Set("VELLORA_JAVA_HOME", tmp_.Path("no-jdk"));
  dev_env_.Set("PATH", tmp_.MakeDir("empty-bin"));
  const std::string digest = highcode::SourceDigest(source_);
  struct Case {
    const char* name;
    std::string evidence;  // "" for a missing file
    std::string error;     // "" for success
  };
  const Case cases[] = {
      {"matching", json{{"valid", true}, {"className", "Foo"}, {"sourceSha256", digest}}.dump(), ""},
      {"not passed", json{{"valid", false}, {"className", "Foo"}, {"sourceSha256", digest}}.dump(),
       "validation evidence is not passed or does not match the current Foo source"},
      {"other class", json{{"valid", true}, {"className", "foo"}, {"sourceSha256", digest}}.dump(),
       "validation evidence is not passed or does not match the current Foo source"},
      {"not an object", "[]", "invalid validation evidence: expected a JSON object, found an array"},
      {"wrong type", R"({"valid":"true"})", "invalid validation evidence: valid must be a boolean"},
      {"whole count written as a float",
       R"({"valid":true,"className":"Foo","classpathEntries":2.0,"sourceSha256":")" + digest + R"("})", ""},
      {"count with a fraction", R"({"classpathEntries":2.5})",
       "invalid validation evidence: classpathEntries must be a whole number"},
      {"missing", "", "cannot read validation evidence: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    project_.Write(kClassConfig, "{}");
    if (!c.evidence.empty()) project_.Write("ev.json", c.evidence);
    if (c.evidence.empty()) std::remove(project_.Path("ev.json").c_str());
    CliResult r = PublishCli({"--validation-evidence", "ev.json"});
    if (c.error.empty()) {
      EXPECT_EQ(r.status, 0) << r;
      continue;
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind(Routed(c.error).substr(0, Routed(c.error).size() - 2), 0), 0u) << r.err;
    EXPECT_TRUE(ServiceRequests().empty());
  }

  // Evidence written before a reformatting no longer matches.
  project_.Write(kClassSource,
                 "// @SOURCE_CONTENT_START\npublic class Foo {\nint x;\n}\n// @SOURCE_CONTENT_END\n");
  const std::string before_format = base::TrimSpace(highcode::ReadMarkedSource(project_.Path(kClassSource)));
  project_.Write(
      "ev.json",
      json{{"valid", true}, {"className", "Foo"}, {"sourceSha256", highcode::SourceDigest(before_format)}}
          .dump());
  CliResult r = PublishCli({"--validation-evidence", "ev.json"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, Routed("validation evidence is not passed or does not match the current Foo source"));
}

// Input that stops the publish before anything is sent; config.json keeps its bytes.
TEST_F(ClassPublishTest, RefusedBeforeAnyRequest) {
  struct Case {
    const char* name;
    const char* config;
    std::string error;
  };
  const std::string config_path = project_.Path(kClassConfig);
  const Case cases[] = {
      {"config.json not an object", "\"x\"",
       "cannot read " + config_path + ": expected a JSON object, found a string"},
      {"config.json not JSON", "{", "cannot read " + config_path + ": unexpected end of JSON input"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    project_.Write(kClassConfig, c.config);
    CliResult r = Publish();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "error: " + c.error + "\n");
    EXPECT_TRUE(ServiceRequests().empty());
    EXPECT_EQ(project_.Read(kClassConfig), c.config);
  }
  // A config.json that could not take the saved id, for the super-user too: its folder takes no
  // new file.
  project_.Write(kClassConfig, "{}");
  const std::string folder = project_.Path("backend/classes/Foo");
  std::filesystem::permissions(folder, std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  CliResult r;
  {
    PermissionBits as_any_user;
    r = Publish();
  }
  std::filesystem::permissions(folder, std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(
      r.err.starts_with("error: cannot write " + config_path + ": open " + folder + "/.vellora-config-"))
      << r.err;
  EXPECT_TRUE(ServiceRequests().empty());
  EXPECT_EQ(project_.Read(kClassConfig), "{}");

  // A name of ".." would leave backend/classes/.
  std::ostringstream up_out, up_err;
  try {
    highcode::PublishClassResourceWith(kSteps, {"a/..", project_.path()}, up_out, up_err, project_.path());
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(
        e.what(),
        "invalid resource name \"..\": use a relative name without empty or \"..\" parts or backslashes");
  }

  // Options: the parser's failure is wrapped.
  std::ostringstream out, err;
  try {
    highcode::PublishClassResourceWith(kSteps, {}, out, err, project_.path());
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "vellora publish classes <name> [projectPath]: class name is required");
  }
}

// The saved id comes from a scalar data before an id member, then the existing id; a save
// answer that echoes a token rejection in its record is posted once.
TEST_F(ClassPublishTest, SavedIdOrder) {
  struct Case {
    const char* name;
    const char* config;
    const char* save;
    const char* readback_id;
  };
  const Case cases[] = {
      {"scalar data first", "{}", R"({"success":true,"data":7,"id":"X"})", "7"},
      {"recursive id", "{}", R"({"success":true,"data":{"record":{"id":"R-2"},"note":"token expired"}})",
       "R-2"},
      {"existing id", R"({"id":1234567890123})", R"({"success":true})", "1234567890123"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    project_.Write(kClassConfig, c.config);
    fake_.On("POST", Path("save"), FakeResponse::Json(c.save));
    CliResult r = Publish();
    ASSERT_EQ(r.status, 0) << r;
    std::vector<RecordedRequest> sent = ServiceRequests();
    EXPECT_EQ(fake_.RequestsTo("POST", Path("save")).size(), 1u);
    EXPECT_EQ(jsonx::Parse(sent.back().body), (json{{"id", c.readback_id}}));
    EXPECT_EQ(jsonx::Parse(project_.Read(kClassConfig))["id"], c.readback_id);
  }
  EXPECT_EQ(TokenRequests(), 0u);
}

}  // namespace
}  // namespace vellora::test
