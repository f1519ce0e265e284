/*
 * Tests the publishing layer for meridane classes, timers and triggers below the command line,
 * then their remote verbs as commands. Table tests cover text clean-up, the name rule and the
 * forms built from a config. A derived fixture calls the publish functions directly with streams
 * of its own, so receipt, warnings and error text can be read separately. The order it pins is:
 * record the apiname, send the save, resolve the id, write it back; a failed write-back is
 * reported only after the receipt.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "highcode/meridane/publish.h"
#include "jsonx/jsonx.h"
#include "meridane_fixture.h"
#include "support/golden.h"

namespace vellora::test {
namespace {

using nlohmann::json;

// The form of a request as one "key=value" line each, keys in ascending order.
std::string FormLines(const meridaneaction::PublishRequest& request) {
  std::string out;
  // A key with an empty value still gives a "key=" line, while a key that was not added gives
  // none; the expectations below depend on that difference.
  for (const auto& [key, values] : request.FormValues) {
    for (const std::string& value : values) out += key + "=" + value + "\n";
  }
  return out;
}

TEST(MeridaneTextTest, CleanAnyKeepsWholeNumbersExact) {
  // Null and the text "<nil>" both clean to nothing, and other text is trimmed. 1000000 keeps its
  // digits instead of turning into 1e+06, and negative zero keeps its sign.
  const std::pair<json, std::string> cases[] = {
      {json(), ""},         {json("  a b "), "a b"},    {json("<nil>"), ""},
      {json(true), "true"}, {json(1000000), "1000000"}, {json(2.5), "2.5"},
      {json(-0.0), "-0"},
  };
  for (const auto& [value, want] : cases) EXPECT_EQ(highcode::CleanAny(value), want) << value.dump();
}

TEST(MeridaneTextTest, APINameRule) {
  // One letter plus up to 49 more characters makes 50 the longest name: 50 times "a" passes and 51
  // fails.
  const std::pair<std::string, bool> cases[] = {
      {"A", true},     {std::string(50, 'a'), true},
      {"a_1B", true},  {std::string(51, 'a'), false},
      {"", false},     {"1abc", false},
      {"_abc", false}, {"a-b", false},
      {"a b", false},  {"a/b", false},
  };
  for (const auto& [name, ok] : cases) {
    std::string error = ErrorOf([&name = name] { highcode::ValidateMeridaneAPIName("visualPage", name); });
    EXPECT_EQ(error, ok ? "" : "visualPage name must match ^[A-Za-z][A-Za-z0-9_]{0,49}$") << name;
  }
}

// The forms of the three Java kinds: classes send no apiname, empty values go out as empty
// fields, whole-number ids keep their digits, and the identities differ per kind.
TEST(MeridaneJavaFormTest, FormsAndIdentities) {
  // The folder stands under folderId here and under folderid in the last case below; both
  // spellings reach the form as trigger.folderid.
  json config = {{"id", 1000000}, {"folderId", "F9"}};
  // The empty last argument is the apiname. A class has no such field in its form, and its
  // identity uses Calc for both parts.
  auto cls = highcode::MeridaneJavaRequest("classes", "Calc", "class Calc {}", config, "");
  EXPECT_EQ(cls.ActionPath, "/vlfag.action");
  EXPECT_EQ(
      FormLines(cls),
      "m=save\ntrigger.folderid=F9\ntrigger.id=1000000\ntrigger.name=Calc\ntrigger.source=class Calc {}\n");
  EXPECT_EQ(cls.IDField, "trigger.id");
  EXPECT_EQ(cls.Identity.RecordName, "Calc");
  EXPECT_EQ(cls.Identity.APIName, "Calc");

  auto timer = highcode::MeridaneJavaRequest("timer", "Nightly", "src", json::object(), "NightlyApi");
  EXPECT_EQ(timer.ActionPath, "/vlpeak.action");
  EXPECT_EQ(FormLines(timer),
            "m=save\ntrigger.apiname=NightlyApi\ntrigger.folderid=wgd\ntrigger.id=\n"
            "trigger.name=Nightly\ntrigger.source=src\n");
  EXPECT_EQ(timer.Identity.RecordName, "Nightly");
  EXPECT_EQ(timer.Identity.APIName, "NightlyApi");

  // The name in the config, trimmed, wins over the name argument and becomes the record name,
  // while the apiname stays OnSave.
  auto trigger = highcode::MeridaneTriggerRequest("OnSave", "body", json{{"name", " Save Hook "}}, "OnSave");
  EXPECT_EQ(trigger.ActionPath, "/trigger.action");
  EXPECT_EQ(FormLines(trigger),
            "m=save\ntrigger.apiname=OnSave\ntrigger.folderid=wgd\ntrigger.id=\ntrigger.isactive=true\n"
            "trigger.name=Save Hook\ntrigger.remark=\ntrigger.targetObjectId=\ntrigger.triggerSource=body\n"
            "trigger.triggerTime=\ntrigger.version=2\n");
  EXPECT_EQ(trigger.Identity.RecordName, "Save Hook");
  EXPECT_EQ(trigger.Identity.APIName, "OnSave");

  // Here the config supplies the values: devid serves as the id, isActive false must survive
  // rather than fall back to true, 77 is sent as digits and " F1 " is trimmed. With no name in the
  // config, the argument OnSave is used.
  json full = {{"devid", "D1"}, {"triggerTime", "before"}, {"targetObjectId", 77}, {"isActive", false},
               {"version", 3},  {"remark", "r"},           {"folderid", " F1 "}};
  auto set = highcode::MeridaneTriggerRequest("OnSave", "b", full, "Api");
  EXPECT_EQ(FormLines(set),
            "m=save\ntrigger.apiname=Api\ntrigger.folderid=F1\ntrigger.id=D1\ntrigger.isactive=false\n"
            "trigger.name=OnSave\ntrigger.remark=r\ntrigger.targetObjectId=77\ntrigger.triggerSource=b\n"
            "trigger.triggerTime=before\ntrigger.version=3\n");
}

class MeridaneJavaPublishTest : public MeridaneCommandTest {
 protected:
  // Publishes "Nightly" and returns the error text, empty on success. The config argument stands
  // for the file's content and is passed separately, so a test can leave the file missing and see
  // what the publish writes there.
  std::string Publish(std::string_view kind, const json& config, std::ostream& out, std::ostream& err) {
    const std::string path = project_.Path("backend/x/config.json");
    return ErrorOf([&] {
      if (kind == "trigger") {
        highcode::MeridaneTriggerPublish(project_.path(), Settings(), "Nightly", "src", path, config, out,
                                         err);
      } else {
        highcode::MeridaneJavaPublish(project_.path(), Settings(), kind, "Nightly", "src", path, config, out,
                                      err);
      }
    });
  }
};

// The stable apiname is written before anything is sent and survives a failed publish; a
// recorded apiName (camel case) is used as it is and the file is left alone.
TEST_F(MeridaneJavaPublishTest, StableAPINameBeforeTheSend) {
  save_status_ = 500;
  for (const char* kind : {"timer", "trigger"}) {
    SCOPED_TRACE(kind);
    std::ostringstream out, err;
    // A 500 does not show the publish refused: its message names it unknown after its own text.
    EXPECT_TRUE(Publish(kind, json{{"id", "T1"}, {"name", "Nightly"}}, out, err)
                    .starts_with(std::string("meridane ") + kind + " publish Action returned HTTP 500\nsent with its "
                                 "outcome unknown: POST /"));
    // Nothing was at this path before the first round, so the publish itself made the file: the
    // whole config plus the apiname, which defaults to the name. It is there even though the save
    // was answered with 500.
    EXPECT_EQ(jsonx::ReadObjectFile(project_.Path("backend/x/config.json")),
              (json{{"apiname", "Nightly"}, {"id", "T1"}, {"name", "Nightly"}}));
    EXPECT_EQ(Field(WithM("save").back(), "trigger.apiname"), "Nightly");
  }
  const std::string before =
      project_.Write("backend/x/config.json", "{\"apiName\": \"Kept\", \"id\": \"T1\"}\n");
  std::ostringstream out, err;
  // The save still fails, but the result is ignored; only the untouched file and the sent name
  // matter.
  Publish("timer", json{{"apiName", "Kept"}, {"id", "T1"}}, out, err);
  EXPECT_EQ(project_.Read("backend/x/config.json"), "{\"apiName\": \"Kept\", \"id\": \"T1\"}\n");
  EXPECT_EQ(Field(WithM("save").back(), "trigger.apiname"), "Kept");
}

// A folder that cannot be made (a file stands in its place) stops the publish before any send.
TEST_F(MeridaneJavaPublishTest, APINameWriteFailureSendsNothing) {
  project_.Write("backend/x", "a file");
  std::ostringstream out, err;
  // A timer is used because a class has no apiname to record first.
  std::string error = Publish("timer", json::object(), out, err);
  EXPECT_TRUE(error.starts_with("cannot persist stable timer apiname: ")) << error;
  EXPECT_TRUE(ActionRequests().empty());
  // Not even a login takes place, so the write comes before the session is opened.
  EXPECT_EQ(Logins(), 0u);
}

// A resolved class publish records the id and prints the receipt; an unresolved one notes it on
// standard error and leaves the file alone.
TEST_F(MeridaneJavaPublishTest, ResolvedAndUnresolved) {
  detail_page_ = "<h1>Nightly</h1>";
  std::ostringstream out, err;
  EXPECT_EQ(Publish("classes", json{{"name", "Nightly"}}, out, err), "");
  EXPECT_EQ(
      out.str(),
      R"({"operation":"publish","resource":"classes","status":"submitted","httpStatus":200,"idResolution":"resolved",)"
      R"("id":"R100","configUpdated":true,"resolutionSource":"response_header","verification":"detail"})"
      "\n");
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(jsonx::ReadObjectFile(project_.Path("backend/x/config.json")),
            (json{{"id", "R100"}, {"name", "Nightly"}}));
  EXPECT_EQ(Field(WithM("save").front(), "trigger.apiname"), "<absent>");

  // The header, the detail page and the default empty list now give no id, so the publish cannot
  // be resolved.
  saved_id_ = "";
  detail_page_ = "";
  // The first half left R100 in this file; resetting it lets the last check show that nothing was
  // written.
  project_.Write("backend/x/config.json", "{}\n");
  std::ostringstream out2, err2;
  EXPECT_EQ(Publish("classes", json::object(), out2, err2), "");
  EXPECT_EQ(out2.str(),
            R"({"operation":"publish","resource":"classes","status":"submitted","httpStatus":200,)"
            R"("idResolution":"unresolved","configUpdated":false})"
            "\n");
  EXPECT_EQ(
      err2.str(),
      "Meridane publish was submitted, but the authoritative id could not be resolved; local config was not "
      "changed.\n");
  EXPECT_EQ(project_.Read("backend/x/config.json"), "{}\n");
}

// A write-back that fails (here a parent that is a file, which stops the super-user too) leaves
// ConfigUpdated false; the finish prints the receipt first and then fails.
TEST(MeridaneWriteBackTest, FailureIsReportedAfterTheReceipt) {
  TempDir dir;
  dir.Write("file", "x");
  // The receipt is filled by hand, so no application is needed. Its resolution source and
  // verification stay unset, and the printed JSON omits them.
  meridaneaction::Receipt receipt;
  receipt.Operation = "publish";
  receipt.Resource = "visualPage";
  receipt.Status = "submitted";
  receipt.HTTPStatus = 200;
  receipt.IDResolution = "resolved";
  receipt.ID = "R1";
  receipt.ConfigUpdated = false;
  json config = json::object();
  std::ostringstream out, warnings;
  std::string error = ErrorOf(
      [&] { highcode::FinishMeridanePublish(dir.Path("file/config.json"), config, receipt, out, warnings); });
  EXPECT_TRUE(error.starts_with("Meridane publish resolved id R1, but local config update failed: "))
      << error;
  EXPECT_EQ(out.str(),
            R"({"operation":"publish","resource":"visualPage","status":"submitted","httpStatus":200,)"
            R"("idResolution":"resolved","id":"R1","configUpdated":false})"
            "\n");
  // The failure travels in the error alone; the warning stream stays empty.
  EXPECT_EQ(warnings.str(), "");
  EXPECT_EQ(dir.Read("file"), "x");
}

// The remote verbs of classes, timers and triggers on the command line.
TEST_F(MeridaneCommandTest, CodeRemoteVerbs) {
  list_page_ = "<table><tr class=\"dataRow\"><td>A&B</td></tr></table>";
  CliResult got = Run({"get", "classes", "P"});
  ASSERT_EQ(got.status, 0) << got;
  ExpectGolden(got.out, "tests/highcode/testdata/meridane/get_classes.json");
  auto sent = ActionRequests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].path, "/vlfag.action");
  EXPECT_EQ(sent[0].body, "m=list&rptcond=lastmodifydate&rptorder=desc&shownum=2000&showpage=1");

  CliResult deleted = Run({"delete", "timer", "P", "42"});
  ASSERT_EQ(deleted.status, 0) << deleted;
  EXPECT_EQ(deleted.out, R"({"operation":"delete","resource":"timer","status":"submitted","httpStatus":200})"
                         "\n");
  EXPECT_EQ(ActionRequests().back().path, "/vlpeak.action");
  EXPECT_EQ(ActionRequests().back().body, "id=42&m=delete");

  // The empty project path falls back to the working directory, which Run sets to the project.
  // Unlike get above, pullList sends no sorting or paging fields.
  CliResult listed = Run({"pullList", "timer", ""});
  ASSERT_EQ(listed.status, 0) << listed;
  EXPECT_EQ(ActionRequests().back().body, "m=list");
  CliResult detail = Run({"detail", "classes", "P", "C 1"});
  ASSERT_EQ(detail.status, 0) << detail;
  EXPECT_EQ(ActionRequests().back().body, "id=C+1&m=detail");

  // Counted first because the verbs above already sent requests; the refusals must add none.
  const size_t before = ActionRequests().size();
  // "schedule" is answered in terms of timer, and an id of one blank counts as missing.
  ExpectRefusals({
      {{"count", "classes", "P"}, "unsupported meridane classes action: count"},
      {{"pull", "timer", "P"}, "vellora pull timer <projectPath> <id>"},
      {{"detail", "schedule", "P"}, "vellora detail timer <projectPath> <id>"},
      {{"delete", "classes", "P"}, "vellora delete classes <projectPath> <id>"},
      {{"delete", "timer", "P", " "}, "vellora delete timer <projectPath> <id>"},
  });
  EXPECT_EQ(ActionRequests().size(), before);
}

TEST(MeridaneCodeRemoteTest, SolvaneProjectIsNotHandled) {
  TempProject project(
      R"({"use":"dev","dev":{"platformMode":"solvane","baseUrl":"http://127.0.0.1:9","accessToken":"A"}})");
  std::ostringstream out;
  // A meridane project refuses "count" with an error, yet here the call returns false and writes
  // nothing, so the edition is looked at before the action.
  EXPECT_FALSE(highcode::MeridaneCodeRemote("count", "classes", {project.path()}, out, project.path()));
  EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace vellora::test
