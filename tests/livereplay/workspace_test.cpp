// The evidence workspace stage through `vellora apply vador <project> setup-svc-live-replay-workspace`:
// the dry run, the applied run, the overwrite guard and the write refusals.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>

#include "base/files.h"
#include "harness.h"
#include "livereplay/contract/safe_writer.h"
#include "livereplay/contract/stages.h"
#include "livereplay/workspace/evidence_workspace.h"
#include "parity_fixture.h"
#include "printed_commands.h"
#include "stage_once.h"

namespace vellora::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kWorkspacePhrase = "LOIBMDN_LFXLG_UUQ_YPLKEP_VECKVUDT_ENUWCXYIR_PFYBPICK";

class LiveReplayWorkspace : public LiveReplayTest {
 protected:
  // Runs the stage; a printed result must come with status 0 and no error text.
  json Stage(std::vector<std::string> extra = {}) {
    std::vector<std::string> words{"apply", "vador", project_.path(), "setup-svc-live-replay-workspace"};
    words.insert(words.end(), extra.begin(), extra.end());
    CliResult r = Run(words);
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.err, "") << r;
    return json::parse(r.out);
  }
  json Execute() { return Stage({"--execute", "--approval", kWorkspacePhrase}); }

  std::string Evidence() const { return project_.path() + "/outputs/setup-svc-live-replay"; }

  // Every file under the evidence folder, path -> content.
  std::map<std::string, std::string> Tree() const {
    std::map<std::string, std::string> out;
    if (!fs::exists(Evidence())) return out;
    for (const auto& e : fs::recursive_directory_iterator(Evidence())) {
      if (e.is_regular_file()) out[e.path().string()] = base::ReadFile(e.path().string());
    }
    return out;
  }
};

TEST_F(LiveReplayWorkspace, DryRunCountsAndWritesNothing) {
  ParityFixture::Matching().WriteMatrix(project_);
  json r = Stage();
  EXPECT_EQ(r["status"], "dry_run_ready");
  EXPECT_EQ(r["readOnly"], true);
  EXPECT_EQ(r["approved"], false);
  EXPECT_EQ(r["totals"],
            json::parse(R"({"artifactFiles":463,"domains":22,"operations":97,"writtenFiles":0})"));
  ASSERT_EQ(r["sampleFiles"].size(), 10u);
  EXPECT_EQ(r["sampleFiles"][0], Evidence() + "/objects/create/setup-svc.json");
  EXPECT_EQ(r["warnings"], json::parse(R"(["Dry run only; no workspace files were written.",
    "Use --execute only to create pending placeholder evidence files for a real approved replay window."])"));
  EXPECT_FALSE(r.contains("blockingIssues"));
  EXPECT_EQ(r["manifestPath"], Evidence() + "/manifest.json");
  EXPECT_EQ(r["nextCommands"]["prepareWorkspace"],
            "vellora apply vador " + project_.path() +
                " setup-svc-live-replay-workspace --execute --approval " + kWorkspacePhrase);
  EXPECT_EQ(r["nextCommands"]["completionAudit"], "vellora scan vador " + project_.path() +
                                                      " setup-svc-live-replay-completion-audit " +
                                                      Evidence() + "/manifest.json");
  EXPECT_TRUE(Tree().empty());

  // Given a packet file, the printed run lays out that packet.
  CliResult saved = Run({"scan", "vador", project_.path(), "setup-svc-live-replay-packet"});
  ASSERT_EQ(saved.status, 0) << saved;
  project_.Write("my packet's.json", saved.out);
  r = Stage({"@" + project_.Path("my packet's.json"), "--dry-run"});
  EXPECT_EQ(r["status"], "dry_run_ready") << r;
  EXPECT_EQ(r["nextCommands"]["prepareWorkspace"],
            "vellora apply vador " + project_.path() + " setup-svc-live-replay-workspace @'" +
                project_.Path("my packet'\\''s.json") + "' --execute --approval " + kWorkspacePhrase);
}

