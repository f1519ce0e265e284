// The source validator through `vellora scan vador <project> setup-svc-live-replay-source-validate`
// over mirrored capture sources that pass and fail the import's strict checks, and its in-memory
// import packet and scan command.
#include "livereplay/planning/source_validate.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "harness.h"
#include "livereplay/planning/source_checklist.h"
#include "verify_tree.h"

namespace vellora::test {
namespace {

using livereplay::contract::StringList;
using nlohmann::json;

// Checks that validating capture sources runs the import's strict checks as a dry run and reports
// the outcome without importing anything. The fixture writes a passing manifest, tests mirror
// sources under captures/, and Validate runs the scan and returns its JSON. The report embeds the
// import's own result, so several tests compare the two sides with each other instead of repeating
// the expected text. The last test builds the import packet and a scan command in memory, with no
// project on disk.
constexpr const char* kSourceValidateManifestRel = "outputs/setup-svc-live-replay/manifest.json";

class LiveReplaySourceValidate : public LiveReplayTest {
 protected:
  // Only the manifest reaches the disk. The evidence artifacts stay in tree_, which is why a test
  // can later take any evidence file it finds as one the command wrote.
  LiveReplaySourceValidate() : tree_(EvidenceTree::Passing(project_.path())) {
    project_.Write(kSourceValidateManifestRel, tree_.manifest.dump());
  }

  // Mirrors the passing artifact of objects/create/<type> under captures/, or `content` instead.
  void SourceValidateMirror(const std::string& type, const json& content = nullptr) {
    std::string path = EvidenceTree::FilePath("objects", "create", type);
    // A null content selects the passing artifact from the tree; anything else is written as
    // given, which is how a test makes an unfinished source.
    project_.Write("captures/" + path, (content.is_null() ? tree_.files.at(path) : content).dump());
  }

  // Returns null on a non-zero exit, after checking that stdout stayed empty, so callers must test
  // for null before reading fields. The word is a parameter so that tests can reach the stage
  // through its other names too.
  json Validate(std::vector<std::string> extra,
                const std::string& word = "setup-svc-live-replay-source-validate") {
    std::vector<std::string> words{"scan", "vador", project_.path(), word};
    words.insert(words.end(), extra.begin(), extra.end());
    last_ = Run(words);
    if (last_.status != 0) {
      EXPECT_EQ(last_.out, "");
      return nullptr;
    }
    EXPECT_EQ(last_.err, "");
    return json::parse(last_.out);
  }

  // Nothing is written: the evidence tree of objects/create stays empty.
  void SourceValidateExpectNothingWritten() {
    for (const char* type : {"setup-svc", "metadata-service", "cleanup"}) {
      // This path has no captures/ prefix, so a mirrored source does not count as a written
      // evidence file.
      EXPECT_FALSE(project_.Exists(EvidenceTree::FilePath("objects", "create", type))) << type;
    }
  }

