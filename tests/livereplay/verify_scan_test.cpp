// The evidence scan through `vellora scan vador <project> setup-svc-live-replay-evidence`: over a
// passing tree from the evidence-tree builder with a matching parity matrix, and with one thing
// broken at a time in the manifest head, its domain and operation lists, the listed files and
// the files' content.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "base/files.h"
#include "harness.h"
#include "livereplay/verify/evidence_scan.h"
#include "parity_fixture.h"
#include "support/golden.h"
#include "verify_tree.h"

namespace vellora::test {
namespace {

using livereplay::contract::StringList;
using nlohmann::json;
using nlohmann::ordered_json;

// Where the builder's tree holds its manifest, and where the scan looks when no manifest argument
// is given.
constexpr const char* kManifestRel = "outputs/setup-svc-live-replay/manifest.json";

// Each test starts from a passing tree in memory, changes one part of it and calls Scan, which
// writes the tree and runs the command. Damage that the builder cannot express is done on disk,
// and the file is then erased from tree_.files so that Scan does not write the good one back.
class LiveReplayVerifyScan : public LiveReplayTest {
 protected:
  // The tree takes the project path, which exists by now because project_ belongs to the base
  // class. The matrix is written once, here, and not by Scan, so a test that removes it finds it
  // still gone when the scan runs.
  LiveReplayVerifyScan() : tree_(EvidenceTree::Passing(project_.path())) {
    ParityFixture::Matching().WriteMatrix(project_);
  }

  // Writes the tree and runs the scan; the printed document, or null when the scan failed.
  json Scan(std::vector<std::string> extra = {}, std::string word = "setup-svc-live-replay-evidence") {
    tree_.Write(project_.path());
    std::vector<std::string> words{"scan", "vador", project_.path(), word};
    // The extra words follow the scan word, so the first of them stands where the manifest
    // argument is read.
    words.insert(words.end(), extra.begin(), extra.end());
    last_ = Run(words);
    // A scan that finds blocking issues still exits with 0. Null therefore means that the command
    // itself failed, and tests of blocked results can read the document as usual.
    if (last_.status != 0) return nullptr;
    EXPECT_EQ(last_.err, "");
    return json::parse(last_.out);
  }

  // Returns a copy of the first entry whose name matches exactly, or null when there is none.
  static json DomainOf(const json& result, std::string_view domain) {
    for (const json& d : result["domains"])
      if (d["domain"] == domain) return d;
    return nullptr;
  }
  // The failed operation entry of one operation in one domain.
  static json FailedOf(const json& result, std::string_view domain, std::string_view op) {
    // The list is absent when nothing failed, and the empty default then leads to null. The domain
    // itself must be in the result, because value() throws on a null.
    for (const json& o : DomainOf(result, domain).value("failedOperations", json::array()))
      if (o["operation"] == op) return o;
    return nullptr;
  }