TEST_F(LiveReplayWorkspace, AppliedRunWritesPendingPlaceholdersAndRepeats) {
  ParityFixture::Matching().WriteMatrix(project_);
  json r = Execute();
  EXPECT_EQ(r["status"], "applied");
  EXPECT_EQ(r["approved"], true);
  EXPECT_EQ(r["totals"]["writtenFiles"], 464);
  EXPECT_FALSE(r.contains("warnings"));
  auto tree = Tree();
  ASSERT_EQ(tree.size(), 464u);
  for (const auto& [path, text] : tree) {
    ASSERT_TRUE(text.ends_with("}\n")) << path;
    json doc = json::parse(text);
    EXPECT_EQ(doc["status"], "pending") << path;
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u) << path;
    for (const char* counters : {"residuals", "totals", "readbackChecks"}) {
      if (!doc.contains(counters)) continue;
      for (auto it = doc[counters].begin(); it != doc[counters].end(); ++it) {
        if (!it->is_array()) {
          EXPECT_TRUE(it->is_null()) << path << " " << it.key();
        }
      }
    }
  }
  json query = json::parse(tree.at(Evidence() + "/objects/query/setup-svc.json"));
  EXPECT_EQ(query["runtimeEffects"], json::array());
  EXPECT_EQ(query["runtimeEffectChecks"], json::array());
  EXPECT_EQ(query["domain"], "objects");
  EXPECT_EQ(query["project"], project_.path());
  EXPECT_EQ(json::parse(tree.at(Evidence() + "/manifest.json"))["status"], "pending");
  // Pending placeholders are replaced again on the next run.
  EXPECT_EQ(Execute()["status"], "applied");
  EXPECT_EQ(Tree(), tree);
}

TEST_F(LiveReplayWorkspace, NonPendingEvidenceBlocksEveryWrite) {
  ParityFixture::Matching().WriteMatrix(project_);
  WritePendingWorkspace(project_);
  const std::string rel = "outputs/setup-svc-live-replay/roles/assign/cleanup.json";
  json passed = json::parse(base::ReadFile(project_.path() + "/" + rel));
  passed["status"] = "passed";
  project_.Write(rel, passed.dump(2));
  project_.Write("outputs/setup-svc-live-replay/objects/create/setup-svc.json", R"({"status":" PENDING "})");
  auto before = Tree();
  json r = Execute();
  EXPECT_EQ(r["status"], "blocked_workspace_write");
  EXPECT_EQ(r["totals"]["writtenFiles"], 0);
  EXPECT_EQ(r["blockingIssues"],
            json::array({"refusing to overwrite non-pending setup-svc live replay evidence files: " + rel +
                         ": existing evidence status is passed"}));
  EXPECT_EQ(Tree(), before);
}

TEST_F(LiveReplayWorkspace, OverwriteIssuePerFile) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"status":"Pending "})", ""},
      {R"({"status":"passed"})", "f.json: existing evidence status is passed"},
      {R"({"status":" failed "})", "f.json: existing evidence status is  failed "},
      {R"({"status":1})", "f.json: existing evidence file has empty status"},
      {R"({"status":"  "})", "f.json: existing evidence file has empty status"},
      {R"({"other":1})", "f.json: existing evidence file has empty status"},
      {R"([{"status":"pending"}])", "f.json: existing evidence file is not valid JSON"},
      {"{not json", "f.json: existing evidence file is not valid JSON"},
      // What the gap report calls invalid is invalid here too, never overwritten as a placeholder.
      {"\xEF\xBB\xBF{\"status\":\"pending\"}", "f.json: existing evidence file is not valid JSON"},
      {std::string("{\"status\":\"pending\"}\0more", 25), "f.json: existing evidence file is not valid JSON"},
  };
  for (const auto& [text, issue] : cases) {
    project_.Write("f.json", text);
    EXPECT_EQ(livereplay::workspace::WorkspaceOverwriteIssue(project_.path(), project_.path() + "/f.json"),
              issue)
        << text;
  }
  EXPECT_EQ(livereplay::workspace::WorkspaceOverwriteIssue(project_.path(), project_.path() + "/absent.json"),
            "");
  fs::create_directories(project_.path() + "/dir.json");
  EXPECT_TRUE(livereplay::workspace::WorkspaceOverwriteIssue(project_.path(), project_.path() + "/dir.json")
                  .starts_with("dir.json: cannot read existing evidence file: "));
}

