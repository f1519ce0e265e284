// The replay test evidence: the search for the file and for the parity test sources, the check of
// its domains and of each named test method, and the readers of its entries.
#include "livereplay/contract/test_evidence.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "harness.h"
#include "jsonx/writer.h"
#include "parity_fixture.h"

namespace vellora::test {
namespace {

using livereplay::contract::StringList;

// Check runs afresh on whatever is on disk and in the environment at the time of the call, so a
// test writes its files first and calls Check again after each change. An evidence value taken
// earlier does not follow later writes.
class LiveReplayTestEvidence : public LiveReplayTest {
 protected:
  livereplay::contract::TestEvidence Check() const {
    return livereplay::contract::TestEvidenceStatus(project_.path());
  }
  // Comparing the whole marshalled text also pins the key order and which keys are left out: the
  // path keys when nothing was found, and the issues key when the check passed.
  std::string Text() const { return jsonx::Marshal(ToJSON(Check())); }
  // The 22 "<domain>: missing test evidence domain" issues, without `except`.
  static StringList AllMissing(std::string_view except = "") {
    StringList out;
    // Follows the catalog's order, and the comparisons are between whole lists, so the check must
    // report missing domains in that same order.
    for (const auto& row : livereplay::contract::CatalogDomains()) {
      if (row.domain != except) out.push_back(row.domain + ": missing test evidence domain");
    }
    return out;
  }
};

TEST_F(LiveReplayTestEvidence, NoFile) {
  EXPECT_EQ(Text(), R"({"status":"blocked","domains":0,"operations":0,"testSourceStatus":"not_checked",)"
                    R"("testSourceChecks":0,"issues":["missing vador-parity-test-evidence.json"]})");
}

TEST_F(LiveReplayTestEvidence, MatchingEvidenceAndSourcesPass) {
  // Both the evidence and the sources go below the service folder, so this also covers finding
  // them there and not at the project root.
  ParityFixture::Matching().WriteAll(project_, "vl-metadata-service/");
  std::string path = project_.Path("vl-metadata-service/" + std::string(kParityEvidenceRel));
  std::string sources = project_.Path("vl-metadata-service/" + std::string(kParitySourceRel));
  EXPECT_EQ(Text(), R"({"path":")" + path +
                        R"(","status":"passed","domains":22,"operations":97,"testSourcePath":")" + sources +
                        R"(","testSourceStatus":"passed","testSourceChecks":97})");
}

TEST_F(LiveReplayTestEvidence, UnreadableOrUnparsableFile) {
  // Valid JSON whose top level is an array. The sources are written as well, so the status
  // not_checked shows that a parse failure ends the check before any source folder is looked for.
  std::string path = project_.Write("docs/specs/vador-parity-test-evidence.json", "[1]");
  ParityFixture::Matching().WriteSources(project_);
  auto evidence = Check();
  EXPECT_EQ(evidence.issues, StringList{"parse " + path + ": expected a JSON object, found an array"});
  EXPECT_EQ(evidence.testSourceStatus, "not_checked");
  EXPECT_EQ(evidence.testSourcePath, "");

  project_.Write("docs/specs/vador-parity-test-evidence.json", "{\"domains\": [");
  evidence = Check();
  // The text after the prefix is the parser's own, so only the prefix and the presence of some
  // detail behind it are compared.
  ASSERT_EQ(evidence.issues.size(), 1u);
  EXPECT_TRUE(evidence.issues[0].starts_with("parse " + path + ": ")) << evidence.issues[0];
  EXPECT_GT(evidence.issues[0].size(), ("parse " + path + ": ").size());

  // A well-formed file at another location, to show that a failed read of the first file is
  // reported and not passed over in favour of the next one.
  project_.Write("outputs/setup-svc-live-replay/vador-parity-test-evidence.json", "{}");
  std::remove(path.c_str());
  // Opening this link works but reading from offset 0 fails, because address 0 is not mapped; that
  // reaches the read error and not the missing file case. The old file has to be removed first,
  // since symlink fails on an existing path.
  ASSERT_EQ(::symlink("/proc/self/mem", path.c_str()), 0);
  evidence = Check();
  ASSERT_EQ(evidence.issues.size(), 1u);
  EXPECT_TRUE(evidence.issues[0].starts_with("read " + path + ": ")) << evidence.issues[0];
  EXPECT_EQ(evidence.status, "blocked");
  EXPECT_EQ(evidence.testSourceStatus, "not_checked");
}

