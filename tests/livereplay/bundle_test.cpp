// The evidence bundle through `vellora apply|scan vador <project> setup-svc-live-replay-evidence-bundle`:
// over a passing evidence tree with a matching parity matrix, the dry run, the refused and the
// approved execute, the written file, and its verification after the evidence changes.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/crypto.h"
#include "base/paths.h"
#include "harness.h"
#include "livereplay/bundle/evidence_bundle.h"
#include "parity_fixture.h"
#include "verify_tree.h"

namespace vellora::test {
namespace {

using livereplay::contract::StringList;
using nlohmann::json;
using nlohmann::ordered_json;

// Sets up a project with evidence that passes, runs the command line against it, and checks both
// the printed document and the files left on disk. Apply builds a bundle from the manifest and the
// artifacts it covers, and scan compares the stored bundle with the evidence as it now stands.
// Most tests therefore run an approved execute first, then change the evidence or the bundle and
// scan again. The latest run is kept in the fixture, so exit status and error text can be checked
// after the parsed output is returned.
constexpr const char* kBundleTestPhrase = "DKBQYIT_IVNDW_NHQ_NGKOKB_UXQCWLPO_QAJUMJ_TSNTIXJU";
constexpr const char* kBundleTestRel = "outputs/setup-svc-live-replay/evidence-bundle.json";
constexpr const char* kBundleTestManifestRel = "outputs/setup-svc-live-replay/manifest.json";
// 22 query operations with four files, 75 writes with five.
constexpr int kBundleTestArtifacts = 22 * 4 + 75 * 5;

// Each test starts with evidence that passes and no bundle, so a test that needs a bundle must
// write it with an approved execute or by hand.
class LiveReplayBundle : public LiveReplayTest {
 protected:
  // project_ belongs to the base class and is built before tree_, so its path is ready for the
  // initializer here.
  LiveReplayBundle() : tree_(EvidenceTree::Passing(project_.path())) {
    ParityFixture::Matching().WriteMatrix(project_);
    tree_.Write(project_.path());
  }

  // Runs the command; the printed document, or null when it failed (then nothing was printed).
  json Cli(StringList words) {
    // Stored before anything is checked, so a test can still read the status and error text when
    // the returned document is null.
    last_ = Run(std::move(words));
    if (last_.status != 0) {
      EXPECT_EQ(last_.out, "") << last_;
      return nullptr;
    }
    // A successful run must also leave the error stream empty; findings belong in the printed
    // document, not there.
    EXPECT_EQ(last_.err, "");
    return json::parse(last_.out);
  }
  json Apply(StringList extra = {}, std::string word = "setup-svc-live-replay-evidence-bundle") {
    StringList words{"apply", "vador", project_.path(), word};
    // The extra words go after the command word, which is where a manifest argument or a flag is
    // expected.
    words.insert(words.end(), extra.begin(), extra.end());
    return Cli(words);
  }
  json Execute() { return Apply({"--execute", "--approval", kBundleTestPhrase}); }
  json Scan(StringList extra = {}, std::string word = "setup-svc-live-replay-evidence-bundle") {
    StringList words{"scan", "vador", project_.path(), word};
    words.insert(words.end(), extra.begin(), extra.end());
    return Cli(words);
  }
  bool BundleExists() const { return base::PathExists(project_.Path(kBundleTestRel)); }

