// The evidence content predicates: value tests, cleanliness and structure searches, table sets
// and their coverage reporters, the snapshot pair codes and the relationship rules.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "jsonx/jsonx.h"
#include "livereplay/verify/predicates.h"

namespace vellora::test {
namespace {

using livereplay::contract::StringList;
using nlohmann::json;

TEST(LiveReplayVerifyPredicates, ValueTests) {
  // Three readings of one value. Meaningful takes numbers above zero, text that is not blank and
  // filled containers, but no booleans. Evidence also takes booleans and any number, so 0 and -1
  // count. Dirty is stricter than truthiness: null, zero and empty containers are clean, while
  // false and an empty string are not.
  struct Case {
    const char* value;
    bool meaningful, evidence, dirty;
  } cases[] = {
      {"null", false, false, false},
      {"true", false, true, true},
      {"false", false, true, true},
      {"\"\"", false, false, true},
      {"\"  \"", false, false, true},
      {"\"0\"", true, true, true},
      {"\"none\"", true, true, true},
      {"0", false, true, false},
      {"-1", false, true, true},
      {"2.5", true, true, true},
      {"0.0", false, true, false},
      {"[]", false, false, false},
      {"[0]", true, true, true},
      {"{}", false, false, false},
      {"{\"a\":1}", true, true, true},
      {"123456789012345678901234567890", true, true, true},
      {"-123456789012345678901234567890", false, true, true},
  };
  for (const Case& c : cases) {
    // The two 30-digit integers do not fit in 64 bits; they must still keep their sign, since the
    // positive one is meaningful and the negative one is not.
    json v = jsonx::Parse(c.value);
    // The snapshot and readback tests share one expected column, so a change to either rule alone
    // shows up here.
    EXPECT_EQ(livereplay::verify::HasMeaningfulSnapshotValue(v), c.meaningful) << c.value;
    EXPECT_EQ(livereplay::verify::HasMeaningfulReadbackTableValue(v), c.meaningful) << c.value;
    EXPECT_EQ(livereplay::verify::HasMeaningfulEvidenceValue(v), c.evidence) << c.value;
    EXPECT_EQ(livereplay::verify::CounterIsDirty(v), c.dirty) << c.value;
  }
}

TEST(LiveReplayVerifyPredicates, DiffCleanliness) {
  // Evidence asks whether a known counter is present, whatever it holds, and clean asks whether
  // none is dirty. An empty diff is therefore clean but without evidence, and the verifier needs
  // both answers. A nested dirty counter outweighs a clean one at the top, while missingRows under
  // "other" is not seen at all, because that key is not searched.
  struct Case {
    const char* diff;
    bool evidence, clean;
  } cases[] = {
      {R"({"missingRows": 0})", true, true},
      {R"({"errors": [], "failures": {}})", true, true},
      {R"({"errors": false})", true, false},
      {R"({"errors": ""})", true, false},
      {R"({"differences": "none"})", true, false},
      {R"({"blockingIssues": null})", true, true},
      {R"({})", false, true},
      {R"({"summary": {"missingRows": 0}})", true, true},
      {R"({"comparison": {"summary": {"diffs": 1}}, "missingRows": 0})", true, false},
      {R"({"other": {"missingRows": 3}})", false, true},
  };
  for (const Case& c : cases) {
    json v = json::parse(c.diff);
    EXPECT_EQ(livereplay::verify::DiffHasCleanEvidence(v), c.evidence) << c.diff;
    EXPECT_EQ(livereplay::verify::DiffIsClean(v), c.clean) << c.diff;
  }
}

TEST(LiveReplayVerifyPredicates, StructureAndCleanupEvidence) {
  // False and 0 are answers and count as structure evidence; an empty list and blank text say
  // nothing and do not.
  EXPECT_TRUE(livereplay::verify::ReadbackHasStructureEvidence(json::parse(R"({"primaryKeys": false})")));
  EXPECT_TRUE(livereplay::verify::ReadbackHasStructureEvidence(json::parse(R"({"queryShape": 0})")));
  EXPECT_FALSE(livereplay::verify::ReadbackHasStructureEvidence(json::parse(R"({"requiredFields": []})")));
  EXPECT_FALSE(livereplay::verify::ReadbackHasStructureEvidence(json::parse(R"({"readbackShape": "  "})")));
  EXPECT_TRUE(livereplay::verify::ReadbackHasStructureEvidence(
      json::parse(R"({"fieldChecks": {"fields": ["id"]}})")));

  // Zero deleted rows is still a statement about the cleanup, so it counts as evidence.
  EXPECT_TRUE(livereplay::verify::CleanupHasResidualEvidence(json::parse(R"({"deletedRows": 0})")));
  // A counter does not have to be a number to be dirty: true and the word "none" both keep the
  // cleanup from being complete.
  for (const char* dirty :
       {R"({"remainingRows": 1})", R"({"remainingRows": true})", R"({"cleanup": {"remainingRows": "none"}})"})
    EXPECT_FALSE(livereplay::verify::CleanupIsComplete(json::parse(dirty))) << dirty;
  EXPECT_TRUE(livereplay::verify::CleanupIsComplete(json::parse(R"({"remainingRows": 0})")));
  // Complete means that no dirty counter was found, so an empty object qualifies. Absence has to
  // be caught by the evidence predicates.
  EXPECT_TRUE(livereplay::verify::CleanupIsComplete(json::object()));
  // Deleted rows show what was removed, not what is left, so they do not stand in for a residual
  // counter.
  EXPECT_FALSE(livereplay::verify::CleanupHasCleanResidualEvidence(json::parse(R"({"deletedRows": 1})")));
}

// The cleanup placeholder's spelling ("residuals" holding remaining/residual/orphan, evidence
// under "deleted"/"removed") and the row-key spelling are read alike.
TEST(LiveReplayVerifyPredicates, CleanupKeysOfBothSpellings) {
  struct Case {
    const char* artifact;
    bool evidence;  // CleanupHasResidualEvidence
    // True as soon as a residual counter is present, whatever its value: "orphan" at 2 still gives
    // true here, and CleanupIsComplete is what turns false.
    bool counters;  // CleanupHasCleanResidualEvidence
    bool complete;  // CleanupIsComplete
  };
  // The null counters show the three answers coming apart: the keys are there, so counters is
  // true, nothing is dirty, so complete is true, but null is no evidence. A list under "remaining"
  // is dirty because it holds a row, and an empty "residuals" gives neither evidence nor counters.
  const Case cases[] = {
      {R"({"deleted":1,"residuals":{"remaining":0,"residual":0,"orphan":0,"errors":0,"failures":0}})", true, true,
       true},
      {R"({"residuals":{"remaining":0,"residual":0,"orphan":0}})", true, true, true},
      {R"({"removed":[{"id":1}],"residuals":{"remaining":0,"orphan":2}})", true, true, false},
      {R"({"deleted":1,"residuals":{"residual":"none"}})", true, true, false},
      {R"({"remaining":[{"id":7}]})", true, true, false},
      {R"({"deletedRows":1,"remainingRows":0,"residualRows":0,"orphanRows":0})", true, true, true},
      {R"({"summary":{"deletedRows":1,"orphanRows":1}})", true, true, false},
      {R"({"residuals":{"remaining":null,"residual":null,"orphan":null}})", false, true, true},
      {R"({"deleted":1})", true, false, true},
      {R"({"residuals":{}})", false, false, true},
  };
  for (const Case& c : cases) {
    json a = json::parse(c.artifact);
    EXPECT_EQ(livereplay::verify::CleanupHasResidualEvidence(a), c.evidence) << c.artifact;
    EXPECT_EQ(livereplay::verify::CleanupHasCleanResidualEvidence(a), c.counters) << c.artifact;
    EXPECT_EQ(livereplay::verify::CleanupIsComplete(a), c.complete) << c.artifact;
  }
}

TEST(LiveReplayVerifyPredicates, SnapshotTableSets) {
  // Each entry tests one way in or out. Rows with columns count, and so does a numeric changeCount
  // with mutation types. A row count alone, a changeCount of true, a plain string and a bare name
  // in "tables" do not.
  json a = json::parse(R"({
    "tableSnapshots": {
      "MD_Object": {"rows": [{"id": 1}], "columns": ["id"]},
      "md_field": {"rowCount": 4},
      "md_layout": {"changeCount": 2, "mutationTypes": ["insert"]},
      "md_flag": {"changeCount": true, "mutationTypes": ["insert"]},
      "md_text": "rows"
    },
    "summary": {"snapshots": [{"table": " MD_Rule ", "snapshot": {"rows": [1], "fields": ["x"]}}]},
    "tables": ["md_plain"]
  })");
  // Names are trimmed and lower-cased on the way in, so " MD_Rule " from the list under "summary"
  // becomes md_rule.
  EXPECT_EQ(livereplay::verify::SnapshotTableSet(a),
            (livereplay::verify::TableSet{"md_layout", "md_object", "md_rule"}));
  // With no table required nothing can be missing, whatever the artifact holds.
  EXPECT_EQ(livereplay::verify::SnapshotTableFailures(a, {}, "setupSvcSnapshot"), StringList{});
  // Required names are matched without letter case, so md_object is found under MD_Object, but the
  // report keeps the caller's spelling and order: MD_Field comes back as it was given.
  EXPECT_EQ(
      livereplay::verify::SnapshotTableFailures(a, {"md_object", "MD_Field", "md_flag"}, "setupSvcSnapshot"),
      StringList{"setupSvcSnapshotMissingTables=MD_Field,md_flag"});
  // When the artifact shows no table at all, the code is the general one without names. The
  // caller's prefix tells which snapshot is meant.
  EXPECT_EQ(
      livereplay::verify::SnapshotTableFailures(json::object(), {"md_object"}, "metadataServiceSnapshot"),
      StringList{"metadataServiceSnapshotMissingTableEvidence"});
  // "rowCount" shows a readback table, not a snapshot one.
  json readback = json::parse(R"({"readbackTables": {"md_field": {"rowCount": 4}}})");
  EXPECT_EQ(livereplay::verify::ReadbackTableFailures(readback, {"md_field"}), StringList{});
  // The row count makes md_field a covered table but does not stand in for its rows. No table has
  // rows here, hence the general code without names.
  EXPECT_EQ(livereplay::verify::ReadbackRowFailures(readback, {"md_field"}),
            StringList{"queryReadbackMissingRowEvidence"});
}

TEST(LiveReplayVerifyPredicates, ReadbackTableSets) {
  StringList required{"md_object", "md_field"};
  json plain = json::parse(R"({"readbackTables": ["md_object", "md_field"]})");
  // Bare names claim tables without showing anything of them, so each of the three reporters gives
  // its own general code.
  EXPECT_EQ(livereplay::verify::ReadbackTableFailures(plain, required),
            StringList{"queryReadbackMissingTableCoverage"});
  EXPECT_EQ(livereplay::verify::ReadbackRowFailures(plain, required),
            StringList{"queryReadbackMissingRowEvidence"});
  EXPECT_EQ(livereplay::verify::ReadbackFieldFailures(plain, required),
            StringList{"queryReadbackMissingFieldEvidence"});

  json checks = json::parse(R"({"result": {"tableChecks": [{"table": "MD_OBJECT", "rows": [{"id": 1}]}]}})");
  EXPECT_EQ(livereplay::verify::ReadbackTableFailures(checks, required),
            StringList{"queryReadbackMissingTables=md_field"});
  // One table shows rows, so the report can name the one that does not. No table shows fields, so
  // the field reporter below falls back to its general code for the same artifact.
  EXPECT_EQ(livereplay::verify::ReadbackRowFailures(checks, required),
            StringList{"queryReadbackMissingRowEvidenceTables=md_field"});
  EXPECT_EQ(livereplay::verify::ReadbackFieldFailures(checks, required),
            StringList{"queryReadbackMissingFieldEvidence"});

  // Any non-empty "evidence" object is table detail; rows must still stand under a row key.
  json wrapped = json::parse(R"({"queriedTables": {"md_object": {"evidence": {"note": "x"}},
                                                    "md_field": {"evidence": {"resultRows": [1]}}}})");
  EXPECT_EQ(livereplay::verify::ReadbackTableSet(wrapped),
            (livereplay::verify::TableSet{"md_field", "md_object"}));
  // Here md_object drops out, since a note is no row, while md_field stays because "resultRows" is
  // one of the row keys.
  EXPECT_EQ(livereplay::verify::ReadbackRowTableSet(wrapped), (livereplay::verify::TableSet{"md_field"}));
}