TEST_F(LiveReplayTestEvidence, EntryIssuesInFileOrder) {
  ParityFixture f = ParityFixture::Matching();
  nlohmann::json& objects = f.Evidence("objects");
  objects["operationEvidence"][0].erase("testMethod");               // objects/create
  objects["operationEvidence"][1]["testClass"] = "  ";               // objects/update
  objects["operationEvidence"][2]["testMethod"] = "deleteMissing";   // objects/delete
  objects["operationEvidence"][3]["testClass"] = "NoSuchClassTest";  // objects/physical-purge
  objects["operationEvidence"][4]["operation"] = " ";                // not counted
  objects["operationEvidence"].push_back("not an object");           // skipped
  f.Evidence("fields")["domain"] = "field";                          // an alias
  // The entry above now says "field", which stands for the same domain, so this one is the
  // duplicate. Its operation "x" is not added to the total.
  f.evidence["domains"].push_back({{"domain", "fields"}, {"operationEvidence", {{{"operation", "x"}}}}});
  // The domain is given under "name" here, and the check takes that key too: no "missing domain"
  // issue arises from this entry.
  f.evidence["domains"].push_back({{"name", "custom-things"}});  // accepted, counted
  f.evidence["domains"].push_back({{"domain", ""}});
  std::string& roles = f.sources["RolesParityReplayTest"];
  // 17 is the length of "void createRoles(". The second blank is enough to make the method count
  // as missing, although Java would read both forms alike.
  roles.replace(roles.find("void createRoles("), 17, "void  createRoles(");
  f.WriteAll(project_);

  auto evidence = Check();
  std::string root = project_.Path(kParitySourceRel);
  // The issues come in the order of the entries, not grouped by kind: the roles issue stands
  // before those of the entries appended at the end.
  EXPECT_EQ(
      evidence.issues,
      (StringList{"objects/create: missing testMethod", "objects/update: missing testClass",
                  "objects/delete: missing replay test method ObjectsParityReplayTest.deleteMissing",
                  "objects/physical-purge: missing replay test source " + root + "/NoSuchClassTest.java",
                  "objects: test evidence entry missing operation",
                  "roles/create: missing replay test method RolesParityReplayTest.createRoles",
                  "fields: duplicate test evidence domain", "test evidence domain missing domain"}));
  EXPECT_EQ(evidence.status, "blocked");
  EXPECT_EQ(evidence.testSourceStatus, "blocked");
  // The 22 catalog domains plus custom-things. The repeated fields entry and the one with an empty
  // domain are not counted.
  EXPECT_EQ(evidence.domains, 23);
  EXPECT_EQ(evidence.operations, 96);        // 97 less the blank objects operation
  // 97 - 3 = 94. The unknown method and the unknown class still count, because a check is counted
  // when it is made, not when it succeeds.
  EXPECT_EQ(evidence.testSourceChecks, 94);  // less the blank one and the two without class or method
}

TEST_F(LiveReplayTestEvidence, EmptyDomainsWithAndWithoutSources) {
  project_.Write(kParityEvidenceRel, R"({"domains": []})");
  auto evidence = Check();
  EXPECT_EQ(evidence.issues, AllMissing());
  EXPECT_EQ(evidence.testSourceStatus, "not_found");
  EXPECT_EQ(evidence.testSourceChecks, 0);

  // The folder exists but is empty. The issue list stays at 22, while the source status moves from
  // not_found to blocked.
  project_.MakeDir(kParitySourceRel);
  evidence = Check();
  EXPECT_EQ(evidence.issues.size(), 22u);
  EXPECT_EQ(evidence.testSourceStatus, "blocked");

  // A domain without operations counts and gives no issue of its own.
  project_.Write(kParityEvidenceRel, R"({"domains": [{"domain": "objects"}]})");
  evidence = Check();
  EXPECT_EQ(evidence.domains, 1);
  EXPECT_EQ(evidence.issues, AllMissing("objects"));
}

TEST_F(LiveReplayTestEvidence, MissingSourceFolderStillReportsMissingNames) {
  ParityFixture f = ParityFixture::Matching();
  f.Evidence("menus")["operationEvidence"][0].erase("testClass");
  f.WriteEvidence(project_);
  auto evidence = Check();
  // The list holds this single issue, so the absent source folder adds none of its own and the
  // other entries are not reported as lacking a source.
  EXPECT_EQ(evidence.issues, StringList{"menus/create: missing testClass"});
  EXPECT_EQ(evidence.testSourceStatus, "not_found");
  EXPECT_EQ(evidence.testSourceChecks, 0);
}

