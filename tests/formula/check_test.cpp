// The validation-rule formula check behind plan and validate: which rules it checks, what it
// reads from MetadataService, how each failure is worded, and the combined validation report.
#include "formula/check.h"

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/crypto.h"
#include "cli/distribution.h"
#include "formula/fixture.h"
#include "support/golden.h"

namespace vellora::test {
namespace {

using formula::ValidationRuleFormulaTarget;
using nlohmann::json;

// Field lists by object as the fake MetadataService answers them: custom fields after standard
// ones (Amount__c is a number once the custom list has spoken), names under both spellings of
// their keys, entries without any name, and two lookups.
const json kFormulaCheckObjects = json::parse(R"({
  "Opportunity": {
    "standardFields": [
      {"apiName": "Amount__c", "schemefieldName": "amount", "schemefieldType": "S"},
      {"apiName": "Name", "schemefieldName": "name", "type": "S"},
      7,
      {"label": "no names"}
    ],
    "customFields": [
      {"apiname": "Amount__c", "schemefield_name": "amount", "schemefield_type": "N"},
      {"apiName": "Account__c", "schemefieldName": "account", "lookupObj": "Account"},
      {"apiName": "Broken__c", "referenceTo": "Ghost"},
      {"schemefieldName": "Stage", "type": "S"}
    ]
  },
  "Account": {"found": true, "customFields": [{"apiName": "Rating__c", "schemefieldType": "N"}]},
  "user": {"customFields": [{"apiName": "Center", "schemefieldName": "center__c", "schemefieldType": "N"}]},
  "Ghost": {"found": false}
})");

// `out` with the bundle's manifest digest, which changes with every bundle built, marked.
std::string FormulaCheckManifestMarked(std::string out, const std::string& manifest) {
  // The quotes belong to the search, so just a whole JSON string matches. If the report carries a
  // different digest, nothing is replaced and the comparison with the golden file fails, so
  // marking does not hide a wrong digest.
  const std::string quoted = "\"" + manifest + "\"";
  if (size_t at = out.find(quoted); at != std::string::npos)
    out.replace(at, quoted.size(), "\"<compilerManifest>\"");
  return out;
}

// Answers the check's requests from a fake MetadataService. The JDK and the compiler home are left
// to each test, because one of them needs both to be absent.
class FormulaCheckTest : public FormulaTest {
 protected:
  void SetUp() override {
    // The handler holds `this` and reads the flag at each request, so a test can make the user
    // fields fail after SetUp has run.
    mds_.On("GET", "/metadata/v1/fields", [this](const RecordedRequest& r) {
      const std::string object = r.QueryParam("object").value_or("");
      if (object == "user" && user_fields_fail_) return FakeResponse::Json(R"({"message":"down"})", 503);
      // An unknown object is answered with 404, which differs from Ghost: that one is answered
      // normally but says "found": false.
      if (!kFormulaCheckObjects.contains(object))
        return FakeResponse::Json(R"({"message":"no object"})", 404);
      return FakeResponse::Json(kFormulaCheckObjects[object].dump());
    });
    // The rule id is "R/1"; its slash must arrive as %2F or the path would gain a segment. The
    // blank objectId has to be passed over for objectApiName, whose outer blanks are dropped: the
    // fields are then read for "Opportunity".
    mds_.On("GET", "/metadata/v1/validation-rules/R%2F1",
            FakeResponse::Json(R"({"validationRule": {"objectId": " ", "objectApiName": " Opportunity "}})"));
    mds_.On("GET", "/metadata/v1/validation-rules/R2",
            FakeResponse::Json(R"({"validationRule": {"name": "x"}})"));
    mds_.On("POST", "/metadata/v1/plans", FakeResponse::Json(R"({"planId": "p-1"})"));
    // The answer says "valid": false, yet the validate test below expects status 0: an invalid
    // intent is a result to print and not a failed command.
    mds_.On("POST", "/metadata/v1/intents:validate", FakeResponse::Json(R"({"valid": false, "issues": []})"));
    mds_.On("POST", "/metadata/v1/intents:normalize", FakeResponse::Json(R"({"normalized": true})"));
  }

