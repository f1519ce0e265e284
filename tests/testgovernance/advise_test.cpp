/*
 * Runs the advise command on change sets and checks the recommendation it prints: scope, risk
 * tags, level, reasons, scenario ids, minutes and catalog coverage. The input comes from two
 * places, the change given as JSON and two catalog files under test-assets/catalog in the project
 * folder. An impact map entry that matches a changed resource supplies scenario ids, and the
 * scenario index supplies minutes and tags for those ids. A catalog must therefore be written
 * before the command runs. Absent catalogs lower the coverage, while broken ones fail the command.
 */
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fixture.h"

namespace vellora::test {
namespace {

using Json = nlohmann::json;

const std::string kCatalogGap =
    "Project impact or scenario catalog is incomplete; a human must review the suggested scope and add "
    "missing "
    "assets.";
const std::string kAdvisory =
    "Recommendation is advisory and non-blocking; the human decision is the authoritative test scope.";
const std::string kPresentation =
    "Presentation-oriented change normally starts with focused smoke and role-visible readback.";

// Writes the catalogs into project_ with the schema version the command accepts, so a test states
// just the entries. A test that calls neither writer gets advice without catalogs.
class AdviseTest : public TestGovernanceTest {
 protected:
  void WriteImpactMap(const Json& resources) const {
    project_.Write("test-assets/catalog/impact-map.json",
                   Json{{"schemaVersion", "vellora-test-impact-map/v1"}, {"resources", resources}}.dump());
  }
  void WriteScenarioIndex(const Json& scenarios) const {
    project_.Write(
        "test-assets/catalog/scenario-index.json",
        Json{{"schemaVersion", "vellora-test-scenario-index/v1"}, {"scenarios", scenarios}}.dump());
  }
};

TEST_F(AdviseTest, PrintsOneCompactLineInMemberOrder) {
  // The phase goes in as " SIT " and is printed as "sit". A view asks for affected-chain in this
  // phase, but for smoke in the prototype phase used further down. With no catalogs the module,
  // scenario and suite lists are printed as null, not as [].
  CliResult r = Testing("advise", Change({{{"kind", "view"}, {"name", "Orders"}}}, " SIT ").dump());
  ASSERT_EQ(r.status, 0) << r;
  EXPECT_EQ(r.err, "");
  // Everything but the hash, byte for byte; the hash is checked against a hand-made digest in
  // the rules tests and re-checked by decide.
  const std::string head =
      R"({"schemaVersion":"vellora-test-recommendation/v1","advisory":true,"blocking":false,"changeSetId":"CS-1",)"
      R"("phase":"sit","resources":[{"kind":"view","name":"Orders"}],"recommendedScope":"affected-chain",)"
      R"("riskLevel":"medium","riskTags":["catalog-gap"],"affectedModules":null,"scenarioIds":null,)"
      R"("suiteIds":null,"estimatedMinutes":0,"catalogCoverage":"missing","reasons":[")" +
      kPresentation + R"(",")" + kCatalogGap + R"(",")" + kAdvisory +
      R"("],"humanDecisionRequired":true,"recommendationHash":")";
  ASSERT_EQ(r.out.substr(0, head.size()), head) << r.out;
  const std::string tail = r.out.substr(head.size());
  // 64 characters of hash, then the closing quote, the brace and the line break.
  EXPECT_EQ(tail.size(), 64u + 3u) << tail;
  EXPECT_EQ(tail.substr(64), "\"}\n");
  EXPECT_TRUE(project_.Names("") == std::vector<std::string>{}) << "advise writes nothing";
}