TEST_F(LiveReplayWorkspace, BlockedPacketAndApprovalOrder) {
  // No parity matrix: the fresh packet is blocked, so nothing is written even when approved.
  for (json r : {Stage(), Execute()}) {
    EXPECT_EQ(r["status"], "blocked_incomplete_packet");
    bool named = false;
    for (const auto& issue : r["blockingIssues"]) {
      named = named || issue == "packet: status must be ready_for_manual_evidence_collection";
    }
    EXPECT_TRUE(named) << r["blockingIssues"];
    EXPECT_FALSE(r.contains("warnings"));
  }
  EXPECT_TRUE(Tree().empty());
  // The approval is checked before the packet.
  for (std::vector<std::string> bad : {std::vector<std::string>{"--execute"},
                                       std::vector<std::string>{"--execute", "--approval", "WRONG"}}) {
    std::vector<std::string> words{"apply", "vador", project_.path(), "setup-svc-live-replay-workspace"};
    words.insert(words.end(), bad.begin(), bad.end());
    CliResult r = Run(words);
    EXPECT_EQ(r.status, 1) << r;
    EXPECT_EQ(r.out, "") << r;
    EXPECT_NE(r.err.find(std::string("refusing to prepare setup-svc evidence workspace without --approval ") +
                         kWorkspacePhrase),
              std::string::npos)
        << r;
  }
  EXPECT_TRUE(Tree().empty());
}

TEST_F(LiveReplayWorkspace, LinkOutOfTheProjectIsRefused) {
  ParityFixture::Matching().WriteMatrix(project_);
  TempDir outside;
  fs::create_directories(Evidence());
  fs::create_directory_symlink(outside.path(), Evidence() + "/objects");
  json r = Execute();
  EXPECT_EQ(r["status"], "blocked_workspace_write");
  ASSERT_EQ(r["blockingIssues"].size(), 1u);
  EXPECT_NE(r["blockingIssues"][0].get<std::string>().find("objects/create/setup-svc.json"),
            std::string::npos)
      << r["blockingIssues"];
  EXPECT_TRUE(fs::is_empty(outside.path()));
}

// A file linked in from outside the project at an evidence file's place is no evidence of the
// tree: it is never read (its status does not refuse the layout), and the placeholder takes the
// link's place, leaving the outside file as it was.
TEST_F(LiveReplayWorkspace, AFileLinkedFromOutsideIsNotReadAndGivesWay) {
  ParityFixture::Matching().WriteMatrix(project_);
  TempDir outside;
  const std::string theirs = outside.Write("setup-svc.json", R"({"status":"passed"})");
  const std::string place = Evidence() + "/objects/create/setup-svc.json";
  fs::create_directories(fs::path(place).parent_path());
  fs::create_symlink(theirs, place);
  json r = Execute();
  ASSERT_EQ(r["status"], "applied") << r["blockingIssues"];
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(place)));
  EXPECT_EQ(json::parse(base::ReadFile(place))["status"], "pending");
  EXPECT_EQ(outside.Read("setup-svc.json"), R"({"status":"passed"})");
}

TEST_F(LiveReplayWorkspace, LateWriteFailureIsReportedAndKeepsEarlierFiles) {
  ParityFixture::Matching().WriteMatrix(project_);
  // A plain file where a domain folder must go: no folder can be made there, even by root.
  project_.Write("outputs/setup-svc-live-replay/objects", "in the way");
  json r = Execute();
  EXPECT_EQ(r["status"], "blocked_workspace_write");
  EXPECT_EQ(r["blockingIssues"].size(), 1u);
  EXPECT_EQ(r["totals"]["writtenFiles"], 0);
  // The manifest written before the failure stays, the file in the way is untouched.
  EXPECT_TRUE(fs::exists(Evidence() + "/manifest.json"));
  EXPECT_EQ(base::ReadFile(Evidence() + "/objects"), "in the way");
}