  // `verb` of the validation-rules request with `spec` and `operation`.
  CliResult Rules(const std::string& verb, const json& spec, const std::string& operation) {
    // The spec travels as one JSON word, as it would on the command line.
    return Handle(verb, {"validation-rules", spec.dump(), operation});
  }

  bool user_fields_fail_ = false;
};

// Selection works on the spec alone, so no service, bundle or JDK is set up here.
TEST(FormulaCheckTargets, Selection) {
  struct Case {
    std::string name;
    json spec;
    std::string operation;
    std::vector<std::vector<std::string>> targets;  // index, rule id, selector, formula
    std::string error;
  };
  // Index counts objects, not list entries: in the first row the 5 is skipped without a number, so
  // the third entry becomes rule 1. An update without a formula is passed over but does keep its
  // number, so R2 is rule 1 in the second row. In the third row the selector "o" inside "validate"
  // wins over the outer "outer". In the fifth, the blank formula gives way to functionCode before
  // expression is tried, and 12345678901 keeps all its digits though it does not fit 32 bits.
  const std::vector<Case> cases = {
      {"rules share the spec's selector",
       json::parse(R"({"objectApiName": "Opportunity", "validationRules": [
         {"formula": "a"}, 5, {"formula": " b ", "objectPrefix": "acc", "id": "R9"}]})"),
       "create",
       {{"0", "", "Opportunity", "a"}, {"1", "R9", "acc", "b"}},
       ""},
      {"an update that leaves the formula alone is passed over",
       json::parse(
           R"({"validationRules": [{"id": "R1", "active": false}, {"validationRuleId": "R2", "ruleContent": "x"}]})"),
       "update",
       {{"1", "R2", "", "x"}},
       ""},
      {"the validate object as rule 0",
       json::parse(
           R"({"validate": {"functionCode": "x", "objId": "o"}, "validationRules": [3], "objectId": "outer"})"),
       "upsert",
       {{"0", "", "o", "x"}},
       ""},
      {"the spec itself",
       json::parse(R"({"expression": "x", "prefix": "p", "ruleId": "V"})"),
       "upsert",
       {{"0", "V", "p", "x"}},
       ""},
      {"first non-blank keys, integers exact",
       json::parse(R"({"formula": " ", "functionCode": "fc", "expression": "e", "objectId": 12345678901})"),
       "create",
       {{"0", "", "12345678901", "fc"}},
       ""},
      {"create without formula",
       json::parse(
           R"({"validationRules": [{"objectId": "o", "formula": "x"}, {"objectId": "o", "formulaText": " "}]})"),
       "create",
       {},
       "validation rule 1 requires formula/functionCode/expression"},
      {"create without selector",
       json::parse(R"({"formula": "x", "id": "R1"})"),
       "create",
       {},
       "validation rule 0 requires objectId, objectApiName, or objectPrefix"},
      {"neither selector nor rule id",
       json::parse(R"({"formulaText": "x"})"),
       "update",
       {},
       "validation rule 0 requires an object selector or rule id for formula validation"},
  };
  for (const Case& c : cases) {
    try {
      std::vector<std::vector<std::string>> got;
      for (const formula::ValidationRuleFormulaTarget& t :
           formula::ValidationRuleFormulaTargets(c.spec, c.operation)) {
        // Put into strings so that a whole target compares, and prints on failure, as one list.
        got.push_back({std::to_string(t.Index), t.RuleID, t.ObjectSelector, t.Formula});
      }
      // Reached when nothing was thrown, so a row that expects an error fails here. A row that
      // expects none fails in the handler below, where its empty text meets the real message.
      EXPECT_EQ(c.error, "") << c.name;
      EXPECT_EQ(got, c.targets) << c.name;
    } catch (const Error& e) {
      EXPECT_EQ(e.what(), c.error) << c.name;
    }
  }
}

