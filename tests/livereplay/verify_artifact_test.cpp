// The strict artifact verifier: its codes and their order, identity fallbacks, the passed rule,
// the file kinds, and that every code of the kind table can be earned.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>

#include "livereplay/contract/catalog.h"
#include "livereplay/contract/identity.h"
#include "livereplay/fixtures/artifact_template.h"
#include "livereplay/verify/artifact.h"
#include "verify_tree.h"

namespace vellora::test {
namespace {

using livereplay::contract::StringList;
using nlohmann::json;

// Stamped into the artifacts built here and passed to the verifier as the project, so the two
// agree unless a case changes one. No test creates this folder; the path is used as text.
constexpr const char* kProject = "/srv/replay-project";

// Each test starts from an artifact that passes, changes one thing and compares the whole list of
// codes. The comparison is on lists, so an extra code or another order fails as surely as a
// missing one.
class LiveReplayVerifyArtifact : public ::testing::Test {
 protected:
  // Hands out a reference into rows_, good for as long as the fixture lives. An unknown domain
  // throws, so a misspelt name ends the test instead of verifying against some other row.
  const livereplay::contract::Domain& Row(std::string_view domain = "objects") const {
    for (const auto& row : rows_)
      if (row.domain == domain) return row;
    throw std::out_of_range(std::string(domain));
  }
  // Built for the default "objects" row, the same one Verify passes on; an artifact of another
  // domain would earn a domain mismatch there.
  json Passing(std::string_view type, const std::string& op = "create") const {
    return EvidenceTree::Artifact(kProject, Row(), op, type);
  }
  // The type serves just to build the default path, and is ignored when a path is given. A test
  // can therefore pair an artifact with a file name of its choice, as FileKindFromTheLastElement
  // does.
  StringList Verify(const json& a, std::string_view type, const std::string& op = "create",
                    std::string path = "") const {
    // An empty path means the standard place, so artifact, path and row all speak of "objects" and
    // the same operation.
    if (path.empty()) path = EvidenceTree::FilePath("objects", op, type);
    return livereplay::verify::VerifyEvidenceArtifact(kProject, path, op, a, Row());
  }
  // Must outlive the references Row returns. GoogleTest builds a new fixture for each test, so no
  // test sees rows another one touched.
  std::vector<livereplay::contract::Domain> rows_ = livereplay::contract::CatalogDomains();
};

// Ties the test builder to the verifier: if either learns a new rule and the other does not, the
// file's path is printed here before the mutation tests below become hard to read.
TEST_F(LiveReplayVerifyArtifact, BuilderArtifactsPassForEveryEvidenceFile) {
  size_t files = 0;
  for (const auto& row : rows_) {
    for (const std::string& op : row.operations) {
      // The last argument is false for a query and true for the other operations, so the set of
      // files asked for depends on the operation.
      for (const std::string& path : livereplay::contract::EvidenceFiles(row.domain, op, op != "query")) {
        json a = EvidenceTree::Artifact(kProject, row, op, livereplay::contract::ArtifactType(path));
        EXPECT_EQ(livereplay::verify::VerifyEvidenceArtifact(kProject, path, op, a, row), StringList{})
            << path;
        ++files;
      }
    }
  }
  // Without the exact count the loops would also pass over an empty catalog. Adding or removing a
  // domain, an operation or an evidence file changes this number, and it has to be updated with
  // the catalog.
  EXPECT_EQ(files, 463u);
}

TEST_F(LiveReplayVerifyArtifact, NonObjectsAndTheEmptyObject) {
  // A value that is no object gets this single code and none of the identity or status codes,
  // since there are no members to look up.
  for (const char* text : {"[]", "\"x\"", "null", "3", "true"})
    EXPECT_EQ(Verify(json::parse(text), "setup-svc"), StringList{"evidenceFileNotObject"}) << text;
  // The expected order is identity first, then status, then the codes of the kind. The kind is
  // still known although artifactType is missing, because it comes from the path: the last code
  // belongs to a normalized diff.
  EXPECT_EQ(Verify(json::object(), "normalized-diff"),
            (StringList{"evidenceFileMissingContractVersion", "evidenceFileMissingContractFingerprint",
                        "evidenceFileMissingProject", "evidenceFileMissingDomain",
                        "evidenceFileMissingOperation", "evidenceFileMissingArtifactType",
                        "evidenceFileStatusNotPassed", "normalizedDiffMissingCleanEvidence"}));
}

TEST_F(LiveReplayVerifyArtifact, IdentityValues) {
  using Mutate = std::function<void(json&)>;
  // An empty list of codes means the changed artifact must still pass.
  struct Case {
    const char* name;
    Mutate mutate;
    StringList codes;
  } cases[] = {
      {"identity in metadata",
       [](json& a) {
         // The values are copied out before they are erased. Five identity fields end up under
         // "metadata" and the artifact type under "context", so one artifact needs both wrappers
         // searched to pass.
         json meta = json::object();
         for (const char* k : {"contractVersion", "contractFingerprint", "project", "domain", "operation"}) {
           meta[k] = a[k];
           a.erase(k);
         }
         a["context"] = {{"artifactType", a["artifactType"]}};
         a.erase("artifactType");
         a["metadata"] = meta;
       },
       {}},
      {"top level wins",
       [](json& a) {
         // The artifact still says "objects" at the top, so the "fields" found deeper down must
         // not be reported as a mismatch.
         a["evidence"] = {{"domain", "fields"}};
       },
       {}},
      {"wrapper not an object",
       [](json& a) {
         // Here "metadata" holds the bare string "objects". That is the right domain, but a string
         // has no members to search, so the domain counts as missing.
         a["metadata"] = a["domain"];
         a.erase("domain");
       },
       {"evidenceFileMissingDomain"}},
      {"version with blanks",
       [](json& a) { a["contractVersion"] = "  setup-svc-live-replay-contract/v1 "; },
       {}},
      {"version other case",
       [](json& a) { a["contractVersion"] = "Setup-svc-live-replay-contract/v1"; },
       {"evidenceFileContractVersionMismatch"}},
      {"upper-case fingerprint",
       [](json& a) {
         std::string f = a["contractFingerprint"];
         // The first seven characters keep their case and the rest is raised, which shows that the
         // fingerprint is compared exactly, unlike the operation and the artifact type. The cast
         // to unsigned char is needed because toupper is undefined for negative values other than
         // EOF.
         std::transform(f.begin() + 7, f.end(), f.begin() + 7, [](char ch) {
           return static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
         });
         a["contractFingerprint"] = f;
       },
       {"evidenceFileContractFingerprintMismatch"}},
      {"project through projectPath",
       [](json& a) {
         // The added "/./" names the same folder, so the project has to be compared as a path and
         // not character by character. Erasing "project" makes the verifier fall back to
         // "projectPath".
         a["projectPath"] = std::string(kProject) + "/./";
         a.erase("project");
       },
       {}},
      {"other project", [](json& a) { a["project"] = "/srv/other"; }, {"evidenceFileProjectMismatch"}},
      // A project without an evidence tree identity takes no file stamped with one, and says whose it is.
      {"stamped for another tree",
       [](json& a) { a["evidenceTreeId"] = "lrt-0123"; },
       {"evidenceFileProjectMismatch=lrt-0123"}},
      {"operation capitalised", [](json& a) { a["operation"] = " Create"; }, {}},
      {"other operation",
       [](json& a) {
         // Expecting a mismatch rather than a missing operation proves that "action" was read in
         // place of the erased field. The cases with "evidenceType" and "vadorDomain" work the
         // same way.
         a["action"] = "update";
         a.erase("operation");
       },
       {"evidenceFileOperationMismatch"}},
      {"artifact type spelt loosely", [](json& a) { a["artifactType"] = "Setup_Svc"; }, {}},
      {"other artifact type",
       [](json& a) {
         a["evidenceType"] = "cleanup";
         a.erase("artifactType");
       },
       {"evidenceFileArtifactTypeMismatch"}},
      {"other domain",
       [](json& a) {
         a["vadorDomain"] = "fields";
         a.erase("domain");
       },
       {"evidenceFileDomainMismatch"}},
  };
  // Each case changes its own fresh artifact, so no mutation carries over into the next.
  for (const Case& c : cases) {
    json a = Passing("setup-svc");
    c.mutate(a);
    EXPECT_EQ(Verify(a, "setup-svc"), c.codes) << c.name;
  }
}

TEST_F(LiveReplayVerifyArtifact, PassedRule) {
  // One passing status is enough, even beside a pending or failed one: "failed" with a
  // cleanupStatus of "passed" passes. Blanks and letter case do not matter, and the search goes
  // down through "result" and "summary". A status under "evidence", a bare string under "result"
  // and the word "complete" do not pass.
  struct Case {
    json status;
    bool passed;
  } cases[] = {
      {{{"status", "pending"}, {"verificationStatus", "verified"}}, true},
      {{{"status", "failed"}, {"cleanupStatus", "passed"}}, true},
      {{{"postWriteStatus", " SUCCESSFUL "}}, true},
      {{{"result", {{"summary", {{"status", "passed"}}}}}}, true},
      {{{"summary", {{"resultStatus", "success"}}}}, true},
      {{{"evidence", {{"status", "passed"}}}}, false},
      {{{"result", "passed"}}, false},
      {{{"status", "complete"}}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(livereplay::verify::ArtifactPassed(c.status), c.passed) << c.status;
}

TEST_F(LiveReplayVerifyArtifact, FileKindFromTheLastElement) {
  json a = Passing("normalized-diff");
  // The same unclean diff is used twice below, so the file name alone decides whether its errors
  // are reported.
  a["summary"]["errors"] = {"x"};
  // Backslashes separate path elements too. If they did not, the whole string would be one unknown
  // name and the errors would go unreported.
  EXPECT_EQ(Verify(a, "normalized-diff", "create",
                   R"(outputs\setup-svc-live-replay\objects\create\normalized-diff.json)"),
            StringList{"normalizedDiffNotClean"});
  // Another letter case is no known kind: common checks only; the artifact type still matches.
  EXPECT_EQ(Verify(a, "normalized-diff", "create",
                   "outputs/setup-svc-live-replay/objects/create/Normalized-Diff.json"),
            StringList{});
}

// A pending status does not end the check: the two remaining rows are reported as well, after the
// status code, so one run shows all that is left to do.
TEST_F(LiveReplayVerifyArtifact, PendingArtifactStillGetsContentCodes) {
  json a = Passing("cleanup");
  a["status"] = "pending";
  a["remainingRows"] = 2;
  EXPECT_EQ(Verify(a, "cleanup"),
            (StringList{"evidenceFileStatusNotPassed", "cleanupResidualMetadataRemaining"}));
}

// The cleanup placeholder filled in as it asks (counters zero under "residuals", the deleted rows
// under "deleted") passes; a residual left in it is still caught.
TEST_F(LiveReplayVerifyArtifact, CleanupPlaceholderFilledAsItAsksPasses) {
  // The contract version and fingerprint must be the current ones, or identity codes would join
  // the lists expected below.
  livereplay::fixtures::ArtifactTemplateInput in;
  in.project = kProject;
  in.domain = "objects";
  in.operation = "delete";
  in.evidenceFile = EvidenceTree::FilePath("objects", "delete", "cleanup");
  in.contractVersion = livereplay::contract::kContractVersion;
  in.contractFingerprint = livereplay::contract::ExpectedContractFingerprint();
  json a = livereplay::fixtures::ArtifactTemplate(in);
  // The untouched placeholder earns no cleanupMissingResidualCounters: its counter keys are
  // already there, but they do not yet hold anything that counts as evidence.
  EXPECT_EQ(Verify(a, "cleanup", "delete"),
            (StringList{"evidenceFileStatusNotPassed", "cleanupMissingResidualEvidence"}));
  a["status"] = "passed";
  a["deleted"] = json::array({{{"table", "tp_sys_tab"}, {"id", 7}}});
  // The loop variable refers to the element itself, so the assignment writes into the artifact.
  // Going over whatever keys the template has keeps the test free of a second list of them.
  for (auto& [key, value] : a["residuals"].items()) value = 0;
  EXPECT_EQ(Verify(a, "cleanup", "delete"), StringList{});
  // A single counter above zero is enough, although the other counters are zero and the status is
  // passed.
  a["residuals"]["orphan"] = 1;
  EXPECT_EQ(Verify(a, "cleanup", "delete"), StringList{"cleanupResidualMetadataRemaining"});
}

TEST_F(LiveReplayVerifyArtifact, ExpectationCheck) {
  json a = Passing("setup-svc");
  // Empties the builder's own list, so the effects found below can come from nowhere but the
  // checks added next.
  a["runtimeEffectChecks"] = json::array();
  // Keyed checks inside a nested object, a named check whose first status fails, one hidden in an array.
  a["summary"] = json::parse(R"({"runtimeEffects": {
    "database-view-refresh": {"status": "verified"},
    "datatable-prefix-allocation": {"status": "failed", "checkStatus": "passed"},
    "list": [{"effect": "Standard-Object-Default-Fields", "checkStatus": "passed"}]}})");
  // The blank status is passed over and resultStatus is read instead, so this effect counts as
  // shown.
  a["runtimeChecks"] = {
      {{"name", "object-view-order-expansion"}, {"status", ""}, {"resultStatus", "passed"}}};
  // Three effects are found: database-view-refresh by its key, the default-fields one inside the
  // list despite its capitals, and object-view-order-expansion. The prefix allocation stays
  // missing because its first filled status is "failed" and the later "passed" does not rescue it,
  // unlike in PassedRule. The other two named here appear nowhere.
  EXPECT_EQ(
      Verify(a, "setup-svc"),
      StringList{"runtimeEffectsMissingEvidence=datatable-prefix-allocation,standard-related-list-expansion,"
                 "layout-button-view-profile-expansion"});
  // No runtime effects for a query: no runtimeEffects code at all.
  json q = Passing("metadata-service", "query");
  q.erase("runtimeEffectChecks");
  EXPECT_EQ(Verify(q, "metadata-service", "query"), StringList{});
}

TEST_F(LiveReplayVerifyArtifact, DatasourceProof) {
  // Readiness may be true or "yes", and the status is compared without letter case. When readiness
  // is "no", the status "configured" earns no second code; with readiness true the same status is
  // reported. An empty object or a list counts as no evidence at all.
  struct Case {
    json datasource;
    StringList codes;
  } cases[] = {
      {{{"readyForRealDatasource", "yes"}, {"status", "READY"}}, {}},
      {{{"readyForRealDatasource", true}, {"status", "configured"}},
       {"metadataServiceDatasourceStatusNotReady"}},
      {{{"readyForRealDatasource", "no"}, {"status", "configured"}}, {"metadataServiceDatasourceNotReady"}},
      {json::object(), {"metadataServiceDatasourceMissingEvidence"}},
      {json::array({1}), {"metadataServiceDatasourceMissingEvidence"}},
  };
  for (const Case& c : cases) {
    json a = Passing("metadata-service");
    a["metadataServiceDatasource"] = c.datasource;
    EXPECT_EQ(Verify(a, "metadata-service"), c.codes) << c.datasource;
  }
}

// Each kind-specific code, earned by breaking a passing artifact of its kind.
TEST_F(LiveReplayVerifyArtifact, EveryKindCodeIsReachable) {
  using Mutate = std::function<void(json&)>;
  // The type picks both the artifact that is built and the path it is verified under.
  struct Case {
    const char* type;
    Mutate mutate;
    StringList codes;
  } cases[] = {
      {"normalized-diff", [](json& a) { a.erase("summary"); }, {"normalizedDiffMissingCleanEvidence"}},
      {"normalized-diff", [](json& a) { a["summary"]["diffs"] = 1; }, {"normalizedDiffNotClean"}},
      {"query-readback",
       [](json& a) { a.erase("requiredFields"); },
       {"queryReadbackMissingStructureEvidence"}},
      {"query-readback",
       [](json& a) { a["readbackExpectationChecks"].erase(0); },
       {"queryReadbackExpectationsMissingEvidence=object-identity-prefix-datatable-readback"}},
      {"query-readback",
       [](json& a) { a["readbackTables"] = {"tp_sys_object"}; },
       {"queryReadbackMissingTableCoverage", "queryReadbackMissingRowEvidence",
        "queryReadbackMissingFieldEvidence"}},
      {"query-readback",
       [](json& a) {
         // The first table keeps its entry but loses rows and fields, and the second is removed
         // altogether. So tp_sys_datatablestate is named in all three codes, while tp_sys_object
         // is named just for rows and fields.
         a["readbackTables"][0].erase("rows");
         a["readbackTables"][0].erase("fields");
         a["readbackTables"].erase(1);
       },
       {"queryReadbackMissingTables=tp_sys_datatablestate",
        "queryReadbackMissingRowEvidenceTables=tp_sys_object,tp_sys_datatablestate",
        "queryReadbackMissingFieldEvidenceTables=tp_sys_object,tp_sys_datatablestate"}},
      {"query-readback",
       [](json& a) { a["relationships"][0]["status"] = "pending"; },
       {"queryReadbackRelationshipEvidenceNotPassed"}},
      {"query-readback",
       [](json& a) { a.erase("relationships"); },
       {"queryReadbackMissingRelationshipEvidence"}},
      {"query-readback",
       [](json& a) {
         // With these counters gone the readback is reported: a missing counter is not read as
         // zero.
         a.erase("missingFields");
         a.erase("brokenRelationships");
       },
       {"queryReadbackMissingCleanCounters"}},
      {"query-readback",
       [](json& a) {
         // The errors are found under "query" even though the builder's counters at the top are
         // still clean.
         a["query"] = {{"errors", {"x"}}};
       },
       {"queryReadbackStructureIncomplete"}},
      {"cleanup",
       [](json& a) {
         // Without deletedRows and remainingRows there is neither evidence nor a counter, hence
         // two codes. The next case keeps deletedRows, which still serves as evidence, and so
         // earns the counter code alone.
         a.erase("deletedRows");
         a.erase("remainingRows");
       },
       {"cleanupMissingResidualEvidence", "cleanupMissingResidualCounters"}},
      {"cleanup", [](json& a) { a.erase("remainingRows"); }, {"cleanupMissingResidualCounters"}},
      {"cleanup",
       [](json& a) {
         // The builder's remainingRows at the top stays clean, so the code must come from the
         // nested counter.
         a["cleanup"] = {{"orphanRecords", 3}};
       },
       {"cleanupResidualMetadataRemaining"}},
      {"setup-svc",
       [](json& a) { a["runtimeEffectChecks"].erase(5); },
       {"runtimeEffectsMissingEvidence=database-view-refresh"}},
      {"setup-svc", [](json& a) { a.erase("tableSnapshots"); }, {"setupSvcSnapshotMissingTableEvidence"}},
      {"setup-svc",
       [](json& a) { a["tableSnapshots"].erase("tp_sys_view"); },
       {"setupSvcSnapshotMissingTables=tp_sys_view"}},
      {"metadata-service",
       [](json& a) { a.erase("metadataServiceDatasource"); },
       {"metadataServiceDatasourceMissingEvidence"}},
      {"metadata-service",
       [](json& a) { a["runtimeEffectChecks"][0]["status"] = "failed"; },
       {"runtimeEffectsMissingEvidence=datatable-prefix-allocation"}},
      {"metadata-service",
       [](json& a) {
         // A row count alone does not make a snapshot table. As no other table is left, the
         // general code appears without names; in the next case other tables remain, so the
         // missing one is named.
         a["tableSnapshots"] = {{"tp_sys_object", {{"rowCount", 3}}}};
       },
       {"metadataServiceSnapshotMissingTableEvidence"}},
      {"metadata-service",
       [](json& a) { a["tableSnapshots"].erase("tp_sys_object"); },
       {"metadataServiceSnapshotMissingTables=tp_sys_object"}},
  };
  for (const Case& c : cases) {
    json a = Passing(c.type);
    c.mutate(a);
    EXPECT_EQ(Verify(a, c.type), c.codes) << c.type << " " << ::testing::PrintToString(c.codes);
  }
}

}  // namespace
}  // namespace vellora::test

