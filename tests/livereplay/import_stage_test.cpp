// The evidence-import stage through `vellora apply vador <project>
// setup-svc-live-replay-evidence-import <packet>`: packets shaped like saved worklists and
// source execution packets over mirrored capture sources built from the evidence-tree builder,
// and single-record packets for each row check.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "base/crypto.h"
#include "base/files.h"
#include "base/paths.h"
#include "harness.h"
#include "jsonx/writer.h"
#include "livereplay/contract/layout.h"
#include "livereplay/contract/safe_writer.h"
#include "livereplay/verify/source_record.h"
#include "support/golden.h"
#include "support/temp_dir.h"
#include "verify_tree.h"

namespace vellora::test {
namespace {

using livereplay::contract::StringList;
using nlohmann::json;

constexpr const char* kImportPhrase = "LGRONBT_DWYIE_POL_YOGLUX_JOOLUTFY_QPTVHR_ZFCJAFVP";
constexpr const char* kImportManifestRel = "outputs/setup-svc-live-replay/manifest.json";
constexpr const char* kImportCreateDir = "outputs/setup-svc-live-replay/objects/create";

class LiveReplayImport : public LiveReplayTest {
 protected:
  LiveReplayImport() : tree_(EvidenceTree::Passing(project_.path())) {
    project_.Write(kImportManifestRel, tree_.manifest.dump());
  }

  // The passing artifact of objects/<op>/<type>, as the builder makes it.
  json Passing(const std::string& type, const std::string& op = "create") {
    return tree_.File("objects", op, type);
  }

  // Writes `content` as the mirrored capture source of objects/<op>/<type>; gives its
  // project-relative path.
  std::string Mirror(const std::string& type, const json& content, const std::string& op = "create") {
    std::string rel = "captures/" + EvidenceTree::FilePath("objects", op, type);
    project_.Write(rel, content.dump());
    return rel;
  }

  // A worklist record for objects/<op>/<type>: target path and suggested source, no source path.
  static json Record(const std::string& type, const std::string& op = "create") {
    std::string path = EvidenceTree::FilePath("objects", op, type);
    return {{"domain", "objects"},
            {"operation", op},
            {"artifactType", type},
            {"path", path},
            {"suggestedSourcePath", "captures/" + path}};
  }

  // A packet shaped like a saved worklist: the records in one queue batch, whose operator batch
  // lists them again.
  static json Worklist(const json& records) {
    return {
        {"mode", "setup-svc-live-replay-worklist"},
        {"sourceRoot", "captures"},
        {"artifacts", records.size()},
        {"batches", 1},
        {"queues",
         {{{"artifactType", "setup-svc"},
           {"batches",
            {{{"batchIndex", 0},
              {"suggestedWorklistPath", "outputs/setup-svc-live-replay/worklist-batch-0.json"},
              {"saveWorklistCommand", "vellora scan vador . setup-svc-live-replay-worklist > w.json"},
              {"dryRunImportCommand", "vellora apply vador . setup-svc-live-replay-evidence-import @w.json"},
              {"artifactReplacementRecords", records},
              {"operatorBatch", {{"artifactReplacementRecords", records}}}}}}}}}};
  }

  // Runs the stage on `packet` (saved to import.json); the printed document, or null on failure.
  json Import(const json& packet, StringList extra = {}) {
    project_.Write("import.json", packet.dump());
    StringList words{"apply", "vador", project_.path(), "setup-svc-live-replay-evidence-import",
                     "@import.json"};
    words.insert(words.end(), extra.begin(), extra.end());
    last_ = Run(words);
    if (last_.status != 0) return nullptr;
    EXPECT_EQ(last_.err, "");
    return json::parse(last_.out);
  }
  json Execute(const json& packet) { return Import(packet, {"--execute", "--approval", kImportPhrase}); }

  std::string Neutral(std::string text) const {
    for (size_t at; (at = text.find(project_.path())) != std::string::npos;)
      text.replace(at, project_.path().size(), "/project");
    return text;
  }

  json CreateRecords() {
    json records = json::array();
    for (const char* type : kEvidenceArtifactTypes) {
      Mirror(type, Passing(type));
      records.push_back(Record(type));
    }
    return records;
  }