TEST_F(AdviseTest, ScopeTagsAndLevelWithoutCatalogs) {
  struct Case {
    std::string name;
    Json change;
    std::string scope;
    std::vector<std::string> tags;
    std::string level;
    std::string reason;  // one reason that must be there
  };
  // No catalog is written, so each case carries the catalog-gap tag. Scope and level are separate
  // results: the view with tags a, b and " c " stays at smoke, yet with catalog-gap it has four
  // tags and so rates high, while the widget has one tag and rates low although its scope is
  // wider. Expected tags are listed in sorted order and trimmed, because the whole list is
  // compared.
  const std::vector<Case> cases = {
      {"shared field in development",
       Change({{{"kind", "field"}, {"shared", true}}}, "development"),
       "full-core",
       {"catalog-gap", "data-or-experience", "shared-resource"},
       "high",
       "Resource is marked shared, so the recommendation expands to full core review."},
      {"kind with underscore and capitals",
       Change({{{"kind", "Record_Type"}}}, "prototype"),
       "feature-closure",
       {"catalog-gap", "data-or-experience"},
       "medium",
       "Changed resource kind record-type requires at least feature-level closure review."},
      {"unlisted kind",
       Change({{{"kind", "widget"}}}, "prototype"),
       "feature-closure",
       {"catalog-gap"},
       "low",
       "Changed resource kind widget requires at least feature-level closure review."},
      {"four tags make it high",
       Change({{{"kind", "view"}, {"riskTags", {"a", "b", " c "}}}}, "prototype"),
       "smoke",
       {"a", "b", "c", "catalog-gap"},
       "high",
       kPresentation},
      {"automation in an unknown phase",
       Change({{{"kind", "trigger"}}}, "whatever"),
       "affected-chain",
       {"automation-or-integration", "catalog-gap"},
       "medium",
       "Business logic or automation change can affect downstream records and requires affected-chain "
       "review."},
      {"governance kind in uat",
       Change({{{"kind", "role"}}}, "UAT"),
       "full-core",
       {"catalog-gap", "shared-or-governance"},
       "high",
       "Shared security, data model, migration, or platform change can cross module boundaries and suggests "
       "full core regression."},
  };
  for (const Case& c : cases) {
    Json rec = Advise(c.change);
    EXPECT_EQ(rec["recommendedScope"], c.scope) << c.name;
    EXPECT_EQ(rec["riskTags"], Json(c.tags)) << c.name;
    EXPECT_EQ(rec["riskLevel"], c.level) << c.name;
    EXPECT_NE(std::find(rec["reasons"].begin(), rec["reasons"].end(), c.reason), rec["reasons"].end())
        << c.name;
    // Normalising serves the matching and the reasons alone: "Record_Type" is printed back as
    // given, although its reason says record-type.
    EXPECT_EQ(rec["resources"], c.change["resources"]) << c.name << ": resources printed as given";
  }
}

TEST_F(AdviseTest, ImpactEntriesMatchByKindThenNameAndModule) {
  // The field change named Amount in module sales meets the first entry, whose name is equal once
  // trimmed and folded, and the third, which has neither name nor module. "amounts" is a different
  // name, billing a different module, and the entry of blank kind matches neither change. The view
  // change meets the last entry. That leaves S-name, S-any and S-view, printed sorted.
  WriteImpactMap({
      {{"kind", "FIELD"}, {"name", " amount "}, {"scenarioIds", {"S-name"}}, {"reason", "name entry"}},
      {{"kind", "field"}, {"name", "amounts"}, {"scenarioIds", {"S-other"}}},
      {{"kind", "field"},
       {"scenarioIds", {"S-any"}},
       {"recommendedScope", "Full-Core"},
       {"suiteIds", {"core"}}},
      {{"kind", "field"}, {"module", "billing"}, {"scenarioIds", {"S-billing"}}},
      {{"kind", " "}, {"scenarioIds", {"S-blank"}}},
      {{"kind", "view"}, {"recommendedScope", "skip"}, {"scenarioIds", {"S-view"}}},
  });
  WriteScenarioIndex({
      {{"scenarioId", "S-name"}, {"estimatedMinutes", 100}, {"riskTags", {"money"}}},
      {{"scenarioId", "S-any"}, {"estimatedMinutes", 5}},
      {{"scenarioId", "S-any"}, {"estimatedMinutes", 7}, {"riskTags", {"late"}}},
      {{"scenarioId", "S-view"}, {"estimatedMinutes", 1}},
  });
  Json rec = Advise(Change(
      {{{"kind", "field"}, {"name", "Amount"}, {"module", "sales"}}, {{"kind", "View"}, {"module", " ui "}}},
      "prototype"));
  EXPECT_EQ(rec["scenarioIds"], Json({"S-any", "S-name", "S-view"}));
  EXPECT_EQ(rec["suiteIds"], Json({"core"}));
  EXPECT_EQ(rec["affectedModules"], Json({"sales", "ui"}));
  // The widest request wins: one matched entry asks for "Full-Core", in capitals, and another for
  // "skip".
  EXPECT_EQ(rec["recommendedScope"], "full-core");
  EXPECT_EQ(rec["catalogCoverage"], "matched");
  // The last entry of S-any counts, once; S-view counts although its entry asked for "skip".
  EXPECT_EQ(rec["estimatedMinutes"], 108);
  // The tags of the matched scenarios join those of the kinds, and catalog-gap is gone because the
  // coverage is matched. The tag "late" comes from the same S-any entry as the 7 minutes.
  EXPECT_EQ(rec["riskTags"], Json({"data-or-experience", "late", "money"}));
  EXPECT_EQ(rec["riskLevel"], "high");
  EXPECT_NE(std::find(rec["reasons"].begin(), rec["reasons"].end(), "name entry"), rec["reasons"].end());
}