  // Kept as a member so that a test can damage the evidence and write it over the project again.
  EvidenceTree tree_;
  CliResult last_;
};

// A bundle written for "." stores and prints "." and passes for "." and for the absolute folder:
// the stored project and paths are compared as the project they name, not as typed.
TEST_F(LiveReplayBundle, DotIsStoredAsTypedAndPassesForAnySpelling) {
  // The provider check reads "." in the process's own folder; the address comes from here.
  env_.Set("VELLORA_METADATA_SERVICE_URL", "http://127.0.0.1:9");
  // Goes through Cli directly because Apply would put the absolute project path where this test
  // needs ".".
  json w = Cli({"apply", "vador", ".", "setup-svc-live-replay-evidence-bundle", "--execute", "--approval",
                kBundleTestPhrase});
  ASSERT_EQ(last_.status, 0) << last_;
  EXPECT_EQ(w["status"], "applied");
  EXPECT_EQ(w["project"], ".");
  // With "." as the project the printed paths stay relative, while the other tests expect them
  // under the absolute folder.
  EXPECT_EQ(w["manifestPath"], kBundleTestManifestRel);
  EXPECT_EQ(w["bundlePath"], kBundleTestRel);
  EXPECT_EQ(w["nextCommands"]["verifyEvidence"],
            std::string("vellora scan vador . setup-svc-live-replay-evidence ") + kBundleTestManifestRel);
  EXPECT_EQ(json::parse(project_.Read(kBundleTestRel))["project"], ".");

  EXPECT_EQ(Cli({"scan", "vador", ".", "setup-svc-live-replay-evidence-bundle"})["status"], "passed")
      << last_;
  // Scan names the project by its absolute path, so this checks the bundle stored for "." against
  // the other spelling.
  json absolute = Scan();
  EXPECT_EQ(absolute["status"], "passed") << absolute;
}

TEST_F(LiveReplayBundle, DryRunListsEveryFileSortedAndWritesNothing) {
  json r = Apply({"--approval", kBundleTestPhrase});  // an approval without --execute is a dry run
  ASSERT_EQ(last_.status, 0) << last_;
  EXPECT_EQ(r["status"], "dry_run_ready");
  EXPECT_EQ(r["readOnly"], true);
  // The phrase is correct here, yet approved stays false because it has no effect without
  // --execute.
  EXPECT_EQ(r["approved"], false);
  EXPECT_EQ(r["evidenceStatus"], "passed");
  EXPECT_EQ(r["bundlePath"], project_.Path(kBundleTestRel));
  EXPECT_EQ(r["warnings"], json({"Dry run only; evidence-bundle.json was not written."}));
  EXPECT_FALSE(r.contains("blockingIssues"));
  EXPECT_FALSE(BundleExists());

  const json& files = r["files"];
  // 22 * 4 + 75 * 5 is 88 + 375 = 463 artifacts, and the manifest brings the list to 464 entries.
  ASSERT_EQ(files.size(), size_t{kBundleTestArtifacts + 1});
  int64_t total = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    total += files[i]["bytes"].get<int64_t>();
    if (i > 0) {
      // The comparison is strict, so it rules out a path listed twice as well as a wrong order.
      EXPECT_LT(files[i - 1]["path"].get<std::string>(), files[i]["path"].get<std::string>());
    }
  }
  // The 97 operations are the 22 queries plus the 75 writes. totalBytes is checked against the sum
  // of the listed entries, so it includes the manifest's own size.
  EXPECT_EQ(r["totals"], (json{{"manifestFiles", 1},
                               {"artifactFiles", kBundleTestArtifacts},
                               {"evidenceFiles", kBundleTestArtifacts + 1},
                               {"verifiedDomains", 22},
                               {"verifiedOperations", 97},
                               {"totalBytes", total},
                               {"writtenFiles", 0}}));