TEST(LiveReplayTestEvidenceSource, MethodPattern) {
  TempDir dir;
  // The search works on the raw text: "void", then exactly one blank or line feed, then the name
  // with the parenthesis directly behind it. It does not parse Java, so a match inside a comment
  // counts.
  struct Case {
    std::string name, text;
    bool found;
  } cases[] = {
      {"one blank", "public void createObjects() {}", true},
      {"line feed", "public void\ncreateObjects(int a) {}", true},
      {"two blanks", "public void  createObjects() {}", false},
      {"tab", "public void\tcreateObjects() {}", false},
      {"blank before paren", "public void createObjects () {}", false},
      {"prefix of a longer name", "void createObjectsLater() {}", false},
      {"in a comment", "// void createObjects(", true},
  };
  for (const Case& c : cases) {
    // Each case overwrites the same file, so the result must come from a fresh read. The slash in
    // the class name "pkg/T" leads to a subfolder.
    dir.Write("pkg/T.java", c.text);
    std::string issue = livereplay::contract::TestEvidenceSourceIssue(dir.path(), "pkg/T", "createObjects");
    EXPECT_EQ(issue, c.found ? "" : "missing replay test method pkg/T.createObjects") << c.name;
  }
}

TEST(LiveReplayTestEvidenceSource, ClassPathNeverLeavesTheSourceFolder) {
  TempDir outside;
  // This file exists and holds the wanted method, so a "missing" answer for it can only come from
  // the path check.
  outside.Write("src/Secret.java", "void createObjects() {}");
  std::string root = outside.MakeDir("src/parity");
  EXPECT_EQ(livereplay::contract::TestEvidenceSourceIssue(root, "../Secret", "createObjects"),
            "missing replay test source " + outside.path() + "/src/Secret.java");
  outside.Write("src/parity/etc/Real.java", "void createObjects() {}");
  // A leading slash does not make the class path absolute; it is still joined below the root,
  // giving src/parity/etc/Real.java.
  EXPECT_EQ(livereplay::contract::TestEvidenceSourceIssue(root, "/etc/Real", "createObjects"), "");
  // The path starts inside the root and leaves it only once the dots are resolved, so the check
  // has to look at the resolved path and not just at its beginning.
  EXPECT_EQ(livereplay::contract::TestEvidenceSourceIssue(root, "etc/../../Secret", "createObjects"),
            "missing replay test source " + outside.path() + "/src/Secret.java");
}

