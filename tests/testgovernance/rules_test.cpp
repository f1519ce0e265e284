/*
 * Calls the test-governance rules directly as functions: id syntax, scope ranking, list
 * normalising, the recommendation hash and the validator that checks it. The first three tests are
 * tables of inputs and expected results. The hash test spells out the JSON by hand and digests it
 * with OpenSSL, so a change in member order, escaping or null handling shows up as a different
 * hash. The validation test takes one of the same two recommendations, stamps it with its own
 * hash, makes one edit per case and compares the exact exception text.
 */
#include "testgovernance/rules.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <string>
#include <vector>

#include "base/crypto.h"

namespace vellora::test {
namespace {

using testgovernance::Recommendation;
using testgovernance::ResourceChange;
using testgovernance::StringList;

// The 128 and 129 character cases pin the length limit from both sides. Blanks around an id are
// tolerated but a blank inside is not, and a dot or hyphen may follow the first character but not
// be it.
TEST(TestGovernanceRulesTest, ValidID) {
  struct Case {
    std::string name;
    std::string value;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"surrounding white space", "  CS-1 \t", true},
      {"128 characters", std::string(128, 'a'), true},
      {"mixed after a digit", "9a.b_c-D", true},
      {"single letter", "x", true},
      {"empty", "", false},
      {"only blanks", "   ", false},
      {"leading hyphen", "-a", false},
      {"leading dot", ".a", false},
      {"inner space", "a b", false},
      {"inner slash", "a/b", false},
      {"129 characters", std::string(129, 'a'), false},
      {"non-ASCII letter", "caf\xC3\xA9", false},
  };
  for (const Case& c : cases) EXPECT_EQ(testgovernance::ValidID(c.value), c.valid) << c.name;
}

// The result comes back trimmed and in lower case whichever argument wins: " SMOKE " against
// "Full-Core" gives "full-core". A candidate has to rank higher to replace the current value, so
// "skip" against "bogus" stays "skip", while an unknown word loses to "smoke" on either side.
TEST(TestGovernanceRulesTest, MaxScopeKeepsTheCurrentValueOnTiesAndNonScopes) {
  struct Case {
    std::string current, candidate, want;
  };
  const std::vector<Case> cases = {
      {"Smoke", "bogus", "smoke"},
      {"bogus", "smoke", "smoke"},
      {"skip", "bogus", "skip"},
      {" SMOKE ", "Full-Core", "full-core"},
      {"full-core", "smoke", "full-core"},
      {"affected-chain", " Affected-Chain", "affected-chain"},
      {"feature-closure", "", "feature-closure"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(testgovernance::MaxScope(c.current, c.candidate), c.want) << c.current << " / " << c.candidate;
  }
}

// Trimming comes before the duplicate check: " b" and "b" collapse into one entry. A list with
// nothing left becomes nullopt, not an empty vector, and the difference matters because the hash
// writes the two forms differently.
TEST(TestGovernanceRulesTest, SortedUnique) {
  struct Case {
    std::string name;
    StringList in;
    StringList want;
  };
  // Byte order puts "B" (0x42) before "a" (0x61). The last case needs bytes compared as unsigned,
  // since 0xC3 would sort before "z" if it were read as a negative char.
  const std::vector<Case> cases = {
      {"trims, drops blanks and repeats, sorts by bytes", std::vector<std::string>{" b", "a", "b", "", "B"},
       std::vector<std::string>{"B", "a", "b"}},
      {"empty list is absent", std::vector<std::string>{}, std::nullopt},
      {"only blanks is absent", std::vector<std::string>{" ", "\t"}, std::nullopt},
      {"absent stays absent", std::nullopt, std::nullopt},
      {"bytes above 0x7f sort last", std::vector<std::string>{"\xC3\xA9", "z"},
       std::vector<std::string>{"z", "\xC3\xA9"}},
  };
  for (const Case& c : cases) EXPECT_EQ(testgovernance::SortedUnique(c.in), c.want) << c.name;
}

// Takes the digest straight from OpenSSL so that the expected hash does not come from the function
// under test. The length is passed explicitly because a digest may contain zero bytes, which would
// cut a plain C string short.
std::string OpenSSLHex(const std::string& bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  return base::HexEncode(std::string(reinterpret_cast<const char*>(digest), sizeof digest));
}

// A recommendation with a control character, "<" and "&", U+2028, a null list and a [] list.
Recommendation EscapesAndListForms() {
  Recommendation r;
  r.schemaVersion = "vellora-test-recommendation/v1";
  r.advisory = true;
  r.changeSetId = "CS-1";
  r.phase = "sit";
  ResourceChange view;
  view.kind = "view";
  view.name = "A<B\x01";
  // An empty list inside a resource is left out of the hashed JSON altogether, whereas the empty
  // scenarioIds of the recommendation itself is written as [].
  view.events = std::vector<std::string>{};
  r.resources = std::vector<ResourceChange>{view};
  r.recommendedScope = "affected-chain";
  r.riskLevel = "medium";
  r.riskTags = std::vector<std::string>{"catalog-gap"};
  r.scenarioIds = std::vector<std::string>{};
  r.catalogCoverage = "missing";
  // Here the compiler turns the escape into the character U+2028. The expected text is a raw
  // literal, where the same spelling stays six separate characters, as the JSON must contain them.
  r.reasons = std::vector<std::string>{"x\u2028y & z"};
  r.humanDecisionRequired = true;
  return r;
}

// Short escapes, invalid UTF-8, every omitted-when-empty member present, and a stored hash that
// the digest must leave out.
Recommendation ShortEscapesAndStoredHash() {
  Recommendation r;
  r.schemaVersion = "vellora-test-recommendation/v1";
  r.advisory = true;
  r.changeSetId = "cs.2";
  r.phase = "uat";
  ResourceChange field;
  field.kind = "Field";
  field.name = "a\tb\bc\fd\xFF";
  field.module = "sales";
  field.events = std::vector<std::string>{"update"};
  field.shared = true;
  field.riskTags = std::vector<std::string>{"money>"};
  r.resources = std::vector<ResourceChange>{field};
  r.recommendedScope = "full-core";
  r.riskLevel = "high";
  r.affectedModules = std::vector<std::string>{"sales"};
  r.scenarioIds = std::vector<std::string>{"S1"};
  r.suiteIds = std::vector<std::string>{"core"};
  r.estimatedMinutes = 42;
  r.catalogCoverage = "matched";
  r.humanDecisionRequired = true;
  // The value is left out of the digest but the member is not: the hashed text still ends with an
  // empty recommendationHash.
  r.recommendationHash = "ffff";
  return r;
}

// The member order in these texts is part of the hash. At the top level absent lists appear as
// null and zero minutes as 0, while a resource drops its empty members.
TEST(TestGovernanceRulesTest, RecommendationHashIsTheDigestOfTheCompactForm) {
  const std::string first =
      R"({"schemaVersion":"vellora-test-recommendation/v1","advisory":true,"blocking":false,"changeSetId":"CS-1",)"
      R"("phase":"sit","resources":[{"kind":"view","name":"A\u003cB\u0001"}],"recommendedScope":"affected-chain",)"
      R"("riskLevel":"medium","riskTags":["catalog-gap"],"affectedModules":null,"scenarioIds":[],"suiteIds":null,)"
      R"("estimatedMinutes":0,"catalogCoverage":"missing","reasons":["x\u2028y \u0026 z"],)"
      R"("humanDecisionRequired":true,"recommendationHash":""})";
  const std::string second =
      R"({"schemaVersion":"vellora-test-recommendation/v1","advisory":true,"blocking":false,"changeSetId":"cs.2",)"
      R"("phase":"uat","resources":[{"kind":"Field","name":"a\tb\bc\fd\ufffd","module":"sales",)"
      R"("events":["update"],"shared":true,"riskTags":["money\u003e"]}],"recommendedScope":"full-core",)"
      R"("riskLevel":"high","riskTags":null,"affectedModules":["sales"],"scenarioIds":["S1"],"suiteIds":["core"],)"
      R"("estimatedMinutes":42,"catalogCoverage":"matched","reasons":null,"humanDecisionRequired":true,)"
      R"("recommendationHash":""})";
  EXPECT_EQ(testgovernance::RecommendationHash(EscapesAndListForms()), OpenSSLHex(first));
  EXPECT_EQ(testgovernance::RecommendationHash(ShortEscapesAndStoredHash()), OpenSSLHex(second));
}

TEST(TestGovernanceRulesTest, ValidateRecommendationStopsAtTheFirstBrokenRule) {
  struct Case {
    std::string name;
    // A plain function pointer, so the lambdas cannot capture and each edit works on the
    // recommendation alone.
    void (*edit)(Recommendation&);
    std::string error;  // "" for none
  };
  const std::vector<Case> cases = {
      {"intact", [](Recommendation&) {}, ""},
      {"scope letter case and blanks keep the scope valid but change the hash",
       [](Recommendation& r) { r.recommendedScope = " Affected-Chain "; }, "recommendationHash mismatch"},
      {"schema", [](Recommendation& r) { r.schemaVersion += " "; },
       "recommendation schemaVersion must be vellora-test-recommendation/v1"},
      {"blocking", [](Recommendation& r) { r.blocking = true; },
       "recommendation must be advisory and non-blocking"},
      {"not advisory", [](Recommendation& r) { r.advisory = false; },
       "recommendation must be advisory and non-blocking"},
      {"change set", [](Recommendation& r) { r.changeSetId = "../x"; },
       "recommendation changeSetId is invalid"},
      {"skip with its own hash",
       [](Recommendation& r) {
         // Hashing again after the edit makes the stored hash match, so the refusal has to come
         // from the scope rule. The value "skip" is refused here although MaxScope can return it.
         r.recommendedScope = "skip";
         r.recommendationHash = testgovernance::RecommendationHash(r);
       },
       "recommendation recommendedScope is invalid"},
      {"unknown scope", [](Recommendation& r) { r.recommendedScope = "wide"; },
       "recommendation recommendedScope is invalid"},
      {"null list turned into []", [](Recommendation& r) { r.affectedModules = std::vector<std::string>{}; },
       "recommendationHash mismatch"},
      {"blank hash", [](Recommendation& r) { r.recommendationHash = " "; }, "recommendationHash mismatch"},
      {"minutes", [](Recommendation& r) { r.estimatedMinutes = 1; }, "recommendationHash mismatch"},
  };
  for (const Case& c : cases) {
    Recommendation r = EscapesAndListForms();
    // Stamped before the edit, which leaves the hash stale in the other failing cases. Those that
    // still expect a schema, advisory, id or scope message thereby show that these rules are
    // checked ahead of the hash.
    r.recommendationHash = testgovernance::RecommendationHash(r);
    c.edit(r);
    if (c.error.empty()) {
      EXPECT_NO_THROW(testgovernance::ValidateRecommendation(r)) << c.name;
      continue;
    }
    try {
      testgovernance::ValidateRecommendation(r);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()), c.error) << c.name;
    }
  }
}

}  // namespace
}  // namespace vellora::test
