// Rewriting validation-rule formulas into self-contained expressions: code parts versus string
// literals, the three passes and their error rules, sample values, aliases and look-up.
#include "formula/rewrite.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

namespace vellora::formula {
namespace {

// A std::string rather than a char pointer, because the table below joins two of these with +,
// which two char pointers would not allow.
const std::string kFormulaRewriteDate = R"(new java.text.SimpleDateFormat("yyyy-MM-dd").parse("2099-12-31"))";
const std::string kFormulaRewriteDateTime =
    R"(new java.text.SimpleDateFormat("yyyy-MM-dd HH:mm:ss").parse("2099-12-31 00:00:00"))";

// The fields of the target object as the check would build them, with one relationship path.
ValidationRuleFieldMap FormulaRewriteFields() {
  ValidationRuleFieldMap fields;
  // Each row holds an id, the API name, the scheme name, the type code and a fifth value filled
  // just for the lookup field. Legacy__c and Active__c share type B but differ in id and names,
  // and are expected to give 1 and true. The type codes "SCORE" and "c" give 1, and the blanks
  // around F must not matter.
  const std::vector<ValidationRuleField> list = {
      {"f1", "Stage__c", "stage", "S", ""},
      {"f2", "Amount__c", "amount", "N", ""},
      {"f3", "End_Date__c", "end_date", "D", ""},
      {"f4", "Start_Date__c", "start_date", "D", ""},
      {"f5", "Active__c", "active", "B", ""},
      {"ffe201212041212DdimA", "Legacy__c", "legacy", "B", ""},
      {"f7", "Closed_At__c", "closed_at", " F ", ""},
      {"f8", "Score", "score", "SCORE", ""},
      {"f9", "Total", "total", "c", ""},
      {"f10", "Account__c", "account", "", "Account"},
  };
  for (const ValidationRuleField& field : list) AddValidationRuleField(fields, field);
  // Stored by hand, since this key is a path that cannot be derived from the field's own names.
  // The key must be in lower case because look-up folds the identifier: Account__r.Name is
  // searched as account__r.name.
  fields["account__r.name"] = {"a1", "Name", "name", "S", ""};
  return fields;
}

// In each row exactly one of expression and error is filled, and the loop in Passes relies on it
// to tell an expected success from an expected failure.
struct FormulaRewriteCase {
  std::string name;
  std::string formula;
  std::string expression;  // when the rewriting succeeds
  std::string error;       // otherwise
};

// The rewriting trims the formula, then handles $User names, function arguments and remaining
// field names in that order. ISCHANGED(Stage__c) first becomes ISCHANGED("stage"); the argument is
// now a literal, so the field pass does not turn it into a sample value.
TEST(FormulaRewrite, Passes) {
  const ValidationRuleFieldMap fields = FormulaRewriteFields();
  // Which unknown name gets reported depends on the pass: the field pass names the first one
  // (Missing__c before Other__C), while the function and user passes name the last (Nope2,
  // $User.b__c). A name followed by an opening parenthesis, even across line breaks, counts as a
  // call, so just the middle Total becomes 1. Unknown names without the __c ending stay as they
  // are outside such function arguments, as x, y and z show.
  const std::vector<FormulaRewriteCase> cases = {
      {"field function gets the scheme name", "ISCHANGED(Stage__c)", R"(ISCHANGED("stage"))", ""},
      {"function name in any case", "isChanged( Stage__c ) && priorvalue(Amount__c) > 1",
       R"(isChanged( "stage" ) && priorvalue("amount") > 1)", ""},
      {"function argument through a relationship", "LEFT(Account__r.Name, 2) = 'Ac'",
       R"(LEFT("name", 2) = 'Ac')", ""},
      {"number", "Amount__c > 0", "1 > 0", ""},
      {"dates", "End_Date__c < Start_Date__c", kFormulaRewriteDate + " < " + kFormulaRewriteDate, ""},
      {"date-time with a padded type code", "Closed_At__c", kFormulaRewriteDateTime, ""},
      {"checkbox alone", "Active__c", "true", ""},
      {"the numeric checkbox", "Legacy__c = 1", "1 = 1", ""},
      {"text and lookup fields", "Stage__c <> Account__c", R"("sample" <> "sample")", ""},
      {"relationship path", "Account__r.Name = 'x'", R"("sample" = 'x')", ""},
      {"field named like a function", "Total(1) + Total + Total \r\n\t(2)", "Total(1) + 1 + Total \r\n\t(2)",
       ""},
      {"literals are left alone", R"(Stage__c = "Amount__c \" Missing__c" || 'it''s Amount__c')",
       R"("sample" = "Amount__c \" Missing__c" || 'it''s Amount__c')", ""},
      {"an unclosed literal protects the rest", "Amount__c > 0 && 'open Missing__c",
       "1 > 0 && 'open Missing__c", ""},
      {"names that are no fields stay", "AND(ISNEW(), TODAY() > 1, OR(true, IF(x, y, z)))",
       "AND(ISNEW(), TODAY() > 1, OR(true, IF(x, y, z)))", ""},
      {"alias without the ending", "Amount > 0", "1 > 0", ""},
      {"alias with the ending", "Score__c > 1", "1 > 1", ""},
      {"formula trimmed", " \n Amount__c \t", "1", ""},
      {"fixed user field", "$User.email = Stage__c", R"("sample-user-value" = "sample")", ""},
      {"unknown field", "Missing__c > 0 && Other__C", "",
       "field Missing__c does not exist on the target object"},
      {"unknown field in upper case", "Other__C = 1", "",
       "field Other__C does not exist on the target object"},
      {"last function argument that is no field", "ISCHANGED(Nope1) || ISCHANGED(Nope2)", "",
       "field Nope2 does not exist on the target object"},
      {"user pass comes first", "ISCHANGED(Nope) || $User.center__c = 1", "",
       "user field $User.center__c does not exist; run vellora get fields <projectPath> vluser and use the "
       "exact "
       "schemefieldName"},
      {"last unresolved user field", "$User.a__c + $User.b__c", "",
       "user field $User.b__c does not exist; run vellora get fields <projectPath> vluser and use the exact "
       "schemefieldName"},
      {"blank", " \t\n", "", "formula is empty"},
  };
  for (const FormulaRewriteCase& c : cases) {
    try {
      // The null user map means that no user fields were loaded: $User.email still gets its fixed
      // sample, but a name such as $User.center__c cannot be resolved.
      std::string expression = NormalizeValidationRuleFormula(c.formula, fields, nullptr);
      // Fails when a row expected an error but the call returned, and prints the unexpected
      // result.
      EXPECT_EQ(c.error, "") << c.name << ": rewritten as " << expression;
      EXPECT_EQ(expression, c.expression) << c.name;
    } catch (const Error& e) {
      // Compares by content because c.error is a std::string. For a row that should succeed
      // c.error is empty, so an unexpected error fails here with its message shown.
      EXPECT_EQ(e.what(), c.error) << c.name;
    }
  }
}

TEST(FormulaRewrite, UserFields) {
  ValidationRuleFieldMap users;
  AddValidationRuleField(users, {"u1", "Center", "center__c", "N", ""});
  AddValidationRuleField(users, {"u2", "Hired", "Hired_On__c", "D", ""});
  const ValidationRuleFieldMap fields = FormulaRewriteFields();
  // A user field must match its scheme name exactly; its sample then goes through the later
  // passes like any code (here: nothing in it is a field).
  EXPECT_EQ(NormalizeValidationRuleFormula("$User.center__c > Amount__c", fields, &users), "1 > 1");
  EXPECT_EQ(NormalizeValidationRuleFormula("$User.Hired_On__c", fields, &users), kFormulaRewriteDate);
  // The quoted $User.nobody__c would be an error in code, but inside a literal it is left alone;
  // $User.name is one of the fixed names and needs no entry in the map.
  EXPECT_EQ(NormalizeValidationRuleFormula("'$User.nobody__c' = $User.name", fields, &users),
            R"('$User.nobody__c' = "sample-user-value")");
  // The aliases of API name Center include Center__c, so an ordinary look-up would find this
  // field. The user pass must refuse it all the same, because the scheme name is spelled
  // center__c.
  try {
    NormalizeValidationRuleFormula("$User.Center__c = 1", fields, &users);
    ADD_FAILURE() << "a scheme name in another case was accepted";
  } catch (const Error& e) {
    EXPECT_STREQ(
        e.what(),
        "user field $User.Center__c does not exist; run vellora get fields <projectPath> vluser and use "
        "the exact schemefieldName");
  }

  // A name counts as dynamic when it lies outside the fixed ones and appears in code, so one such
  // name is enough to give true, and a quoted one gives false.
  EXPECT_FALSE(ValidationRuleUsesDynamicUserVariable("$User.email = $User.mobilePhone"));
  EXPECT_TRUE(ValidationRuleUsesDynamicUserVariable("$User.email = $User.center__c"));
  EXPECT_TRUE(ValidationRuleUsesDynamicUserVariable("$User.Email"));  // the fixed names keep their case
  EXPECT_FALSE(ValidationRuleUsesDynamicUserVariable(R"("$User.center__c")"));
}

TEST(FormulaRewrite, CodeParts) {
  struct Case {
    std::string text;
    std::vector<std::string> parts;
    std::string rewritten;  // every code part in brackets
  };
  // Code parts and literals alternate, beginning and ending with a code part even when it is
  // empty, so n literals give n + 1 parts. The last row ends in a backslash inside an open
  // literal: the scan must stop at the end of the text and still hand over an empty last part.
  const std::vector<Case> cases = {
      {"", {""}, "[]"},
      {"a + b", {"a + b"}, "[a + b]"},
      {R"("x"'y')", {"", "", ""}, R"([]"x"[]'y'[])"},
      {R"(a "b\"c" d)", {"a ", " d"}, R"([a ]"b\"c"[ d])"},
      {R"(a 'b"c' d)", {"a ", " d"}, R"([a ]'b"c'[ d])"},
      {R"(a "open \)", {"a ", ""}, R"([a ]"open \[])"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> parts;
    // The callback sees the code parts from left to right, and its results are joined with the
    // untouched literals between them.
    std::string rewritten = RewriteValidationRuleCode(c.text, [&](std::string_view code) {
      parts.emplace_back(code);
      return "[" + std::string(code) + "]";
    });
    EXPECT_EQ(parts, c.parts) << c.text;
    EXPECT_EQ(rewritten, c.rewritten) << c.text;
  }
  // A dotted path stays one identifier, and the e5 in 1e5 belongs to the number.
  EXPECT_EQ(ValidationRuleIdentifiers("Owner__r.Manager__r.Name + 1e5 + x_1"),
            (std::vector<std::string>{"Owner__r.Manager__r.Name", "x_1"}));
}

TEST(FormulaRewrite, AliasesAndLookUp) {
  // The order is the trimmed name, the name without __c, and the name with it; a form that already
  // fits is repeated, so the array has duplicates.
  EXPECT_EQ(ValidationRuleFieldAliases(" Amount__c "),
            (std::array<std::string, 3>{"Amount__c", "Amount", "Amount__c"}));
  EXPECT_EQ(ValidationRuleFieldAliases("Amount"),
            (std::array<std::string, 3>{"Amount", "Amount", "Amount__c"}));

  ValidationRuleFieldMap fields;
  // The upper-case ending __C is not recognised as an ending. The aliases therefore keep Region__C
  // whole, which is why "Region" finds nothing, while Region_X__c matches through the scheme name
  // with __c added.
  AddValidationRuleField(fields, {"1", "Region__C", "region_x", "S", ""});
  fields["owner__r.name"] = {"2", "Name", "name", "S", ""};
  // Aliases answer in any letter case; beyond them only the exact ending "__c" may be dropped.
  const std::vector<std::pair<std::string, bool>> lookups = {
      {"REGION__C", true},        {"region_x", true},          {"Region_X__c", true},   {"Region", false},
      {"Owner__r.Name__c", true}, {"Owner__r.Name__C", false}, {"owner__r.name", true},
  };
  for (const auto& [identifier, found] : lookups) {
    EXPECT_EQ(ValidationRuleLookupField(fields, identifier) != nullptr, found) << identifier;
  }

  const std::vector<std::pair<ValidationRuleField, std::string>> samples = {
      {{"", "", "", "P", ""}, "1"},           {{"", "", "", "Z", ""}, "1"},
      {{"", "", "", "n", ""}, R"("sample")"},  // type codes keep their case
      {{"", "", "", "", ""}, R"("sample")"},  {{"other", "", "", "B", ""}, "true"},
  };
  for (const auto& [field, sample] : samples) {
    EXPECT_EQ(ValidationRuleRepresentativeValue(field), sample) << field.Type;
  }
}

}  // namespace
}  // namespace vellora::formula
