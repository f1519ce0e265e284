// The manifest-sync stage as a whole, through `vellora apply vador <project>
// setup-svc-live-replay-manifest-sync`: a freshly prepared workspace, a passing tree rewritten
// twice, the manifest problems that block every write, the errors that print nothing, and the
// rewrite failures.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>

#include "base/files.h"
#include "base/unicode.h"
#include "jsonx/jsonx.h"
#include "jsonx/writer.h"
#include "livereplay/verify/artifact.h"
#include "parity_fixture.h"
#include "stage_once.h"
#include "support/file_size_limit.h"
#include "support/golden.h"
#include "sync_fixture.h"

namespace vellora::test {
namespace {

using livereplay::contract::StringList;
using nlohmann::json;

// Expected from a dry run that is not blocked; an executed run carries no warnings, even when the
// manifest blocks it.
constexpr const char* kSyncDryRunWarning =
    "Dry run only; manifest statuses were derived but manifest.json was not rewritten.";

// Every status field of every operation and the top-level status removed.
void SyncStripStatuses(json& manifest) {
  // With these gone, a following executed sync has to set fields in each of the 97 operations,
  // which is what makes its update count and its written words meaningful.
  manifest.erase("status");
  // Each operation must have a string under "operation" here, because get<std::string> throws on a
  // null.
  for (json& d : manifest["domains"])
    for (json& op : d["operations"])
      for (const std::string& field :
           livereplay::contract::RequiredEvidence(op["operation"].get<std::string>()))
        op.erase(field);
}

// A prepared workspace whose files all still say pending gives a pending result with no blocking
// issue: unfinished evidence is a normal state and not an error.
TEST_F(LiveReplaySyncTest, FreshWorkspaceIsPendingAndDryRunWritesNothing) {
  ParityFixture::Matching().WriteMatrix(project_);
  WritePendingWorkspace(project_);
  const std::string before = ManifestText();
  // A dry run takes any approval text; every word of the mode reaches the stage.
  for (std::string word : {"setup-svc-live-replay-manifest-sync", " PARITY-LIVE-REPLAY-MANIFEST-SYNC "}) {
    // The second word is padded, in capitals and uses the parity name, yet the result below gives
    // the same canonical mode for both.
    json r = Sync({"--approval", "anything"}, word);
    ASSERT_FALSE(r.is_null()) << last_;
    EXPECT_EQ(r["mode"], "setup-svc-live-replay-manifest-sync");
    EXPECT_EQ(r["status"], "pending_evidence");
    EXPECT_EQ(r["readOnly"], true);
    EXPECT_EQ(r["execute"], false);
    EXPECT_EQ(r["approvalRequired"], true);
    // Stays false although an approval was passed, because "anything" is not the required phrase.
    // Without --execute that is no reason to refuse.
    EXPECT_EQ(r["approved"], false);
    EXPECT_EQ(r["manifestPath"], project_.Path(kSyncManifestRel));
    // The file count follows from the operations: 97 * 5 = 485, less one for each of the 22 query
    // operations, which have no cleanup file, gives 463.
    EXPECT_EQ(r["totals"], json({{"domains", 22},
                                 {"operations", 97},
                                 {"artifactFiles", 463},
                                 {"passedArtifacts", 0},
                                 {"pendingArtifacts", 463},
                                 {"failedArtifacts", 0},
                                 {"passedOperations", 0},
                                 {"pendingOperations", 97},
                                 {"failedOperations", 0},
                                 {"updatedOperations", 0},
                                 {"writtenFiles", 0}}));
    // These counts are printed twice, at the top level and under totals, and the two places must
    // agree.
    for (const char* key : {"artifactFiles", "pendingArtifacts", "pendingOperations", "writtenFiles"})
      EXPECT_EQ(r[key], r["totals"][key]) << key;
    ASSERT_EQ(r["domains"].size(), 22u);
    EXPECT_EQ(r["domains"][0]["domain"], "objects");
    for (const json& d : r["domains"]) {
      EXPECT_EQ(d["status"], "pending") << d["domain"];
      for (const json& op : d["operations"])
        for (const json& s : op["artifactStatuses"])
          EXPECT_EQ(s["issues"], json({"artifact status pending"})) << op;
    }
    EXPECT_EQ(r["warnings"], json({kSyncDryRunWarning}));
    EXPECT_FALSE(r.contains("blockingIssues"));
    // Checked inside the loop, so the second word also starts from the untouched manifest.
    EXPECT_EQ(ManifestText(), before);
  }
}

// Covers the full cycle on passing evidence: fill in the stripped statuses, let the scan confirm
// the outcome, then sync again and get the same bytes.
TEST_F(LiveReplaySyncTest, PassingTreeIsRewrittenPassedAndAgainWithNothingUpdated) {
  SyncStripStatuses(tree_.manifest);
  tree_.Write(project_.path());
  // An integer beyond 64 bits keeps its digits through the rewrite.
  project_.Write(kSyncManifestRel, "{\"bigId\": 12345678901234567890123," + ManifestText().substr(1));
  ::chmod(project_.Path(kSyncManifestRel).c_str(), 0640);
  json r = Execute();
  ASSERT_FALSE(r.is_null()) << last_;
  EXPECT_EQ(r["status"], "passed");
  EXPECT_EQ(r["readOnly"], false);
  EXPECT_EQ(r["approved"], true);
  EXPECT_EQ(r["totals"]["passedArtifacts"], 463);
  EXPECT_EQ(r["totals"]["passedOperations"], 97);
  // Each operation lost its status words above, so each one counts as updated.
  EXPECT_EQ(r["updatedOperations"], 97);
  EXPECT_EQ(r["writtenFiles"], 1);
  EXPECT_FALSE(r.contains("warnings"));
  EXPECT_FALSE(r.contains("blockingIssues"));
  const std::string text = ManifestText();
  // Parsed with jsonx because json::parse would turn the 23-digit bigId into a floating-point
  // number, and the comparison of the texts below would then fail.
  const json manifest = jsonx::Parse(text);
  EXPECT_EQ(text, jsonx::Marshal(manifest, jsonx::kIndented));  // keys ascending, two spaces, newline
  EXPECT_NE(text.find("\"bigId\": 12345678901234567890123,"), std::string::npos);
  // The mode was set to 0640 before the run; a replaced file must take over the permission bits of
  // the old one.
  EXPECT_EQ(project_.Mode(kSyncManifestRel), 0640u);
  EXPECT_EQ(manifest["status"], "passed");
  for (const json& d : manifest["domains"]) {
    for (const json& op : d["operations"]) {
      const std::string name = op["operation"];
      for (const std::string& field : livereplay::contract::RequiredEvidence(name))
        EXPECT_EQ(op[field], "passed") << d["domain"] << "/" << name << " " << field;
      // The sync must not invent a cleanupStatus for query, whose contract has no cleanup file.
      EXPECT_EQ(op.contains("cleanupStatus"), name != "query") << d["domain"] << "/" << name;
    }
  }

  // The strict verification now passes without a hand edit.
  ParityFixture::Matching().WriteMatrix(project_);
  // The scan reads the manifest just written, so its verdict shows that both stages judge the same
  // evidence alike.
  CliResult scan = Run({"scan", "vador", project_.path(), "setup-svc-live-replay-evidence"});
  ASSERT_EQ(scan.status, 0) << scan;
  EXPECT_EQ(json::parse(scan.out)["status"], "passed") << scan.out.substr(0, 2000);

  json again = Execute();
  EXPECT_EQ(again["status"], "passed");
  EXPECT_EQ(again["updatedOperations"], 0);
  // An executed run writes the manifest even when no field changes, so this stays 1 while
  // updatedOperations is 0. The text comparison that follows shows the write is repeatable byte
  // for byte.
  EXPECT_EQ(again["writtenFiles"], 1);
  EXPECT_EQ(ManifestText(), text);
}

// The sync certifies the scan's verdict: a diff the scan finds stale or no longer saying what
// its snapshots say is never written "passed". After an executed sync, an operation's
// normalizedDiffStatus is "passed" exactly where the scan finds nothing wrong with its diff.
TEST_F(LiveReplaySyncTest, CertifiesADiffOnlyWhereTheScanPassesIt) {
  const std::string p = project_.path();
  const std::string snapshot = EvidenceTree::FilePath("roles", "create", "setup-svc");
  const std::string diff = EvidenceTree::FilePath("roles", "create", "normalized-diff");
  // Edits the written snapshot and leaves the diff alone, so the digests recorded in the diff no
  // longer match. It works on the files and therefore has to run after the tree is written.
  auto change_row = [&] {
    json doc = json::parse(project_.Read(snapshot));
    doc["tableSnapshots"].begin().value()["rows"][0]["name"] = "changed";
    project_.Write(snapshot, doc.dump());
  };
  // bindDiffs decides whether the written diffs record digests of their snapshots. spoil then runs
  // on the written files.
  struct Case {
    const char* name;
    bool bindDiffs;
    std::function<void()> spoil;
  };
  // Three ways for a diff to lose its standing: the digests are out of date, there are none, or
  // they match but the verdict contradicts the rows.
  const Case cases[] = {
      {"a snapshot row changed after its diff", true, change_row},
      {"a diff that records no snapshot digests", false, [] {}},
      {"a diff bound to today's snapshots that still gives yesterday's verdict", true,
       [&] {
         // The row is changed before the digests are taken. In the other order the diff would
         // merely be stale again, as in the first case, and the contradiction would go untested.
         change_row();
         json doc = json::parse(project_.Read(diff));
         doc[std::string(livereplay::verify::kSnapshotDigestsKey)] = EvidenceTree::SnapshotDigests(p, diff);
         project_.Write(diff, doc.dump());
       }},
  };
  ParityFixture::Matching().WriteMatrix(project_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A copy, because stripping the statuses and setting bindDiffs must not carry over into the
    // next case.
    EvidenceTree tree = tree_;
    SyncStripStatuses(tree.manifest);
    tree.bindDiffs = c.bindDiffs;
    // Clears the previous case's spoiled files and the manifest its sync rewrote.
    std::filesystem::remove_all(project_.Path("outputs"));
    tree.Write(p);
    c.spoil();
    const json r = Execute();
    ASSERT_FALSE(r.is_null()) << last_;
    EXPECT_EQ(r["status"], "failed_evidence");

    CliResult scan = Run({"scan", "vador", p, "setup-svc-live-replay-evidence"});
    ASSERT_EQ(scan.status, 0) << scan;
    std::set<std::string> refused;  // "<domain>/<operation>" whose diff the scan refuses
    const json evidence = json::parse(scan.out);
    // The scan lists failedOperations per domain as objects, unlike the plain count in the sync
    // result. A code counts when it ends in a colon and the diff's path, whatever the reason in
    // front, so codes about other files of the operation are passed over.
    for (const json& d : evidence["domains"])
      for (const json& op : d.value("failedOperations", json::array()))
        for (const json& code : op.value("failedEvidence", json::array()))
          if (code.get<std::string>().ends_with(":" + EvidenceTree::FilePath(d["domain"].get<std::string>(),
                                                                              op["operation"].get<std::string>(),
                                                                              "normalized-diff")))
            refused.insert(d["domain"].get<std::string>() + "/" + op["operation"].get<std::string>());
    // Keeps the comparison below from passing emptily: if the scan refused nothing and the sync
    // certified everything, the two would agree as well.
    EXPECT_TRUE(refused.contains("roles/create")) << scan.out.substr(0, 2000);
    const json manifest = Manifest();
    for (const json& d : manifest["domains"]) {
      for (const json& op : d["operations"]) {
        const std::string key = d["domain"].get<std::string>() + "/" + op["operation"].get<std::string>();
        // Works in both directions. A refused diff must not be written as passed, and a diff the
        // scan accepts must not be held back.
        EXPECT_EQ(op["normalizedDiffStatus"] == "passed", !refused.contains(key)) << key;
      }
    }
  }
}

// A manifest named on the command line is taken from the project; only it is rewritten.
TEST_F(LiveReplaySyncTest, NamedManifestIsTheOneRewritten) {
  // The evidence passes and only this word is wrong, which gives exactly one updated operation.
  tree_.Operation("fields", "update")["cleanupStatus"] = "pending";
  tree_.Write(project_.path());
  // The blanks in the name are deliberate: they force the quoting checked in nextCommands. Write
  // returns the full path, the form in which the result names the manifest.
  const std::string named = project_.Write("outputs/copy of manifest.json", ManifestText());
  const std::string untouched = ManifestText();
  // The leading blank and the @ are dropped before the path is resolved against the project, and
  // the shorter stage word is accepted too.
  json r = Sync({" @outputs/copy of manifest.json", "--execute", "--approval", kSyncPhrase},
                "setup-svc-live-replay-sync");
  ASSERT_FALSE(r.is_null()) << last_;
  EXPECT_EQ(r["manifestPath"], named);
  EXPECT_EQ(r["status"], "passed");
  EXPECT_EQ(r["updatedOperations"], 1);
  EXPECT_EQ(r["writtenFiles"], 1);
  const std::string p = project_.path(), m = "'" + named + "'";
  // The follow-up commands use the canonical stage word, not the alias typed here, and carry the
  // named manifest along so that later stages do not fall back to the default one.
  EXPECT_EQ(r["nextCommands"],
            json({{"syncManifest", "vellora apply vador " + p + " setup-svc-live-replay-manifest-sync " + m +
                                       " --execute --approval " + kSyncPhrase},
                  {"verifyEvidence", "vellora scan vador " + p + " setup-svc-live-replay-evidence " + m},
                  {"promotionAudit", "vellora scan vador " + p + " setup-svc-live-replay-promotion " + m},
                  {"completionAudit",
                   "vellora scan vador " + p + " setup-svc-live-replay-completion-audit " + m}}));
  // Domain 1, operation 1 is fields/update, whose cleanupStatus was set to pending above.
  EXPECT_EQ(json::parse(project_.Read(
                "outputs/copy of manifest.json"))["domains"][1]["operations"][1]["cleanupStatus"],
            "passed");
  // The default manifest held the same wrong word, so a sync that also touched it would show here.
  EXPECT_EQ(ManifestText(), untouched);
}

// One domain of the tree broken in the ways an operator meets most: no files yet, a file that is
// not JSON, snapshots naming different table sets, an extra listed file.
TEST_F(LiveReplaySyncTest, MixedDomainReportGolden) {
  // The manifest still lists these files, so create reports them as missing and stays pending.
  for (const char* type : kEvidenceArtifactTypes)
    tree_.files.erase(EvidenceTree::FilePath("fields", "create", type));
  // Present only in setup-svc, so the mismatch names it among the tables missing from
  // metadata-service.
  tree_.File("fields", "delete", "setup-svc")["tableSnapshots"]["tp_sys_extra_audit"] = {
      {"rows", {{{"id", 1}}}}, {"columns", {"id"}}};
  json& query = tree_.Operation("fields", "query");
  query["evidenceFiles"].push_back(EvidenceTree::FilePath("fields", "query", "cleanup"));
  // Already equal to "passed" once trimmed and lower-cased, in contrast to the "Pending" given to
  // update below.
  query["setupSvcEvidenceStatus"] = " PASSED ";
  tree_.Operation("fields", "update")["queryEvidenceStatus"] = "Pending";
  tree_.Write(project_.path());
  // Cut-off JSON cannot be held in the tree's documents, so it is put over the good file after the
  // tree has been written.
  project_.Write(EvidenceTree::FilePath("fields", "update", "metadata-service"), "{\"status\": \"passed\",");
  const std::string before = ManifestText();

  json r = Sync();
  ASSERT_FALSE(r.is_null()) << last_;
  EXPECT_EQ(ManifestText(), before);
  // The report with the "fields" domain alone and the project folder named neutrally.
  nlohmann::ordered_json printed = nlohmann::ordered_json::parse(last_.out);
  nlohmann::ordered_json kept = nlohmann::ordered_json::array();
  // Only the domain list is filtered. The totals in the golden file are still those of the whole
  // tree.
  for (const auto& d : printed["domains"])
    if (d["domain"] == "fields") kept.push_back(d);
  printed["domains"] = kept;
  std::string text = jsonx::Marshal(printed, jsonx::kIndented);
  // Searches from the start after each replacement, so it ends only because "/project" does not
  // itself contain the project's path.
  for (size_t at; (at = text.find(project_.path())) != std::string::npos;)
    text.replace(at, project_.path().size(), "/project");
  ExpectGolden(text, "tests/livereplay/testdata/sync_mixed_domain.json");
}

// breakManifest receives a copy of the passing manifest and may replace it entirely, as the null
// case does.
struct SyncBlockCase {
  std::string name;
  std::function<void(json&)> breakManifest;
  StringList blockingIssues;  // the first ones, in order
};

// A problem in the manifest's identity or domain list outranks passing evidence: even with the
// right approval nothing is written, yet a full report is still printed with status 0.
TEST_F(LiveReplaySyncTest, ManifestProblemsBlockAndWriteNothingEvenWhenExecuted) {
  const std::string project = project_.path();
  const SyncBlockCase cases[] = {
      {"workspace mode",
       [](json& m) { m["mode"] = "setup-svc-live-replay-workspace"; },
       {"manifest: mode must be setup-svc-live-replay-evidence"}},
      {"mode in capitals",
       [](json& m) { m["mode"] = "SETUP-SVC-LIVE-REPLAY-EVIDENCE"; },
       {"manifest: mode must be setup-svc-live-replay-evidence"}},
      {"identity",
       [](json& m) {
         // A blank fingerprint counts as missing. With project erased, projectPath is consulted
         // instead, so the issue is a mismatch and not a missing project; the null case has
         // neither and gets the latter.
         m["contractVersion"] = "setup-svc-live-replay-contract/v0";
         m["contractFingerprint"] = " ";
         m.erase("project");
         m["projectPath"] = "/elsewhere/project";
       },
       {"manifest: contractVersion mismatch", "manifest: missing contractFingerprint",
        "manifest: project mismatch"}},
      {"missing domain", [](json& m) { m["domains"].erase(8); }, {"sharing-rules: missing domain evidence"}},
      {"duplicate domain",
       [](json& m) {
         // The repeat is found although it is named under "name" and padded, because names are
         // trimmed before they are compared.
         m["domains"].push_back({{"name", " fields "}, {"operations", json::array()}});
       },
       {"manifest: duplicate domain fields"}},
      {"unexpected domain",
       [](json& m) {
         m["domains"].push_back({{"domain", "widgets"}});
       },
       {"manifest: unexpected domain widgets"}},
      {"missing domain name",
       [](json& m) {
         // The json type is spelled out because insert with a bare braced list would add its
         // elements one by one and not a single object. Both names are blank, so neither can stand
         // in for the other.
         m["domains"].insert(m["domains"].begin(), json{{"domain", ""}, {"name", " "}});
       },
       {"manifest: missing domain name"}},
      {"null manifest",
       [](json& m) { m = nullptr; },
       {"manifest: mode must be setup-svc-live-replay-evidence", "manifest: missing contractVersion",
        "manifest: missing contractFingerprint", "manifest: missing project",
        "objects: missing domain evidence"}},
  };
  // The evidence is written once and passes throughout; the cases replace only the manifest, so a
  // block cannot come from the evidence.
  tree_.Write(project);
  for (const SyncBlockCase& c : cases) {
    SCOPED_TRACE(c.name);
    json manifest = tree_.manifest;
    c.breakManifest(manifest);
    // For the null case this writes the bare word null, which is read like a manifest without any
    // fields, whereas an array is refused as unreadable.
    project_.Write(kSyncManifestRel, manifest.dump());
    const std::string before = ManifestText();
    json r = Execute();
    ASSERT_FALSE(r.is_null()) << last_;
    EXPECT_EQ(r["status"], "blocked_invalid_manifest");
    // Stops the case before the loop asks for entries that are not there. More issues may follow
    // the listed ones: the null manifest lacks the other domains too.
    ASSERT_GE(r["blockingIssues"].size(), c.blockingIssues.size()) << r["blockingIssues"];
    for (size_t i = 0; i < c.blockingIssues.size(); ++i)
      EXPECT_EQ(r["blockingIssues"][i], c.blockingIssues[i]);
    EXPECT_FALSE(r.contains("warnings"));
    EXPECT_EQ(r["writtenFiles"], 0);
    // The report follows the contract's domains, so neither a removed nor an added manifest entry
    // changes the number.
    EXPECT_EQ(r["domains"].size(), 22u);
    EXPECT_EQ(ManifestText(), before);
  }
}

TEST_F(LiveReplaySyncTest, MissingAndDuplicateDomainsAreStillReported) {
  json& domains = tree_.manifest["domains"];
  domains.erase(8);  // sharing-rules
  // A later listing of "fields" whose only operation is pending: the first listing is used.
  json second = tree_.Domain("fields");
  second["operations"] = json::array({{{"operation", "create"}, {"evidenceFiles", json::array()}}});
  domains.push_back(second);
  tree_.Write(project_.path());
  json r = Sync();
  ASSERT_FALSE(r.is_null()) << last_;
  EXPECT_EQ(r["status"], "blocked_invalid_manifest");
  // Problems found in the listed domains come before the domains that are absent.
  EXPECT_EQ(r["blockingIssues"],
            json({"manifest: duplicate domain fields", "sharing-rules: missing domain evidence"}));
  EXPECT_EQ(r["domains"][1]["domain"], "fields");
  EXPECT_EQ(r["domains"][1]["status"], "passed");
  // The missing domain keeps its contract position, 8, although the manifest's list has moved up
  // by one there.
  const json& sharing = r["domains"][8];
  EXPECT_EQ(sharing["domain"], "sharing-rules");
  EXPECT_EQ(sharing["status"], "failed");
  // An empty list would let the loop below pass without checking anything.
  ASSERT_FALSE(sharing["operations"].empty());
  for (const json& op : sharing["operations"]) {
    // The name is taken from the entry itself, so the comparison fixes the other values and rules
    // out additional keys.
    EXPECT_EQ(op, json({{"operation", op["operation"]},
                        {"status", "failed"},
                        {"updated", false},
                        {"artifactStatuses", nullptr},
                        {"issues", {"missing manifest operation"}}}));
  }
  EXPECT_EQ(r["totals"]["failedOperations"], sharing["operations"].size());
  EXPECT_EQ(r["totals"]["operations"], 97);
  // Operations without a manifest entry add no files. With n of them, one being query with four
  // files, 5 * (n - 1) + 4 drop out; for n = 4 that is 19, leaving 444.
  EXPECT_EQ(r["totals"]["artifactFiles"], 463 - 5 * (sharing["operations"].size() - 1) - 4);
}

TEST_F(LiveReplaySyncTest, RefusalsAndUnreadableManifestsPrintNothing) {
  tree_.Write(project_.path());
  const std::string before = ManifestText();
  const std::string refusal =
      std::string("refusing to sync setup-svc live replay manifest without --approval ") + kSyncPhrase + "\n";
  // Three refusals: no approval at all, the phrase in lower case, and the right phrase followed by
  // a wrong one. The last shows that the later --approval counts, in its "=" form too.
  for (StringList words :
       {StringList{"--execute"}, StringList{"--execute", "--approval", base::ToLower(kSyncPhrase)},
        StringList{"--approval", kSyncPhrase, "--execute", "--approval=" + std::string(kSyncPhrase) + "x"}}) {
    EXPECT_TRUE(Sync(words).is_null());
    EXPECT_EQ(last_.status, 1);
    EXPECT_NE(last_.err.find(refusal), std::string::npos) << last_;
  }
  EXPECT_EQ(ManifestText(), before);

  struct {
    std::string name, content, error;
  } const unreadable[] = {
      {"not JSON", "{not json", project_.Path(kSyncManifestRel) + ": JSON file is invalid: "},
      {"an array", "[]",
       project_.Path(kSyncManifestRel) + ": JSON file is invalid: expected a JSON object, found an array"},
  };
  // These overwrite the manifest, so they come after the check that the refusals left it alone. A
  // plain dry run is enough to fail, since reading comes before any decision about writing.
  for (const auto& c : unreadable) {
    project_.Write(kSyncManifestRel, c.content);
    EXPECT_TRUE(Sync().is_null()) << c.name;
    EXPECT_NE(last_.err.find(c.error), std::string::npos) << c.name << "\n" << last_;
  }
  // The manifest named on the command line, missing; an approved execute fails the same way.
  EXPECT_TRUE(Sync({"outputs/nowhere.json", "--execute", "--approval", kSyncPhrase}).is_null());
  EXPECT_EQ(last_.status, 1);
  EXPECT_NE(last_.err.find("open " + project_.Path("outputs/nowhere.json") + ": no such file or directory"),
            std::string::npos)
      << last_;
}

// A link at the manifest's place to a file inside the project: the manifest is read through it
// and written where the link stands; what it led to is never written. A link that leads out of
// the project is refused, as the scan refuses it: nothing is read or written, the link stays.
TEST_F(LiveReplaySyncTest, ManifestLinkIsReplacedNeverWrittenThroughAndOneLeadingOutIsRefused) {
  tree_.Write(project_.path());
  const std::string real = "outputs/real-manifest.json";
  project_.Write(real, ManifestText());
  TempDir outside;
  // Holds a valid manifest, so only its place outside the project can be the reason for the
  // refusal.
  outside.Write("manifest.json", ManifestText());
  // create_symlink fails on an existing path, so the written manifest has to make way.
  std::filesystem::remove(project_.Path(kSyncManifestRel));
  std::filesystem::create_symlink(outside.Path("manifest.json"), project_.Path(kSyncManifestRel));
  EXPECT_TRUE(Execute().is_null());
  EXPECT_EQ(last_.status, 1);
  EXPECT_NE(last_.err.find("refusing to read"), std::string::npos) << last_;
  // The refused run must not have replaced the link with a file of its own.
  EXPECT_TRUE(std::filesystem::is_symlink(project_.Path(kSyncManifestRel)));
  CliResult scan = Run({"scan", "vador", project_.path(), "setup-svc-live-replay-evidence"});
  EXPECT_EQ(scan.status, 1);
  EXPECT_NE(scan.err.find("refusing to read"), std::string::npos) << scan;

  // Removes the link itself; the manifest outside is left in place.
  std::filesystem::remove(project_.Path(kSyncManifestRel));
  std::filesystem::create_symlink(project_.Path(real), project_.Path(kSyncManifestRel));
  const std::string before = project_.Read(real);
  json r = Execute();
  ASSERT_FALSE(r.is_null()) << last_;
  EXPECT_EQ(r["status"], "passed");
  EXPECT_EQ(r["writtenFiles"], 1);
  // The link's place is now taken by a regular file, which is how the target escapes being
  // written.
  EXPECT_FALSE(std::filesystem::is_symlink(project_.Path(kSyncManifestRel)));
  // The passing manifest already has the right words, so the new file differs from the old text at
  // most in layout.
  EXPECT_EQ(project_.Read(kSyncManifestRel), jsonx::Marshal(tree_.manifest, jsonx::kIndented));
  EXPECT_EQ(project_.Read(real), before);
}

// A failed write is reported as a result with status 0 and a blocking issue, unlike an unreadable
// manifest, which prints nothing.
TEST_F(LiveReplaySyncTest, FullDiskLeavesTheManifestAsItWas) {
  tree_.Write(project_.path());
  const std::string before = ManifestText();
  // Declared outside the block so that the limit has ended before the result is checked and the
  // manifest read back.
  json r;
  {
    FileSizeLimit full;  // no file may grow, whoever writes it
    r = Execute();
  }
  ASSERT_FALSE(r.is_null()) << last_;
  EXPECT_EQ(r["status"], "blocked_manifest_write");
  ASSERT_EQ(r["blockingIssues"].size(), 1u);
  // The system's own text for exceeding a file size limit, which shows that the real cause reaches
  // the report.
  EXPECT_NE(r["blockingIssues"][0].get<std::string>().find("file too large"), std::string::npos) << r;
  EXPECT_EQ(r["writtenFiles"], 0);
  EXPECT_EQ(ManifestText(), before);
}

// Killed at any moment, the rewrite leaves the manifest as it was or as a whole run writes it.
TEST_F(LiveReplaySyncTest, KilledRewriteLeavesTheOldManifestOrTheNew) {
  // Without the status words the old manifest clearly differs from the finished one, so the
  // outcome of a killed run can be told apart.
  SyncStripStatuses(tree_.manifest);
  tree_.Write(project_.path());
  // The last argument is the old text. It is read before the helper starts any run, so it is the
  // state an early kill has to leave behind.
  ExpectKilledRunLeavesOldOrNew({"apply", "vador", project_.path(), "setup-svc-live-replay-manifest-sync",
                                 "--execute", "--approval", kSyncPhrase},
                                kSyncManifestRel, ManifestText());
}

}  // namespace
}  // namespace vellora::test