TEST(LiveReplayVerifyPredicates, SnapshotPairCodes) {
  using Set = livereplay::verify::TableSet;
  // The first set is the setup-svc one and the second the metadata-service one. Table a is missing
  // from the second and c from the first, and the metadata-service side is reported first.
  EXPECT_EQ(livereplay::verify::SnapshotTableSetPairFailures(Set{"a", "b"}, Set{"b", "c"}),
            (StringList{"snapshotTableSetMismatch:metadataServiceMissingTables=a",
                        "snapshotTableSetMismatch:setupSvcMissingTables=c"}));
  // The names come out sorted whatever order they were given in, and b, found on both sides, is
  // left out.
  EXPECT_EQ(livereplay::verify::SnapshotTableSetPairFailures(Set{"z", "b", "a"}, Set{"b"}),
            StringList{"snapshotTableSetMismatch:metadataServiceMissingTables=a,z"});
  // An empty side is not a mismatch, so a missing snapshot does not also list each table of the
  // other one.
  EXPECT_EQ(livereplay::verify::SnapshotTableSetPairFailures(Set{"a"}, Set{}), StringList{});
  EXPECT_EQ(livereplay::verify::SnapshotTableSetPairFailures(Set{"a"}, Set{"a"}), StringList{});
}

TEST(LiveReplayVerifyPredicates, Relationships) {
  // An entry needs an identity, either a name or its two tables and field; a passed status alone
  // is not evidence. An entry with an identity and no status is accepted, as the join shows. A
  // status that is present must pass: "complete" does not, and a pending child without a name
  // spoils its passed parent.
  struct Case {
    const char* artifact;
    StringList codes;
  } cases[] = {
      {R"({"relationships": [{"status": "passed"}]})", {"queryReadbackMissingRelationshipEvidence"}},
      {R"({"relationships": [{"status": "passed", "name": "owner"}]})", {}},
      {R"({"joins": [{"sourceTable": "a", "targetTable": "b", "field": "a_id"}]})", {}},
      {R"({"summary": {"relationshipGraph": {"edges": [{"name": "x", "checkStatus": "Verified"}]}}})", {}},
      {R"({"relationships": [{"name": "a", "status": "passed"}, {"name": "b", "status": "complete"}]})",
       {"queryReadbackRelationshipEvidenceNotPassed"}},
      {R"({"relationships": {"name": "a", "status": "passed", "children": [{"status": "pending"}]}})",
       {"queryReadbackRelationshipEvidenceNotPassed"}},
      {R"({"relationships": ["owner"]})", {"queryReadbackMissingRelationshipEvidence"}},
      {R"({})", {"queryReadbackMissingRelationshipEvidence"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(livereplay::verify::ReadbackRelationshipFailures(json::parse(c.artifact)), c.codes)
        << c.artifact;
}

// A value nested far beyond any file the reader accepts is judged without exhausting the stack.
TEST(LiveReplayVerifyPredicates, DeepNestingIsBounded) {
  json deep = json::object();
  json* at = &deep;
  // Goes down one level per step through a pointer, so building the value needs no recursion. The
  // assignment returns the stored element, which is the next object to fill.
  for (int i = 0; i < 100000; ++i) at = &((*at)["summary"] = json::object());
  (*at)["missingRows"] = 1;
  // The counter at the bottom is too deep to count as evidence, yet the diff is not called clean
  // either, whereas an empty diff is. Nesting therefore cannot make a dirty diff pass.
  EXPECT_FALSE(livereplay::verify::DiffHasCleanEvidence(deep));
  EXPECT_FALSE(livereplay::verify::DiffIsClean(deep));

  json relationships = json::array();
  json* r = &relationships;
  // Each list holds just the next list, so there is no relationship at any level and the result is
  // the missing-evidence code.
  for (int i = 0; i < 100000; ++i) r = &(r->emplace_back(json::array()));
  json artifact = json::object();
  artifact["relationships"] = std::move(relationships);  // moved: copying recurses per level
  EXPECT_EQ(livereplay::verify::ReadbackRelationshipFailures(artifact),
            StringList{"queryReadbackMissingRelationshipEvidence"});

  // The brackets are balanced, so the text is well-formed and its depth is the one thing left to
  // refuse. The parser has to report that as an Error the caller can catch.
  std::string text(100000, '[');
  EXPECT_THROW(jsonx::Parse(text + std::string(100000, ']')), Error);
}

}  // namespace
}  // namespace vellora::test