TEST_F(FormulaCheckTest, ValidatePrintsTheCombinedReport) {
  UseFastJdk();
  const std::string home = WriteBundle(work_.Path("home"));
  UseHome(home);
  // The first rule names its object; the second has just an id, so its object must be looked up
  // from the rule's detail.
  const json spec = json::parse(R"({"validationRules": [
    {"objectApiName": "Opportunity", "formula": " Amount__c > 0 && ISCHANGED(Stage) "},
    {"id": "R/1", "formula": "Account__r.Rating__c > 1"}]})");
  CliResult r = Rules("validate", spec, "update");
  ASSERT_EQ(r.status, 0) << r;
  const std::string manifest = base::Sha256Hex(base::ReadFile(home + "/manifest.json"));
  ExpectGolden(FormulaCheckManifestMarked(r.out, manifest), "tests/formula/testdata/validate_two_rules.json");
  // Fields are replaced by samples before compiling: the numbers Amount__c and
  // Account__r.Rating__c become 1, while the argument of ISCHANGED stays a field and is passed as
  // its quoted name. Each rule adds one line, in rule order, with the formula's outer blanks gone.
  EXPECT_EQ(JdkRecord("expression.txt"), "1 > 0 && ISCHANGED(\"Stage\")\n1 > 1\n");
  // Field lists are read again for each rule, which is why Opportunity appears twice. Account is
  // read because the second formula goes through a lookup to it, and the request itself goes out
  // last.
  EXPECT_EQ(Calls(),
            (std::vector<std::string>{
                "GET /metadata/v1/fields?object=Opportunity", "GET /metadata/v1/validation-rules/R%2F1",
                "GET /metadata/v1/fields?object=Opportunity", "GET /metadata/v1/fields?object=Account",
                "POST /metadata/v1/intents:validate"}));
  // The samples and the trimming belong to the check; the spec that is sent keeps the formulas as
  // they were given.
  EXPECT_EQ(json::parse(mds_.last_request().body)["spec"], spec) << "the request is sent as built";
}

TEST_F(FormulaCheckTest, PlanReadsUserFieldsOnceAndFilesThePlan) {
  UseFastJdk();
  UseHome(WriteBundle(work_.Path("home")));
  // The first rule uses $User.email, which gets a sample without any user metadata. The second
  // needs the type of a custom user field and causes the read, and the third reuses its result.
  const json spec = json::parse(R"({"objectId": "Opportunity", "validationRules": [
    {"formula": "$User.email = 'x'"}, {"formula": "$User.center__c > 0"}, {"formula": "$User.center__c > Amount__c"}]})");
  CliResult r = Rules("plan", spec, "create");
  ASSERT_EQ(r.status, 0) << r;
  EXPECT_EQ(r.out, "{\n  \"planId\": \"p-1\"\n}\n") << "the check's result is not printed";
  EXPECT_EQ(JdkRecord("expression.txt"), "\"sample-user-value\" = 'x'\n1 > 0\n1 > 1\n");
  // The place of the user read, after the second rule's object fields, shows that it is put off
  // until a formula needs it.
  EXPECT_EQ(Calls(), (std::vector<std::string>{
                         "GET /metadata/v1/fields?object=Opportunity",
                         "GET /metadata/v1/fields?object=Opportunity", "GET /metadata/v1/fields?object=user",
                         "GET /metadata/v1/fields?object=Opportunity", "POST /metadata/v1/plans"}));
}