// Which entries one change meets: kinds compare normalised, names and modules trimmed and folded
// (a Kelvin sign is a "k"), an entry without a name or module takes any, a change without a name
// meets only the entries without one.
TEST_F(AdviseTest, ImpactEntriesMatchedPerChange) {
  WriteImpactMap({
      {{"kind", "Record_Type"}, {"name", " Kind "}, {"scenarioIds", {"S-kind"}}},
      {{"kind", "record-type"}, {"name", "kind"}, {"module", " Sales "}, {"scenarioIds", {"S-sales"}}},
      {{"kind", "record-type"}, {"scenarioIds", {"S-any"}}},
      {{"kind", "record-type"}, {"module", "SALES"}, {"scenarioIds", {"S-any-sales"}}},
      {{"kind", "record-type"}, {"name", "other"}, {"scenarioIds", {"S-other"}}},
      {{"kind", "layout"}, {"name", "kind"}, {"scenarioIds", {"S-layout"}}},
  });
  // Just one of the ids is in the index, yet the cases expect the others too: the index does not
  // filter what the impact map names.
  WriteScenarioIndex({{{"scenarioId", "S-any"}}});
  // A change without a module likewise misses the entries that name one: the first case gets
  // S-kind and S-any, but neither S-sales nor S-any-sales. The second case gives both name and
  // module and so meets all four entries that fit, from the most exact to the one with a kind
  // alone.
  const struct {
    const char* name;
    Json resource;
    Json scenarioIds;
  } cases[] = {
      {"folded name, no module", {{"kind", "RECORD_TYPE"}, {"name", "\u212Aind"}}, {"S-any", "S-kind"}},
      {"folded name and module",
       {{"kind", " record-type "}, {"name", " KIND "}, {"module", "sales"}},
       {"S-any", "S-any-sales", "S-kind", "S-sales"}},
      {"no name", {{"kind", "record-type"}, {"module", "Sales"}}, {"S-any", "S-any-sales"}},
      {"blank name", {{"kind", "record-type"}, {"name", "  "}}, {"S-any"}},
      {"other kind", {{"kind", "layout"}, {"name", "Kind"}}, {"S-layout"}},
  };
  for (const auto& c : cases) {
    // The resource is a single object here, and the change needs a list around it.
    Json rec = Advise(Change(Json::array({c.resource}), "prototype"));
    EXPECT_EQ(rec["scenarioIds"], c.scenarioIds) << c.name;
  }
}