namespace vellora::test {
namespace {

// A diff is held to the two snapshots read beside it, unless it is the workspace's pending
// placeholder, which compared nothing: that one is pending, never stale.
TEST(LiveReplayDiffBinding, PendingPlaceholderIsNotStale) {
  // The digests of the snapshots as they are now, keyed by artifact type; a diff is stale when the
  // digests it recorded differ from these.
  const std::map<std::string, std::string> now = {{"metadata-service", "sha256:bb"},
                                                  {"setup-svc", "sha256:aa"}};
  const json bound = {{"metadata-service", "sha256:bb"}, {"setup-svc", "sha256:aa"}};
  // The braces fill the template input by position, so they follow the order of its members. The
  // version "v" and fingerprint "f" are made up, which does no harm because the binding check
  // reports no identity codes.
  const json placeholder = livereplay::fixtures::ArtifactTemplate(
      {kProject,
       "roles",
       "create",
       "outputs/setup-svc-live-replay/roles/create/normalized-diff.json",
       "v",
       "f",
       {"tp_sys_role"},
       {},
       {}});
  const StringList stale = {"normalizedDiffStale"};
  // The digests are those of the snapshots read beside the diff; an empty map means none were
  // read.
  struct Case {
    const char* name;
    json diff;
    std::map<std::string, std::string> digests;
    StringList want;
  } cases[] = {
      {"the workspace's placeholder", placeholder, now, {}},
      {"pending in capitals with blanks", {{"status", " PENDING "}}, now, {}},
      {"passed, no digests (written before digests)", {{"status", "passed"}}, now, stale},
      {"failed, no digests", {{"status", "failed"}}, now, stale},
      {"no status, no digests", json::object(), now, stale},
      {"pending but digests of other snapshots",
       {{"status", "pending"}, {"snapshotDigests", {{"setup-svc", "x"}}}},
       now,
       stale},
      {"pending with a digests member that is no object",
       {{"status", "pending"}, {"snapshotDigests", 1}},
       now,
       stale},
      {"passed and bound", {{"status", "passed"}, {"snapshotDigests", bound}}, now, {}},
      {"passed, one snapshot changed",
       {{"status", "passed"}, {"snapshotDigests", bound}},
       {{"metadata-service", "sha256:cc"}, {"setup-svc", "sha256:aa"}},
       stale},
      {"no snapshots read", {{"status", "passed"}}, {}, {}},
      {"not an object", json::array(), now, stale},
  };
  // Pending alone is not enough to be spared: a snapshotDigests member, even the number 1, makes
  // the diff answer for its digests. With no snapshots read there is nothing to compare, so even a
  // passed diff without digests earns no code.
  for (const Case& c : cases)
    EXPECT_EQ(livereplay::verify::DiffBindingFailures(c.diff, c.digests), c.want) << c.name;
}

}  // namespace
}  // namespace vellora::test
