// Low-code shortcuts through the whole command line: the provider line, the dispatch row each
// pair reaches, the plans filed on MetadataService, and the same words in the shipped build.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "base/error.h"
#include "cli/distribution.h"
#include "cli/invocation.h"
#include "cli_fixture.h"
#include "jsonx/writer.h"
#include "shortcuts/shortcuts.h"
#include "support/cli.h"
#include "support/env_guard.h"
#include "support/fake_server.h"
#include "support/solvane_env.h"
#include "support/temp_dir.h"

namespace vellora::test {
namespace {

using nlohmann::json;

// A vador run writes this line to stderr first. A successful shortcut must write nothing else
// there, and a failing one adds only the routed message.
constexpr const char* kShortcutVadorLine =
    "vellora low-code provider: vador (strict_distribution; safety=native_plan_apply_rollback)\n";
// The counterpart for the uiapi build, compared only as the start of stderr.
constexpr const char* kShortcutUiapiLine =
    "vellora low-code provider: uiapi (strict_distribution; safety=direct_uiapi_no_server_rollback)\n";
// Used both to register the answer and to pick the plans out of the recorded requests, so the two
// cannot drift apart.
constexpr const char* kShortcutPlansPath = "/metadata/v1/plans";

// The frame a failing shortcut puts around its message on stderr. The message is inserted
// untouched, so blanks at its end count, as in the expected text of the vlchat row.
std::string ShortcutRouted(const std::string& message) {
  return "\n\u8bf7\u67e5\u770b\u5e2e\u52a9\uff1avellora --help " + message + "\n\n";
}

// A solvane project whose active environment names one fake server as MetadataService, setup
// service and API service, with tokens, so that no token request is made.
class ShortcutDispatchTest : public ShortcutCliTest {
 protected:
  // GoogleTest builds a new fixture for each test, so each one starts with its own server, project
  // files and empty request record.
  ShortcutDispatchTest() {
    fake_.On("GET", "/metadata/v1/capabilities", FakeResponse::Json(R"({"capabilities":[]})"));
    // The value of n is above 2^53, where a double can no longer hold every integer: read as a
    // double it would become 12345678901234568. The printed answer must still show the final 7.
    fake_.On("POST", kShortcutPlansPath,
             FakeResponse::Json(R"({"planId":"p-1","status":"draft","n":12345678901234567})"));
    // Answers posts to other paths, such as the setup service's deleteRole in the shipped-build
    // test. Its text differs from the plan answer, so printed output shows which of the two was
    // reached.
    fake_.On("POST", "*", FakeResponse::Json(R"({"code":200,"data":{}})"));
    json env = CompleteSolvaneEnv(fake_.url());
    // Puts the fake server's address into the project's own settings, since the fixture clears the
    // service variables of the environment.
    env["metadataService"] = {{"url", fake_.url()}};
    // "use" names the active environment, and the settings stand under that same name. The nested
    // braces become a JSON object because each inner pair starts with a string.
    project_.WriteConfig(jsonx::Marshal(json{{"use", "dev"}, {"dev", env}}));
    // Holds the same integer above 2^53, this time on the way out: a spec read through a double
    // would reach the plan as 12345678901234568 and fail the comparison.
    project_.Write("spec.json", R"({"name":"Amount__c","type":"N","scale":12345678901234567})");
    // Valid JSON that is no object, so a case can tell a wrong document type from a file that
    // cannot be read.
    project_.Write("null.json", "null");
  }