TEST_F(FormulaCheckTest, FailuresNameTheRule) {
  UseFastJdk();
  UseHome(WriteBundle(work_.Path("home")));
  struct Case {
    std::string name;
    json spec;
    std::string error;
    // The full list of requests expected, so a row also shows where the check stopped. No row has
    // a POST: a failing check ends the command before the plan is sent.
    std::vector<std::string> calls;
  };
  const std::string opportunity = "GET /metadata/v1/fields?object=Opportunity";
  // In the row with three rules the last is invalid too, but just two field reads are expected, as
  // the check ends at the first failure. The user field row is worded without a rule number,
  // unlike the others. In the Broken__r row the message of the inner lookup is appended to the
  // path that led to it.
  const std::vector<Case> cases = {
      {"object not found",
       {{"objectId", "Ghost"}, {"formula", "1"}},
       R"(validation rule 0 field metadata: object selector "Ghost" was not found)",
       {"GET /metadata/v1/fields?object=Ghost"}},
      {"rule detail without selector",
       {{"id", "R2"}, {"formula", "1"}},
       R"(validation rule 0 target object: validation rule "R2" detail does not include objectId)",
       {"GET /metadata/v1/validation-rules/R2"}},
      {"segment that is no lookup",
       {{"objectId", "Opportunity"}, {"formula", "Name__r.X > 1"}},
       "validation rule 0 relationship metadata: field path Name__r.X segment Name is not a lookup field",
       {opportunity}},
      {"segment that is no field",
       {{"objectId", "Opportunity"}, {"formula", "Account__r.Nope__r.X > 1"}},
       "validation rule 0 relationship metadata: field path Account__r.Nope__r.X cannot resolve segment Nope",
       {opportunity, "GET /metadata/v1/fields?object=Account"}},
      {"lookup object that cannot be read",
       {{"objectId", "Opportunity"}, {"formula", "Broken__r.X > 1"}},
       R"(validation rule 0 relationship metadata: field path Broken__r.X lookup Ghost: object selector "Ghost" was not found)",
       {opportunity, "GET /metadata/v1/fields?object=Ghost"}},
      {"the second rule is invalid",
       json::parse(
           R"({"objectId": "Opportunity", "validationRules": [{"formula": "1"}, {"formula": "Missing__c > 0"},
         {"formula": "Missing__c"}]})"),
       "validation rule 1 formula is invalid: field Missing__c does not exist on the target object",
       {opportunity, opportunity}},
      {"compiler rejects",
       {{"objectId", "Opportunity"}, {"formula", "REJECT > Amount__c"}},
       "validation rule 0 formula compilation failed: vleg rejected expression: fake java: rejected",
       {opportunity}},
      {"user fields cannot be read",
       {{"objectId", "Opportunity"}, {"formula", "$User.center__c > 0"}},
       R"(validation rule user field metadata: metadata service http 503: {"message":"down"})",
       {opportunity, "GET /metadata/v1/fields?object=user"}},
  };
  // Set for the whole table, but it touches just the last row, the one whose formula needs the
  // user's field list.
  user_fields_fail_ = true;
  for (const Case& c : cases) {
    mds_.ClearRequests();
    // Run as an update because a create would refuse the R2 row during selection, for want of an
    // object selector, before the rule's detail is read.
    CliResult r = Rules("plan", c.spec, "update");
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    // Compared whole: Handle gives the bare message, without the help text that the command line
    // puts around it.
    EXPECT_EQ(r.err, c.error) << c.name;
    EXPECT_EQ(Calls(), c.calls) << c.name;
  }
}