  EvidenceTree tree_;
  // Kept from the latest Scan, so a test can look at the status, the error text and the printed
  // key order that the parsed document does not hold.
  CliResult last_;
};

TEST_F(LiveReplayVerifyScan, PassingTreePasses) {
  // The scan word is matched without regard to case, and the other words are further names for the
  // same scan.
  for (const char* word : {"setup-svc-live-replay-evidence", "SETUP-SVC-LIVE-REPLAY-VERIFY",
                           "parity-live-replay-evidence", "setup-svc-parity-replay-evidence"}) {
    json r = Scan({}, word);
    ASSERT_EQ(last_.status, 0) << word << last_.err;
    EXPECT_EQ(r["status"], "passed") << word;
    EXPECT_FALSE(r.contains("blockingIssues")) << r["blockingIssues"];
    // The totals are fixed numbers, so adding a domain or an operation to the catalog means
    // changing them here and in the other tests that count 22 or 97.
    EXPECT_EQ(r["totals"], (json{{"domains", 22},
                                 {"operations", 97},
                                 {"verifiedDomains", 22},
                                 {"verifiedOperations", 97},
                                 {"missingDomains", 0},
                                 {"missingOperations", 0},
                                 {"failedOperations", 0}}));
  }
  // Parsed again as ordered_json, because plain json sorts its keys and would hide the printed
  // order.
  ordered_json printed = ordered_json::parse(last_.out);
  StringList keys;
  for (const auto& [key, value] : printed.items()) keys.push_back(key);
  EXPECT_EQ(keys, (StringList{"mode", "project", "readOnly", "status", "manifestPath", "contractVersion",
                              "contractFingerprint", "matrixContract", "totals", "domains", "notes"}));
  // The last run used the word setup-svc-parity-replay-evidence, so the mode printed is the main
  // name whichever word was typed.
  EXPECT_EQ(printed["mode"], "setup-svc-live-replay-evidence");
  EXPECT_EQ(printed["readOnly"], true);
  EXPECT_EQ(printed["manifestPath"], project_.Path(kManifestRel));
  EXPECT_EQ(printed["matrixContract"]["status"], "passed");
  EXPECT_EQ(printed["notes"].size(), 3u);
  ordered_json first = printed["domains"][0];
  // A verified domain prints these four keys and no lists of missing or failed operations. The
  // expected list is taken from the result itself, so what is checked is the shape and that both
  // lists are equal. Comparing the dumps makes key order count.
  EXPECT_EQ(first.dump(), ordered_json({{"domain", "objects"},
                                        {"status", "verified"},
                                        {"expectedOperations", first["expectedOperations"]},
                                        {"verifiedOperations", first["expectedOperations"]}})
                              .dump());
}

TEST_F(LiveReplayVerifyScan, ManifestArgument) {
  std::string moved = "evidence/other-manifest.json";
  // The tree has to be on disk before its manifest can be read back and copied to the other place.
  tree_.Write(project_.path());
  project_.Write(moved, project_.Read(kManifestRel));
  // A leading "@" and a leading blank are dropped, and an absolute path is taken as it is. The
  // three forms give the same manifestPath.
  for (const std::string& arg : {"@" + moved, " " + moved, project_.Path(moved)}) {
    json r = Scan({arg});
    ASSERT_EQ(last_.status, 0) << arg << last_.err;
    EXPECT_EQ(r["manifestPath"], project_.Path(moved)) << arg;
    EXPECT_EQ(r["status"], "passed") << arg;
  }
  // The word after the scan word is the manifest, whatever it looks like, but "--help", which
  // asks for the usage wherever it stands.
  json r = Scan({"-help"});
  EXPECT_EQ(last_.status, 1);
  EXPECT_EQ(last_.out, "");
  EXPECT_NE(last_.err.find("-help"), std::string::npos) << last_.err;
  // Goes through Run, since Scan would parse the output as JSON and the usage text is not JSON.
  CliResult help = Run({"scan", "vador", project_.path(), "setup-svc-live-replay-evidence", "--help"});
  EXPECT_EQ(help.status, 0) << help.err;
  EXPECT_NE(help.out.find("Usage:"), std::string::npos) << help.out;
}

TEST_F(LiveReplayVerifyScan, ManifestThatCannotBeUsedFailsTheScan) {
  struct Case {
    const char* content;  // nullptr: no manifest
    const char* error;
  } cases[] = {
      {nullptr, "no such file or directory"},
      {"{\"mode\": ", ": JSON file is invalid: "},
      {"[1, 2]", ": JSON file is invalid: "},
  };
  for (const Case& c : cases) {
    // Restores the good manifest before each case breaks it again, so no case depends on the one
    // before.
    tree_.Write(project_.path());
    if (c.content == nullptr) {
      std::remove(project_.Path(kManifestRel).c_str());
    } else {
      project_.Write(kManifestRel, c.content);
    }
    std::vector<std::string> words{"scan", "vador", project_.path(), "setup-svc-live-replay-evidence"};
    // Run is called directly because Scan would write the tree first and undo the damage.
    CliResult r = Run(words);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    if (c.content != nullptr) {
      // For a manifest that exists, the message names its full path. The array [1, 2] is valid
      // JSON but gets the same error, since a manifest must be an object.
      EXPECT_NE(r.err.find(project_.Path(kManifestRel) + ": JSON"), std::string::npos);
    }
  }
}

TEST_F(LiveReplayVerifyScan, ManifestHead) {
  // A null manifest does not fail the scan as an array does: it is judged as one with no fields,
  // and everything it lacks is reported.
  tree_.manifest = nullptr;
  json r = Scan();
  ASSERT_EQ(last_.status, 0) << last_.err;
  StringList issues = r["blockingIssues"];
  // Five issues for the head and one for each of the 22 domains, the head first.
  ASSERT_EQ(issues.size(), 5u + 22u);
  EXPECT_EQ(StringList(issues.begin(), issues.begin() + 6),
            (StringList{"manifest: missing mode", "manifest: missing status",
                        "manifest: missing contractVersion", "manifest: missing contractFingerprint",
                        "manifest: missing project", "objects: missing domain evidence"}));
  EXPECT_EQ(r["totals"]["missingDomains"], 22);
  EXPECT_EQ(r["totals"]["missingOperations"], 97);
  EXPECT_EQ(r["totals"]["failedOperations"], 0);
  json objects = DomainOf(r, "objects");
  EXPECT_EQ(objects["status"], "missing");
  EXPECT_TRUE(objects["verifiedOperations"].is_null());
  EXPECT_EQ(objects["missingOperations"], objects["expectedOperations"]);

  tree_ = EvidenceTree::Passing(project_.path());
  tree_.manifest["mode"] = "setup-svc-live-replay-evidence-bundle";
  // The upper-case status is accepted and adds no issue, so three of these four changes show up in
  // the list below.
  tree_.manifest["status"] = "VERIFIED";
  tree_.manifest["contractFingerprint"] = "sha256:00";
  tree_.manifest["project"] = "/srv/elsewhere";
  r = Scan();
  EXPECT_EQ(r["blockingIssues"],
            (StringList{"manifest: unexpected mode setup-svc-live-replay-evidence-bundle",
                        "manifest: contractFingerprint mismatch", "manifest: project mismatch"}));
  // Issues in the head do not stop the domains from being checked.
  EXPECT_EQ(r["totals"]["verifiedOperations"], 97);

  tree_.manifest["status"] = "done";
  tree_.manifest.erase("domains");
  r = Scan();
  StringList without = r["blockingIssues"];
  // The tree still has the wrong mode from above, which holds index 0, so the status issue comes
  // second.
  EXPECT_EQ(without[1], "manifest: status not passed done");
  // Counted by their ending, because the issues of the head are in the same list.
  EXPECT_EQ(std::count_if(without.begin(), without.end(),
                          [](const std::string& s) { return s.ends_with(": missing domain evidence"); }),
            22);
}

// The whole printed result of a bare manifest without a parity matrix, the project path written
// as <project>.
TEST_F(LiveReplayVerifyScan, PrintedBlockedResult) {
  std::remove(project_.Path(kParityMatrixRel).c_str());
  // No evidence file has been written to this project yet, so with the list cleared Scan leaves
  // none on disk.
  tree_.files.clear();
  // The "<" in the mode pins how the writer prints that character, and the operation with an empty
  // name brings a nameless entry into the golden text.
  tree_.manifest = {{"mode", "x<y"},
                    {"domains", {{{"domain", "objects"}, {"operations", {{{"name", ""}}}}}}}};
  Scan();
  ASSERT_EQ(last_.status, 0) << last_.err;
  std::string out = last_.out;
  // Each pass searches from the start again. The loop ends because the text put in does not
  // contain the project path.
  for (size_t at; (at = out.find(project_.path())) != std::string::npos;)
    out.replace(at, project_.path().size(), "<project>");
  ExpectGolden(out, "tests/livereplay/testdata/verify_blocked_scan.json");
}

TEST_F(LiveReplayVerifyScan, MatrixContractBlockedStillVerifiesDomains) {
  std::remove(project_.Path(kParityMatrixRel).c_str());
  json r = Scan();
  EXPECT_EQ(r["status"], "blocked");
  // The missing matrix blocks the result as a whole and is the only issue, while all domains still
  // count as verified.
  EXPECT_EQ(r["blockingIssues"], StringList{"parityMatrix: missing parity matrix file"});
  EXPECT_EQ(r["matrixContract"]["status"], "blocked");
  EXPECT_EQ(r["totals"]["verifiedDomains"], 22);
}

TEST_F(LiveReplayVerifyScan, DomainList) {
  json& domains = tree_.manifest["domains"];
  // A copy, so renaming it leaves the real entry alone. The name "sso" stands for single-sign-ons,
  // and the entry is therefore reported as a duplicate under the full name.
  json sso = tree_.Domain("single-sign-ons");
  sso["domain"] = "sso";
  domains.push_back(sso);
  // Domain names keep their case: "Objects" is unexpected and not a second "objects". Operation
  // names differ in this, as OperationList shows.
  domains.push_back({{"domain", "Objects"}});
  domains.push_back({{"name", ""}});
  // Skipped without an issue, so four added entries give three issues.
  domains.push_back("not an object");
  json r = Scan();
  StringList issues = r["blockingIssues"];
  EXPECT_EQ(issues, (StringList{"manifest: duplicate domain single-sign-ons",
                                "manifest: unexpected domain Objects", "manifest: missing domain name"}));
  // The first entry of a repeated domain is the one judged, and the duplicate does not spoil its
  // status.
  EXPECT_EQ(DomainOf(r, "single-sign-ons")["status"], "verified");
}

TEST_F(LiveReplayVerifyScan, OperationList) {
  json& ops = tree_.Domain("objects")["operations"];
  // Copied before the name is changed to upper case, so the list later holds "CREATE" and
  // "create", which count as the same operation.
  json first = ops[0];
  ops[0]["operation"] = "CREATE";
  ops.push_back(first);                       // a second "create"
  ops.push_back({{"operation", "explode"}});  // not in the catalog
  ops.push_back({{"name", " "}});             // nameless
  // The additions went to the end, so index 1 is still "update".
  ops.erase(1);                               // "update" missing
  json r = Scan();
  json objects = DomainOf(r, "objects");
  EXPECT_EQ(objects["status"], "missing_operations");
  EXPECT_EQ(objects["missingOperations"], StringList{"update"});
  // The first "create" stays verified although its duplicate is listed as failed, so one operation
  // can be in both lists.
  EXPECT_EQ(objects["verifiedOperations"], (StringList{"create", "delete", "physical-purge", "query"}));
  // Problems with listed entries come first, in manifest order. The operation that is not listed
  // at all comes last, with every status field as missing evidence.
  EXPECT_EQ(objects["failedOperations"],
            json::parse(R"J([{"operation": "create", "failedEvidence": ["duplicateOperation"]},
                            {"operation": "explode", "failedEvidence": ["unexpectedOperation"]},
                            {"operation": "(missing)", "failedEvidence": ["missingOperationName"]},
                            {"operation": "update", "missingEvidence": ["setupSvcEvidenceStatus",
                              "metadataServiceEvidenceStatus", "queryEvidenceStatus", "normalizedDiffStatus",
                              "cleanupStatus"]}])J"));
  // The missing "update" is counted here and among the missing operations too: three bad entries
  // and one missing make 4.
  EXPECT_EQ(r["totals"]["failedOperations"], 4);
  EXPECT_EQ(r["totals"]["missingOperations"], 1);
  EXPECT_EQ(r["blockingIssues"], StringList{"objects: missing_operations"});

  livereplay::verify::EvidenceDomain verdict;
  // Missing operations go before failed ones and the first spelling is kept. "Create" therefore
  // adds nothing after "create", " UPDATE\t" equals "update" once trimmed and lower-cased, and the
  // blank name is dropped. The last two names differ in the case of an accented letter, so folding
  // goes beyond ASCII.
  verdict.missingOperations = {"create"};
  verdict.failedOperations = {{"Create", {}, {"x"}},
                              {"update", {}, {"y"}},
                              {" ", {}, {"z"}},
                              {" UPDATE\t", {}, {"w"}},
                              {"\xc3\x89t\xc3\xa9", {}, {"v"}},
                              {"\xc3\xa9t\xc3\xa9", {}, {"u"}}};
  EXPECT_EQ(livereplay::verify::BlockingOperations(verdict),
            (StringList{"create", "update", "\xc3\x89t\xc3\xa9"}));
  EXPECT_EQ(livereplay::verify::BlockingOperations({}), StringList{});
}

TEST_F(LiveReplayVerifyScan, StatusFieldsAndFileList) {
  std::string dir = "outputs/setup-svc-live-replay/fields/";
  json& create = tree_.Operation("fields", "create");
  // These fields take "passed" in any case, as the next field shows, but not "verified", although
  // the status in the manifest head may be that.
  create["setupSvcEvidenceStatus"] = "verified";
  create["queryEvidenceStatus"] = "Passed";
  create.erase("cleanupStatus");
  // The leading "./" is removed before paths are compared, so this is the same file a second time.
  create["evidenceFiles"].push_back(std::string("./") + dir + "create/setup-svc.json");  // listed twice
  json& update = tree_.Operation("fields", "update");
  // Index 2 is the query-readback file. Taking it out gives a missing file, and the one added next
  // gives an unexpected one.
  update["evidenceFiles"].erase(2);
  update["evidenceFiles"].push_back(dir + "update/extra.json");
  json& query = tree_.Operation("fields", "query");
  // The contract asks for no cleanup file from a query operation, so naming one is unexpected and
  // not a duplicate.
  query["evidenceFiles"].push_back(dir + "query/cleanup.json");
  // An absolute path inside the project matches its contract path; objects in the list are read too.
  json& del = tree_.Operation("fields", "delete");
  del["evidenceFiles"][0] = project_.Path(dir + "delete/setup-svc.json");
  del["evidenceFiles"][1] = {{"file", dir + "delete/metadata-service.json"}};
  tree_.Pending("fields", "create", "setup-svc");  // content is not read for create
  json r = Scan();
  // The pending setup-svc file adds no code here: with the status fields and the file list already
  // failing, its content does not count.
  EXPECT_EQ(FailedOf(r, "fields", "create"),
            json({{"operation", "create"},
                  {"missingEvidence", {"cleanupStatus"}},
                  {"failedEvidence",
                   {"setupSvcEvidenceStatus=verified",
                    "duplicateEvidenceFile:" + dir + "create/setup-svc.json"}}}));
  EXPECT_EQ(FailedOf(r, "fields", "update"),
            json({{"operation", "update"},
                  {"missingEvidence", {"evidenceFiles:" + dir + "update/query-readback.json"}},
                  {"failedEvidence", {"unexpectedEvidenceFile:" + dir + "update/extra.json"}}}));
  EXPECT_EQ(FailedOf(r, "fields", "query"),
            json({{"operation", "query"},
                  {"failedEvidence", {"unexpectedEvidenceFile:" + dir + "query/cleanup.json"}}}));
  EXPECT_TRUE(FailedOf(r, "fields", "delete").is_null());
  EXPECT_EQ(DomainOf(r, "fields")["status"], "failed_evidence");
}

// A link at an evidence file's place is no evidence unless it stays inside the project (then it is
// followed): one that leads out is named so, as the gap report names it, and one that leads
// nowhere holds nothing to read (the import writes the file in its place either way).
TEST_F(LiveReplayVerifyScan, ALinkOutOfTheProjectIsNoEvidence) {
  const std::string out = EvidenceTree::FilePath("objects", "create", "setup-svc");
  const std::string in = EvidenceTree::FilePath("objects", "update", "setup-svc");
  const std::string nowhere = EvidenceTree::FilePath("objects", "delete", "cleanup");
  tree_.Write(project_.path());
  TempDir outside;
  // The outside file is a copy of good evidence, so its place is the only thing that can make it
  // fail.
  outside.Write("setup-svc.json", project_.Read(out));
  base::MakeDirs(project_.Path("kept"));
  ASSERT_EQ(std::rename(project_.Path(in).c_str(), project_.Path("kept/setup-svc.json").c_str()), 0);
  // symlink fails when something already stands at the path, so the files are removed first. The
  // rename above has cleared the third place.
  std::remove(project_.Path(out).c_str());
  std::remove(project_.Path(nowhere).c_str());
  ASSERT_EQ(symlink(outside.Path("setup-svc.json").c_str(), project_.Path(out).c_str()), 0);
  ASSERT_EQ(symlink(project_.Path("kept/setup-svc.json").c_str(), project_.Path(in).c_str()), 0);
  // A relative target is resolved from the folder of the link, where no such file exists.
  ASSERT_EQ(symlink("nowhere.json", project_.Path(nowhere).c_str()), 0);
  // Without this, Scan would write the builder's files to these paths again and the links would
  // not be tested as they stand.
  for (const std::string& file : {out, in, nowhere}) tree_.files.erase(file);
  json r = Scan();
  EXPECT_EQ(FailedOf(r, "objects", "create")["failedEvidence"],
            StringList{"evidenceFileOutsideProject:" + out});
  EXPECT_EQ(FailedOf(r, "objects", "delete")["failedEvidence"],
            StringList{"evidenceFileUnreadable:" + nowhere});
  EXPECT_TRUE(FailedOf(r, "objects", "update").is_null());
}

TEST_F(LiveReplayVerifyScan, EvidenceFileContent) {
  std::string dir = "outputs/setup-svc-live-replay/";
  tree_.Pending("objects", "create", "cleanup");
  tree_.DirtyCounter("objects", "update");
  tree_.FailedRelationship("objects", "delete");
  tree_.DatasourceNotReady("objects", "query");
  tree_.OtherProject("fields", "create", "normalized-diff");
  tree_.DropTable("fields", "update", "metadata-service");  // the first by name: tp_sys_autonum
  json& absolute = tree_.Operation("fields", "delete");
  // Index 3 is the normalized-diff file. Listed by its absolute path, it is still matched and
  // read, and its code below repeats the path as it was listed.
  absolute["evidenceFiles"][3] = project_.Path(dir + "fields/delete/normalized-diff.json");
  tree_.DirtyCounter("fields", "delete");
  // Written now so that the files below can be broken on disk. They are then erased from
  // tree_.files, or the write inside Scan would repair them.
  tree_.Write(project_.path());
  project_.Write(dir + "layouts/create/setup-svc.json", "{not json");
  project_.Write(dir + "layouts/create/metadata-service.json", "[1]");
  std::remove(project_.Path(dir + "layouts/create/query-readback.json").c_str());
  // Nested far deeper than the reader accepts: refused as invalid JSON, not walked.
  project_.Write(dir + "layouts/update/cleanup.json", std::string(100000, '[') + std::string(100000, ']'));
  tree_.files.erase(dir + "layouts/update/cleanup.json");
  tree_.files.erase(dir + "layouts/create/setup-svc.json");
  tree_.files.erase(dir + "layouts/create/metadata-service.json");
  tree_.files.erase(dir + "layouts/create/query-readback.json");
  json r = Scan();
  auto failed = [&](std::string_view d, std::string_view op) { return FailedOf(r, d, op)["failedEvidence"]; };
  EXPECT_EQ(failed("objects", "create"),
            StringList{"evidenceFileStatusNotPassed:" + dir + "objects/create/cleanup.json"});
  EXPECT_EQ(failed("objects", "update"),
            StringList{"normalizedDiffNotClean:" + dir + "objects/update/normalized-diff.json"});
  EXPECT_EQ(failed("objects", "delete"), StringList{"queryReadbackRelationshipEvidenceNotPassed:" + dir +
                                                    "objects/delete/query-readback.json"});
  EXPECT_EQ(failed("objects", "query"), StringList{"metadataServiceDatasourceStatusNotReady:" + dir +
                                                   "objects/query/metadata-service.json"});
  EXPECT_EQ(failed("fields", "create"),
            StringList{"evidenceFileProjectMismatch:" + dir + "fields/create/normalized-diff.json"});
  // One dropped table gives two codes: the first for the file itself, the second from comparing
  // its table set with that of the other snapshot.
  EXPECT_EQ(failed("fields", "update"),
            (StringList{"metadataServiceSnapshotMissingTables=tp_sys_autonum:" + dir +
                            "fields/update/metadata-service.json",
                        "snapshotTableSetMismatch:metadataServiceMissingTables=tp_sys_autonum"}));
  EXPECT_EQ(
      failed("fields", "delete"),
      StringList{"normalizedDiffNotClean:" + project_.Path(dir + "fields/delete/normalized-diff.json")});
  // A file that cannot be judged does not stop the reading of the next ones. Each gets its own
  // code, in the order of the list.
  EXPECT_EQ(failed("layouts", "create"),
            (StringList{"evidenceFileInvalidJSON:" + dir + "layouts/create/setup-svc.json",
                        "evidenceFileNotObject:" + dir + "layouts/create/metadata-service.json",
                        "evidenceFileUnreadable:" + dir + "layouts/create/query-readback.json"}));
  EXPECT_EQ(failed("layouts", "update"),
            StringList{"evidenceFileInvalidJSON:" + dir + "layouts/update/cleanup.json"});
  // Broken files lie in objects, fields and layouts, which leaves 19 of the 22 domains.
  EXPECT_EQ(r["totals"]["verifiedDomains"], 19);
}

// Artifacts whose rows are most of their text are judged without decoding the rows (row_lists.h):
// the codes are those of the decoded files, and a malformed row still makes the file invalid.
TEST_F(LiveReplayVerifyScan, LargeArtifactsAreJudgedWithoutDecodingTheirRows) {
  const std::string dir = "outputs/setup-svc-live-replay/objects/";
  const livereplay::contract::Domain* objects = nullptr;
  static const std::vector<livereplay::contract::Domain> kRows = livereplay::contract::CatalogDomains();
  for (const auto& row : kRows)
    if (row.domain == "objects") objects = &row;
  ASSERT_NE(objects, nullptr);
  // Replaces the builder's artifacts with ones of 100 rows per table, so that the rows outweigh
  // the rest of the text and the scan can leave them undecoded.
  for (const std::string op : {"create", "update", "delete", "query"})
    for (const char* type : {"setup-svc", "metadata-service", "query-readback"})
      tree_.File("objects", op, type) = EvidenceTree::Artifact(project_.path(), *objects, op, type, 100);
  // Read before DropTable takes this table out. Keys of a json object are sorted, so the first one
  // is the first by name.
  std::string dropped = tree_.File("objects", "delete", "metadata-service")["tableSnapshots"].begin().key();
  tree_.DropTable("objects", "delete", "metadata-service");
  tree_.FailedRelationship("objects", "query");
  tree_.Write(project_.path());
  std::string text = project_.Read(dir + "update/setup-svc.json");
  const std::string row = R"({"id":5,"name":"row-4"})";
  // Replacing at a position that was not found would throw, so the row must be shown to be there
  // first.
  ASSERT_NE(text.find(row), std::string::npos);
  // A trailing comma goes into the last such row in the text. The text around the row lists stays
  // valid, so only a check of the rows themselves can find it.
  text.replace(text.rfind(row), row.size(), R"({"id":5,"name":"row-4",})");
  project_.Write(dir + "update/setup-svc.json", text);
  tree_.files.erase(dir + "update/setup-svc.json");
  json r = Scan();
  ASSERT_FALSE(r.is_null()) << last_;
  // The expected list follows the catalog order and leaves out the three operations broken above.
  // "create" stays in it, which shows that a large artifact can also pass.
  json verified = json::array();
  for (const std::string& op : objects->operations)
    if (op != "update" && op != "delete" && op != "query") verified.push_back(op);
  EXPECT_EQ(DomainOf(r, "objects")["verifiedOperations"], verified);
  auto failed = [&](std::string_view op) { return FailedOf(r, "objects", op)["failedEvidence"]; };
  EXPECT_EQ(failed("update"), StringList{"evidenceFileInvalidJSON:" + dir + "update/setup-svc.json"});
  std::string key = dropped;  // table sets hold names lower-cased
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char may hold.
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The code for the file keeps the table name as written, while the one from comparing the table
  // sets has it in lower case.
  EXPECT_EQ(failed("delete"), (StringList{"metadataServiceSnapshotMissingTables=" + dropped + ":" + dir +
                                              "delete/metadata-service.json",
                                          "snapshotTableSetMismatch:metadataServiceMissingTables=" + key}));
  EXPECT_EQ(failed("query"),
            StringList{"queryReadbackRelationshipEvidenceNotPassed:" + dir + "query/query-readback.json"});
}

}  // namespace
}  // namespace vellora::test
