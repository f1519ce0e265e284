// The live replay catalog, its per-operation narrowing, the contract fingerprint, the project and
// evidence tree identities and the string-list checks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>

#include "base/files.h"
#include "base/paths.h"
#include "jsonx/writer.h"
#include "livereplay/contract/catalog.h"
#include "livereplay/contract/identity.h"
#include "livereplay/contract/tree_identity.h"
#include "support/golden.h"
#include "support/temp_dir.h"

namespace vellora::test {
namespace {

using livereplay::contract::StringList;
using Opt = std::optional<StringList>;

TEST(LiveReplayCatalog, RowsCountsAndFixedFields) {
  auto rows = livereplay::contract::CatalogDomains();
  ASSERT_EQ(rows.size(), 22u);
  size_t operations = 0;
  size_t queries = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.domain);
    operations += row.operations.size();
    ASSERT_FALSE(row.operations.empty());
    EXPECT_EQ(row.operations.back(), "query");
    queries += std::count(row.operations.begin(), row.operations.end(), "query");
    EXPECT_FALSE(row.runtimeEffects.empty());
    EXPECT_FALSE(row.queryReadbackExpectations.empty());
    EXPECT_EQ(row.status, "covered_pending_live_replay");
    EXPECT_TRUE(row.approvalRequired);
    bool cleanup = std::any_of(row.runtimeEffects.begin(), row.runtimeEffects.end(),
                               livereplay::contract::IsCleanupEffect);
    EXPECT_EQ(cleanup, row.domain != "global-select-lists");
  }
  EXPECT_EQ(operations, 97u);
  EXPECT_EQ(queries, 22u);
  EXPECT_EQ(rows.front().domain, "objects");
  EXPECT_EQ(rows.back().domain, "object-views");
  EXPECT_EQ(rows[19].operations, (StringList{"create", "update", "delete", "folder-create", "folder-update",
                                             "folder-delete", "query"}));
  EXPECT_EQ(rows[0].requiredTables.size(), 18u);
  EXPECT_EQ(rows[20].requiredTables.back(), "tp_sys_snapshot_refress");

  // Fresh, independent lists on every call.
  auto again = livereplay::contract::CatalogDomains();
  again[0].operations.clear();
  EXPECT_EQ(livereplay::contract::CatalogDomains()[0].operations.size(), 5u);
}

TEST(LiveReplayCatalog, RowJSON) {
  auto row = livereplay::contract::CatalogDomains()[9];
  EXPECT_EQ(
      jsonx::Marshal(ToJSON(row)),
      R"({"domain":"validation-rules","operations":["create","update","delete","query"],)"
      R"("requiredTables":["tp_sys_validaterule"],)"
      R"("runtimeEffects":["validation-rule-row-lifecycle","hard-delete-cleanup"],)"
      R"("queryReadbackExpectations":["validation-rule-row-readback","active-error-message-readback"],)"
      R"("setupSvcEvidence":["setup-svc request/response for each write operation against a disposable record",)"
      R"("metadata table snapshot after setup-svc write","setup-svc or UI readback payload after write"],)"
      R"("metadataServiceEvidence":["MetadataService plan/apply request and VERIFIED operation id",)"
      R"("metadata table snapshot after MetadataService apply",)"
      R"("rollback-plan or explicit cleanup evidence for disposable replay records"],)"
      R"("queryEvidence":["scan/query payload contains required rows and relationships",)"
      R"("normalized diff has no missing required rows or mismatched required values"],)"
      R"("status":"covered_pending_live_replay","approvalRequired":true})");

  auto outside = ToJSON(livereplay::contract::LiveReplayDomain("Objects", {"query"}, {"t"}));
  EXPECT_FALSE(outside.contains("runtimeEffects"));
  EXPECT_FALSE(outside.contains("queryReadbackExpectations"));
  EXPECT_EQ(outside.size(), 8u);
}

TEST(LiveReplayCatalog, DomainLookup) {
  EXPECT_EQ(livereplay::contract::RuntimeEffects(" object "),
            livereplay::contract::RuntimeEffects("objects"));
  EXPECT_EQ(livereplay::contract::RuntimeEffects("objects")->size(), 7u);
  EXPECT_EQ(livereplay::contract::RuntimeEffects("Objects"), std::nullopt);
  EXPECT_EQ(livereplay::contract::QueryReadbackExpectations("sso")->front(), "sso-saml-setting-readback");
  EXPECT_EQ(livereplay::contract::QueryReadbackExpectations("workflow"), std::nullopt);
}