  EvidenceTree tree_;
  CliResult last_;
};

TEST_F(LiveReplaySourceValidate, DefaultsToCompleteSourcesAndFindsNone) {
  json r = Validate({});
  ASSERT_FALSE(r.is_null()) << last_;
  EXPECT_EQ(r["mode"], "setup-svc-live-replay-source-validate");
  EXPECT_EQ(r["generatedFrom"], "setup-svc-live-replay-source-checklist");
  // No option was passed, yet the report shows the readiness it fell back to. Comparing the whole
  // object also proves that no other filter was added.
  EXPECT_EQ(r["filters"], json({{"sourceReadiness", "complete"}}));
  EXPECT_EQ(r["status"], "no_sources");
  EXPECT_EQ(r["sourceFiles"], 0);
  // The import ran on the empty packet and its own complaint stands in the embedded result.
  EXPECT_EQ(r["importDryRun"]["blockingIssues"],
            json({"packet: missing artifacts or artifactReplacementRecords"}));
  // The report's blocking issues are those of the embedded import, not a second list made by the
  // validator.
  EXPECT_EQ(r["blockingIssues"], r["importDryRun"]["blockingIssues"]);
  EXPECT_TRUE(r.contains("repairSummary"));
  EXPECT_FALSE(r.contains("artifacts"));
  const std::string p = project_.path();
  const std::string m = p + "/" + kSourceValidateManifestRel;
  const json& packet = r["operatorPacket"];
  // The default readiness is spelt out in the printed command, so the health report it leads to
  // looks at the same sources as this run.
  EXPECT_EQ(packet["sourceHealthCommand"], "vellora scan vador " + p +
                                               " setup-svc-live-replay-source-health " + m +
                                               " --source-readiness complete");
  EXPECT_NE(packet["sourceChecklistCommand"].get<std::string>().find(" --source-readiness complete"),
            std::string::npos);
  // The import lines give the batch this validation read, inline: they run as printed.
  const std::string batch =
      "'{\"artifactReplacementRecords\":[],\"manifestPath\":\"" + m +
      "\",\"mode\":\"setup-svc-live-replay-source-validate-import-packet\",\"sourceRoot\":\"\"}'";
  // The batch is single-quoted JSON, so the shell passes it as one argument. Its keys stand in
  // alphabetical order because nlohmann::json sorts object keys, and the expected text depends on
  // that.
  EXPECT_EQ(packet["dryRunImportCommand"],
            "vellora apply vador " + p + " setup-svc-live-replay-evidence-import " + batch + " --dry-run");
  // Same batch as the dry run; only the ending differs, with --execute and the approval phrase in
  // place of --dry-run.
  EXPECT_EQ(packet["approvedImportCommand"],
            "vellora apply vador " + p + " setup-svc-live-replay-evidence-import " + batch +
                " --execute --approval LGRONBT_DWYIE_POL_YOGLUX_JOOLUTFY_QPTVHR_ZFCJAFVP");
  // Manifest sync takes the manifest path instead of the batch and has an approval phrase of its
  // own, so the import's phrase does not serve here.
  EXPECT_EQ(packet["manifestSyncCommand"],
            "vellora apply vador " + p + " setup-svc-live-replay-manifest-sync " + m +
                " --execute --approval XIEIVLE_HMHXX_AGR_SQKUHP_LWAZIAUU_ZFDX_DYINJAZL");
  EXPECT_EQ(packet["evidenceVerifyCommand"],
            "vellora scan vador " + p + " setup-svc-live-replay-evidence " + m);
  EXPECT_FALSE(packet.contains("repairQueues"));
  SourceValidateExpectNothingWritten();
}

TEST_F(LiveReplaySourceValidate, PassingAndFailingSources) {
  SourceValidateMirror("setup-svc");
  // This source has only its type, so it is incomplete. The default readiness leaves it out of the
  // first run below, which therefore counts 1 source although two are mirrored.
  SourceValidateMirror("cleanup", json{{"artifactType", "cleanup"}});
  const std::vector<std::string> filter{"--domain", "objects", "--operation", "create"};
  json r = Validate(filter, "parity-live-replay-source-validate");
  ASSERT_FALSE(r.is_null()) << last_;
  EXPECT_EQ(r["status"], "ready_for_import_dry_run");
  EXPECT_EQ(r["sourceFiles"], 1);
  EXPECT_EQ(r["artifactCount"], 1);
  EXPECT_EQ(r["readyArtifacts"], 1);
  EXPECT_EQ(r["failedArtifacts"], 0);
  EXPECT_EQ(r["totals"], json::parse(R"({"sourceFiles":1,"artifacts":1,"readyArtifacts":1,"failedArtifacts":0,
                                         "skippedDuplicateRecords":0})"));
  // With nothing blocking, the key is absent rather than an empty array.
  EXPECT_FALSE(r.contains("blockingIssues"));
  EXPECT_EQ(r["repairSummary"]["failedArtifacts"], 0);
  EXPECT_EQ(r["importDryRun"]["status"], "dry_run_ready");
  // The artifact rows are the import's own, repeated at the top level.
  EXPECT_EQ(r["artifacts"], r["importDryRun"]["artifacts"]);
  SourceValidateExpectNothingWritten();

  // An explicit readiness is kept: the unfinished source fails the strict checks.
  r = Validate({"--domain", "objects", "--operation", "create", "--artifact-type", "cleanup",
                "--source-readiness", "incomplete"});
  ASSERT_FALSE(r.is_null()) << last_;
  EXPECT_EQ(r["filters"]["sourceReadiness"], "incomplete");
  // The same project now gives a blocked result, because the filters pick the unfinished cleanup
  // source instead of the complete setup-svc one.
  EXPECT_EQ(r["status"], "blocked_source_validation");
  EXPECT_EQ(r["failedArtifacts"], 1);
  // The key has to be checked first: reading an absent key from a non-const json inserts a null,
  // and two nulls would make the comparison below pass for nothing.
  ASSERT_TRUE(r.contains("blockingIssues"));
  EXPECT_EQ(r["blockingIssues"], r["importDryRun"]["blockingIssues"]);
  // This is the number of different issue kinds, not of issues: issueCounts has one entry per
  // kind, so three issues of one kind would still give 1.
  EXPECT_EQ(r["operatorPacket"]["issueKinds"], r["repairSummary"]["issueCounts"].size());
  EXPECT_EQ(r["operatorPacket"]["repairQueueCount"], r["repairSummary"]["repairQueues"].size());
  SourceValidateExpectNothingWritten();
}

// A mirrored source that a link leads out of the project is named as the import names it, by the
// default run and by an explicit readiness, never passed over as no source at all.
TEST_F(LiveReplaySourceValidate, SourceLinkedOutOfTheProjectIsNamed) {
  const std::string path = EvidenceTree::FilePath("objects", "create", "setup-svc");
  const std::string source = "captures/" + path;
  struct Case {
    const char* name;
    std::string link;    // made in the project, pointing at `target` outside
    std::string target;  // relative to the outside folder
  };
  // In the first case the source file itself is the link. In the second the objects folder is, so
  // the same source path passes through it to create/setup-svc.json outside.
  const std::vector<Case> cases = {
      {"the file is a link", source, "setup-svc.json"},
      {"a folder on the way is a link", "captures/outputs/setup-svc-live-replay/objects", "objects"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir outside;
    // Both outside files hold the passing artifact, so the content gives no reason to fail and
    // what differs is where the file really lies.
    outside.Write("setup-svc.json", tree_.files.at(path).dump());
    outside.Write("objects/create/setup-svc.json", tree_.files.at(path).dump());
    // Clears the previous case. Its captures tree holds a real objects folder, and symlink would
    // fail on a name that already exists.
    std::filesystem::remove_all(project_.Path("captures"));
    // Makes only the parent folders; the link's own name must stay free.
    project_.MakeDir(std::filesystem::path(c.link).parent_path().string());
    ASSERT_EQ(symlink(outside.Path(c.target).c_str(), project_.Path(c.link).c_str()), 0);
    // The empty list runs with the default readiness of complete, the other asks for incomplete.
    // The linked source must be reported under both, though it was filtered by neither word.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, std::vector<std::string>{"--source-readiness", "incomplete"}}) {
      json r = Validate(args);
      ASSERT_FALSE(r.is_null()) << last_;
      EXPECT_EQ(r["status"], "blocked_source_validation") << r["status"];
      EXPECT_EQ(r["sourceFiles"], 1);
      EXPECT_EQ(r["failedArtifacts"], 1);
      // The issue names the path inside the project, where the link was met, not the outside file
      // it leads to.
      EXPECT_NE(r["blockingIssues"].dump().find("sourceFileOutsideProject:" + project_.Path(source)),
                std::string::npos)
          << r["blockingIssues"];
    }
    // Asked for the missing sources, it is among them once.
    json missing = Validate({"--source-readiness", "missing", "--domain", "objects", "--operation", "create",
                             "--artifact-type", "setup-svc"});
    ASSERT_FALSE(missing.is_null()) << last_;
    EXPECT_EQ(missing["sourceFiles"], 1);
    SourceValidateExpectNothingWritten();
  }
}

TEST_F(LiveReplaySourceValidate, OptionsShapeTheCommandsAndErrorsPrintNothing) {
  // --source-status alone switches the readiness default off; values are quoted in commands.
  json r = Validate({"--domain", "a b", "--capture-mode", "--x;y", "--source-status", "present"},
                    "setup-svc-parity-replay-source-validate");
  // No source matches these filters, but the run still succeeds and prints its commands, which is
  // all this part needs.
  ASSERT_FALSE(r.is_null()) << last_;
  EXPECT_FALSE(r["filters"].contains("sourceReadiness"));
  EXPECT_EQ(r["filters"]["sourceStatus"], "present");
  const std::string health = r["operatorPacket"]["sourceHealthCommand"];
  EXPECT_NE(health.find(" --domain 'a b' --capture-mode '--x;y' --source-status present"), std::string::npos)
      << health;
  // Since the default was switched off, it must not come back in the printed command either.
  EXPECT_EQ(health.find("--source-readiness"), std::string::npos);
  EXPECT_NE(r["operatorPacket"]["sourceChecklistCommand"].get<std::string>().find("--domain 'a b'"),
            std::string::npos);

  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // The first case is a bad option value, the second a manifest path that does not exist. Both
  // must exit with 1 and name the offending word, and Validate itself checks that stdout stays
  // empty.
  const std::vector<Case> cases = {
      {{"--source-readiness", "soon"}, "invalid --source-readiness \"soon\""},
      {{"absent.json"}, "absent.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    EXPECT_TRUE(Validate(c.args, "setup-svc-live-replay-capture-validate").is_null());
    EXPECT_EQ(last_.status, 1);
    EXPECT_NE(last_.err.find(c.err), std::string::npos) << last_.err;
  }
}

TEST(LiveReplaySourceValidatePacket, OneRecordPerChecklistItem) {
  livereplay::planning::SourceChecklistResult checklist;
  checklist.manifestPath = "m.json";
  livereplay::planning::SourceChecklistItem item;
  item.sourcePath = "captures/a.json";
  item.targetPath = "a.json";
  item.domain = "objects";
  item.operation = "create";
  item.artifactType = "setup-svc";
  item.missingEvidenceSections = {"status"};
  item.worklistFiles = {"w.json"};
  // The two items differ only in their source path and share the target a.json. Two records must
  // still come out, so the packet does not merge items by target.
  checklist.sources = {item, item};
  checklist.sources[1].sourcePath = "captures/b.json";
  json packet = livereplay::planning::SourceValidateImportPacket(checklist);
  EXPECT_EQ(packet["mode"], "setup-svc-live-replay-source-validate-import-packet");
  EXPECT_EQ(packet["manifestPath"], "m.json");
  EXPECT_EQ(packet["sourceRoot"], "");
  ASSERT_EQ(packet["artifactReplacementRecords"].size(), 2u);
  const json& record = packet["artifactReplacementRecords"][0];
  // In a record, path is the evidence file to be replaced and sourcePath is the capture it is
  // taken from.
  EXPECT_EQ(record["path"], "a.json");
  EXPECT_EQ(record["sourcePath"], "captures/a.json");
  EXPECT_EQ(record["missingEvidenceSections"], json({"status"}));
  // The item never set its required tables; the record carries an empty array instead of leaving
  // the key out.
  EXPECT_EQ(record["requiredTables"], json::array());
  // The item does have worklist files, so their absence here shows that they are left out of the
  // record on purpose.
  EXPECT_FALSE(record.contains("worklistFiles"));
  EXPECT_TRUE(record["captureTask"].is_object());
  EXPECT_EQ(packet["artifactReplacementRecords"][1]["sourcePath"], "captures/b.json");

  livereplay::planning::GapOptions options;
  options.domain = "a b";
  // Set to show that the status filter is not carried: the command below has the domain but no
  // status option.
  options.status = "missing";
  EXPECT_EQ(livereplay::planning::SourceValidateScanCommand("/p q", "m.json",
                                                            "setup-svc-live-replay-source-health", options),
            "vellora scan vador '/p q' setup-svc-live-replay-source-health m.json --domain 'a b'");
}

}  // namespace
}  // namespace vellora::test
