/*
 * Checks the validationRule commands in two tables: the accepted forms with the exact path and
 * body each one posts, and the inputs refused before anything is sent. The fake server gives every
 * POST the same answer, a business failure, so the accepted cases also show that the answer is
 * printed whatever it says. The create verb has the most forms, since its body comes from JSON
 * text, a file or four plain words, and the choice depends on the first word after the project.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture.h"
#include "shortcuts/shortcuts.h"

namespace vellora::test {
namespace {

constexpr const char* kRuleSave = "/setup/api/validateRule/save";

class ValidationRuleTest : public HighcodeTest {
 protected:
  void SetUp() override {
    ModulesTest::SetUp();
    // The wildcard answers any path, so a command posting to the wrong one is caught by the path
    // comparison in the test and not by a failed request. The angle brackets in the message show
    // up escaped in the printed answer.
    fake_.On("POST", "*", FakeResponse::Json(R"({"success":false,"msg":"<dup>"})"));
  }
  // The verbs that are also low-code shortcuts name the provider first.
  static std::string ProviderLineOf(const std::vector<std::string>& words) {
    // Reads the first two words, so each case must give at least a verb and a resource.
    return shortcuts::IsLowCodeShortcut(words[0], words[1]) ? kProviderLine : "";
  }
};

TEST_F(ValidationRuleTest, CommandsPostTheirBodies) {
  // The id does not fit in 32 bits and has to reach the service digit for digit.
  project_.Write("rule.json", R"({"objid":"acc","validate":{"id":1234567890123}})");
  struct Case {
    const char* name;
    std::vector<std::string> words;  // "P" stands for the project path
    std::string path;
    std::string body;
  };
  const Case cases[] = {
      {"get trims the prefix",
       {"get", "validationRule", "P", " acc "},
       "/setup/api/validateRule/queryByPrefix",
       R"({"objectPrefix":"acc","prefix":"acc"})"},
      {"create from four words, trimmed, inactive",
       {"create", "validationRule", "P", " acc", "R1 ", " x>1 ", "msg", "ignored"},
       kRuleSave,
       R"({"objectPrefix":"acc","objid":"acc","prefix":"acc","validate":{"errorMessage":"msg","functionCode":"x\u003e1",)"
       R"("isactive":"false","name":"R1","objId":"acc","ruleContent":"x\u003e1","ruleName":"R1"}})"},
      {"create from a file",
       {"create", "validationRule", "P", "@rule.json"},
       kRuleSave,
       R"({"objid":"acc","validate":{"id":1234567890123}})"},
      {"create from a file, later words ignored",
       {"create", "validationRule", "P", " @rule.json", "x"},
       kRuleSave,
       R"({"objid":"acc","validate":{"id":1234567890123}})"},
      {"create from JSON text",
       {"create", "validationRule", "P", R"({"a":1})", "x", "y"},
       kRuleSave,
       R"({"a":1})"},
      {"create from percent-encoded JSON",
       {"create", "validationRule", "P", "%7B%22a%22%3A2%7D"},
       kRuleSave,
       R"({"a":2})"},
      {"delete trims the id",
       {"delete", "validationRule", "P", " 9 "},
       "/setup/api/validateRule/delete",
       R"({"id":"9","validationRuleId":"9"})"},
      {"update without a body", {"update", "validationRule", "P"}, kRuleSave, "{}"},
      {"update with a body", {"update", "validationRule", "P", R"({"id":"9"})"}, kRuleSave, R"({"id":"9"})"},
      {"empty project means the working directory",
       {"get", "validationRule", "", "acc"},
       "/setup/api/validateRule/queryByPrefix",
       R"({"objectPrefix":"acc","prefix":"acc"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Printed whatever the business result.
    RecordedRequest req = ExpectOnePost(c.words, "{\"msg\":\"\\u003cdup\\u003e\",\"success\":false}\n");
    EXPECT_EQ(req.path, c.path);
    // Compared as text and not as parsed JSON, so key order and escaping are part of what is
    // checked.
    EXPECT_EQ(req.body, c.body);
  }
}

TEST_F(ValidationRuleTest, Refusals) {
  const std::string p = project_.path();
  // Expected when a single word follows the project and cannot be read as a body, whatever the
  // reason.
  const std::string interactive =
      "interactive validationRule creation is not implemented in the kiv CLI; provide <ruleName> "
      "<ruleContent> "
      "<errorMessage> or @body.json";
  // Expected when plain words follow the project but fewer than the four that are needed.
  const std::string words_usage =
      "vellora create validationRule <projectPath> <objectPrefix> <ruleName> <ruleContent> <errorMessage>";
  struct Case {
    const char* name;
    std::vector<std::string> words;
    std::string error;
  };
  // For create, the number of words decides how a bad body is reported. "@missing.json" alone gets
  // the general hint, but with another word behind it the failure to open the file is named.
  // Update reports broken JSON directly even when it stands alone. A missing argument gives the
  // usage line, whereas a blank one is said to be required. The case names count the project as a
  // word here, so "three words" means the project, acc and R1.
  const Case cases[] = {
      {"get without a prefix",
       {"get", "validationRule", p},
       "vellora get validationRule <projectPath> <objectPrefix>"},
      {"get with a blank prefix", {"get", "validationRule", p, "  "}, "objectPrefix is required"},
      {"create with the project only",
       {"create", "validationRule", p},
       "vellora create validationRule <projectPath> <objectPrefix> [ruleName] [ruleContent] [errorMessage]"},
      {"create with a plain word", {"create", "validationRule", p, "acc"}, interactive},
      {"create with a JSON array", {"create", "validationRule", p, "[1]"}, interactive},
      {"create with an unreadable file alone", {"create", "validationRule", p, "@missing.json"}, interactive},
      {"create with broken JSON and more words",
       {"create", "validationRule", p, "{\"a\":", "x"},
       "create validationRule: encodedBodyJson is not valid JSON: unexpected end of JSON input"},
      {"create with an unreadable file and more words",
       {"create", "validationRule", p, "@missing.json", "x"},
       "open missing.json: no such file or directory"},
      {"create with three words", {"create", "validationRule", p, "acc", "R1"}, words_usage},
      {"create with four words", {"create", "validationRule", p, "acc", "R1", "x>1"}, words_usage},
      {"create with a blank word",
       {"create", "validationRule", p, "acc", "R1", " ", "msg"},
       "objectPrefix, ruleName, ruleContent, and errorMessage are required"},
      {"delete without an id",
       {"delete", "validationRule", p},
       "vellora delete validationRule <projectPath> <ruleId>"},
      {"delete with a blank id", {"delete", "validationRule", p, " "}, "ruleId is required"},
      {"update with broken JSON",
       {"update", "validationRule", p, "{"},
       "update validationRule: encodedBodyJson is not valid JSON: unexpected end of JSON input"},
      {"unknown verb", {"frob", "validationRule", p}, "unsupported validationRule action: frob"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The provider line is worked out for each case, because the table mixes verbs that may or may
    // not be shortcuts.
    ExpectRefused(c.words, c.error, "", ProviderLineOf(c.words));
  }
  // The count is never reset in the loop, so one check at the end covers every refusal.
  EXPECT_EQ(fake_.request_count(), 0u);
}

}  // namespace
}  // namespace vellora::test