TEST_F(AdviseTest, CoverageIsMissingWithoutBothCatalogsOrScenarios) {
  const Json field_entry = {{{"kind", "field"}, {"scenarioIds", {"S1"}}}};
  const Json scenario = {{{"scenarioId", "S1"}, {"estimatedMinutes", 3}}};
  struct Case {
    std::string name;
    Json impact;     // null: no file
    Json scenarios;  // null: no file
  };
  // Each case lacks one link of the chain from resource to entry to scenario. In the last one both
  // files exist and the entry matches, but it names suites and no scenario, which still counts as
  // missing.
  const std::vector<Case> cases = {
      {"no scenario index", field_entry, nullptr},
      {"no impact map", nullptr, scenario},
      {"no matching entry", Json{{{"kind", "object"}, {"scenarioIds", {"S1"}}}}, scenario},
      {"match without scenario ids", Json{{{"kind", "field"}, {"suiteIds", {"x"}}}}, scenario},
  };
  for (const Case& c : cases) {
    // A new project for each case, as a catalog left by the case before would supply the very link
    // this one lacks. The fixture's writers fill project_, so the files are written by hand.
    TempProject fresh;
    if (!c.impact.is_null()) {
      fresh.Write("test-assets/catalog/impact-map.json",
                  Json{{"schemaVersion", "vellora-test-impact-map/v1"}, {"resources", c.impact}}.dump());
    }
    if (!c.scenarios.is_null()) {
      fresh.Write(
          "test-assets/catalog/scenario-index.json",
          Json{{"schemaVersion", "vellora-test-scenario-index/v1"}, {"scenarios", c.scenarios}}.dump());
    }
    CliResult r = RunCli({"advise", "testing", fresh.path(), Change({{{"kind", "field"}}}).dump()});
    ASSERT_EQ(r.status, 0) << c.name << r;
    Json rec = Json::parse(r.out);
    EXPECT_EQ(rec["catalogCoverage"], "missing") << c.name;
    EXPECT_NE(std::find(rec["riskTags"].begin(), rec["riskTags"].end(), "catalog-gap"), rec["riskTags"].end())
        << c.name;
    EXPECT_NE(std::find(rec["reasons"].begin(), rec["reasons"].end(), kCatalogGap), rec["reasons"].end())
        << c.name;
  }
}

TEST_F(AdviseTest, FailuresInTheirOrder) {
  struct Case {
    std::string name;
    Json change;
    std::string error;
  };
  Json wrong_schema = Change({{{"kind", "field"}}});
  wrong_schema["schemaVersion"] = "vellora-test-change/v2";
  // Two faults in one change, an id with a slash and an empty phase. The error expected is the one
  // about the id, which pins the order of the two checks.
  Json bad_id = Change({{{"kind", "field"}}}, "sit", "a/b");
  bad_id["phase"] = "";
  const std::vector<Case> cases = {
      {"schema", wrong_schema, "change schemaVersion must be vellora-test-change/v1"},
      {"id before phase", bad_id, "changeSetId must use letters, digits, dot, underscore, or hyphen"},
      {"blank phase", Change({{{"kind", "field"}}}, " "), "phase is required"},
      {"no resources", Change(Json::array()), "resources must contain at least one change"},
      {"null resources", Change(nullptr), "resources must contain at least one change"},
      {"blank kind after good ones", Change({{{"kind", "field"}}, {{"kind", " \t"}}}),
       "every resource requires kind"},
  };
  for (const Case& c : cases) {
    CliResult r = Testing("advise", c.change.dump());
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_EQ(r.err, Routed(c.error)) << c.name;
  }
}

TEST_F(AdviseTest, BrokenCatalogsFailTheAdvice) {
  struct Case {
    std::string name;
    std::string file;
    std::string content;
    std::string error;
  };
  // Each case writes one catalog and leaves the other out, so a broken file fails the command even
  // where its partner is absent. The third content has no schemaVersion either, but the error is
  // about the type: the members are decoded before the version is checked.
  const std::vector<Case> cases = {
      {"scenario index schema", "scenario-index.json",
       R"({"schemaVersion":"vellora-test-scenario-index/v2"})",
       "scenario index schemaVersion must be vellora-test-scenario-index/v1"},
      {"impact map syntax", "impact-map.json", "{", "invalid impact map: unexpected end of JSON input"},
      {"impact map types", "impact-map.json", R"({"resources":[{"scenarioIds":"S1"}]})",
       "invalid impact map: ImpactEntry.resources.scenarioIds: expected a list of strings, found a string"},
      {"scenario minutes with a fraction", "scenario-index.json",
       R"({"schemaVersion":"vellora-test-scenario-index/v1","scenarios":[{"scenarioId":"S","estimatedMinutes":1.5}]})",
       "invalid scenario index: ScenarioEntry.scenarios.estimatedMinutes: expected a whole number, found "
       "the number 1.5"},
  };
  for (const Case& c : cases) {
    TempProject fresh;
    fresh.Write("test-assets/catalog/" + c.file, c.content);
    CliResult r = RunCli({"advise", "testing", fresh.path(), Change({{{"kind", "field"}}}).dump()});
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_EQ(r.err, Routed(c.error)) << c.name;
  }
}

}  // namespace
}  // namespace vellora::test