TEST_F(FormulaCheckTest, WhenTheCheckDoesNotApply) {
  // No bundle and no JDK anywhere: whatever passes here never looked for them.
  formula_env_.Set("PATH", work_.MakeDir("empty-path"));
  struct Case {
    std::string name;
    std::string verb;
    std::vector<std::string> args;
    std::string path;
  };
  // Missing__c is no field of Opportunity, so a request with this spec could not pass if its
  // formula were checked.
  const std::string bad = R"({"objectId": "Opportunity", "formula": "Missing__c"})";
  // Other spellings of the domain, "validationRule" and " validation-rule ", are used where the
  // delete and remove exceptions are tested. In the third row a blank operation gives way to the
  // mode, and "Remove" counts as a deletion in any letter case.
  const std::vector<Case> cases = {
      {"another domain", "plan", {"objects", bad, "create"}, "/metadata/v1/plans"},
      {"delete", "plan", {"validationRule", bad, "delete"}, "/metadata/v1/plans"},
      {"remove given as mode",
       "validate",
       {R"({"domain": " validation-rule ", "operation": " ", "mode": "Remove", "spec": )" + bad + "}"},
       "/metadata/v1/intents:validate"},
      {"update without formulas",
       "plan",
       {"validation-rules", R"({"validationRules": [{"id": "R1"}]})", "update"},
       "/metadata/v1/plans"},
      {"normalize", "normalize", {"validation-rules", bad, "create"}, "/metadata/v1/intents:normalize"},
  };
  for (const Case& c : cases) {
    mds_.ClearRequests();
    CliResult r = Handle(c.verb, c.args);
    EXPECT_EQ(r.status, 0) << c.name << r;
    // Exactly one request, the verb's own: no field list or rule detail was read on the way.
    EXPECT_EQ(Calls(), std::vector<std::string>{"POST " + c.path}) << c.name;
  }
  mds_.ClearRequests();
  // The same spec as a create does get checked, which proves that the rows above passed because of
  // their verb, domain or operation. The compiler is looked for before any metadata is read, hence
  // the request count of 0.
  CliResult r = Handle("plan", {"validation-rules", bad, "create"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "packaged expression compiler was not found; expected assets/class-compiler");
  EXPECT_EQ(mds_.request_count(), 0u);
}

// The command line of a vador build with the stand-in bundle and the installed JDK.
class FormulaCheckCliTest : public FormulaJdkTest {
 protected:
  void SetUp() override {
    // Answers whatever object is asked for with the same single number field.
    mds_.On("GET", "/metadata/v1/fields",
            FakeResponse::Json(R"({"customFields": [{"apiName": "Amount__c", "schemefieldType": "N"}]})"));
    mds_.On("POST", "/metadata/v1/intents:validate", FakeResponse::Json(R"({"valid":true})"));
    mds_.On("POST", "/metadata/v1/plans", FakeResponse::Json(R"({"planId": "p-1"})"));
    UseInstalledJdk();
    UseHome(RealBundle());
  }
  CliResult RunRule(const std::string& verb, const std::string& formula) {
    // The file is rewritten on each call, and "@rule.json" is found because the command runs in
    // the project folder.
    project_.Write("rule.json", json{{"objectId", "Account"}, {"formula", formula}}.dump());
    return RunCli({verb, "vador", project_.path(), "validation-rules", "@rule.json"}, project_.path());
  }

  // As a member it is in force before SetUp runs and until the fixture is destroyed, so each
  // command in these tests sees a vador build.
  cli::ScopedDistributionOverride vador_build_{{"vl-fernhollow-vador", "-vador", "vador", "vador"}};
};

TEST_F(FormulaCheckCliTest, ValidateWithTheStandInCompiler) {
  CliResult r = RunRule("validate", "Amount__c > 0");
  ASSERT_EQ(r.status, 0) << r;
  // RealBundle has been called in SetUp already; the digest can be marked only if both calls name
  // the same bundle.
  const std::string manifest = base::Sha256Hex(base::ReadFile(RealBundle() + "/manifest.json"));
  ExpectGolden(FormulaCheckManifestMarked(r.out, manifest), "tests/formula/testdata/validate_stand_in.json");
  EXPECT_EQ(r.err, "");
}

TEST_F(FormulaCheckCliTest, PlanWithAnInvalidFormulaIsNotFiled) {
  CliResult r = RunRule("plan", "Missing__c > 0");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  // The command line puts its help text before the message and line breaks around it, and the
  // whole text is compared here.
  EXPECT_EQ(
      r.err,
      "\n\u8bf7\u67e5\u770b\u5e2e\u52a9\uff1avellora --help validation rule 0 formula is invalid: field "
      "Missing__c does not exist on the target object\n\n");
  EXPECT_TRUE(mds_.RequestsTo("POST", "/metadata/v1/plans").empty());

  // The field exists, so the formula passes the field check and reaches the compiler, which sees
  // "FAIL + 1" because Amount__c was replaced by its sample.
  r = RunRule("plan", "FAIL + Amount__c");
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, ::testing::HasSubstr(
                         "validation rule 0 formula compilation failed: vleg rejected expression: "));
  EXPECT_THAT(r.err, ::testing::HasSubstr("stand-in cannot read FAIL + 1 (en_US)"));
  // The request log still holds the first run as well, so this covers both failures.
  EXPECT_TRUE(mds_.RequestsTo("POST", "/metadata/v1/plans").empty());
}