// The packet check refuses such a path, but the writer must not double it either.
TEST_F(LiveReplayWorkspace, AbsoluteEvidencePathInsideTheProjectIsWrittenInPlace) {
  ParityFixture::Matching().WriteMatrix(project_);
  livereplay::packet::Packet packet = livereplay::packet::BuildPacket(project_.path());
  const std::string absolute = Evidence() + "/objects/create/setup-svc.json";
  packet.manifestTemplate.domains[0].operations[0].evidenceFiles[0] = absolute;
  livereplay::workspace::WriteWorkspace(project_.path(), packet);
  EXPECT_EQ(json::parse(base::ReadFile(absolute))["artifactType"], "setup-svc");
  EXPECT_FALSE(fs::exists(project_.path() + project_.path()));
  EXPECT_EQ(Tree().size(), 464u);
}

// One run at a time lays out or rewrites a tree: while another run holds the evidence folder, as
// the creators hold the folders they fill, each stage that writes the tree refuses in the
// creators' words and changes nothing.
TEST_F(LiveReplayWorkspace, APacketIsLaidOutWhereverItWasSavedFromAndAForeignOneIsSavedAfresh) {
  ParityFixture::Matching().WriteMatrix(project_);
  const std::string manifest = "outputs/setup-svc-live-replay/manifest.json";
  struct Case {
    const char* name;
    const char* save_from;  // "inside" or "parent": where the packet is saved from
    const char* run_from;   // where the workspace is typed from
    bool foreign;           // the packet names a twin folder beside the project
  };
  for (const Case& c : {Case{"saved inside, typed from the parent", "inside", "parent", false},
                        Case{"saved in the parent, typed inside", "parent", "inside", false},
                        Case{"another project's packet, typed inside", "parent", "inside", true}}) {
    SCOPED_TRACE(c.name);
    TempDir outer;
    const std::string inside = outer.Path("p q");
    fs::copy(project_.path(), inside, fs::copy_options::recursive);
    auto from = [&](std::string_view where) { return where == "inside" ? inside : outer.path(); };
    auto typed = [&](std::string_view where) {
      return where == "inside" ? std::string(".") : std::string("p q");
    };
    CliResult saved =
        RunCli({"scan", "vador", typed(c.save_from), "setup-svc-live-replay-packet"}, from(c.save_from));
    ASSERT_EQ(saved.status, 0) << saved;
    json packet = json::parse(saved.out);
    if (c.foreign) {
      packet["project"] = "p qq";
      packet["manifestTemplate"]["project"] = "p qq";
      packet["manifestPath"] = "p qq/" + manifest;
    }
    const std::string packet_file = from(c.save_from) + "/the packet.json";
    base::WriteFile(packet_file, packet.dump(2));
    const std::string given = "@" + fs::relative(packet_file, from(c.run_from)).string();
    CliResult r = RunCli({"apply", "vador", typed(c.run_from), "setup-svc-live-replay-workspace", given,
                          "--execute", "--approval", kWorkspacePhrase},
                         from(c.run_from));
    ASSERT_EQ(r.status, 0) << r;
    json out = json::parse(r.out);
    const std::string here = c.run_from == std::string("inside") ? manifest : "p q/" + manifest;
    EXPECT_EQ(out["manifestPath"], here);
    if (!c.foreign) {
      EXPECT_EQ(out["status"], "applied") << out["blockingIssues"];
    } else {
      // Refused, naming this project's manifest; its printed road saves this project's packet and
      // lays the workspace out from it, leaving the packet given as it was.
      EXPECT_EQ(out["status"], "blocked_incomplete_packet");
      EXPECT_FALSE(fs::exists(inside + "/" + manifest));
      PrintedCommandRunner::Outcome o =
          PrintedCommandRunner(from(c.run_from)).Run(out["nextCommands"]["prepareWorkspace"]);
      ASSERT_TRUE(o.ok) << o.error;
      EXPECT_EQ(json::parse(o.out)["status"], "applied") << o.out;
      EXPECT_EQ(json::parse(base::ReadFile(packet_file)), packet);
    }
    EXPECT_TRUE(fs::is_regular_file(inside + "/" + manifest));
    EXPECT_FALSE(fs::exists(inside + "/p q")) << "nothing laid out at the project's spelling inside it";
    EXPECT_FALSE(fs::exists(outer.Path("outputs"))) << "nothing laid out beside the project";
  }
}