TEST(LiveReplayTestEvidenceSource, RootBesideTheEvidenceFile) {
  // The root is worked out from the path text: the part up to src/test is kept and the Java folder
  // put behind it. Dots and doubled slashes are resolved, a relative path stays relative, and a
  // blank path or another layout gives an empty string.
  struct Case {
    std::string path, want;
  } cases[] = {
      {"/t/src/test/resources/parity/vador-parity-test-evidence.json",
       "/t/src/test/java/com/vellora/metadata/parity"},
      {"/t/x/../src/test/resources/parity//vador-parity-test-evidence.json",
       "/t/src/test/java/com/vellora/metadata/parity"},
      {"src/test/resources/parity/vador-parity-test-evidence.json",
       "src/test/java/com/vellora/metadata/parity"},
      {"/t/docs/specs/vador-parity-test-evidence.json", ""},
      {"  ", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(livereplay::contract::TestEvidenceSourceRootFromEvidencePath(c.path), c.want) << c.path;
  EXPECT_EQ(livereplay::contract::TestEvidenceSourceCandidatePaths("/d"),
            (StringList{"/d/vl-metadata-service/src/test/java/com/vellora/metadata/parity",
                        "/d/src/test/java/com/vellora/metadata/parity"}));
}

TEST_F(LiveReplayTestEvidence, SourceSearchOutsideAndInsideTheProject) {
  TempDir other, skill, program, work;
  // Sets the program and working folders for the search, so that sources near the real test binary
  // cannot change the result. It must stand before the first call of root.
  livereplay::contract::ScopedParitySearchFoldersForTesting folders(program.Path("bin/vellora"), work.path());
  auto root = [&](const std::string& evidence) {
    return livereplay::contract::TestEvidenceSourceRoot(project_.path(), evidence);
  };
  // Another tree's standard layout: the folder beside the evidence file.
  std::string beside = other.MakeDir("tree/src/test/java/com/vellora/metadata/parity");
  std::string outside_file =
      other.Write("tree/src/test/resources/parity/vador-parity-test-evidence.json", "{}");
  EXPECT_EQ(root(outside_file), beside);

  // Outside the project: the evidence folder's ancestors, then skill root, program, working folder.
  std::string loose = other.Write("loose/deep/vador-parity-test-evidence.json", "{}");
  // From here the folders are created from the lowest rank to the highest and none is removed, so
  // each new one must win over all those before it.
  std::string work_sources = work.MakeDir("src/test/java/com/vellora/metadata/parity");
  EXPECT_EQ(root(loose), work_sources);
  // The program path is bin/vellora, yet the sources lie beside bin, so the search also climbs
  // from the program's folder.
  std::string program_sources =
      program.MakeDir("vl-metadata-service/src/test/java/com/vellora/metadata/parity");
  EXPECT_EQ(root(loose), program_sources);
  env_.Set("VELLORA_VADOR_SKILL_ROOT", skill.path());
  std::string skill_sources = skill.MakeDir("src/test/java/com/vellora/metadata/parity");
  EXPECT_EQ(root(loose), skill_sources);
  std::string ancestor_sources = other.MakeDir("loose/src/test/java/com/vellora/metadata/parity");
  EXPECT_EQ(root(loose), ancestor_sources);

  // Inside the project the search stops after the folder beside the file.
  std::string inside = project_.Write("docs/specs/vador-parity-test-evidence.json", "{}");
  // The skill, program and working folders all hold sources by now, and still none is used for a
  // file inside the project.
  EXPECT_EQ(root(inside), "");
  std::string project_sources = project_.MakeDir("src/test/java/com/vellora/metadata/parity");
  EXPECT_EQ(root(inside), project_sources);
  std::string service_sources =
      project_.MakeDir("vl-metadata-service/src/test/java/com/vellora/metadata/parity");
  // For an outside file, too, the project's own folders come before the ancestors of the evidence
  // file, and the service folder before the plain src folder.
  EXPECT_EQ(root(loose), service_sources);

  env_.Set("VELLORA_VADOR_PARITY_TEST_SOURCE_ROOT", other.Path("loose/deep/vador-parity-test-evidence.json"));
  EXPECT_EQ(root(loose), service_sources);  // a file is no source folder
  // The blanks around the value are trimmed, and the named folder is taken as it is, without the
  // standard layout below it.
  env_.Set("VELLORA_VADOR_PARITY_TEST_SOURCE_ROOT", " " + other.path() + " ");
  EXPECT_EQ(root(loose), other.path());
}

TEST_F(LiveReplayTestEvidence, VariableNamesAFileOfAnotherTree) {
  TempDir other;
  ParityFixture::Matching().WriteAll(other);
  env_.Set("VELLORA_VADOR_PARITY_TEST_EVIDENCE_FILE", other.Path(kParityEvidenceRel));
  // Only the evidence is written to the project, not the sources, so a passed status depends on
  // the sources of the other tree.
  ParityFixture::Matching().WriteEvidence(project_);  // the variable comes first
  auto evidence = Check();
  EXPECT_EQ(evidence.path, other.Path(kParityEvidenceRel));
  EXPECT_EQ(evidence.testSourcePath, other.Path(kParitySourceRel));
  EXPECT_EQ(evidence.status, "passed");
  EXPECT_EQ(livereplay::contract::TestEvidenceCandidatePaths("/d")[0],
            "/d/test-fixtures/vador/parity/vador-parity-test-evidence.json");
}

TEST_F(LiveReplayTestEvidence, EntryReaders) {
  ParityFixture f = ParityFixture::Matching();
  // "object" falls under the key objects, and this later entry replaces the earlier one instead of
  // adding to it. Of its five items two remain: " create " is trimmed, the repeated "create" is
  // kept, and the empty, non-object and operation-less ones are dropped.
  f.evidence["domains"].push_back({{"domain", "object"},
                                   {"operationEvidence",
                                    {{{"operation", " create "}},
                                     {{"operation", ""}},
                                     7,
                                     {{"operation", "create"}},
                                     {{"testClass", "X"}}}}});
  // A string where the list should be gives no operations, but the domain still gets its item: 22
  // + 1 = 23.
  f.evidence["domains"].push_back({{"domain", "custom"}, {"operationEvidence", "create"}});
  f.WriteEvidence(project_);
  auto items = livereplay::contract::TestEvidenceDomainItems(project_.Path(kParityEvidenceRel));
  EXPECT_EQ(items.size(), 23u);
  EXPECT_EQ(livereplay::contract::TestEvidenceOperations(items["objects"]), (StringList{"create", "create"}));
  EXPECT_EQ(livereplay::contract::TestEvidenceOperations(items["custom"]), StringList{});
  EXPECT_EQ(livereplay::contract::TestEvidenceOperations(items["fields"]),
            (StringList{"create", "update", "delete", "query"}));
  EXPECT_TRUE(livereplay::contract::TestEvidenceDomainItems("").empty());
}

}  // namespace
}  // namespace vellora::test