// A validation-rule shortcut files its plan through the plan verb, so its formula is checked
// before the plan is filed.
class FormulaCheckShortcutTest : public FormulaTest {
 protected:
  void SetUp() override {
    mds_.On("GET", "/metadata/v1/fields",
            FakeResponse::Json(R"({"standardFields": [{"apiName": "Amount__c", "type": "c"}]})"));
    mds_.On("POST", "/metadata/v1/plans", FakeResponse::Json(R"({"planId":"p-1","status":"draft"})"));
    UseFastJdk();
    UseHome(WriteBundle(work_.Path("home")));
  }
  cli::ScopedDistributionOverride vador_build_{{"vl-fernhollow-vador", "-vador", "vador", "vador"}};
};

TEST_F(FormulaCheckShortcutTest, CreateValidationRule) {
  CliResult r = RunCli({"create", "validationRule", project_.path(), "acc", "R1", "Amount < 0", "too small"},
                       project_.path());
  ASSERT_EQ(r.status, 0) << r;
  EXPECT_EQ(r.err,
            "vellora low-code provider: vador (strict_distribution; safety=native_plan_apply_rollback)\n");
  EXPECT_EQ(r.out, "{\n  \"planId\": \"p-1\",\n  \"status\": \"draft\"\n}\n");
  // "Amount" was resolved although the field list names it Amount__c, and a field of type "c" gets
  // the number sample 1.
  EXPECT_EQ(JdkRecord("expression.txt"), "1 < 0\n");
  // An ASSERT, because the body compared next is that of the last request, which must be the plan.
  ASSERT_EQ(Calls(),
            (std::vector<std::string>{"GET /metadata/v1/fields?object=acc", "POST /metadata/v1/plans"}));
  // The one word "acc" fills both objectId and objectPrefix, and "R1" both name and apiName. The
  // rule is created inactive, and its formula is filed as typed, not with the sample in place of
  // the field.
  EXPECT_EQ(json::parse(mds_.last_request().body),
            (json{{"context", {{"locale", "zh-CN"}, {"source", "cli"}}},
                  {"domain", "validation-rules"},
                  {"mode", "create"},
                  {"operation", "create"},
                  {"spec",
                   {{"validationRules",
                     {{{"objectId", "acc"},
                       {"objectPrefix", "acc"},
                       {"name", "R1"},
                       {"apiName", "R1"},
                       {"formula", "Amount < 0"},
                       {"errorMessage", "too small"},
                       {"active", false}}}}}}}));

  // Without a bundle the shortcut files nothing.
  formula_env_.Unset("VELLORA_CLASS_COMPILER_HOME");
  // The plan from the first run must be cleared, or the count of 0 below could not hold. The JDK
  // is still set, so the missing bundle is what stops the command, before the field list is read.
  mds_.ClearRequests();
  r = RunCli({"create", "validationRule", project_.path(), "acc", "R1", "Amount < 0", "too small"},
             project_.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, ::testing::HasSubstr(
                         "packaged expression compiler was not found; expected assets/class-compiler"));
  EXPECT_EQ(mds_.request_count(), 0u);
}

}  // namespace
}  // namespace vellora::test
