/*
 * Runs fieldDependency commands against a fake setup service and checks that the different ways of
 * giving the same input end in one request format. Objects and fields may come as plain words or
 * as a JSON spec, inline or read from a file, and the keys of a spec have several spellings.
 * Accepted commands are matched on path and body; refused ones on their message. The last check
 * covers a spec file that does not exist, which must stop the command before it sends anything.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setup_command_fixture.h"

namespace vellora::test {
namespace {

// Cases give just the last path segment, which is appended to this, so the trailing slash is
// needed.
constexpr const char* kDepBase = "/setup/api/fieldDependencyManage/";

using FieldDependencyTest = SetupCommandTest;

TEST_F(FieldDependencyTest, CommandsPostTheirBodies) {
  // The two mappings use different keys for the same parts, and the first mixes a string, an
  // object and an integer. Each value is sent as an object with a name string, so
  // 1234567890123456789 must keep all its digits. The value x under both A and B is accepted,
  // because repeats are refused within one mapping, not across them.
  project_.Write("d.json", R"({"controlField":"c","dependentField":"d","mappings":[
    {"controlValue":"A","allowedValues":["x",{"name":"y"},1234567890123456789]},
    {"controlField":"B","dependFields":["x"]}]})");
  struct Case {
    const char* name;
    std::vector<std::string> words;
    std::string path;
    // Matched as text, with keys in sorted order whatever order the input had.
    std::string body;
  };
  // Padded words are trimmed, and delete leaves objid out when the spec names no object. The mode
  // picks the path for create: " GLOBAL " goes to applyGlobalDependency with no saveContent, while
  // no mode goes to editSave. A given saveContent is sent as it stands and mappings is then
  // ignored, even when it is the number 7. An empty mappings array is a valid save.
  const Case cases[] = {
      {"get object word", {"get", "fieldDependency", "P", " Account "}, "list", R"({"objid":"Account"})"},
      {"get spec",
       {"getList", "fieldDependency", "P", R"({"objid":"Account"})"},
       "list",
       R"({"objid":"Account"})"},
      {"candidates", {"candidates", "fieldDependency", "P", "Account"}, "newPage", R"({"objid":"Account"})"},
      {"detail three words",
       {"detail", "fieldDependency", "P", "Account", " ctrl", "dep "},
       "editPage",
       R"({"controlFieldId":"ctrl","depFieldId":"dep","objid":"Account"})"},
      {"apply-global three words",
       {"apply-global", "fieldDependency", "P", "Account", "ctrl", "dep"},
       "applyGlobalDependency",
       R"({"controlFieldId":"ctrl","depFieldId":"dep","objid":"Account"})"},
      {"delete spec, object optional, integer config id",
       {"delete", "fieldDependency", "P",
        R"({"controlFieldId":"c","depFieldId":"d","configId":1234567890123456789})"},
       "delete",
       R"({"configId":"1234567890123456789","controlFieldId":"c","depFieldId":"d"})"},
      {"update from mappings",
       {"update", "fieldDependency", "P", "@d.json"},
       "editSave",
       R"({"controlFieldId":"c","depFieldId":"d","isUseGlobalDependency":false,"saveContent":[{"controlField":"A",)"
       R"("dependFields":[{"name":"x"},{"name":"y"},{"name":"1234567890123456789"}]},{"controlField":"B",)"
       R"("dependFields":[{"name":"x"}]}]})"},
      {"create global",
       {"create", "fieldDependency", "P", R"({"controlField":"c","dependentField":"d","mode":" GLOBAL "})"},
       "applyGlobalDependency",
       R"({"controlFieldId":"c","depFieldId":"d"})"},
      {"saveContent wins over mappings",
       {"editSave", "fieldDependency", "P",
        R"({"controlField":"c","depFieldId":"d","saveContent":[{"k":1}],"isUseGlobalDependency":true,"mappings":7})"},
       "editSave",
       R"({"controlFieldId":"c","depFieldId":"d","isUseGlobalDependency":true,"saveContent":[{"k":1}]})"},
      {"empty mappings",
       {"create", "fieldDependency", "P", R"({"controlField":"c","dependentField":"d","mappings":[]})"},
       "editSave",
       R"({"controlFieldId":"c","depFieldId":"d","isUseGlobalDependency":false,"saveContent":[]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordedRequest req = ExpectOnePost(c.words, kAnswer);
    EXPECT_EQ(req.path, kDepBase + c.path);
    EXPECT_EQ(req.body, c.body);
  }
}

TEST_F(FieldDependencyTest, RefusalsSendNothing) {
  // Holds the two required fields without braces, so a case can add the part under test and close
  // the object itself.
  const std::string pair = R"("controlField":"c","dependentField":"d")";
  struct Case {
    const char* name;
    std::vector<std::string> words;
    std::string error;
  };
  // An empty object and a null objid both count as missing. A lone word "A" names an object for
  // get, but for validDelete it is neither a spec nor three words, so the usage text comes back.
  // Indexes count from zero: the null second value of the second mapping is
  // mappings[1].allowedValues[1]. Values are compared after unwrapping, so "x" and {"value":"x"}
  // are duplicates.
  const Case cases[] = {
      {"verb compared exactly",
       {"Create", "fieldDependency", "P", "{}"},
       "unsupported fieldDependency action: Create"},
      {"get spec without object",
       {"get", "fieldDependency", "P", R"({"object":"","objid":null})"},
       "fieldDependency get requires object"},
      {"get usage", {"get", "fieldDependency", "P"}, "vellora get fieldDependency <projectPath> <object>"},
      {"detail blank word",
       {"detail", "fieldDependency", "P", "A", "c", " "},
       "fieldDependency detail requires non-empty object, control field, and dependent field"},
      {"detail two words",
       {"detail", "fieldDependency", "P", "A", "c"},
       "vellora detail fieldDependency <projectPath> <object> <control-field> <dependent-field> or "
       "<@spec.json>"},
      {"pair spec unreadable",
       {"validDelete", "fieldDependency", "P", "A"},
       "vellora validDelete fieldDependency <projectPath> <object> <control-field> <dependent-field> or "
       "<@spec.json>"},
      {"pair spec without fields",
       {"delete", "fieldDependency", "P", R"({"object":"A","controlField":"c"})"},
       "fieldDependency requires controlField/controlFieldId and dependentField/depFieldId"},
      {"write usage",
       {"create", "fieldDependency", "P"},
       "vellora create fieldDependency <projectPath> <@spec.json>"},
      {"global with mappings",
       {"create", "fieldDependency", "P", "{" + pair + R"(,"mode":"global","mappings":[]})"},
       "fieldDependency global mode does not accept mappings"},
      {"bad mode",
       {"create", "fieldDependency", "P", "{" + pair + R"(,"mode":"partial"})"},
       "fieldDependency mode must be custom or global"},
      {"no mappings",
       {"create", "fieldDependency", "P", "{" + pair + "}"},
       "fieldDependency custom mode requires an explicit mappings array"},
      {"mapping not object",
       {"create", "fieldDependency", "P", "{" + pair + R"(,"mappings":[1]})"},
       "fieldDependency mappings[0] must be an object"},
      {"mapping without values",
       {"create", "fieldDependency", "P",
        "{" + pair + R"(,"mappings":[{"controlValue":"A","allowedValues":["x"]},{"controlValue":"B"}]})"},
       "fieldDependency mappings[1] requires controlValue and allowedValues"},
      {"duplicate control",
       {"create", "fieldDependency", "P",
        "{" + pair +
            R"(,"mappings":[{"controlValue":"A","allowedValues":[]},{"controlValue":"A","allowedValues":[]}]})"},
       "fieldDependency mappings contains duplicate control value A"},
      {"null allowed value",
       {"create", "fieldDependency", "P",
        "{" + pair +
            R"(,"mappings":[{"controlValue":"A","allowedValues":["x"]},{"controlValue":"B","allowedValues":["x",null]}]})"},
       "fieldDependency mappings[1].allowedValues[1] must be non-empty"},
      {"duplicate allowed value",
       {"create", "fieldDependency", "P",
        "{" + pair + R"(,"mappings":[{"controlValue":"A","allowedValues":["x",{"value":"x"}]}]})"},
       "fieldDependency mappings[0] contains duplicate allowed value x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectRefusedRouted(c.words, c.error);
  }
  // A file that cannot be read is never an object name.
  CliResult r = Run(Words({"get", "fieldDependency", "P", "@nope.json"}));
  EXPECT_EQ(r.status, 1);
  // Searches for the file name alone, leaving the rest of the message free to change.
  EXPECT_NE(r.err.find("nope.json"), std::string::npos) << r.err;
  EXPECT_EQ(fake_.request_count(), 0u);
  ExpectConfigurationFirst("Create", "fieldDependency");
}

}  // namespace
}  // namespace vellora::test