TEST(LiveReplayCatalog, RuntimeEffectsForOperation) {
  struct Case {
    const char* domain;
    const char* operation;
    Opt want;
  } cases[] = {
      {"objects", " QUERY ", std::nullopt},
      {"global-select-lists", "delete", StringList{}},
      {"objects", "physical-purge",
       StringList{"database-view-refresh", "soft-delete-and-physical-purge-cleanup"}},
      {"permissions", "remove", StringList{"assignment-remove-cleanup", "delete-cleanup"}},
      {"permissions", "assign",
       StringList{"permission-definition-label-expansion", "profile-infoset-menu-label-expansion",
                  "permission-set-infoset-field-expansion", "permission-set-assignment-expansion"}},
      {"roles", "assign",
       StringList{"role-group-hierarchy-expansion", "user-role-assignment-update",
                  "user-role-unassignment-fallback-update"}},
      {"workflows", "Activate", StringList{"workflow-condition-expansion", "workflow-activation-toggle"}},
      {"validation-rules", "delete", StringList{"hard-delete-cleanup"}},
      {"no-such-domain", "create", StringList{}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(livereplay::contract::RuntimeEffectsForOperation(c.domain, c.operation), c.want)
        << c.domain << " " << c.operation;
  }
}

TEST(LiveReplayCatalog, RequiredTablesForOperation) {
  auto rows = livereplay::contract::CatalogDomains();
  auto row = [&](std::string_view domain) {
    return *std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.domain == domain; });
  };
  struct Case {
    const char* operation;
    const char* domain;
    StringList want;  // empty: all the row's tables
  } cases[] = {
      {"folder-update", "dashboards", {}},
      {"folder-update", "reports", {"tp_sys_folder"}},
      {" Assign ", "roles", {"tp_sys_user"}},
      {"assign", "permissions", {"tp_sys_permsets_assign"}},
      {"remove", "permissions", {"tp_sys_permsets_assign"}},
      {"physical-purge", "objects", {}},
      {"delete", "roles", {"tp_sys_role", "tp_sys_group"}},
      {"delete", "identity-providers", {"tp_sys_idp_sps"}},
      {"delete", "global-select-lists", {"tp_sys_global_select"}},
      {"delete", "fields", {}},
      {"create", "reports", {}},
  };
  for (const auto& c : cases) {
    auto r = row(c.domain);
    EXPECT_EQ(livereplay::contract::RequiredTablesForOperation(c.operation, r),
              c.want.empty() ? r.requiredTables : c.want)
        << c.operation << " " << c.domain;
  }
  // An alias in the row's domain still narrows.
  auto alias = row("roles");
  alias.domain = "role";
  EXPECT_EQ(livereplay::contract::RequiredTablesForOperation("delete", alias),
            (StringList{"tp_sys_role", "tp_sys_group"}));

  EXPECT_EQ(livereplay::contract::RequiredTablesFiltered({"A", "b"}, {"zzz", " "}), (StringList{"A", "b"}));
  EXPECT_EQ(livereplay::contract::RequiredTablesFiltered({"A", "b"}, {" a "}), (StringList{"A"}));
  EXPECT_EQ(livereplay::contract::RequiredTablesFiltered({}, {"a"}), StringList{});
}

TEST(LiveReplayCatalog, OperationChecks) {
  EXPECT_EQ(livereplay::contract::OperationFamily("Physical-Purge"), "delete");
  EXPECT_EQ(livereplay::contract::OperationFamily("assign"), "variant");
  EXPECT_EQ(livereplay::contract::OperationFamily(" Query"), "query");
  EXPECT_TRUE(livereplay::contract::HasCanonicalCRUDQ({"Create", " update", "DELETE", "query"}));
  EXPECT_FALSE(livereplay::contract::HasCanonicalCRUDQ({"create", "update", "delete", "assign"}));
  EXPECT_TRUE(livereplay::contract::IsCanonicalOperation(" DELETE "));
  EXPECT_FALSE(livereplay::contract::IsCanonicalOperation("physical-purge"));
  EXPECT_EQ(livereplay::contract::ExpectationKey("  Delete-Cleanup\t"), "delete-cleanup");
}

// The expected value comes from tests/livereplay/testdata/fingerprint.py, which hashes its
// own copy of the catalog tables.
TEST(LiveReplayContract, FingerprintGolden) {
  const std::string& fingerprint = livereplay::contract::ExpectedContractFingerprint();
  EXPECT_TRUE(std::regex_match(fingerprint, std::regex("sha256:[0-9a-f]{64}"))) << fingerprint;
  ExpectGolden(fingerprint + "\n", "tests/livereplay/testdata/contract_fingerprint.txt");
  EXPECT_EQ(&fingerprint, &livereplay::contract::ExpectedContractFingerprint());
}

