// The promotion audit (`vellora scan vador <project> setup-svc-live-replay-promotion`) and the
// matrix promotion (`vellora apply vador <project> setup-svc-live-replay-promotion`) over a passing
// evidence tree, with the matrix found through VELLORA_VADOR_PARITY_MATRIX_FILE, and the matrix
// rewrite on its own.
#include "livereplay/bundle/promotion.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "base/files.h"
#include "harness.h"
#include "parity_fixture.h"
#include "verify_tree.h"

namespace vellora::test {
namespace {

using livereplay::contract::StringList;
using nlohmann::json;

// The product's own approval phrase, spelled out here. Tests pass it after --approval and also
// expect it inside nextCommands and the refusal message, so a changed phrase must be changed here
// too.
constexpr const char* kPromotionTestPhrase = "UDEYPNU_DBMPQ_AEY_MTKRAX_OJLWNG_OVLIAHXMD_VFKFQOMV";
constexpr const char* kPromotionTestBundlePhrase = "DKBQYIT_IVNDW_NHQ_NGKOKB_UXQCWLPO_QAJUMJ_TSNTIXJU";
// Path inside the test's project. LinkedMatrixIsRefused also depends on its two parts, the folder
// parity and the file name, when it swaps each for a link.
constexpr const char* kPromotionTestMatrixRel = "parity/vador-setup-svc-parity-matrix.json";

// Each test starts with a passing evidence tree on disk and the environment variable naming a
// matrix path, but with no matrix there and no evidence bundle. A test edits parity_.matrix,
// writes it with WriteMatrix, calls WriteBundle if the promotion must get past the bundle gate,
// and then runs Audit, Promote or Execute. All of these go through Cli, which leaves the raw
// result in last_.
class LiveReplayPromotion : public LiveReplayTest {
 protected:
  // The base class is built before these members, so project_ already has its folder when the tree
  // is made from its path and when the variable is set.
  LiveReplayPromotion() : tree_(EvidenceTree::Passing(project_.path())), parity_(ParityFixture::Matching()) {
    tree_.Write(project_.path());
    ::setenv("VELLORA_VADOR_PARITY_MATRIX_FILE", project_.Path(kPromotionTestMatrixRel).c_str(), 1);
  }

  void WriteMatrix(const std::string& text) { project_.Write(kPromotionTestMatrixRel, text); }
  // Returns the raw text, so comparing it shows a rewrite that changes only the formatting.
  std::string Matrix() const { return project_.Read(kPromotionTestMatrixRel); }

  // Runs one command and returns its parsed output. A failed command must print nothing on
  // standard output and gives JSON null, which is why tests compare with nullptr and then look at
  // last_ for the status and message. A successful one must leave standard error empty. A blocked
  // promotion still exits 0, so it comes back as an ordinary object.
  json Cli(StringList words) {
    last_ = Run(std::move(words));
    if (last_.status != 0) {
      EXPECT_EQ(last_.out, "") << last_;
      return nullptr;
    }
    EXPECT_EQ(last_.err, "");
    return json::parse(last_.out);
  }
  json Audit(std::string word = "setup-svc-live-replay-promotion") {
    return Cli({"scan", "vador", project_.path(), word});
  }
  // Without extra flags this is a dry run: it reports what would happen and leaves the matrix
  // alone. Flags go after the stage word.
  json Promote(StringList extra = {}, std::string word = "setup-svc-live-replay-promotion") {
    StringList words{"apply", "vador", project_.path(), word};
    words.insert(words.end(), extra.begin(), extra.end());
    return Cli(words);
  }
  json Execute() { return Promote({"--execute", "--approval", kPromotionTestPhrase}); }
  // ASSERT_EQ returns only from this helper, so after a failure the calling test still goes on.
  void WriteBundle() {
    json r = Cli({"apply", "vador", project_.path(), "setup-svc-live-replay-evidence-bundle", "--execute",
                  "--approval", kPromotionTestBundlePhrase});
    ASSERT_EQ(r["status"], "applied") << last_;
  }