// A tree whose manifest is gone while its evidence stands gets the manifest back with the
// identity that evidence records, and placeholders only where nothing stands; evidence of two
// trees, or a manifest that stands, is refused as before, writing nothing.
TEST_F(LiveReplayWorkspace, AManifestGoneFromStandingEvidenceIsLaidOutAgainWithItsIdentity) {
  ParityFixture::Matching().WriteMatrix(project_);
  ASSERT_EQ(Execute()["status"], "applied");
  const std::string manifest = Evidence() + "/manifest.json";
  const std::string tree = json::parse(base::ReadFile(manifest))["evidenceTreeId"];
  const std::string passed = Evidence() + "/roles/create/setup-svc.json";
  const std::string other = Evidence() + "/roles/update/setup-svc.json";
  const std::string missing = Evidence() + "/menus/create/cleanup.json";
  auto mark = [](const std::string& path, const std::string& tree_id) {
    json doc = json::parse(base::ReadFile(path));
    doc["status"] = "passed";
    if (tree_id.empty()) {
      doc.erase("evidenceTreeId");
      doc["project"] = "elsewhere";
    } else {
      doc["evidenceTreeId"] = tree_id;
    }
    base::WriteFile(path, doc.dump(2));
  };
  // The dry run gives the refusal the run gives, and neither writes.
  auto refused = [&](const std::string& said) {
    for (json r : {Stage({"--dry-run"}), Execute()}) {
      EXPECT_EQ(r["status"], "blocked_workspace_write");
      ASSERT_TRUE(r.contains("blockingIssues")) << r;
      const std::string issue = r["blockingIssues"][0];
      EXPECT_NE(issue.find(said), std::string::npos) << issue;
    }
  };
  mark(passed, tree);

  refused("refusing to overwrite non-pending setup-svc live replay evidence files: ");
  base::WriteFile(manifest, "{\"mode\": \"setup-svc");
  refused("manifest.json: existing evidence file is not valid JSON; move it aside with `mv ");

  fs::remove(manifest);
  mark(other, "lrt-fedcba9876543210fedcba9876543210");
  refused("over evidence of 2 evidence trees (" + tree.substr(0, 4));
  // Evidence from before identities, recorded for another spelling of the place.
  mark(passed, "");
  mark(other, "");
  refused("the evidence that stands records its project as elsewhere");
  EXPECT_FALSE(fs::exists(manifest));

  mark(passed, tree);
  const std::string kept = base::ReadFile(passed);
  mark(other, tree);
  const std::string kept_other = base::ReadFile(other);
  fs::remove(missing);
  // Nothing holds the manifest's place: nothing there, a link leading nowhere, an empty folder.
  for (const char* place : {"nothing", "dangling link", "empty folder"}) {
    SCOPED_TRACE(place);
    fs::remove(manifest);
    if (place == std::string("dangling link")) fs::create_symlink("nowhere.json", manifest);
    if (place == std::string("empty folder")) fs::create_directory(manifest);
    EXPECT_EQ(Stage({"--dry-run"})["status"], "dry_run_ready");
    const int expected = fs::exists(missing) ? 1 : 2;
    json r = Execute();
    ASSERT_EQ(r["status"], "applied") << r["blockingIssues"];
    EXPECT_EQ(r["totals"]["writtenFiles"], expected) << "the manifest and what was missing";
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(manifest)));
    EXPECT_EQ(json::parse(base::ReadFile(manifest))["evidenceTreeId"], tree);
    EXPECT_EQ(json::parse(base::ReadFile(manifest))["status"], "pending");
    EXPECT_EQ(base::ReadFile(passed), kept);
    EXPECT_EQ(base::ReadFile(other), kept_other);
    ASSERT_TRUE(fs::exists(missing));
    EXPECT_EQ(json::parse(base::ReadFile(missing))["status"], "pending");
    EXPECT_EQ(json::parse(base::ReadFile(missing))["evidenceTreeId"], tree);
  }
}