  // Counts posts to the plan path only. Tests set it beside request_count() to see whether
  // anything else was sent.
  std::vector<RecordedRequest> Plans() const { return fake_.RequestsTo("POST", kShortcutPlansPath); }
};

// Each row must file exactly one plan, send nothing else and print the service's answer.
TEST_F(ShortcutDispatchTest, FiledPlans) {
  // The answer is indented but keeps the order the service sent. Sorted keys would put n first, so
  // this text also guards the order.
  const std::string printed_plan =
      "{\n  \"planId\": \"p-1\",\n  \"status\": \"draft\",\n  \"n\": 12345678901234567\n}\n";
  struct Case {
    std::string name;
    std::vector<std::string> words;
    // The whole expected body, not just its spec, so context, mode and operation are checked as
    // well.
    json request;
  };
  // The operation need not be the verb: update, audit, repair and candidates are all filed as
  // "upsert". An id given as a word joins the document, so f1 with {"label":"<b>"} becomes a spec
  // with both keys. The padded path is built from project_.path() because Run replaces only a word
  // that is exactly "P". Rows without a path still find the project and spec.json, as Run starts
  // in the project folder.
  const std::vector<Case> cases = {
      {"create field from a spec file",
       {"create", "field", "P", "@spec.json"},
       PlanRequest("fields", "create", {{"name", "Amount__c"}, {"type", "N"}, {"scale", 12345678901234567}})},
      {"delete button by id",
       {"delete", "button", "P", "b1"},
       PlanRequest("buttons", "delete", {{"id", "b1"}})},
      {"move role",
       {"move", "role", "P", "r1", "r2"},
       PlanRequest("roles", "move", {{"selector", "r1"}, {"newParentSelector", "r2"}})},
      {"update field with an id and a patch",
       {"update", "field", "P", "f1", R"({"label":"<b>"})"},
       PlanRequest("fields", "upsert", {{"label", "<b>"}, {"id", "f1"}})},
      {"padded project path, padded verb",
       {" delete ", "lookupFilter", "  " + project_.path() + " ", "Account", "F1"},
       PlanRequest("lookup-filters", "delete", {{"object", "Account"}, {"field", "F1"}})},
      {"a blank first word leaves the working directory as the project",
       {"clear", "fieldTracking", " ", "Account"},
       PlanRequest("field-tracking", "clear", {{"object", "Account"}})},
      {"a JSON first word leaves the working directory as the project",
       {"create", "field", "@spec.json"},
       PlanRequest("fields", "create", {{"name", "Amount__c"}, {"type", "N"}, {"scale", 12345678901234567}})},
      {"candidates with an object of no read adapter is a write",
       {"candidates", "button", "P", "@spec.json"},
       PlanRequest("buttons", "upsert",
                   {{"name", "Amount__c"}, {"type", "N"}, {"scale", 12345678901234567}})},
      {"audit object reaches the write path",
       {"audit", "object", "P"},
       PlanRequest("objects", "upsert", {{"id", ""}})},
      {"repair with a word outside the fields domain is a write",
       {"repair", "customSetting", "P", "c1", "{}"},
       PlanRequest("custom-settings", "upsert", {{"id", "c1"}})},
  };
  for (const Case& c : cases) {
    // The counts below are per row, and the server keeps its record from one row to the next.
    fake_.ClearRequests();
    CliResult r = Run(c.words);
    // Fatal, because after a failed command there is no plan worth comparing.
    ASSERT_EQ(r.status, 0) << c.name << r;
    EXPECT_EQ(r.err, kShortcutVadorLine) << c.name;
    EXPECT_EQ(r.out, printed_plan) << c.name;
    std::vector<RecordedRequest> plans = Plans();
    // Has to be fatal: plans[0] on an empty vector would be undefined behaviour.
    ASSERT_EQ(plans.size(), 1u) << c.name;
    // Parsed before comparing, so only the values matter and not the order or spacing of the body.
    EXPECT_EQ(json::parse(plans[0].body), c.request) << c.name;
    // Together with the single plan above, this rules out a token request, a capabilities check or
    // any other side request.
    EXPECT_EQ(fake_.request_count(), 1u) << c.name;
  }
}

// The number in a case name is the dispatch row the pair must reach. The words are chosen to fail
// there, by too few or too many arguments or an unusable document, so the message tells which
// handler took the command without a server being involved.
TEST_F(ShortcutDispatchTest, EachRowsFirstPair) {
  struct Case {
    std::string name;
    std::vector<std::string> words;
    // The message alone; the loop adds the provider line and the frame around it.
    std::string message;
  };
  // Some rows match the trimmed word and others the word as typed, and the padded cases pin down
  // which. " fiscalYear " still reaches row 24, while " fields " misses row 18 and ends in row 33,
  // whose message repeats the blanks. For "profile " no plan domain is found, which leaves two
  // blanks before @spec.json. When adding or moving a dispatch row, check these cases first, since
  // a changed order shows up as another handler's message.
  const std::vector<Case> cases = {
      {"1 vlchat", {"save", "feedTracking", "P"}, "vellora save vlchat <projectPath> feedTracking "},
      {"2 audit by domain",
       {"audit", "fieldId", "P", "a", "b", "c"},
       "vellora audit fields <projectPath> [object-id-apiName-or-prefix] [fieldId]"},
      {"2 audit by the domain of the trimmed word",
       {"audit", " fieldId ", "P", "a", "b", "c"},
       "vellora audit fields <projectPath> [object-id-apiName-or-prefix] [fieldId]"},
      {"3 repair by domain",
       {"repair", "field", "P"},
       "vellora repair fields <projectPath> <oldFieldId> [newFieldId|auto] [objectId] [expectedApiName]"},
      {"4 candidates by domain",
       {"candidates", "fields", "P"},
       "vellora candidates fields <projectPath> <object> [relationship-path] [--current-field-id <id>] "
       "[--include-unsupported]"},
      {"5 profile with any verb",
       {"editInfo", "profile", "P"},
       "profile selector is required (id, name, or apiName)"},
      {"6 permission read",
       {"detail", "permission", "P"},
       "vellora detail permission <projectPath> <id-name-or-apiName>: permission-set selector is required "
       "(id, "
       "name, or apiName)"},
      {"7 role capabilities", {"capabilities", "role", "P", "x"}, "vellora capabilities role <projectPath>"},
      {"7 role candidates",
       {"candidates", "role", "P"},
       "vellora candidates role <projectPath> <parent|createParent|moveParent|assignmentFallback> "
       "[role-selector]"},
      {"8 sharingRule read",
       {"getList", "sharingRule", "P", "a", "b"},
       "vellora getList sharingRule <projectPath> [filter-or-objectId]"},
      {"9 validationRule read",
       {"get", "validationRule", "P"},
       "vellora get validationRule <projectPath> <object-id-apiName-or-prefix> [filter-or-rule-selector]"},
      {"10 field dependency candidates",
       {"candidates", "field-dependency", "P"},
       "vellora candidates fieldDependency <projectPath> <object>"},
      {"11 lookup filter read",
       {"newInfo", "lookupFilter", "P"},
       "vellora get lookupFilter <projectPath> <object>"},
      {"12 search layout capabilities",
       {"capabilities", "search-layouts", "P"},
       "vellora capabilities searchLayout <projectPath> <object>"},
      {"13 field tracking read",
       {"get", "fieldTrack", "P"},
       "vellora get fieldTracking <projectPath> <object>"},
      {"14 detail-page report read",
       {"editInfo", "detailPageChart", "P"},
       "vellora editInfo detailPageReport <projectPath> <assignment-id>"},
      {"15 api registrar read",
       {"get", "apiregister", "P", "a", "b"},
       "vellora get apiRegistrar <projectPath> [searchKeyword]"},
      {"16 workflow rule read",
       {"validDelete", "workflowRule", "P"},
       "vellora validDelete workflow <projectPath> <workflow-id>"},
      {"17 object read",
       {"get", "object", "P", "a", "b"},
       "vellora get object <projectPath> [id-or-apiName]"},
      {"18 fields read",
       {"get", "fields", "P"},
       "vellora get fields <projectPath> <object-id-apiName-or-prefix>"},
      {"19 global select list read",
       {"get", "globalSelectList", "P", " "},
       "vellora get globalSelectList <projectPath> <id-name-or-label>"},
      {"20 record type read",
       {"get", "recordType", "P"},
       "vellora get recordType <projectPath> <object-id-apiName-or-prefix> [profileId]"},
      {"21 page layout read",
       {"get", "pagelayout", "P"},
       "vellora get pagelayout <projectPath> <object-id-apiName-or-prefix>"},
      {"22 page layout assign",
       {"assign", "pagelayout", "P"},
       "vellora assign pagelayout <projectPath> <object-id-apiName-or-prefix> <layout-id-apiName-or-name> "
       "--profile <profileId>... [--record-type <recordTypeId>]... [--include-main-record-type]"},
      {"23 view read",
       {"get", "view", "P", "a", "b"},
       "vellora get view <projectPath> [object-id-apiName-or-json-filter]"},
      {"24 fiscal year read by the trimmed word",
       {"get", " fiscalYear ", "P", "a", "b"},
       "vellora get fiscalYear <projectPath> [filter]"},
      {"25 area read", {"get", "region", "P", "a", "b"}, "vellora get area <projectPath> [filter]"},
      {"26 currency read",
       {"runtime", "currencyManage", "P", "a", "b"},
       "vellora runtime currency <projectPath> [filter-or-json]"},
      {"27 direct query read by the trimmed word",
       {"get", " menu", "P", "a", "b"},
       "vellora get  menu <projectPath> [filter-or-selector]"},
      {"28 typed report",
       {"create", "reportMatrix", "P"},
       "vellora create reportMatrix <projectPath> <encodedReportJson|@file>: vellora create report "
       "<projectPath> "
       "<encodedReportJson>"},
      {"29 reports",
       {"delete", "reports", "P"},
       "vellora delete report <projectPath> <reportId> [confirmdelete]"},
      {"30 report folder",
       {"update", "reportFolder", "P"},
       "vellora update reportFolder <projectPath> <folderId> <encodedOptionsJson>"},
      {"31 dashboard read",
       {"runtime", "dashboard", "P", "1", "2", "3", "4", "5", "6"},
       "vellora runtime dashboard <projectPath> [userId] [roleId] [profileId] [folderId] [filter]"},
      {"32 dashboard write",
       {"enable", "dashboard", "P", "d1"},
       "unsupported dashboard shortcut action: enable"},
      {"33 field read",
       {"detail", "field", "P", "x"},
       "vellora detail field has no MetadataService read adapter"},
      {"33 fieldId read", {"get", "fieldId"}, "vellora get fieldId has no MetadataService read adapter"},
      {"33 padded fields misses row 18",
       {"get", " fields ", "P"},
       "vellora get  fields  has no MetadataService read adapter"},
      {"33 padded profile misses row 5",
       {" get", " profile", "P"},
       "vellora  get  profile has no MetadataService read adapter"},
      {"27 direct query read with a padded word",
       {"detail", "identityProvider ", "P"},
       "vellora detail identityProvider  <projectPath> <selector>"},
      {"34 padded profile write takes the generic spec",
       {"create", "profile ", "P"},
       "vellora create profile  legacy setup-svc shortcut is closed; provide a MetadataService spec JSON or "
       "use "
       "vellora plan vador <projectPath>  @spec.json"},
      {"34 update button without a spec",
       {"update", "button", "P", "b1"},
       "vellora update button legacy setup-svc shortcut is closed; provide a MetadataService spec JSON or "
       "use "
       "vellora plan vador <projectPath> buttons @spec.json"},
      {"34 a spec file holding null",
       {"create", "field", "P", "@null.json"},
       "vellora create field: request body must be a JSON object"},
      {"34 a spec file that cannot be read is no id",
       {"update", "field", "P", "f1", "@missing.json"},
       "open missing.json: no such file or directory"},
      // A delete plan that names no record would be applied to nothing, or to everything.
      {"34 delete role with an empty id",
       {"delete", "role", "P", R"({"id":""})"},
       "vellora plan vador: a delete request must name its record (give a non-blank \"id\")"},
      {"34 delete role with a blank id",
       {"delete", "role", "P", R"({"id":"  "})"},
       "vellora plan vador: a delete request must name its record (give a non-blank \"id\")"},
      {"34 delete role with a null id",
       {"delete", "role", "P", R"({"id":null})"},
       "vellora plan vador: a delete request must name its record (give a non-blank \"id\")"},
      {"34 delete button with an empty spec",
       {"delete", "button", "P", "{}"},
       "vellora plan vador: a delete request must name its record (give a non-blank \"id\")"},
      {"34 delete buttons with a blank id list",
       {"delete", "button", "P", R"({"ids":[" ",null]})"},
       "vellora plan vador: a delete request must name its record (give a non-blank \"ids\")"},
      // Sent, the bytes would become U+FFFD and name another record.
      {"34 delete of an id that is not UTF-8",
       {"delete", "button", "P", "b\xff"},
       R"(vellora plan vador: "b\xff" is not valid UTF-8)"},
      {"34 move role usage",
       {"move", "role", "P", "r1"},
       "vellora move role <projectPath> <role-selector> <new-parent-selector>"},
  };
  // The request record is not cleared between rows, so the one count after the loop covers them
  // all.
  for (const Case& c : cases) {
    CliResult r = Run(c.words);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    // The provider line comes before the error even when the arguments are wrong, so it is printed
    // before the handler checks them.
    EXPECT_EQ(r.err, kShortcutVadorLine + ShortcutRouted(c.message)) << c.name;
  }
  EXPECT_EQ(fake_.request_count(), 0u);
}

// Checked at two levels: through the command line, where such a pair must not even print the
// provider line, and by calling the handler directly, where an unknown word must throw.
TEST_F(ShortcutDispatchTest, PairsThatAreNoShortcut) {
  // "capabilities" with object and a capital-G "Get" never reach the shortcut dispatcher.
  for (const std::vector<std::string>& words :
       std::vector<std::vector<std::string>>{{"capabilities", "object", "P"}, {"Get", "object", "P"}}) {
    CliResult r = Run(words);
    EXPECT_EQ(r.status, 1) << r;
    // Only the absence of the provider line is required. The wording of the error belongs to other
    // commands and is left open.
    EXPECT_EQ(r.err.find("vellora low-code provider"), std::string::npos) << r;
  }
  // Called directly, a word that is no shortcut word is refused by name, untrimmed.
  std::ostringstream out, err;
  // Three outcomes: no exception reaches ADD_FAILURE, an Error has its text checked, and an
  // exception of another type leaves the body and is reported by GoogleTest as a failure.
  try {
    shortcuts::HandleLowCodeShortcut(cli::Invocation::From({"get", " objects "}, out, err, project_.path()));
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    // One of the two blanks after the colon belongs to the message, the other to the word "
    // objects ", which is repeated as given.
    EXPECT_STREQ(e.what(), "unsupported low-code metadata shortcut resource:  objects ");
  }
  EXPECT_EQ(fake_.request_count(), 0u);
}

// Without a real project path the words shift by one place. The expected error complains about a
// 'b', which shows that the last word, "x", is not what gets parsed as the document.
TEST_F(ShortcutDispatchTest, AProjectPathThatNamesNoProjectReachesThePlanVerb) {
  // The first word is taken as the project path: the plan verb keeps it and reads the domain word
  // as the plan document. "b1" names no folder, so the provider reads the working folder's
  // settings, and the address from the environment changes nothing.
  for (bool from_environment : {false, true}) {
    // The pass without the variable has to come first: nothing in the loop unsets it, so in the
    // other order both passes would run with it set.
    if (from_environment) env_.Set("VELLORA_METADATA_SERVICE_URL", fake_.url());
    CliResult r = Run({"delete", "button", "b1", "x"});
    EXPECT_EQ(r.status, 1) << r;
    EXPECT_EQ(r.err,
              kShortcutVadorLine + ShortcutRouted("vellora plan vador: encodedBodyJson is not valid JSON: "
                                                  "invalid character 'b' looking for beginning of value"));
  }
  // Checked once after both passes. With the address set, a plan could have reached the fake
  // server, so the second pass is the one that gives this its weight.
  EXPECT_TRUE(Plans().empty());
}

// Runs words that file plans or fail in the vador build again under uiapi, and requires that none
// of them touches MetadataService.
TEST_F(ShortcutDispatchTest, ShippedBuildHandsTheSameWordsToTheModuleCommands) {
  // Replaces the fixture's vador override for this test body only. As a local it is destroyed
  // before the fixture's member, so the two scopes end in reverse order of their start.
  cli::ScopedDistributionOverride shipped({"vl-fernhollow-uiapi", "-uiapi", "uiapi", "uiapi"});
  // Shows that the server is reached at all in this build. Without one request known to arrive,
  // the check at the end could pass simply because nothing was sent.
  CliResult r = Run({"delete", "role", "P", "123"});
  // rfind with position 0 can match only at the start, so this is a prefix test; whatever follows
  // the provider line is left open.
  EXPECT_EQ(r.err.rfind(kShortcutUiapiLine, 0), 0u) << r;
  EXPECT_EQ(fake_.RequestsTo("POST", "/setup/api/role/deleteRole").size(), 1u) << r;
  // The vador tests above use these same words: create, delete and move file plans there, while
  // update button and detail field end in an error.
  const std::vector<std::vector<std::string>> vador_words = {
      {"create", "field", "P", "@spec.json"}, {"delete", "button", "P", "b1"},
      {"update", "button", "P", "b1"},        {"move", "role", "P", "r1", "r2"},
      {"detail", "field", "P", "x"},
  };
  for (const std::vector<std::string>& words : vador_words) {
    CliResult got = Run(words);
    // Neither status nor output is checked, because the point is only which provider took the
    // words, not whether the command succeeded.
    EXPECT_EQ(got.err.rfind(kShortcutUiapiLine, 0), 0u) << words[0] << " " << words[1] << got;
  }
  // The record was never cleared, so this covers the role deletion as well as every command of the
  // loop.
  for (const RecordedRequest& request : fake_.requests()) {
    // Here npos means the path does not begin with /metadata/. Testing the prefix rather than the
    // plan path also catches reads, such as the capabilities request.
    EXPECT_EQ(request.path.rfind("/metadata/", 0), std::string::npos) << request.Summary();
  }
}

}  // namespace
}  // namespace vellora::test