  // Changes to tree_ or parity_ reach the commands only once they are written into the project
  // again.
  EvidenceTree tree_;
  ParityFixture parity_;
  CliResult last_;
};

TEST_F(LiveReplayPromotion, AuditOfCoveredMatrixListsEveryUpdate) {
  WriteMatrix(parity_.matrix.dump(2));
  // The stage answers to several words, and the third one shows that outer spaces and letter case
  // are ignored.
  for (const char* word :
       {"setup-svc-live-replay-promotion", "setup-svc-live-replay-audit", " Setup-Svc-Live-Replay-Matrix ",
        "parity-live-replay-promotion", "setup-svc-parity-replay-promotion"}) {
    json r = Audit(word);
    ASSERT_EQ(last_.status, 0) << word << last_;
    EXPECT_EQ(r["status"], "passed") << word;
    EXPECT_EQ(r["matrixUpdates"].size(), 22u);
  }
  json r = Audit();
  // The whole object is compared, so an added or missing counter fails as well as a wrong number.
  EXPECT_EQ(r["totals"], (json{{"domains", 22},
                               {"operations", 97},
                               {"promotableDomains", 22},
                               {"promotableOperations", 97},
                               {"blockedDomains", 0},
                               {"blockedOperations", 0},
                               {"missingDomains", 0},
                               {"missingOperations", 0},
                               {"failedOperations", 0}}));
  EXPECT_EQ(r["matrixUpdates"][0], (json{{"domain", r["domains"][0]["domain"]},
                                         {"fromStatus", "covered"},
                                         {"toStatus", "verified"},
                                         {"reason", "all expected setup-svc live replay evidence passed"}}));
  EXPECT_EQ(r["domains"][0]["recommendedStatus"], "verified");
  EXPECT_EQ(r["domains"][0]["canPromote"], true);
  // With nothing blocked the key is left out altogether, not printed as an empty list.
  EXPECT_FALSE(r.contains("blockingIssues"));
}

TEST_F(LiveReplayPromotion, AuditBlocksPlannedDomainsAndFailingEvidence) {
  // The evidence still passes and only the matrix status stands in the way: one of 22 domains
  // drops out, leaving 21 updates and the status partial instead of blocked.
  parity_.Entry("roles")["status"] = "planned";
  WriteMatrix(parity_.matrix.dump(2));
  json r = Audit();
  EXPECT_EQ(r["status"], "partial");
  EXPECT_EQ(r["matrixUpdates"].size(), 21u);
  EXPECT_EQ(r["blockingIssues"], json({"roles: matrix status planned cannot promote to verified"}));
  for (const json& d : r["domains"]) {
    if (d["domain"] != "roles") continue;
    EXPECT_EQ(d["recommendedStatus"], "planned");
    // Operations with good evidence are still listed as blocking, because their domain cannot be
    // promoted.
    EXPECT_EQ(d["blockingOperations"], d["verifiedOperations"]);
  }
  json p = Promote();
  EXPECT_EQ(p["status"], "blocked_promotion_audit");
  EXPECT_EQ(p["totals"]["blockedUpdates"], 1);
  // The promotion repeats the audit's issue with the prefix "promotion: ".
  EXPECT_EQ(p["blockingIssues"],
            json({"promotion: roles: matrix status planned cannot promote to verified"}));

  // Evidence that does not pass blocks every domain, verified ones too.
  tree_.DirtyCounter("objects", "create");
  tree_.Write(project_.path());
  r = Audit();
  EXPECT_EQ(r["status"], "blocked");
  // Indexing a missing key of a non-const json yields null, so this holds whether the member is
  // null or absent.
  EXPECT_EQ(r["matrixUpdates"], nullptr);
  EXPECT_EQ(r["blockingIssues"][0], "manifest: blocked");
  // One dirty counter in one objects operation blocks all 22 domains, because the manifest as a
  // whole no longer passes.
  EXPECT_EQ(r["totals"]["blockedDomains"], 22);
  p = Promote();
  EXPECT_EQ(p["status"], "blocked_promotion_audit");
  EXPECT_EQ(p["totals"]["blockedUpdates"], 22);
  EXPECT_EQ(p["blockingIssues"][0], "promotion: manifest: blocked");

  // A manifest that cannot be read fails the audit and blocks the promotion.
  base::Remove(project_.Path("outputs/setup-svc-live-replay/manifest.json"));
  // The same unreadable manifest ends differently in the two commands: the audit exits 1 with no
  // output, while the promotion exits 0 and reports the open error as a blocking issue.
  EXPECT_EQ(Audit(), nullptr);
  EXPECT_EQ(last_.status, 1);
  p = Promote();
  EXPECT_EQ(p["status"], "blocked_promotion_audit");
  EXPECT_TRUE(p["blockingIssues"][0].get<std::string>().starts_with("promotion: open ")) << p;
}

TEST_F(LiveReplayPromotion, PromotionWithoutBundleLeavesMatrixUntouched) {
  std::string text = parity_.matrix.dump(4);
  WriteMatrix(text);
  json r = Execute();
  ASSERT_EQ(last_.status, 0) << last_;
  EXPECT_EQ(r["status"], "blocked_evidence_bundle");
  // The audit still offers all 22 updates. The absent bundle file alone turns every one of them
  // into a blocked update.
  EXPECT_EQ(r["totals"]["candidateUpdates"], 22);
  EXPECT_EQ(r["totals"]["blockedUpdates"], 22);
  EXPECT_EQ(r["blockingIssues"], json({"evidenceBundle: missing " +
                                       project_.Path("outputs/setup-svc-live-replay/evidence-bundle.json")}));
  EXPECT_EQ(Matrix(), text);

  std::string p = project_.path();
  // The order matters to an operator: audit completion, write the bundle that is missing here,
  // then promote.
  EXPECT_EQ(
      r["nextCommands"],
      json({"vellora scan vador " + p + " setup-svc-live-replay-completion-audit",
            "vellora apply vador " + p + " setup-svc-live-replay-evidence-bundle --execute --approval " +
                kPromotionTestBundlePhrase,
            "vellora apply vador " + p + " setup-svc-live-replay-promotion --execute --approval " +
                kPromotionTestPhrase}));

  // A wrong phrase is refused with nothing printed.
  EXPECT_EQ(Promote({"--execute", "--approval", "nope"}), nullptr);
  EXPECT_EQ(last_.status, 1);
  EXPECT_NE(last_.err.find("refusing to update setup-svc parity matrix without --approval " +
                           std::string(kPromotionTestPhrase)),
            std::string::npos);
  EXPECT_EQ(Matrix(), text);

  // A missing matrix stops at the first gate.
  base::Remove(project_.Path(kPromotionTestMatrixRel));
  // The variable still names the path, but the file is gone. This gate comes before the others, so
  // neither the matrix path nor the manifest path is filled in.
  r = Promote();
  EXPECT_EQ(r["status"], "blocked_parity_matrix_contract");
  EXPECT_EQ(r["blockingIssues"], json({"parityMatrix: missing parity matrix file"}));
  EXPECT_EQ(r["matrixPath"], "");
  EXPECT_EQ(r["manifestPath"], "");
}

TEST_F(LiveReplayPromotion, ApprovedPromotionRewritesOnlyStatuses) {
  // A hand-kept matrix: an alias name, a status only under currentStatus, a non-object element,
  // keys of its own and integers beyond a double's precision.
  parity_.Entry("roles")["domain"] = "role";
  // The entry was just renamed, so from here on it is looked up as "role".
  parity_.Entry("role").erase("status");
  parity_.Entry("role")["currentStatus"] = " Covered ";
  // This value is above the signed 64-bit maximum but fits an unsigned one. It is parsed from text
  // so that it is held as an exact integer.
  parity_.Entry("objects")["reviewTicket"] = json::parse("12345678901234567891");
  parity_.matrix["domains"].push_back("a note kept by hand");
  // This is 2^53 + 1, the first positive integer a double cannot hold; it would be rounded to
  // 9007199254740992.
  parity_.matrix["revision"] = json::parse("9007199254740993");
  WriteMatrix(parity_.matrix.dump(2));
  WriteBundle();

  json dry = Promote();
  EXPECT_EQ(dry["status"], "dry_run_ready") << last_;
  EXPECT_FALSE(dry.contains("updatedDomains"));
  EXPECT_FALSE(dry.contains("warnings"));

  for (const char* alias :
       {"setup-svc-live-replay-matrix-promotion", "setup-svc-live-replay-promote-matrix"}) {
    json r = Promote({"--dry-run"}, alias);
    EXPECT_EQ(r["status"], "dry_run_ready") << alias;
    EXPECT_EQ(r["mode"], "setup-svc-live-replay-matrix-promotion-apply");
  }

  json r = Execute();
  ASSERT_EQ(last_.status, 0) << last_;
  EXPECT_EQ(r["status"], "applied") << r;
  EXPECT_EQ(r["updatedDomains"].size(), 22u);
  EXPECT_EQ(r["totals"]["appliedUpdates"], 22);
  EXPECT_EQ(r["matrixPath"], project_.Path(kPromotionTestMatrixRel));

  std::string text = Matrix();
  // The raw text is searched because the parsed comparison below could miss a rounded number: the
  // library compares an integer with a floating-point value as doubles, where 9007199254740993 and
  // 9007199254740992.0 are equal.
  EXPECT_NE(text.find("12345678901234567891"), std::string::npos);
  EXPECT_NE(text.find("9007199254740993"), std::string::npos);
  json after = json::parse(text);
  json expected = parity_.matrix;
  // The expected result is the original matrix with only status set in each object. The "role"
  // entry therefore gains a status key it did not have, and the string element stays as it is.
  for (json& e : expected["domains"])
    if (e.is_object()) e["status"] = "verified";
  EXPECT_EQ(after, expected);
  EXPECT_EQ(after["domains"].back(), "a note kept by hand");
  for (const json& e : after["domains"]) {
    if (e.is_object() && e["domain"] == "role") {
      // " Covered " was accepted as covered despite its spaces and capital, yet it is kept exactly
      // as written.
      EXPECT_EQ(e["currentStatus"], " Covered ");
    }
  }

  // The "role" entry now holds both status "verified" and currentStatus " Covered ". That no
  // update is found shows that status wins over currentStatus.
  json again = Execute();
  EXPECT_EQ(again["status"], "already_verified");
  EXPECT_EQ(again["warnings"], json({"promotion audit produced no covered->verified matrix updates"}));
  EXPECT_EQ(Matrix(), text);
  EXPECT_EQ(Audit()["matrixUpdates"], nullptr);
}

TEST_F(LiveReplayPromotion, LinkedMatrixIsRefused) {
  TempDir outside;
  outside.Write("matrix.json", parity_.matrix.dump(2));
  // WriteMatrix is not used here, so the folder that will hold the link has to be made first.
  base::MakeDirs(project_.Path("parity"));
  ASSERT_EQ(::symlink(outside.Path("matrix.json").c_str(), project_.Path(kPromotionTestMatrixRel).c_str()),
            0);
  // Without the bundle the run would stop at the bundle gate and never reach the check on the
  // matrix path.
  WriteBundle();
  json r = Execute();
  ASSERT_EQ(last_.status, 0) << last_;
  EXPECT_EQ(r["status"], "blocked_matrix_update");
  EXPECT_EQ(r["blockingIssues"], json({"parityMatrix: refusing to write " +
                                       project_.Path(kPromotionTestMatrixRel) + ": symbolic link"}));
  // Both the target's content and the link itself must survive: the write may neither follow the
  // link nor replace it with a regular file.
  EXPECT_EQ(outside.Read("matrix.json"), parity_.matrix.dump(2));
  EXPECT_TRUE(base::Lstat(project_.Path(kPromotionTestMatrixRel)).IsSymlink());

  // A folder on the way that leaves the project is refused as well.
  base::Remove(project_.Path(kPromotionTestMatrixRel));
  base::Remove(project_.Path("parity"));
  ASSERT_EQ(::symlink(outside.path().c_str(), project_.Path("parity").c_str()), 0);
  // The file takes the matrix's own name, so the path now ends in a regular file and only the
  // folder above it is a link.
  base::Rename(outside.Path("matrix.json"), outside.Path("vador-setup-svc-parity-matrix.json"));
  r = Execute();
  EXPECT_EQ(r["status"], "blocked_matrix_update") << r;
  EXPECT_TRUE(r["blockingIssues"][0].get<std::string>().starts_with("parityMatrix: refusing to write ")) << r;
  EXPECT_EQ(outside.Read("vador-setup-svc-parity-matrix.json"), parity_.matrix.dump(2));
}

TEST_F(LiveReplayPromotion, RewriteChecksEveryUpdateBeforeWriting) {
  // The four elements cover the shapes a matrix may hold: named by domain, named by name with only
  // currentStatus, without any status, and not an object.
  json matrix = json::parse(R"({"domains": [{"domain": "objects", "status": "covered"},
      {"name": "role", "currentStatus": "planned"}, {"domain": "fields"}, 42]})");
  std::string path = project_.Write("m/matrix.json", matrix.dump());
  const livereplay::contract::TreeWriter writer(project_.path());
  using Updates = std::vector<livereplay::bundle::MatrixUpdate>;
  auto up = [](std::string d, std::string from = "covered", std::string to = "verified") {
    return livereplay::bundle::MatrixUpdate{d, from, to, "r"};
  };
  struct Case {
    Updates updates;
    std::string error;
  };
  // The first case asks for "roles" and finds the entry named "role". In the last one the objects
  // update is valid, but two unknown domains, reported in sorted order, stop it from being written
  // too.
  const Case cases[] = {
      {{up("roles")}, "roles: current status planned does not match expected covered"},
      {{up("fields")}, "fields: current status (missing) does not match expected covered"},
      {{up("objects", "covered", "planned")}, "objects: unsupported promotion target planned"},
      {{up("objects"), up("zeta"), up("alpha")}, "missing domains for matrix updates: alpha,zeta"},
  };
  for (const Case& c : cases) {
    try {
      livereplay::bundle::ApplyMatrixUpdates(writer, path, c.updates, project_.path());
      ADD_FAILURE() << c.error;
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), c.error);
    }
    // Checked after each case, so that no refused call leaves a partial rewrite for the next one.
    EXPECT_EQ(project_.Read("m/matrix.json"), matrix.dump());
  }
  // Of two updates for one domain the later counts.
  StringList updated = livereplay::bundle::ApplyMatrixUpdates(
      writer, path, {up("roles", "covered"), up("role", "planned")}, project_.path());
  // The first update alone would fail, since the entry is planned and not covered. The later one
  // names the same domain under its other name and expects planned, so the call succeeds and
  // reports one domain.
  EXPECT_EQ(updated, StringList({"role"}));
  EXPECT_EQ(json::parse(project_.Read("m/matrix.json"))["domains"][1]["status"], "verified");

  project_.Write("m/bad.json", "[1]");
  project_.Write("m/none.json", R"({"domains":[1,"x"]})");
  // Here the matrix itself is at fault, whatever the update: a top level that is not an object, a
  // domains list without a single object, and a file that does not exist.
  for (const auto& [rel, error] : std::vector<std::pair<std::string, std::string>>{
           {"m/bad.json",
            "invalid JSON in " + project_.Path("m/bad.json") + ": expected a JSON object, found an array"},
           {"m/none.json", "missing domains in " + project_.Path("m/none.json")},
           {"m/absent.json", "cannot read " + project_.Path("m/absent.json") + ": open " +
                                 project_.Path("m/absent.json") + ": no such file or directory"}}) {
    try {
      livereplay::bundle::ApplyMatrixUpdates(writer, project_.Path(rel), {up("objects")}, project_.path());
      ADD_FAILURE() << error;
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), error);
    }
  }
}

// Killed at any moment, the matrix is the old one or the promoted one.
TEST_F(LiveReplayPromotion, KilledPromotionLeavesTheOldMatrixOrTheNew) {
  WriteMatrix(parity_.matrix.dump(2));
  WriteBundle();
  // Matrix() is read before the run starts, so the last argument is the old text that a killed run
  // may leave behind.
  ExpectKilledRunLeavesOldOrNew({"apply", "vador", project_.path(), "setup-svc-live-replay-promotion",
                                 "--execute", "--approval", kPromotionTestPhrase},
                                kPromotionTestMatrixRel, Matrix());
}

}  // namespace
}  // namespace vellora::test