TEST(LiveReplayContract, FingerprintCoversOnlyTheContract) {
  auto rows = livereplay::contract::CatalogDomains();
  const std::string base = livereplay::contract::ContractFingerprint(rows);
  EXPECT_EQ(base, livereplay::contract::ExpectedContractFingerprint());

  auto unchanged = rows;
  unchanged[3].status = "verified";
  unchanged[3].setupSvcEvidence = {"something else"};
  unchanged[4].approvalRequired = false;
  EXPECT_EQ(livereplay::contract::ContractFingerprint(unchanged), base);

  auto swapped = rows;
  std::swap(swapped[2].requiredTables[0], swapped[2].requiredTables[1]);
  EXPECT_NE(livereplay::contract::ContractFingerprint(swapped), base);

  // Every key is present: an empty list is written as [].
  auto text =
      livereplay::contract::ContractText({livereplay::contract::LiveReplayDomain("x", {"query"}, {})});
  EXPECT_EQ(text,
            R"({"version":"setup-svc-live-replay-contract/v1","domains":[{"domain":"x","requiredTables":[],)"
            R"("runtimeEffects":[],"queryReadbackExpectations":[],"operations":[{"operation":"query",)"
            R"("requiredEvidence":["setupSvcEvidenceStatus","metadataServiceEvidenceStatus",)"
            R"("queryEvidenceStatus","normalizedDiffStatus"],"evidenceFiles":[)"
            R"("outputs/setup-svc-live-replay/x/query/setup-svc.json",)"
            R"("outputs/setup-svc-live-replay/x/query/metadata-service.json",)"
            R"("outputs/setup-svc-live-replay/x/query/query-readback.json",)"
            R"("outputs/setup-svc-live-replay/x/query/normalized-diff.json"]}]}]})");
}