  // Entries carry the digest of the bytes on disk; the manifest sits among the others by path.
  std::string manifest_text = project_.Read(kBundleTestManifestRel);
  std::string query_rel = EvidenceTree::FilePath("objects", "query", "query-readback");
  for (const json& f : files) {
    if (f["path"] == kBundleTestManifestRel) {
      // Whole objects are compared, so this also proves that the manifest entry has no domain or
      // operation, unlike the artifact entry below.
      EXPECT_EQ(f, (json{{"path", kBundleTestManifestRel},
                         {"artifactType", "manifest"},
                         {"sha256", "sha256:" + base::Sha256Hex(manifest_text)},
                         {"bytes", manifest_text.size()}}));
    }
    if (f["path"] == query_rel) {
      std::string text = project_.Read(query_rel);
      EXPECT_EQ(f, (json{{"path", query_rel},
                         {"artifactType", "query-readback"},
                         {"domain", "objects"},
                         {"operation", "query"},
                         {"sha256", "sha256:" + base::Sha256Hex(text)},
                         {"bytes", text.size()}}));
    }
  }
  // The manifest gets no special place at the head of the list; sorting by path puts an artifact
  // first.
  EXPECT_NE(files.front()["path"], kBundleTestManifestRel);
}

// Covers no phrase, a wrong phrase, and the right phrase with one character added, which rules out
// a prefix match. The last case also shows that --dry-run does not override --execute: the run is
// refused instead of falling back to a dry run.
TEST_F(LiveReplayBundle, ExecuteNeedsTheExactPhrase) {
  for (StringList extra :
       {StringList{"--execute"}, StringList{"--execute", "--approval", "wrong"},
        StringList{"--dry-run", "--execute", "--approval=" + std::string(kBundleTestPhrase) + "x"}}) {
    json r = Apply(extra);
    EXPECT_EQ(last_.status, 1);
    EXPECT_EQ(r, nullptr);
    EXPECT_NE(last_.err.find("refusing to write setup-svc live replay evidence bundle without --approval " +
                             std::string(kBundleTestPhrase)),
              std::string::npos)
        << last_;
    EXPECT_FALSE(BundleExists());
  }
}

TEST_F(LiveReplayBundle, ApprovedExecuteWritesTheResultItPrints) {
  json r = Execute();
  ASSERT_EQ(last_.status, 0) << last_;
  EXPECT_EQ(r["status"], "applied");
  EXPECT_EQ(r["totals"]["writtenFiles"], 1);
  EXPECT_FALSE(r.contains("warnings"));
  // Compares raw text, not parsed values, so the file must match the output byte for byte,
  // including layout and any final newline.
  EXPECT_EQ(project_.Read(kBundleTestRel), last_.out);

  // ordered_json keeps the keys in file order; plain json would sort them by name and hide a
  // change of order.
  ordered_json stored = ordered_json::parse(project_.Read(kBundleTestRel));
  StringList keys;
  for (const auto& [key, value] : stored.items()) keys.push_back(key);
  // The exact list also shows that an applied bundle stores neither warnings nor blockingIssues.
  EXPECT_EQ(keys,
            (StringList{"mode", "project", "readOnly", "execute", "approvalRequired", "approved", "status",
                        "manifestPath", "bundlePath", "contractVersion", "contractFingerprint",
                        "evidenceStatus", "totals", "files", "nextCommands", "notes"}));
  EXPECT_EQ(stored["readOnly"], false);
  EXPECT_EQ(stored["approved"], true);
  std::string p = project_.path();
  EXPECT_EQ(stored["nextCommands"]["writeBundle"],
            "vellora apply vador " + p + " setup-svc-live-replay-evidence-bundle " + p + "/" +
                kBundleTestManifestRel + " --execute --approval " + kBundleTestPhrase);
  EXPECT_EQ(
      stored["nextCommands"]["promotionAudit"],
      "vellora scan vador " + p + " setup-svc-live-replay-promotion " + p + "/" + kBundleTestManifestRel);

  // Every scan word verifies the written bundle.
  for (const char* word : {"setup-svc-live-replay-evidence-bundle", "setup-svc-live-replay-bundle",
                           " SETUP-SVC-LIVE-REPLAY-CHECKSUM ", "parity-live-replay-evidence-bundle",
                           "setup-svc-parity-replay-evidence-bundle"}) {
    // One of the words has capitals and outer spaces, so the command word must be matched without
    // regard to either.
    json s = Scan({}, word);
    EXPECT_EQ(s["status"], "passed") << word << last_;
    EXPECT_EQ(s["bundle"]["evidenceStatus"], "passed");
    EXPECT_FALSE(s.contains("blockingIssues"));
  }
}

// A file's size and its digest are caught separately. The first edit changes both, so the totals
// and the file are reported; the second changes only the digest, so the file alone is.
TEST_F(LiveReplayBundle, ChangedFilesMakeTheBundleStale) {
  ASSERT_EQ(Execute()["status"], "applied") << last_;
  std::string rel = EvidenceTree::FilePath("roles", "create", "normalized-diff");
  // A key the artifact verifier does not read keeps the evidence passing.
  json doc = json::parse(project_.Read(rel));
  // Adding the key makes the file longer, which changes totalBytes and so brings the totals
  // finding along with the stale file.
  doc["note"] = "a";
  project_.Write(rel, doc.dump());
  json s = Scan();
  EXPECT_EQ(s["status"], "stale") << last_;
  EXPECT_EQ(s["blockingIssues"],
            json({"evidenceBundle: totals mismatch", "evidenceBundle: stale file " + rel}));

  // Bundle the changed file, then change it again with its size kept.
  ASSERT_EQ(Execute()["status"], "applied") << last_;
  // "b" is as long as "a", so the byte counts still agree and only the sha256 can reveal the
  // change.
  doc["note"] = "b";
  project_.Write(rel, doc.dump());
  // The unknown flag must not stop the scan or change what it reports.
  s = Scan({"--ignored"});
  EXPECT_EQ(s["status"], "stale");
  EXPECT_EQ(s["bundle"]["issues"], json({"evidenceBundle: stale file " + rel}));
  // The top-level list repeats the bundle's own findings, so a caller can read either one.
  EXPECT_EQ(s["blockingIssues"], s["bundle"]["issues"]);
}

TEST_F(LiveReplayBundle, EvidenceThatDoesNotPassBlocksBoth) {
  // A bundle must exist before the evidence is damaged, or the scan below would report it missing
  // instead of blocked.
  ASSERT_EQ(Execute()["status"], "applied") << last_;
  tree_.DirtyCounter("objects", "create");
  tree_.Write(project_.path());
  json r = Execute();
  // Blocked evidence is a result, not a command failure: the exit status stays 0 and the reason is
  // in the document. A refused approval, by contrast, exits with 1.
  ASSERT_EQ(last_.status, 0) << last_;
  EXPECT_EQ(r["status"], "blocked_evidence_not_passed");
  EXPECT_FALSE(r.contains("files"));
  EXPECT_EQ(r["totals"]["writtenFiles"], 0);
  ASSERT_FALSE(r["blockingIssues"].empty());
  EXPECT_EQ(r["blockingIssues"][0], "evidence: blocked");
  // The verifier's own findings must follow the summary line, with at least one naming the
  // operation whose counter was changed.
  bool named = false;
  for (const json& issue : r["blockingIssues"])
    named = named || issue.get<std::string>().starts_with("objects/create: ");
  EXPECT_TRUE(named) << r["blockingIssues"];

  json s = Scan();
  EXPECT_EQ(s["status"], "blocked");
  EXPECT_EQ(s["bundle"]["evidenceStatus"], "blocked");
  StringList issues = s["bundle"]["issues"].get<StringList>();
  ASSERT_GE(issues.size(), 2u);
  EXPECT_EQ(issues[0], "evidenceBundle: evidence is not ready for bundle verification");
  EXPECT_EQ(issues[1], "evidence: blocked");
}

// Edits the stored bundle while the evidence stays unchanged, so each finding comes from the
// bundle alone. A field of the wrong JSON type gives blocked; well-formed content that disagrees
// with the project gives stale.
TEST_F(LiveReplayBundle, StoredBundleFindings) {
  ASSERT_EQ(Execute()["status"], "applied") << last_;
  const json written = json::parse(project_.Read(kBundleTestRel));
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing; an edit that needs
    // outside state would not convert to it.
    void (*edit)(json&);
    const char* status;
    StringList issues;  // in order; an entry ending in "*" matches by prefix
  };
  const Case cases[] = {
      {"bytes as text",
       [](json& b) { b["files"][0]["bytes"] = "12"; },
       "blocked",
       {"evidenceBundle: invalid JSON files[].bytes: expected a 64-bit integer, found a string"}},
      {"whole byte count with a fraction",
       [](json& b) { b["files"][0]["bytes"] = b["files"][0]["bytes"].get<double>(); },
       "passed",
       {}},
      {"totals as list",
       [](json& b) { b["totals"] = json::array(); },
       "blocked",
       {"evidenceBundle: invalid JSON totals: expected an object, found an array"}},
      {"head fields",
       [](json& b) {
         // Four wrong fields give four findings in a fixed order, so checking does not stop at the
         // first. The changed writtenFiles has its own finding and does not also cause a totals
         // mismatch.
         b["mode"] = "other";
         b["status"] = "dry_run_ready";
         b["contractVersion"] = "x";
         b["totals"]["writtenFiles"] = 0;
       },
       "stale",
       {"evidenceBundle: unexpected mode other", "evidenceBundle: status must be applied",
        "evidenceBundle: contractVersion mismatch", "evidenceBundle: writtenFiles must be 1"}},
      // Another project: its paths lie under it, so they are not this project's either.
      {"another project",
       [](json& b) { b["project"] = "/elsewhere/other-project"; },
       "stale",
       {"evidenceBundle: manifestPath mismatch", "evidenceBundle: bundlePath mismatch",
        "evidenceBundle: project mismatch"}},
      // A tree without an evidence tree identity keeps the exact path rule: a bundle recorded for the
      // same folder name in another place is another project's.
      {"the project moved",
       [](json& b) {
         // Swaps the project prefix and keeps the tail: with project /tmp/p, /tmp/p/outputs/x
         // becomes /old/place/p/outputs/x. The paths still fit the stored project, so only the
         // project itself is reported.
         for (const char* key : {"manifestPath", "bundlePath"}) {
           std::string path = b[key];
           b[key] = "/old/place/" + base::PathBase(b["project"].get<std::string>()) +
                    path.substr(b["project"].get<std::string>().size());
         }
         // Must come after the loop, which still needs the old project value for its base name and
         // for the length to cut off.
         b["project"] = "/old/place/" + base::PathBase(b["project"].get<std::string>());
       },
       "stale",
       {"evidenceBundle: project mismatch"}},
      {"paths compare cleaned",
       [](json& b) {
         // The added "/../manifest.json" cancels out when the path is cleaned, leaving the
         // original path.
         b["manifestPath"] = b["manifestPath"].get<std::string>() + "/../manifest.json";
         b["bundlePath"] = b["bundlePath"].get<std::string>() + "/.";
       },
       "passed",
       {}},
      {"later duplicate counts",
       [](json& b) {
         // The correct entry is copied before the first one is spoiled, then added at the end. The
         // scan passes, so the last entry for a path wins, and the surplus entry does not upset
         // the stored totals.
         json first = b["files"][0];
         b["files"][0]["sha256"] = "sha256:00";
         b["files"].push_back(first);
       },
       "passed",
       {}},
      {"earlier duplicate ignored",
       [](json& b) {
         // The reverse of the case above: the good entry comes first and the bad copy last, so the
         // bad digest is the one compared.
         json first = b["files"][0];
         first["sha256"] = "sha256:00";
         b["files"].push_back(first);
       },
       "stale",
       {"evidenceBundle: stale file *"}},
      {"missing and unexpected",
       [](json& b) { b["files"][1]["path"] = "outputs/zz-extra.json"; },
       "stale",
       {"evidenceBundle: missing file *", "evidenceBundle: unexpected file outputs/zz-extra.json"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case edits a fresh copy of the bundle as written, so edits do not build up from one
    // case to the next.
    json stored = written;
    c.edit(stored);
    project_.Write(kBundleTestRel, stored.dump());
    json s = Scan();
    EXPECT_EQ(s["status"], c.status);
    // A bundle that passes may have no issues key, which is read here as an empty list.
    StringList got = s["bundle"].value("issues", StringList{});
    // Stops on a different count, because the loop below uses the same index for both lists.
    ASSERT_EQ(got.size(), c.issues.size()) << s["bundle"];
    for (size_t i = 0; i < got.size(); ++i) {
      const std::string& want = c.issues[i];
      if (want.ends_with("*")) {
        EXPECT_TRUE(got[i].starts_with(want.substr(0, want.size() - 1))) << got[i];
      } else {
        EXPECT_EQ(got[i], want);
      }
    }
  }

  // A bundle holding null is an empty bundle, never "a number".
  project_.Write(kBundleTestRel, "null");
  json s = Scan();
  EXPECT_EQ(s["status"], "stale") << s;
  EXPECT_EQ(s["bundle"].dump().find("found a number"), std::string::npos) << s["bundle"];
}

TEST_F(LiveReplayBundle, MissingBundleAndManifestArguments) {
  // The word after --execute is not taken as the manifest: the default manifest path is still
  // reported.
  json s = Scan({"--execute", "ignored.json"});
  EXPECT_EQ(s["status"], "missing");
  EXPECT_EQ(s["manifestPath"], project_.Path(kBundleTestManifestRel));
  // With no bundle to compare, the result says nothing about the evidence.
  EXPECT_FALSE(s["bundle"].contains("evidenceStatus"));
  EXPECT_EQ(s["blockingIssues"], json({"evidenceBundle: missing " + project_.Path(kBundleTestRel)}));

  // The manifest argument moves the manifest, never the bundle; an unreadable one fails the stage.
  json r = Apply({"other/manifest.json"});
  EXPECT_EQ(last_.status, 1);
  EXPECT_NE(last_.err.find("other/manifest.json"), std::string::npos) << last_;
  // Copying the same manifest text elsewhere still passes, so the artifacts are not looked up
  // relative to the manifest's folder.
  project_.Write("other/manifest.json", project_.Read(kBundleTestManifestRel));
  // The leading "@" is dropped and the rest is resolved under the project, as the expected
  // manifestPath shows.
  r = Apply({"@other/manifest.json", "--execute", "--approval", kBundleTestPhrase});
  ASSERT_EQ(last_.status, 0) << last_;
  EXPECT_EQ(r["status"], "applied");
  EXPECT_EQ(r["manifestPath"], project_.Path("other/manifest.json"));
  EXPECT_EQ(r["bundlePath"], project_.Path(kBundleTestRel));
  EXPECT_TRUE(BundleExists());
  EXPECT_EQ(Scan({"@other/manifest.json"})["status"], "passed") << last_;
  // Verified against the default manifest, the stored manifest path no longer matches.
  EXPECT_EQ(Scan()["bundle"]["issues"][0], "evidenceBundle: manifestPath mismatch");
}

// Calls the builder directly. Its error gives both the name the caller listed and the path that
// could not be opened.
TEST_F(LiveReplayBundle, UnreadableEntryNamesTheFileAsListed) {
  try {
    livereplay::bundle::BuildEvidenceBundleFile(project_.path(), project_.Path("nope.json"), "nope.json",
                                                "Query_Readback", "objects", "create");
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "cannot read bundle file nope.json: open " + project_.Path("nope.json") +
                                         ": no such file or directory");
  }
  project_.Write("x/a.json", "abc");
  // The listed name is absolute here but comes back relative to the project, and the type is
  // trimmed, lowercased and given a dash for its underscore.
  auto entry = livereplay::bundle::BuildEvidenceBundleFile(project_.path(), project_.Path("x/a.json"),
                                                           project_.Path("x/a.json"), " Query_Readback ",
                                                           "objects", "create");
  EXPECT_EQ(entry.path, "x/a.json");
  EXPECT_EQ(entry.artifactType, "query-readback");
  // This is the well-known SHA-256 test value for the three bytes "abc", so the digest is checked
  // without using the project's own hash code.
  EXPECT_EQ(entry.sha256, "sha256:ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(entry.bytes, 3);
}

// The first link points to a file that does not exist, so writing through it would create one
// outside the project. The second points to a file with content, so writing through it would
// overwrite "mine".
TEST_F(LiveReplayBundle, ALinkAtTheBundlesNameIsReplacedNeverWrittenThrough) {
  TempDir outside;
  base::RemoveAll(project_.Path("outputs/setup-svc-live-replay/evidence-bundle.json"));
  // The evidence stays readable, but the bundle's own name links out of the project, or to the
  // operator's own file inside it.
  project_.Write("my-bundle.json", "mine");
  for (const std::string& to : {outside.Path("stolen.json"), project_.Path("my-bundle.json")}) {
    // The previous round leaves a regular file at this name, and symlink fails when the name is
    // taken.
    base::RemoveAll(project_.Path(kBundleTestRel));
    ASSERT_EQ(::symlink(to.c_str(), project_.Path(kBundleTestRel).c_str()), 0);
    json r = Execute();
    ASSERT_EQ(last_.status, 0) << last_;
    EXPECT_EQ(r["status"], "applied") << to;
    EXPECT_FALSE(std::filesystem::is_symlink(project_.Path(kBundleTestRel))) << to;
  }
  EXPECT_FALSE(base::PathExists(outside.Path("stolen.json")));
  EXPECT_EQ(project_.Read("my-bundle.json"), "mine");
}

// Killed at any moment, the bundle is absent or whole: never a part a verify could take for it.
TEST_F(LiveReplayBundle, KilledWriteLeavesNoBundleOrAWholeOne) {
  // The fixture writes no bundle, so the state before the run is an absent file, given here as
  // nullopt.
  ExpectKilledRunLeavesOldOrNew({"apply", "vador", project_.path(), "setup-svc-live-replay-evidence-bundle",
                                 "--execute", "--approval", kBundleTestPhrase},
                                kBundleTestRel, std::nullopt);
}

}  // namespace
}  // namespace vellora::test