// Capture templates laid out before the tree (the environment offers them first) carry its
// identity once the workspace lays the tree out, so that what is captured into them joins it;
// a source already captured is left as it is.
TEST_F(LiveReplayWorkspace, TemplatesLaidOutBeforeTheTreeCarryItsIdentity) {
  ParityFixture::Matching().WriteMatrix(project_);
  CliResult laid = Run({"apply", "vador", project_.path(), "setup-svc-live-replay-capture-source-workspace",
                        "--execute", "--approval",
                        std::string(livereplay::contract::ApprovalPhrase(
                            livereplay::contract::Stage::kCaptureSourceWorkspace))});
  ASSERT_EQ(laid.status, 0) << laid;
  ASSERT_EQ(json::parse(laid.out)["status"], "applied");
  const std::string pending = "captures/outputs/setup-svc-live-replay/roles/create/setup-svc.json";
  const std::string captured = "captures/outputs/setup-svc-live-replay/roles/update/setup-svc.json";
  ASSERT_FALSE(json::parse(project_.Read(pending)).contains("evidenceTreeId"));
  json filled = json::parse(project_.Read(captured));
  filled["status"] = "passed";
  filled["sourceTemplateStatus"] = "complete";
  project_.Write(captured, filled.dump(2));
  const std::string kept = project_.Read(captured);

  json r = Execute();
  ASSERT_EQ(r["status"], "applied");
  // The manifest, every placeholder, and the pending templates it brought to the tree (all but
  // the one captured).
  EXPECT_EQ(r["totals"]["writtenFiles"], 1 + r["totals"]["artifactFiles"].get<int>() + 365);
  const std::string tree = json::parse(base::ReadFile(Evidence() + "/manifest.json"))["evidenceTreeId"];
  EXPECT_EQ(json::parse(project_.Read(pending)).value("evidenceTreeId", ""), tree);
  EXPECT_EQ(project_.Read(captured), kept);

  // Laid out again, typed another way: templates that carry the tree are not rewritten.
  const std::string stamped = project_.Read(pending);
  CliResult again = Run({"apply", "vador", ".", "setup-svc-live-replay-workspace", "--execute", "--approval",
                         kWorkspacePhrase});
  ASSERT_EQ(again.status, 0) << again;
  r = json::parse(again.out);
  ASSERT_EQ(r["status"], "applied");
  EXPECT_EQ(r["totals"]["writtenFiles"], 1 + r["totals"]["artifactFiles"].get<int>());
  EXPECT_EQ(project_.Read(pending), stamped);
}

TEST_F(LiveReplayWorkspace, OneWriterOfATreeAtATime) {
  ParityFixture::Matching().WriteMatrix(project_);
  struct Case {
    const char* name;
    std::vector<std::string> words;
    const char* status;
  };
  const std::string p = project_.path();
  const Case cases[] = {
      {"workspace",
       {"setup-svc-live-replay-workspace", "--execute", "--approval", kWorkspacePhrase},
       "blocked_workspace_write"},
      {"capture-source workspace",
       {"setup-svc-live-replay-capture-source-workspace", "--domain", "roles", "--execute", "--approval",
        std::string(
            livereplay::contract::ApprovalPhrase(livereplay::contract::Stage::kCaptureSourceWorkspace))},
       "blocked_capture_source_write"},
      {"normalized diff",
       {"setup-svc-live-replay-normalized-diff", "--execute", "--approval",
        std::string(livereplay::contract::ApprovalPhrase(livereplay::contract::Stage::kNormalizedDiff))},
       "blocked_manifest_write"},
  };
  {
    const livereplay::contract::TreeWriter other(p);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      std::vector<std::string> words{"apply", "vador", p};
      words.insert(words.end(), c.words.begin(), c.words.end());
      CliResult r = Run(words);
      ASSERT_EQ(r.status, 0) << r;
      json out = json::parse(r.out);
      EXPECT_EQ(out["status"], c.status);
      EXPECT_EQ(out["blockingIssues"], json::array({"another vellora run is writing in " + Evidence() +
                                                    "; run this command again when it has finished"}));
      EXPECT_TRUE(Tree().empty()) << "nothing written";
      EXPECT_FALSE(project_.Exists("captures"));
    }
  }
  // Free again once the other run ends.
  EXPECT_NO_THROW(livereplay::contract::TreeWriter(p, ""));
}

}  // namespace
}  // namespace vellora::test