TEST(LiveReplayContract, IdentityIssues) {
  const std::string fp = livereplay::contract::ExpectedContractFingerprint();
  std::string upper = fp;
  std::transform(upper.begin() + 7, upper.end(), upper.begin() + 7, ::toupper);
  struct Case {
    std::string version, fingerprint;
    Opt want;
  } cases[] = {
      {"  setup-svc-live-replay-contract/v1 ", " " + fp + " ", std::nullopt},
      {"", "", StringList{"missing contractVersion", "missing contractFingerprint"}},
      {"Setup-svc-live-replay-contract/v1", fp, StringList{"contractVersion mismatch"}},
      {"setup-svc-live-replay-contract/v1", upper, StringList{"contractFingerprint mismatch"}},
      {"v2", " ", StringList{"contractVersion mismatch", "missing contractFingerprint"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(livereplay::contract::ContractIdentityIssues(c.version, c.fingerprint), c.want)
        << "[" << c.version << "] [" << c.fingerprint << "]";
  }
}

TEST(LiveReplayContract, RequiredEvidenceAndPassedStatus) {
  EXPECT_EQ(livereplay::contract::RequiredEvidence(" Query ").size(), 4u);
  EXPECT_EQ(livereplay::contract::RequiredEvidence("physical-purge").back(), "cleanupStatus");
  EXPECT_EQ(livereplay::contract::RequiredEvidence("").size(), 5u);
  for (const char* word : {" Verified ", "passed", "SUCCESS", "successful"}) {
    EXPECT_TRUE(livereplay::contract::PassedStatus(word)) << word;
  }
  for (const char* word : {"ok", "pass", "pending", ""}) {
    EXPECT_FALSE(livereplay::contract::PassedStatus(word)) << word;
  }
}

// The path rule, for documents no evidence tree identity decides: both spellings made absolute
// against the same working folder and compared exactly. A folder with the same name elsewhere, or
// a "." recorded from another folder, is another project.
TEST(LiveReplayContract, ProjectIdentity) {
  EXPECT_EQ(livereplay::contract::RecordedProject("  "), ".");
  EXPECT_EQ(livereplay::contract::RecordedProject(" ./ "), "./");
  EXPECT_EQ(livereplay::contract::RecordedProject("/home/dev/proj"), "/home/dev/proj");

  struct Case {
    const char* current;
    const char* cwd;
    const char* recorded;
    Opt want;
  } cases[] = {
      // The same folder, however it is typed, against the same working folder.
      {".", "/home/dev/proj", ".", std::nullopt},
      {"./", "/home/dev/proj", "/home/dev/proj/", std::nullopt},
      {"proj", "/home/dev", "/home/dev/proj", std::nullopt},
      {"proj", "/home/dev", "./proj/", std::nullopt},
      {"..", "/home/dev/proj/sub", "/home/dev/proj", std::nullopt},
      {"", "/home/dev/proj", "../proj", std::nullopt},
      {"/home/dev/proj", "/tmp", "/home/dev//proj/./", std::nullopt},
      // A folder of the same name elsewhere, and spellings read against another folder.
      {"proj", "/home/dev", ".", StringList{"project mismatch"}},
      {".", "/srv/ci/checkout/proj", "/home/dev/proj", StringList{"project mismatch"}},
      {"/home/dev/proj", "/tmp", "..", StringList{"project mismatch"}},
      {"/home/dev/proj", "/tmp", "./proj/", StringList{"project mismatch"}},
      {"/home/dev/proj", "/tmp", "/home/dev/Proj", StringList{"project mismatch"}},
      {".", "/home/dev/proj", "/elsewhere/other-project", StringList{"project mismatch"}},
      {"proj", "/home/dev", "other", StringList{"project mismatch"}},
      // Nothing recorded.
      {"", "/home/dev/proj", "  ", StringList{"missing project"}},
      {"/home/dev/proj", "/tmp", "", StringList{"missing project"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(livereplay::contract::ProjectIdentityIssues(c.current, c.recorded, c.cwd), c.want)
        << "[" << c.current << "] from [" << c.cwd << "] recorded [" << c.recorded << "]";
    EXPECT_EQ(livereplay::contract::SameProject(c.current, c.recorded, c.cwd), !c.want.has_value());
  }
  // Without a working folder given, the process's is used.
  EXPECT_TRUE(livereplay::contract::SameProject(".", base::CurrentDir()));
  EXPECT_FALSE(livereplay::contract::SameProject(".", "/nowhere/" + base::PathBase(base::CurrentDir())));
}

// The evidence tree identity decides where a tree has one, whatever the recorded path; a tree
// without one (laid out before trees had one) keeps the path rule and takes no stamped file.
TEST(LiveReplayContract, EvidenceTreeIdentity) {
  using livereplay::contract::Belonging;
  const std::string minted = livereplay::contract::MintTreeId();
  EXPECT_TRUE(minted.starts_with("lrt-")) << minted;
  EXPECT_EQ(minted.size(), 36u);
  EXPECT_NE(minted, livereplay::contract::MintTreeId());

  TempDir dir;
  const std::string stamped = dir.Path("stamped");
  const std::string older = dir.Path("older");
  auto manifest = [&](const std::string& project, const nlohmann::json& head) {
    std::filesystem::create_directories(project + "/outputs/setup-svc-live-replay");
    std::ofstream(project + "/outputs/setup-svc-live-replay/manifest.json") << head.dump();
  };
  manifest(stamped, {{"project", "."}, {"evidenceTreeId", " lrt-ours "}});
  manifest(older, {{"project", "."}});
  EXPECT_EQ(livereplay::contract::ProjectTreeId("stamped", dir.path()), "lrt-ours");
  EXPECT_EQ(livereplay::contract::ProjectTreeId(older), "");
  EXPECT_EQ(livereplay::contract::ProjectTreeId(dir.Path("none")), "");

  struct Case {
    std::string project;
    const char* recorded;
    const char* tree;
    Belonging want;
  } cases[] = {
      // The identity decides, whatever path the document recorded.
      {stamped, "/somewhere/else", "lrt-ours", Belonging::kSame},
      {stamped, "", "lrt-ours", Belonging::kSame},
      {stamped, stamped.c_str(), "lrt-theirs", Belonging::kOtherTree},
      {stamped, stamped.c_str(), "", Belonging::kUnstamped},
      // An older tree: the exact path rule, and no stamped document.
      {older, older.c_str(), "", Belonging::kSame},
      {older, "/elsewhere/older", "", Belonging::kOtherPath},
      {older, "", "", Belonging::kMissing},
      {older, older.c_str(), "lrt-ours", Belonging::kOtherTree},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(livereplay::contract::BelongingOf(c.project, c.recorded, c.tree, "/"), c.want)
        << c.project << " recorded [" << c.recorded << "] tree [" << c.tree << "]";
  }

  // The manifest rewritten: the identity read again, not the one kept from before.
  manifest(stamped, {{"project", "."}, {"evidenceTreeId", "lrt-rewritten-and-longer"}});
  EXPECT_EQ(livereplay::contract::ProjectTreeId(stamped), "lrt-rewritten-and-longer");
  // A manifest that is a link out of the project names no identity of this project.
  const std::string linked = dir.Path("linked");
  std::filesystem::create_directories(linked + "/outputs/setup-svc-live-replay");
  std::filesystem::create_symlink(stamped + "/outputs/setup-svc-live-replay/manifest.json",
                                  linked + "/outputs/setup-svc-live-replay/manifest.json");
  EXPECT_EQ(livereplay::contract::ProjectTreeId(linked), "");

  // A saved batch says whose it is.
  EXPECT_FALSE(livereplay::contract::BatchOfAnotherProject(
                   stamped, nlohmann::json{{"project", "x"}, {"evidenceTreeId", "lrt-rewritten-and-longer"}})
                   .has_value());
  EXPECT_EQ(livereplay::contract::BatchOfAnotherProject(
                stamped, nlohmann::json{{"project", "other"}, {"evidenceTreeId", "lrt-b"}}),
            "belongs to project other (evidence tree lrt-b)");
  EXPECT_EQ(livereplay::contract::BatchOfAnotherProject(older, nlohmann::json{{"project", "other"}}, older),
            "belongs to project other");
  EXPECT_FALSE(livereplay::contract::BatchOfAnotherProject(older, nlohmann::json{{"project", "."}}, older));
  EXPECT_FALSE(livereplay::contract::BatchOfAnotherProject(older, nlohmann::json{{"items", 1}}));
}

TEST(LiveReplayContract, ProjectRelativePath) {
  struct Case {
    const char* project;
    const char* path;
    const char* want;
  } cases[] = {
      {".", "outputs/setup-svc-live-replay/manifest.json", "outputs/setup-svc-live-replay/manifest.json"},
      {"./", "./outputs/m.json", "outputs/m.json"},
      {"", "outputs/m.json", "outputs/m.json"},
      {"proj", "proj/outputs/m.json", "outputs/m.json"},
      {"proj/", "proj\\outputs\\m.json", "outputs/m.json"},
      {"..", "../outputs/m.json", "outputs/m.json"},
      {"/home/dev/proj", "/home/dev/proj/outputs/m.json", "outputs/m.json"},
      // Outside the project, or with no lexical relation: the path cleaned.
      {"proj", "other/m.json", "other/m.json"},
      {"/home/dev/proj", "/home/dev/m.json", "/home/dev/m.json"},
      {".", "/home/dev/proj/outputs/m.json", "/home/dev/proj/outputs/m.json"},
      {"/home/dev/proj", " outputs//m.json ", "outputs/m.json"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(livereplay::contract::ProjectRelativePath(c.project, c.path), c.want)
        << "[" << c.project << "] [" << c.path << "]";
  }
}

TEST(LiveReplayContract, StringListComparisons) {
  EXPECT_EQ(livereplay::contract::MissingStrings({"outputs/a/b.json"}, {"outputs\\a\\.\\b.json"}, true),
            std::nullopt);
  EXPECT_EQ(livereplay::contract::MissingStrings({"Tp_Sys_Role"}, {"tp_sys_role"}, false),
            (StringList{"Tp_Sys_Role"}));
  EXPECT_EQ(livereplay::contract::MissingStrings({" x ", "x", "", "y"}, {"y"}, false),
            (StringList{"x", "x"}));
  EXPECT_EQ(livereplay::contract::UnexpectedStrings({"a"}, {"b", "a", "b", " "}, false),
            (StringList{"b", "b"}));
  EXPECT_EQ(livereplay::contract::DuplicateStrings({"a", "b", "a", "a", "b"}, false), (StringList{"a", "b"}));
  EXPECT_EQ(livereplay::contract::DuplicateStrings({"a", "b"}, false), std::nullopt);
  EXPECT_EQ(livereplay::contract::ComparableString(" ../a//b/./c/.. ", true), "../a/b");
  EXPECT_EQ(livereplay::contract::ComparableString(" A  b ", false), "A  b");
  EXPECT_EQ(livereplay::contract::ComparableString("  ", true), "");
  EXPECT_EQ(livereplay::contract::StringSetForTesting({"b\\c", "b/c/", " ", "a"}, true),
            (StringList{"a", "b/c"}));
}

}  // namespace
}  // namespace vellora::test
