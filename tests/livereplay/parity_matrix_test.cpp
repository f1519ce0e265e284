// The parity matrix: the search for the file, its check against the catalog, and its entry and
// status readers.
#include "livereplay/contract/parity_matrix.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "harness.h"
#include "jsonx/writer.h"
#include "livereplay/contract/parity_files.h"
#include "parity_fixture.h"

namespace vellora::test {
namespace {

using livereplay::contract::StringList;

// Tests how the parity matrix file is found, compared with the built-in catalog and read back as
// statuses and entries. The search tests put small files in a project or in search folders and
// look at which path is returned; the contract tests take a matching fixture, break it, write it
// and compare the exact list of issues. Both depend on the files, the environment and the search
// folders in force when the call is made, so the setup has to come first and a folder override has
// to stay alive until the last lookup.
constexpr std::string_view kMatrixName = "vador-setup-svc-parity-matrix.json";

// Gives the contract as printed JSON, which lets a test pin key order and left-out fields: a
// passed contract has no "issues", and one without a file has no "path".
std::string MatrixContractText(const std::string& project) {
  return jsonx::Marshal(ToJSON(livereplay::contract::MatrixContractStatus(project)));
}

TEST(LiveReplayParitySearch, PathAncestors) {
  // The list runs from the path itself up to "/" or ".", and an empty path gives an empty list.
  // Only the first item stays as typed: the trailing slash of "/a//b/" counts as an empty last
  // part, so its parent is the tidied "/a/b", then "/a" and "/".
  struct Case {
    std::string path;
    StringList want;
  } cases[] = {
      {"/srv/proj", {"/srv/proj", "/srv", "/"}},
      {"a/b", {"a/b", "a", "."}},
      {"/", {"/"}},
      {".", {"."}},
      {"", {}},
      {"/a//b/", {"/a//b/", "/a/b", "/a", "/"}},
  };
  for (const Case& c : cases) EXPECT_EQ(livereplay::contract::PathAncestors(c.path), c.want) << c.path;
}

TEST(LiveReplayParitySearch, PathUnderRoot) {
  // Both sides are trimmed, made absolute and freed of ".." before they are compared part by part.
  // So "/pq/x" is not under "/p" despite the shared prefix, "/p/../q/x" becomes "/q/x" and falls
  // outside, while "..x" is an ordinary name. A root counts as under itself; an empty path or a
  // blank root gives false.
  struct Case {
    std::string path, root;
    bool want;
  } cases[] = {
      {"/p/a/b.json", "/p", true}, {"/p", "/p/", true},        {" /p/x ", "/p", true},
      {"/p/../q/x", "/p", false},  {"/pq/x", "/p", false},     {"/q", "/p", false},
      {"", "/p", false},           {"/p/x", "  ", false},      {"/p/..x/y", "/p", true},
      {"rel/x", "/w/rel", true},   {"/w/other", "rel", false},
  };
  // Sets the working folder to "/w", against which the relative rows resolve: "rel/x" becomes
  // "/w/rel/x", which lies under "/w/rel". It has to live through the loop.
  livereplay::contract::ScopedParitySearchFoldersForTesting folders("", "/w");
  for (const Case& c : cases)
    EXPECT_EQ(livereplay::contract::PathUnderRoot(c.path, c.root), c.want) << c.path << " in " << c.root;
}

TEST(LiveReplayParitySearch, CandidatePathsOfASearchFolder) {
  // The order is the priority. It differs from the order inside a project, where test-fixtures
  // comes after the two src/test/resources places.
  EXPECT_EQ(livereplay::contract::ParityMatrixCandidatePaths("/d"),
            (StringList{"/d/test-fixtures/vador/parity/vador-setup-svc-parity-matrix.json",
                        "/d/vl-metadata-service/src/test/resources/parity/vador-setup-svc-parity-matrix.json",
                        "/d/src/test/resources/parity/vador-setup-svc-parity-matrix.json"}));
}

class LiveReplayMatrixSearch : public LiveReplayTest {
 protected:
  // Returns an empty string when no place holds a matrix.
  std::string Found() const { return livereplay::contract::ParityMatrixPath(project_.path()); }
  // The content is a bare "{}" because the search goes by place and file type, not by what the
  // file says. The returned path is what Found is compared with.
  std::string Put(const TempDir& dir, std::string_view folder) const {
    return dir.Write(std::string(folder) + "/" + std::string(kMatrixName), "{}");
  }
};

// Files are added from the lowest priority to the highest, and earlier ones stay in place, so each
// step proves that the new place beats those before it. Adding them the other way round would
// prove nothing.
TEST_F(LiveReplayMatrixSearch, ProjectPlacesInOrder) {
  // Holds only if the search folders outside the project have no matrix either.
  EXPECT_EQ(Found(), "");
  std::string outputs = Put(project_, "outputs/setup-svc-live-replay");
  EXPECT_EQ(Found(), outputs);
  std::string docs = Put(project_, "docs/specs");
  EXPECT_EQ(Found(), docs);
  std::string fixtures = Put(project_, "test-fixtures/vador/parity");
  EXPECT_EQ(Found(), fixtures);
  std::string src = Put(project_, "src/test/resources/parity");
  EXPECT_EQ(Found(), src);  // before test-fixtures in a project
  std::string service = Put(project_, "vl-metadata-service/src/test/resources/parity");
  EXPECT_EQ(Found(), service);
}

TEST_F(LiveReplayMatrixSearch, VariableFirstDirectoriesAndMissingFilesPassedOver) {
  std::string src = Put(project_, "src/test/resources/parity");
  TempDir elsewhere;
  // A variable that names a directory or a missing file is no error: the search goes on to the
  // project's own places.
  env_.Set("VELLORA_VADOR_PARITY_MATRIX_FILE", elsewhere.path());  // a directory
  EXPECT_EQ(Found(), src);
  env_.Set("VELLORA_VADOR_PARITY_MATRIX_FILE", elsewhere.Path("mistyped.json"));
  EXPECT_EQ(Found(), src);
  std::string named = elsewhere.Write("custom.json", "{}");
  // The value is trimmed, and the file may have any name; the fixed matrix name matters only for
  // the standard places.
  env_.Set("VELLORA_VADOR_PARITY_MATRIX_FILE", "  " + named + "  ");
  EXPECT_EQ(Found(), named);
}

TEST_F(LiveReplayMatrixSearch, RelativeVariableIsReportedAbsolute) {
  TempDir work;
  work.Write("cfg/m.json", "{}");
  livereplay::contract::ScopedParitySearchFoldersForTesting folders("", work.path());
  // The relative value is joined to the working folder set above and tidied, so "cfg/./m.json" is
  // reported as cfg/m.json under `work`.
  env_.Set("VELLORA_VADOR_PARITY_MATRIX_FILE", "cfg/./m.json");
  EXPECT_EQ(Found(), work.Path("cfg/m.json"));
  EXPECT_EQ(livereplay::contract::MatrixContractStatus(project_.path()).path, work.Path("cfg/m.json"));
}

TEST_F(LiveReplayMatrixSearch, SkillRootThenProgramThenWorkingFolderAncestors) {
  TempDir skill, program, work;
  // The first argument is the path of the program file, so the climb starts at its folder,
  // build/bin. Neither the program nor the folder a/b is created: the climb works on the path
  // text.
  livereplay::contract::ScopedParitySearchFoldersForTesting folders(program.Path("build/bin/vellora"),
                                                                    work.Path("a/b"));

  std::string in_work = Put(work, "test-fixtures/vador/parity");  // an ancestor of the working folder
  EXPECT_EQ(Found(), in_work);
  // As before, each new file outranks the ones already written: first the working folder's
  // ancestors, then the program's, then the skill root, and last the project itself.
  std::string in_program = Put(program, "src/test/resources/parity");  // an ancestor of build/bin
  EXPECT_EQ(Found(), in_program);
  // Folders are tried from the nearest outwards, so a copy beside the program beats one at the top
  // of the tree.
  std::string nearer = Put(program, "build/bin/vl-metadata-service/src/test/resources/parity");
  EXPECT_EQ(Found(), nearer);

  env_.Set("VELLORA_VADOR_SKILL_ROOT", skill.path());
  std::string skill_src = Put(skill, "src/test/resources/parity");
  EXPECT_EQ(Found(), skill_src);
  std::string skill_fixture = Put(skill, "test-fixtures/vador/parity");
  EXPECT_EQ(Found(), skill_fixture);  // a search folder's test-fixtures copy comes first

  // Even docs/specs, one of the later places within a project, comes before all the search
  // folders.
  std::string own = Put(project_, "docs/specs");
  EXPECT_EQ(Found(), own);
}

TEST_F(LiveReplayMatrixSearch, LinksAreFollowed) {
  TempDir elsewhere;
  std::string target = elsewhere.Write("real.json", "{}");
  project_.MakeDir("docs/specs");
  // A file link counts as a regular file, and the result is the path of the link, not of its
  // target.
  ASSERT_EQ(::symlink(target.c_str(), project_.Path("docs/specs/vador-setup-svc-parity-matrix.json").c_str()),
            0);
  // test-fixtures ranks above docs/specs, but the linked folder has no vador/parity inside, so the
  // search moves on to docs/specs.
  ASSERT_EQ(::symlink(elsewhere.path().c_str(), project_.Path("test-fixtures").c_str()), 0);  // a folder link
  EXPECT_EQ(Found(), project_.Path("docs/specs/vador-setup-svc-parity-matrix.json"));
  project_.MakeDir("src/test/resources/parity/vador-setup-svc-parity-matrix.json");  // a directory: skipped
  EXPECT_EQ(Found(), project_.Path("docs/specs/vador-setup-svc-parity-matrix.json"));
}

class LiveReplayMatrixContract : public LiveReplayTest {
 protected:
  // Puts the matrix at the standard project place and returns the full path, as the contract
  // reports it.
  std::string Write(const ParityFixture& f) const {
    f.WriteMatrix(project_);
    return project_.Path(kParityMatrixRel);
  }
  livereplay::contract::MatrixContract Check() const {
    return livereplay::contract::MatrixContractStatus(project_.path());
  }
  // The 22 "<domain>: missing from parity matrix" issues after `first`.
  static StringList AllMissing(StringList first) {
    // Follows catalog order, because the issue lists are compared item by item and a different
    // order would fail.
    for (const auto& row : livereplay::contract::CatalogDomains())
      first.push_back(row.domain + ": missing from parity matrix");
    return first;
  }
};

TEST_F(LiveReplayMatrixContract, MatchingMatrixPasses) {
  std::string path = Write(ParityFixture::Matching());
  // The path is pasted into the expected JSON unescaped, so it must not contain characters that
  // JSON would escape.
  EXPECT_EQ(MatrixContractText(project_.path()), R"({"path":")" + path + R"(","status":"passed"})");
}

TEST_F(LiveReplayMatrixContract, NoMatrix) {
  EXPECT_EQ(MatrixContractText(project_.path()),
            R"({"status":"blocked","issues":["missing parity matrix file"]})");
}

TEST_F(LiveReplayMatrixContract, UnusableFileStopsAtOneIssue) {
  std::string path = project_.Path(kParityMatrixRel);
  // Broken JSON, a list and a bare string all end with the same single issue, without the 22
  // missing-domain issues. A top-level null is treated differently: it counts as a matrix without
  // domains, as NoDomainsReportsEveryCatalogDomain shows.
  struct Case {
    std::string content;
    std::string issue;
  } cases[] = {
      {"{\"domains\": [", "invalid JSON in " + path},
      {"[]", "invalid JSON in " + path},
      {"\"text\"", "invalid JSON in " + path},
  };
  for (const Case& c : cases) {
    // Each pass overwrites the same file, so a check sees only its own content.
    project_.Write(kParityMatrixRel, c.content);
    auto contract = Check();
    EXPECT_EQ(contract.path, path);
    EXPECT_EQ(contract.status, "blocked");
    EXPECT_EQ(contract.issues, StringList{c.issue}) << c.content;
  }
}

TEST_F(LiveReplayMatrixContract, UnreadableFileCarriesNoSystemError) {
  // Reading the process's own memory file fails although it exists and is no directory.
  project_.MakeDir("docs/specs");
  std::string path = project_.Path("docs/specs/vador-setup-svc-parity-matrix.json");
  // Needs Linux's /proc. The link gives the unreadable file the name the search looks for, and the
  // issue then names the link rather than /proc/self/mem.
  ASSERT_EQ(::symlink("/proc/self/mem", path.c_str()), 0);
  auto contract = Check();
  EXPECT_EQ(contract.issues, StringList{"cannot read " + path});
  EXPECT_EQ(contract.status, "blocked");
}

TEST_F(LiveReplayMatrixContract, NoDomainsReportsEveryCatalogDomain) {
  // "domains" must be a list holding objects. An object in its place counts as no domains, and so
  // does [1, "x"], whose items are not objects.
  for (std::string content :
       {R"({"domains": []})", "null", R"({"domains": {"objects": {}}})", R"({"domains": [1, "x"]})"}) {
    project_.Write(kParityMatrixRel, content);
    auto contract = Check();
    EXPECT_EQ(contract.issues, AllMissing({"missing domains"})) << content;
    // One "missing domains" issue plus one for each of the 22 catalog domains.
    EXPECT_EQ(contract.issues.size(), 23u);
  }
}

TEST_F(LiveReplayMatrixContract, DomainNamesAliasesAndDuplicates) {
  ParityFixture f = ParityFixture::Matching();
  // `roles` and `objects` refer to elements inside the matrix array, and the push_back calls below
  // may move those elements, so neither may be used after that point.
  nlohmann::json& roles = f.Entry("roles");
  roles.erase("domain");
  roles["name"] = "role";  // named by "name" alone, through an alias
  nlohmann::json& objects = f.Entry("objects");
  // Names are case-sensitive, so this one edit causes two issues: "Objects" is unexpected and
  // "objects" is missing.
  objects["domain"] = "Objects";
  nlohmann::json duplicate = f.Entry("fields");
  duplicate["operations"] = {"query"};  // the second entry is not checked
  f.matrix["domains"].push_back(duplicate);
  f.matrix["domains"].push_back({{"status", "covered"}});
  // A blank "domain" falls back to "name", so this entry is reported as reports-x; the one before
  // it has neither and gets the issue without a name.
  f.matrix["domains"].push_back({{"domain", "  "}, {"name", "reports-x"}});
  Write(f);
  // Issues about entries come first, in file order; catalog domains that were not found follow at
  // the end.
  EXPECT_EQ(Check().issues, (StringList{"Objects: unexpected domain", "fields: duplicate domain",
                                        "domain entry missing domain", "reports-x: unexpected domain",
                                        "objects: missing from parity matrix"}));
}

TEST_F(LiveReplayMatrixContract, EntryChecksInOrder) {
  // The validation-rules entry as an operator would write it: lists in any order.
  nlohmann::json entry = {
      {"domain", "validation-rules"},
      {"operations", {"query", "delete", "update", "create"}},
      {"requiredTables", {"tp_sys_validaterule"}},
      {"runtimeEffects", {"hard-delete-cleanup", "validation-rule-row-lifecycle"}},
      {"queryReadbackExpectations", {"active-error-message-readback", "validation-rule-row-readback"}},
      {"setupSvcReferences", {"x"}},
      {"queryIncluded", true},
      {"currentStatus", "anything"}};
  // Picks the row by position, so the next line stops the test if the catalog order changes.
  // `auto` copies the row, which therefore stays valid through the loop.
  auto row = livereplay::contract::CatalogDomains()[9];
  ASSERT_EQ(row.domain, "validation-rules");
  // The unpatched entry has no issues, so whatever a case below reports comes from its patch.
  EXPECT_EQ(livereplay::contract::MatrixDomainIssues(entry, row), StringList{});

  // References are checked before queryIncluded, then the lists, each in the order missing,
  // unexpected, duplicate. An empty or non-list value gives two issues: one for the field and one
  // naming the absent values. For requiredTables the padded name is trimmed and matches; the other
  // five items are all listed as unexpected, repeats included, but as duplicates tp_x and tp_y
  // appear once each. queryIncluded must be a boolean: "true" and 1 count as missing.
  struct Case {
    std::string name;
    // A null inside a list is not a removal, so the first case really leaves a list with a blank
    // and a null, and neither counts as a reference.
    nlohmann::json patch;  // merged into the entry; null removes a key
    StringList want;
  } cases[] = {
      {"no references",
       {{"setupSvcReferences", {" ", nullptr}}},
       {"validation-rules: missing setupSvcReferences"}},
      {"empty effects",
       {{"runtimeEffects", nlohmann::json::array()}},
       {"validation-rules: missing runtimeEffects",
        "validation-rules: missing runtimeEffects validation-rule-row-lifecycle,hard-delete-cleanup"}},
      {"effects not a list",
       {{"runtimeEffects", "validation-rule-row-lifecycle"}},
       {"validation-rules: missing runtimeEffects",
        "validation-rules: missing runtimeEffects validation-rule-row-lifecycle,hard-delete-cleanup"}},
      {"readback case differs",
       {{"queryReadbackExpectations", {"Validation-Rule-Row-Readback", "active-error-message-readback"}}},
       {"validation-rules: missing queryReadbackExpectations validation-rule-row-readback",
        "validation-rules: unexpected queryReadbackExpectations Validation-Rule-Row-Readback"}},
      {"queryIncluded as text", {{"queryIncluded", "true"}}, {"validation-rules: missing queryIncluded"}},
      {"queryIncluded absent", {{"queryIncluded", nullptr}}, {"validation-rules: missing queryIncluded"}},
      {"queryIncluded false", {{"queryIncluded", false}}, {"validation-rules: queryIncluded must be true"}},
      {"blank status", {{"currentStatus", "  "}, {"status", ""}}, {"validation-rules: missing status"}},
      {"operations repeated and extra",
       {{"operations", {"create", "create", "rename", "update", "query"}}},
       {"validation-rules: missing operations delete", "validation-rules: unexpected operations rename",
        "validation-rules: duplicate operations create"}},
      {"tables",
       {{"requiredTables", {" tp_sys_validaterule ", "tp_x", "tp_x", "tp_y", "tp_y", "tp_x"}}},
       {"validation-rules: unexpected requiredTables tp_x,tp_x,tp_y,tp_y,tp_x",
        "validation-rules: duplicate requiredTables tp_x,tp_y"}},
      {"all at once",
       {{"setupSvcReferences", nullptr}, {"queryIncluded", 1}, {"operations", nullptr}},
       {"validation-rules: missing setupSvcReferences", "validation-rules: missing queryIncluded",
        "validation-rules: missing operations",
        "validation-rules: missing operations create,update,delete,query"}},
  };
  for (const Case& c : cases) {
    // merge_patch changes its target, so each case works on a new copy; otherwise the patches
    // would pile up. Lists are replaced whole, not merged.
    nlohmann::json broken = entry;
    broken.merge_patch(c.patch);
    EXPECT_EQ(livereplay::contract::MatrixDomainIssues(broken, row), c.want) << c.name;
  }
}

TEST_F(LiveReplayMatrixContract, ContractCollectsEntryIssuesInCatalogOrder) {
  ParityFixture f = ParityFixture::Matching();
  // Broken in the reverse of the expected order, so the result cannot come from the order of the
  // edits.
  f.Entry("reports")["queryIncluded"] = false;
  f.Entry("objects").erase("status");
  Write(f);
  auto contract = Check();
  EXPECT_EQ(contract.status, "blocked");
  EXPECT_EQ(contract.issues, (StringList{"objects: missing status", "reports: queryIncluded must be true"}));
}

TEST_F(LiveReplayMatrixContract, StatusesAndItems) {
  // No matrix has been written yet, and the result still has all 22 catalog domains, with objects
  // as "covered".
  auto statuses = livereplay::contract::MatrixStatuses(project_.path());
  EXPECT_EQ(statuses.size(), 22u);
  EXPECT_EQ(statuses["objects"], "covered");

  ParityFixture f = ParityFixture::Matching();
  f.Entry("fields").erase("status");
  // "currentStatus" is read when "status" is absent, then trimmed and lowercased: " Verified "
  // becomes "verified".
  f.Entry("fields")["currentStatus"] = " Verified ";
  f.Entry("objects").erase("status");  // no status: stays covered
  f.matrix["domains"].push_back({{"domain", "role"}, {"status", "Blocked"}, {"marker", 2}});
  f.matrix["domains"].push_back({{"domain", "custom-things"}, {"status", "covered"}});
  f.matrix["domains"].push_back({{"name", ""}, {"status", "verified"}});
  std::string path = Write(f);

  statuses = livereplay::contract::MatrixStatuses(project_.path());
  // 22 catalog domains plus custom-things. The "role" entry is folded into roles through the
  // alias, and the entry with an empty name is dropped.
  EXPECT_EQ(statuses.size(), 23u);
  EXPECT_EQ(statuses["fields"], "verified");
  EXPECT_EQ(statuses["objects"], "covered");
  EXPECT_EQ(statuses["roles"], "blocked");  // the later entry wins
  EXPECT_EQ(statuses["custom-things"], "covered");

  // Takes the path of the matrix file, not of the project, and trims it.
  auto items = livereplay::contract::MatrixDomainItems(" " + path + " ");
  EXPECT_EQ(items.size(), 23u);
  // The marker exists only in the later "role" entry, so that entry is the one kept under roles.
  EXPECT_EQ(items["roles"].value("marker", 0), 2);
  EXPECT_TRUE(items.contains("custom-things"));
  EXPECT_TRUE(livereplay::contract::MatrixDomainItems("").empty());
  EXPECT_TRUE(livereplay::contract::MatrixDomainItems(project_.Path("none.json")).empty());

  project_.Write(kParityMatrixRel, "[1]");
  // Same path, new content: fields was "verified" a moment ago and is "covered" again, so an
  // unusable file brings back the defaults and no earlier result is reused.
  EXPECT_EQ(livereplay::contract::MatrixStatuses(project_.path())["fields"], "covered");
  EXPECT_TRUE(livereplay::contract::MatrixDomainItems(path).empty());
}

}  // namespace
}  // namespace vellora::test