  EvidenceTree tree_;
  CliResult last_;
};

TEST_F(LiveReplayImport, WorklistOverCompleteSourcesIsReadyInADryRun) {
  json out = Import(Worklist(CreateRecords()), {"--dry-run", "--approval", kImportPhrase});
  ASSERT_FALSE(out.is_null()) << last_;
  EXPECT_EQ(out["status"], "dry_run_ready");
  EXPECT_EQ(out["approved"], false) << "the phrase without --execute approves nothing";
  EXPECT_EQ(out["passedArtifacts"], 5);
  // The operator batch lists every record a second time.
  EXPECT_EQ(out["skippedDuplicateRecords"], 5);
  EXPECT_FALSE(project_.Exists(kImportCreateDir));
  ExpectGolden(Neutral(last_.out), "tests/livereplay/testdata/import_dry_run.json");
}

// Given inline, the import's own next import gives the same JSON text again, one shell word: a line
// that runs as printed, never a file placeholder nothing saves.
TEST_F(LiveReplayImport, AnInlineBatchIsPrintedBackAsItsText) {
  const json packet = Worklist(CreateRecords());
  last_ = Run({"apply", "vador", project_.path(), "setup-svc-live-replay-evidence-import", packet.dump(),
               "--dry-run"});
  ASSERT_EQ(last_.status, 0) << last_;
  const json out = json::parse(last_.out);
  const std::string line = out["nextCommands"]["importEvidence"].get<std::string>();
  EXPECT_EQ(line.find("<@"), std::string::npos) << line;
  EXPECT_NE(line.find(livereplay::contract::ShellPath(jsonx::Marshal(packet))), std::string::npos) << line;
}

TEST_F(LiveReplayImport, ExecuteWritesEveryArtifactIntoTheEvidenceTree) {
  json records = CreateRecords();
  // Integers keep their digits, also past 64 bits.
  json setup = Passing("setup-svc");
  setup["bigId"] = "BIG";
  setup["orgId"] = 1234567890123456789;
  std::string source = setup.dump();
  source.replace(source.find("\"BIG\""), 5, "12345678901234567890123");
  project_.Write("captures/" + EvidenceTree::FilePath("objects", "create", "setup-svc"), source);
  json out = Execute(Worklist(records));
  ASSERT_FALSE(out.is_null()) << last_;
  EXPECT_EQ(out["status"], "applied");
  EXPECT_EQ(out["approved"], true);
  EXPECT_EQ(out["writtenFiles"], 5);
  EXPECT_EQ(out["totals"]["writtenFiles"], 5);
  for (const json& row : out["artifacts"]) EXPECT_EQ(row["status"], "written") << row;
  EXPECT_FALSE(out.contains("warnings"));
  for (const char* type : kEvidenceArtifactTypes) {
    std::string rel = EvidenceTree::FilePath("objects", "create", type);
    ASSERT_TRUE(project_.Exists(rel)) << rel;
    EXPECT_EQ(project_.Mode(rel) & 0777, 0644u) << rel;
  }
  std::string text = project_.Read(EvidenceTree::FilePath("objects", "create", "setup-svc"));
  EXPECT_TRUE(
      text.starts_with("{\n  \"artifactType\": \"setup-svc\",\n  \"bigId\": 12345678901234567890123,\n"))
      << text;
  EXPECT_NE(text.find("\n  \"orgId\": 1234567890123456789,\n"), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("\n}\n")) << text;
  EXPECT_EQ(json::parse(project_.Read(kImportManifestRel)), tree_.manifest)
      << "the manifest is never rewritten";
}

TEST_F(LiveReplayImport, ErrorsPrintNothing) {
  struct Case {
    std::string name;
    json packet;
    StringList options;
    std::string error;  // the error text
  };
  project_.Write("list.json", "[1]");
  // A manifest the packet names outside the project is not read, as no other file it names is.
  TempDir outside;
  outside.Write("manifest.json", tree_.manifest.dump());
  ASSERT_EQ(symlink(outside.path().c_str(), project_.Path("elsewhere").c_str()), 0);
  const std::string refusal =
      std::string("refusing to import setup-svc live replay evidence without --approval ") + kImportPhrase;
  const std::vector<Case> cases = {
      {"execute without approval", json::object(), {"--execute"}, refusal},
      {"phrase in another case",
       json::object(),
       {"--execute", "--approval", "lgronbt_dwyie_pol_yoglux_joolutfy_qptvhr_zfcjafvp"},
       refusal},
      // The refusal comes before the manifest is read.
      {"refusal before manifest", {{"manifestPath", "missing.json"}}, {"--execute"}, refusal},
      {"missing manifest", {{"manifestPath", "missing.json"}}, {}, "open " + project_.Path("missing.json")},
      {"manifest not an object",
       {{"manifest", "@list.json"}},
       {},
       project_.Path("list.json") + ": JSON file is invalid: "},
      {"manifest outside",
       {{"manifestPath", outside.Path("manifest.json")}},
       {},
       "refusing to read " + outside.Path("manifest.json") + ": outside " + project_.path()},
      {"manifest through a link out",
       {{"manifestPath", "elsewhere/manifest.json"}},
       {},
       "refusing to read " + project_.Path("elsewhere/manifest.json") + ": outside " + project_.path()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(Import(c.packet, c.options).is_null());
    EXPECT_EQ(last_.status, 1) << last_;
    EXPECT_EQ(last_.out, "");
    EXPECT_NE(last_.err.find(c.error), std::string::npos) << last_.err;
  }
}

TEST_F(LiveReplayImport, ManifestAndPacketIssuesBlock) {
  struct Case {
    std::string name;
    std::string manifest;  // manifest.json content
    json packet;
    StringList blocking;
  };
  json other = tree_.manifest;
  other["project"] = "/elsewhere/other-project";
  json upper = tree_.manifest;
  upper["mode"] = "Setup-Svc-Live-Replay-Evidence";
  const std::string empty = "packet: missing artifacts or artifactReplacementRecords";
  const std::vector<Case> cases = {
      {"null manifest",
       "null",
       json::object(),
       {"manifest: mode must be setup-svc-live-replay-evidence", "manifest: missing contractVersion",
        "manifest: missing contractFingerprint", "manifest: missing project", empty}},
      {"mode compared exactly",
       upper.dump(),
       json::object(),
       {"manifest: mode must be setup-svc-live-replay-evidence", empty}},
      {"no records",
       tree_.manifest.dump(),
       {{"artifacts", 3}, {"items", json::array({Record("cleanup")})}},
       {empty}},
      // The rows are still checked and reported.
      {"other project",
       other.dump(),
       {{"artifacts",
         {{{"path", EvidenceTree::FilePath("objects", "create", "cleanup")},
           {"artifact", Passing("cleanup")}}}}},
       {"manifest: project mismatch"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    project_.Write(kImportManifestRel, c.manifest);
    json out = Import(c.packet);
    ASSERT_FALSE(out.is_null()) << last_;
    EXPECT_EQ(out["status"], "blocked");
    EXPECT_EQ(out["blockingIssues"], c.blocking);
    EXPECT_EQ(out["repairSummary"], json::parse(R"({"failedArtifacts":0,"repairQueueCount":0})"));
    EXPECT_EQ(out.contains("artifacts"), c.name == "other project");
    if (out.contains("artifacts")) {
      EXPECT_EQ(out["artifacts"][0]["status"], "ready");
    }
  }
}

// A batch saved in another project (here typed from their common parent) names that project's
// manifest: the import says whose batch it is instead of failing to open a path under this one.
// A batch of this project, however it was typed, is imported.
TEST_F(LiveReplayImport, BatchOfAnotherProjectIsRefusedByWhoseItIs) {
  json batch = Worklist(CreateRecords());
  batch["project"] = "other-project";
  batch["manifestPath"] = "other-project/outputs/setup-svc-live-replay/manifest.json";
  EXPECT_TRUE(Import(batch).is_null());
  EXPECT_EQ(last_.status, 1);
  EXPECT_NE(last_.err.find("belongs to project other-project"), std::string::npos) << last_;
  EXPECT_EQ(last_.err.find("no such file"), std::string::npos) << last_;

  batch["project"] = project_.path() + "/";
  batch["manifestPath"] = kImportManifestRel;
  json out = Import(batch);
  ASSERT_FALSE(out.is_null()) << last_;
  EXPECT_EQ(out["status"], "dry_run_ready");
}

// The batches the planning stages print carry the tree's identity, so one saved with the project
// typed from its parent folder is the project's own batch from inside and by its absolute path.
TEST_F(LiveReplayImport, PrintedBatchIsTheProjectsOwnWhereverItWasTypedFrom) {
  tree_.Stamp("lrt-0123456789abcdef0123456789abcdef");
  project_.Write(kImportManifestRel, tree_.manifest.dump());
  CreateRecords();
  const std::string parent = base::PathDir(project_.path());
  const std::string name = base::PathBase(project_.path());
  for (const char* stage :
       {"setup-svc-live-replay-source-execution-packet", "setup-svc-live-replay-source-checklist"}) {
    SCOPED_TRACE(stage);
    CliResult saved = RunCli({"scan", "vador", name, stage, name + "/" + kImportManifestRel,
                              "--artifact-type", "setup-svc", "--source-readiness", "complete"},
                             parent);
    ASSERT_EQ(saved.status, 0) << saved;
    json batch = json::parse(saved.out);
    EXPECT_EQ(batch["project"], name);
    EXPECT_EQ(batch["evidenceTreeId"], "lrt-0123456789abcdef0123456789abcdef");
    for (const std::string& typed : {std::string("."), project_.path()}) {
      project_.Write("import.json", batch.dump());
      last_ = Run({"apply", "vador", typed, "setup-svc-live-replay-evidence-import", "@import.json"});
      EXPECT_EQ(last_.status, 0) << typed << last_;
      EXPECT_EQ(last_.err.find("belongs to project"), std::string::npos) << typed << last_;
    }
  }
}

// In a tree that has an identity a source joins it only carrying that identity: one without
// (its identity deleted, or written before trees had one) is refused by name with the way to a
// template that carries it, never stamped; one of another tree is refused naming both trees. The
// project is typed "." as an agent inside it types it. A tree without an identity keeps the path
// rule. What is taken records the digest of the source's bytes.
TEST_F(LiveReplayImport, ASourceJoinsATreeOnlyWithItsIdentity) {
  const std::string mine = "lrt-0123456789abcdef0123456789abcdef";
  const std::string theirs = "lrt-fedcba9876543210fedcba9876543210";
  const std::string target = EvidenceTree::FilePath("objects", "create", "setup-svc");
  const std::string source = "captures/" + target;
  struct Case {
    const char* name;
    std::string tree;     // the manifest's identity, "" for a tree laid out before identities
    std::string stamp;    // the source's, "" for none
    std::string project;  // the project the source records
    const char* status;
    StringList said;  // in the one blocking issue
  } cases[] = {
      {"this tree's source", mine, mine, ".", "applied", {}},
      {"a source without an identity",
       mine,
       "",
       ".",
       "blocked",
       {target + ": evidenceFileMissingEvidenceTreeId: " + source + " carries no evidence tree identity",
        "not written for this project . (evidence tree " + mine + ", manifest ",
        "; move it aside and lay its template out again with `mv " + source + " " + source +
            ".aside && vellora apply vador . setup-svc-live-replay-capture-source-workspace ",
        " --domain objects --operation create --artifact-type setup-svc --execute --approval "}},
      {"another tree's source",
       mine,
       theirs,
       ".",
       "blocked",
       {target + ": evidenceFileProjectMismatch=" + theirs + ": " + source +
            " belongs to project . (evidence tree " + theirs + "), not to this project . (evidence tree " +
            mine + ", manifest ",
        "; move it aside and lay its template out again with `mv " + source + " " + source +
            ".aside && vellora apply vador . setup-svc-live-replay-capture-source-workspace ",
        " --domain objects --operation create --artifact-type setup-svc --execute --approval "}},
      {"a tree without an identity takes its own path's source", "", "", project_.path(), "applied", {}},
      {"a tree without an identity refuses a stamped source",
       "",
       theirs,
       project_.path(),
       "blocked",
       {"evidenceFileProjectMismatch=" + theirs, "(no evidence tree identity, manifest ",
        "lay its template out again with `mv "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json manifest = tree_.manifest;
    if (!c.tree.empty()) manifest["evidenceTreeId"] = c.tree;
    project_.Write(kImportManifestRel, manifest.dump());
    json artifact = Passing("setup-svc");
    artifact["project"] = c.project;
    if (!c.stamp.empty()) artifact["evidenceTreeId"] = c.stamp;
    Mirror("setup-svc", artifact);
    std::remove(project_.Path(target).c_str());
    project_.Write("import.json", Worklist(json::array({Record("setup-svc")})).dump());
    last_ = Run({"apply", "vador", ".", "setup-svc-live-replay-evidence-import", "@import.json", "--execute",
                 "--approval", kImportPhrase});
    ASSERT_EQ(last_.status, 0) << last_;
    json out = json::parse(last_.out);
    EXPECT_EQ(out["status"], c.status) << out["blockingIssues"];
    if (c.said.empty()) {
      ASSERT_TRUE(project_.Exists(target));
      json written = json::parse(project_.Read(target));
      EXPECT_EQ(written.value("evidenceTreeId", ""), c.stamp) << "an import stamps nothing";
      EXPECT_EQ(written["importedSource"]["digest"], "sha256:" + base::Sha256Hex(project_.Read(source)));
      continue;
    }
    EXPECT_FALSE(project_.Exists(target));
    ASSERT_EQ(out["blockingIssues"].size(), 1u) << out["blockingIssues"];
    const std::string issue = out["blockingIssues"][0];
    for (const std::string& part : c.said)
      EXPECT_NE(issue.find(part), std::string::npos) << part << "\n" << issue;
  }
}

// Importing an unchanged source again writes the bytes its first import wrote, also after the
// source's time changed (a copy or a clone), so the digests a diff and the bundle recorded of the
// evidence stay true; evidence edited since (its size and time kept) is restored to those bytes.
TEST_F(LiveReplayImport, AnUnchangedSourceImportedAgainWritesWhatItsFirstImportWrote) {
  json artifact = Passing("setup-svc");
  const std::string source = Mirror("setup-svc", artifact);
  const std::string target = EvidenceTree::FilePath("objects", "create", "setup-svc");
  const json packet = Worklist(json::array({Record("setup-svc")}));
  ASSERT_EQ(Execute(packet).value("status", ""), "applied") << last_;
  const std::string first = project_.Read(target);
  const json record = json::parse(first)["importedSource"];
  EXPECT_EQ(record.value("written", ""), livereplay::verify::WrittenDigest(first))
      << "what was written, as read back";

  const auto later = std::filesystem::last_write_time(project_.Path(source)) + std::chrono::seconds(5);
  std::filesystem::last_write_time(project_.Path(source), later);
  std::string edited = first;
  const size_t at = edited.find("\"passed\"");
  ASSERT_NE(at, std::string::npos);
  edited.replace(at, 8, "\"failed\"");
  const auto when = std::filesystem::last_write_time(project_.Path(target));
  project_.Write(target, edited);
  std::filesystem::last_write_time(project_.Path(target), when);
  EXPECT_NE(livereplay::verify::WrittenDigest(edited), record.value("written", ""));

  ASSERT_EQ(Execute(packet).value("status", ""), "applied") << last_;
  EXPECT_EQ(project_.Read(target), first);
}

// A batch saved in another tree, both typed ".", is refused naming the batch file, the tree it
// belongs to and the tree at hand, so the two "." cannot read as one project.
TEST_F(LiveReplayImport, RefusedBatchNamesBothTrees) {
  json manifest = tree_.manifest;
  manifest["evidenceTreeId"] = "lrt-0123456789abcdef0123456789abcdef";
  project_.Write(kImportManifestRel, manifest.dump());
  json batch = Worklist(json::array({Record("setup-svc")}));
  batch["project"] = ".";
  batch["evidenceTreeId"] = "lrt-fedcba9876543210fedcba9876543210";
  project_.Write("import.json", batch.dump());
  last_ = Run({"apply", "vador", ".", "setup-svc-live-replay-evidence-import", "@import.json"});
  EXPECT_EQ(last_.status, 1);
  EXPECT_EQ(last_.out, "");
  EXPECT_NE(last_.err.find("refusing to import batch import.json that belongs to project . (evidence tree "
                           "lrt-fedcba9876543210fedcba9876543210), not to this project . (evidence tree "
                           "lrt-0123456789abcdef0123456789abcdef, manifest "),
            std::string::npos)
      << last_;
}

// What an import wrote is its file's bytes but the record of it: the record's value may say
// anything (it holds this digest), every other byte counts, wherever the record stands and
// whatever the text around it looks like.
TEST(LiveReplayImportRecord, TheWrittenDigestLeavesOutOnlyTheTopLevelRecord) {
  using livereplay::verify::WrittenDigest;
  const std::string record = R"("importedSource": {"digest": "sha256:aa", "written": "x"})";
  const std::string other = R"("importedSource": {"digest": "sha256:bb", "written": "sha256:yy"})";
  struct Case {
    const char* name;
    std::string text;  // "@" stands where the record goes
  };
  const Case cases[] = {
      {"first", "{@, \"rows\": [1, 2], \"status\": \"passed\"}"},
      {"between", "{\n  \"a\": {\"importedSource\": 1},\n  @,\n  \"z\": \"x\\\"y\"\n}\n"},
      {"last", "{\"note\": \"\\\"importedSource\\\": {}\", \"n\": -1.5e3, @}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string one = c.text, two = c.text;
    one.replace(one.find('@'), 1, record);
    two.replace(two.find('@'), 1, other);
    ASSERT_EQ(json::parse(one).at("importedSource").at("digest"), "sha256:aa");
    EXPECT_EQ(WrittenDigest(one), WrittenDigest(two)) << "the record is not part of what it records";
    std::string edited = one;
    edited.replace(edited.rfind('}'), 1, " }");
    EXPECT_NE(WrittenDigest(edited), WrittenDigest(one)) << "a blank added is an edit";
  }
  // A member of that name below the top level is no record: it counts like any other.
  EXPECT_NE(WrittenDigest(R"({"a": {"importedSource": 1}})"),
            WrittenDigest(R"({"a": {"importedSource": 2}})"));
  // Text that is no object is digested whole.
  EXPECT_EQ(WrittenDigest("[1]"), "sha256:" + base::Sha256Hex("[1]"));
}

// A batch recording the project as "." is the project's when its file lies in the project, from
// wherever the project is typed (the packet stage reads a saved packet so); the same batch saved
// in the parent folder records that folder, and stays refused there.
TEST_F(LiveReplayImport, ABatchSavedInsideTheProjectIsTheProjectsFromItsParent) {
  json batch = Worklist(CreateRecords());
  batch["project"] = ".";
  const std::string inside = "outputs/setup-svc-live-replay/import-batch.json";
  project_.Write(inside, batch.dump());
  const std::filesystem::path folder(project_.path());
  const std::string name = folder.filename().string();
  const std::string parent = folder.parent_path().string();
  last_ = RunCli({"apply", "vador", name, "setup-svc-live-replay-evidence-import", "@" + name + "/" + inside,
                  "--dry-run"},
                 parent);
  ASSERT_EQ(last_.status, 0) << last_;
  EXPECT_EQ(json::parse(last_.out).value("status", ""), "dry_run_ready") << last_.out.substr(0, 1500);

  const std::string beside = (folder.parent_path() / (name + "-batch.json")).string();
  std::ofstream(beside) << batch.dump();
  last_ = RunCli({"apply", "vador", name, "setup-svc-live-replay-evidence-import", "@" + name + "-batch.json",
                  "--dry-run"},
                 parent);
  std::filesystem::remove(beside);
  EXPECT_EQ(last_.status, 1);
  EXPECT_NE(last_.err.find("that belongs to project ."), std::string::npos) << last_;
}

TEST_F(LiveReplayImport, RowChecks) {
  struct Case {
    std::string name;
    json record;
    std::string path;  // the row's path
    StringList issues;
  };
  json pending = Passing("setup-svc");
  pending["status"] = "pending";
  const std::string cleanup_path = EvidenceTree::FilePath("objects", "create", "cleanup");
  json self = Passing("cleanup");
  self["path"] = cleanup_path;
  project_.Write("null.json", "null");
  const std::string setup_path = EvidenceTree::FilePath("objects", "create", "setup-svc");
  const std::string missing = "missing artifact payload or sourcePath";
  const std::vector<Case> cases = {
      {"identity from the path",
       {{"targetPath", setup_path}, {"artifact", Passing("setup-svc")}},
       setup_path,
       {}},
      {"placed by its type",
       {{"vadorDomain", " objects "},
        {"action", "CREATE"},
        {"evidenceType", "Metadata_Service"},
        {"payload", Passing("metadata-service")}},
       EvidenceTree::FilePath("objects", "create", "metadata-service"),
       {}},
      {"record is the artifact", self, cleanup_path, {}},
      {"a query has no cleanup file",
       {{"domain", "objects"}, {"operation", "query"}, {"artifactType", "cleanup"}, {"artifact", {{"x", 1}}}},
       "artifact[0]",
       {"artifact path is not in the operation evidenceFiles contract"}},
      {"nothing known",
       {{"note", "x"}},
       "artifact[0]",
       {"missing domain", "missing operation", "missing artifactType", missing}},
      {"outside the catalog",
       {{"domain", "nowhere"},
        {"operation", "create"},
        {"artifactType", "cleanup"},
        {"artifact", {{"x", 1}}}},
       "artifact[0]",
       {"unexpected domain", "unexpected operation"}},
      {"type against path",
       {{"path", setup_path}, {"artifactType", "cleanup"}, {"artifact", Passing("cleanup")}},
       setup_path,
       {"artifactType does not match artifact path"}},
      {"path outside the contract",
       {{"path", "outputs/setup-svc-live-replay/objects/create/extra.json"},
        {"artifactType", "setup-svc"},
        {"artifact", Passing("setup-svc")}},
       "outputs/setup-svc-live-replay/objects/create/extra.json",
       {"artifact path is not in the operation evidenceFiles contract"}},
      {"unreadable source",
       {{"path", setup_path}, {"sourcePath", "captures/none.json"}},
       setup_path,
       {"sourceFileInvalidJSONOrUnreadable:" + project_.Path("captures/none.json"), missing}},
      {"source holding null", {{"path", setup_path}, {"sourceFile", "null.json"}}, setup_path, {missing}},
      {"source outside the project",
       {{"path", setup_path}, {"sourcePath", "../outside.json"}},
       setup_path,
       {"sourceFileOutsideProject:" + base::PathDir(project_.path()) + "/outside.json", missing}},
      {"verifier codes",
       {{"path", setup_path}, {"artifact", pending}},
       setup_path,
       {"evidenceFileStatusNotPassed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json out = Import({{"artifactReplacementRecords", {c.record}}});
    ASSERT_FALSE(out.is_null()) << last_;
    ASSERT_EQ(out["artifacts"].size(), 1u) << out;
    const json& row = out["artifacts"][0];
    EXPECT_EQ(row["path"], c.path);
    EXPECT_EQ(row.value("issues", json::array()), c.issues);
    EXPECT_EQ(row["status"], c.issues.empty() ? "ready" : "failed");
    EXPECT_EQ(out["status"], c.issues.empty() ? "dry_run_ready" : "blocked");
    StringList blocking;
    for (const std::string& issue : c.issues) blocking.push_back(c.path + ": " + issue);
    EXPECT_EQ(out.value("blockingIssues", StringList{}), blocking);
  }
}

TEST_F(LiveReplayImport, SourcePathsUnderTheSourceRoot) {
  const std::string setup_path = EvidenceTree::FilePath("objects", "create", "setup-svc");
  const std::string source = Mirror("setup-svc", Passing("setup-svc"));
  for (const json& record :
       {json{{"targetPath", setup_path}}, json{{"targetPath", setup_path}, {"sourcePath", source}},
        json{{"targetPath", project_.Path(setup_path)}}}) {
    SCOPED_TRACE(record.dump());
    json out = Import({{"sourceRoot", "captures/"}, {"artifacts", {record}}});
    ASSERT_FALSE(out.is_null()) << last_;
    EXPECT_EQ(out["artifacts"][0]["sourcePath"], project_.Path(source)) << out;
    EXPECT_EQ(out["status"], "dry_run_ready") << out;
  }
}

TEST_F(LiveReplayImport, ALinkOutOfTheProjectIsNeitherReadNorWritten) {
  TempDir outside;
  const std::string setup_path = EvidenceTree::FilePath("objects", "create", "setup-svc");
  outside.Write(setup_path, Passing("setup-svc").dump());
  ASSERT_EQ(symlink(outside.path().c_str(), project_.Path("captures").c_str()), 0);
  json out = Import({{"sourceRoot", "captures"}, {"artifacts", {Record("setup-svc")}}});
  ASSERT_FALSE(out.is_null()) << last_;
  EXPECT_EQ(out["artifacts"][0]["issues"],
            json({"sourceFileOutsideProject:" + project_.Path("captures/" + setup_path),
                  "missing artifact payload or sourcePath"}));

  // A link on the way to the target stops the write, inline artifacts or not.
  base::MakeDirs(project_.Path("outputs/setup-svc-live-replay"));
  ASSERT_EQ(symlink(outside.Path("outputs").c_str(),
                    project_.Path("outputs/setup-svc-live-replay/objects").c_str()),
            0);
  std::remove(outside.Path(setup_path).c_str());
  // The dry run meets the refusal as the execute does, before anything is written.
  out = Execute({{"artifacts", {{{"path", setup_path}, {"artifact", Passing("setup-svc")}}}}});
  ASSERT_FALSE(out.is_null()) << last_;
  EXPECT_EQ(out["status"], "blocked");
  ASSERT_EQ(out["blockingIssues"].size(), 1u);
  EXPECT_TRUE(out["blockingIssues"][0].get<std::string>().starts_with(setup_path + ": refusing to write "))
      << out;
  EXPECT_FALSE(outside.Exists(setup_path));
}

TEST_F(LiveReplayImport, Duplicates) {
  struct Case {
    std::string name;
    json second;  // a second record for the path of the first
    int skipped;
    StringList secondIssues;  // when the second makes a row
  };
  const std::string path = EvidenceTree::FilePath("objects", "create", "setup-svc");
  json first = {{"path", path}, {"artifact", Passing("setup-svc")}};
  json changed = first;
  changed["artifact"]["status"] = "verified";
  json big_a = first, big_b = first;
  big_a["artifact"]["orgId"] = 1234567890123456789;
  big_b["artifact"]["orgId"] = 1234567890123456788;
  const StringList conflict = {"duplicate artifact path in import packet with conflicting source"};
  const std::vector<Case> cases = {
      {"same record twice", first, 1, {}},
      {"other content", changed, 0, conflict},
      {"ids differing past a double's precision", big_b, 0, conflict},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json one = c.name.starts_with("ids") ? big_a : first;
    json out = Import({{"artifactReplacementRecords", {one}}, {"batch", {{"artifacts", {c.second}}}}});
    ASSERT_FALSE(out.is_null()) << last_;
    EXPECT_EQ(out["skippedDuplicateRecords"], c.skipped);
    ASSERT_EQ(out["artifacts"].size(), c.skipped == 1 ? 1u : 2u) << out;
    EXPECT_EQ(out["artifacts"][0]["status"], "ready");
    if (c.skipped == 0) {
      EXPECT_EQ(out["artifacts"][1]["issues"], c.secondIssues) << "not verified either";
    }
  }
  // Source paths decide when given; both without artifact repeat each other.
  const std::string cleanup = EvidenceTree::FilePath("objects", "create", "cleanup");
  json by_source =
      Import({{"artifacts",
               {{{"path", path}, {"sourcePath", "s.json"}}, {{"path", path}, {"sourcePath", " s.json"}}}},
              {"replacements", {{{"path", cleanup}}, {{"path", cleanup}}}}});
  EXPECT_EQ(by_source["skippedDuplicateRecords"], 2) << by_source;
  EXPECT_EQ(by_source["artifacts"].size(), 2u) << by_source;
}

TEST_F(LiveReplayImport, ExecuteWritesNothingWhileARowFails) {
  json pending = Passing("cleanup");
  pending["status"] = "pending";
  json out = Execute(
      {{"artifacts",
        {{{"path", EvidenceTree::FilePath("objects", "create", "setup-svc")},
          {"artifact", Passing("setup-svc")}},
         {{"path", EvidenceTree::FilePath("objects", "create", "cleanup")}, {"artifact", pending}}}}});
  ASSERT_FALSE(out.is_null()) << last_;
  EXPECT_EQ(out["status"], "blocked");
  EXPECT_EQ(out["writtenFiles"], 0);
  EXPECT_EQ(out["repairSummary"]["failedArtifacts"], 1);
  EXPECT_FALSE(project_.Exists(kImportCreateDir));
}

// A folder with a file in it, standing where the second file goes, is not replaced by a file. The
// dry run meets the refusal the execute would, by the writer's own check, and the execute meets it
// before it writes any file of the batch: both name the folder and the step that moves it aside.
TEST_F(LiveReplayImport, AFolderWithFilesWhereAFileGoesIsRefusedBeforeAnyWrite) {
  json records = json::array();
  for (const char* op : {"create", "update", "delete"})
    records.push_back({{"path", EvidenceTree::FilePath("objects", op, "setup-svc")},
                       {"artifact", Passing("setup-svc", op)}});
  const std::string folder = EvidenceTree::FilePath("objects", "update", "setup-svc");
  project_.Write(folder + "/kept.json", "kept");
  const std::string step = livereplay::contract::MoveAsideCommand(project_.Path(folder), "");
  for (const bool execute : {false, true}) {
    SCOPED_TRACE(execute ? "execute" : "dry run");
    const json out = execute ? Execute({{"artifacts", records}}) : Import({{"artifacts", records}});
    ASSERT_FALSE(out.is_null()) << last_;
    EXPECT_EQ(out["status"], "blocked");
    EXPECT_EQ(out["totals"]["writtenFiles"], 0);
    EXPECT_EQ(out["artifacts"][0]["status"], "ready");
    EXPECT_EQ(out["artifacts"][1]["status"], "failed");
    EXPECT_EQ(out["artifacts"][2]["status"], "ready");
    ASSERT_EQ(out["blockingIssues"].size(), 1u) << out;
    const std::string issue = out["blockingIssues"][0].get<std::string>();
    EXPECT_TRUE(issue.starts_with(folder + ": refusing to write ")) << out;
    EXPECT_NE(
        issue.find("a folder that is not empty stands where the file belongs; move it aside (" + step + ")"),
        std::string::npos)
        << issue;
    EXPECT_EQ(project_.Read(folder + "/kept.json"), "kept");
    for (const char* op : {"create", "delete"})
      EXPECT_FALSE(project_.Exists(EvidenceTree::FilePath("objects", op, "setup-svc"))) << op;
  }
  // The step runs as printed; the batch then goes in whole.
  ASSERT_EQ(std::system(step.c_str()), 0);
  const json out = Execute({{"artifacts", records}});
  EXPECT_EQ(out["status"], "applied") << out;
  EXPECT_EQ(out["totals"]["writtenFiles"], 3);
  EXPECT_EQ(project_.Read(folder + ".aside/kept.json"), "kept");
}

TEST_F(LiveReplayImport, SourceExecutionPacketItems) {
  json record = {{"path", EvidenceTree::FilePath("objects", "create", "cleanup")},
                 {"artifact", Passing("cleanup")}};
  json items = {{"items", {record}}};
  EXPECT_FALSE(Import(items)["blockingIssues"].empty()) << "items of another packet are no records";
  items["mode"] = " setup-svc-live-replay-source-execution-packet ";
  EXPECT_EQ(Import(items)["status"], "dry_run_ready") << last_;
}

}  // namespace
}  // namespace vellora::test
