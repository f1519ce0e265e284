// One run at a time writes an evidence tree. Every executed apply stage, taken from the stage
// table, waits for the tree's claim before it reads what it writes from or sends a request: while
// another run holds it, the stage prints its blocked status in the creators' words, reads no file
// of the tree, sends nothing and changes no file of the project. And a capture source decided missing is created only where
// nothing stands when it is put in place.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "base/files.h"
#include "capture_fixture.h"
#include "livereplay/contract/safe_writer.h"
#include "livereplay/contract/stages.h"
#include "livereplay/packet/packet.h"
#include "livereplay/workspace/capture_source_workspace.h"
#include "parity_fixture.h"
#include "support/kill_runs.h"

namespace vellora::test {
namespace {

using livereplay::contract::Stage;
using nlohmann::json;

class LiveReplayTreeClaim : public LiveReplayCaptureTest {
 protected:
  // A file of the evidence tree or of its capture sources, as the stages name them (from the
  // project, or relative to it: the commands run in the project's folder).
  bool InTree(std::string_view path) const {
    for (const std::string& root : {std::string("outputs/setup-svc-live-replay/"), std::string("captures/")}) {
      if (path.starts_with(root) || path.starts_with(project_.Path(root))) return true;
    }
    return false;
  }

  std::string Claimed() const {
    return "another vellora run is writing in " + project_.Path("outputs/setup-svc-live-replay") +
           "; run this command again when it has finished";
  }
};

TEST_F(LiveReplayTreeClaim, EveryExecutedStageWaitsForTheTreesClaim) {
  const std::string p = project_.path();
  ParityFixture::Matching().WriteMatrix(project_);
  RealDatasource();
  // A laid-out tree and a batch of records, so that each stage finds what it would write from.
  ASSERT_EQ(Run({"apply", "vador", p, std::string(livereplay::contract::ApplyWord(Stage::kWorkspace)), "--execute",
                 "--approval", std::string(livereplay::contract::ApprovalPhrase(Stage::kWorkspace))})
                .status,
            0);
  json create = LiveReplayCaptureRecord("roles", "create");
  create["planId"] = "plan-1";
  create["operationId"] = "op-1";
  project_.Write("packet.json",
                 json{{"artifacts", {LiveReplayCaptureRecord("roles", "query"), create,
                                     LiveReplayCaptureRecord("roles", "create", "setup-svc")}}}
                     .dump());
  const auto before = TreeSnapshot(p);

  const livereplay::contract::TreeWriter other(p);
  for (const livereplay::contract::StageRow& row : livereplay::contract::kStages) {
    if (row.apply.empty()) continue;
    const std::string word(livereplay::contract::ApplyWord(row.stage));
    SCOPED_TRACE(word);
    std::vector<std::string> words{"apply", "vador", p, word};
    if (!row.input.empty()) words.emplace_back("@packet.json");
    words.insert(words.end(), {"--execute", "--approval", std::string(row.phrase)});
    std::vector<std::string> read;
    CliResult r;
    {
      const base::ScopedReadFileHookForTesting hook([&](const std::string& path) {
        if (InTree(path)) read.push_back(path);
      });
      r = Run(words);
    }
    // What a stage decides from is read under the claim, so a second run never plans from the
    // first's half-written tree.
    EXPECT_EQ(read, std::vector<std::string>{}) << "nothing of the tree read";
    EXPECT_EQ(mds_.request_count(), 0u) << "nothing sent";
    EXPECT_EQ(TreeSnapshot(p), before) << "nothing written";
    // An executed packet is refused whatever holds the tree: it never writes.
    if (row.stage == Stage::kPacket) {
      EXPECT_NE(r.status, 0) << r;
      continue;
    }
    const json out = Printed(r);
    EXPECT_TRUE(out["status"].get<std::string>().starts_with("blocked")) << out["status"];
    EXPECT_EQ(out["blockingIssues"], json::array({Claimed()})) << out;
  }
}

// The capture-source workspace decides per file when it writes: a source that came after it
// looked (a hydrate's, an operator's) is never replaced by a template.
TEST_F(LiveReplayTreeClaim, ATemplateNeverReplacesASourceThatCameLater) {
  ParityFixture::Matching().WriteMatrix(project_);
  const livereplay::packet::Packet packet = livereplay::packet::BuildPacket(project_.path());
  livereplay::planning::GapOptions options;
  options.domain = "roles";
  options.operation = "create";
  options.sourceStatus = "missing";
  const auto records =
      livereplay::workspace::CaptureSourceWorkspaceRecords(project_.path(), packet, options);
  ASSERT_FALSE(records.empty());
  const livereplay::workspace::CaptureSourceWorkspaceRecord& record = records.front();
  ASSERT_FALSE(record.suggestedSourceExists);
  const std::string captured = R"({"status":"passed","captured":true})";
  project_.Write(record.suggestedSourcePath, captured);

  const livereplay::contract::TreeWriter writer(project_.path());
  EXPECT_FALSE(livereplay::workspace::WriteCaptureSourceTemplate(writer, project_.path(), "", packet, record));
  EXPECT_EQ(project_.Read(record.suggestedSourcePath), captured);
  EXPECT_FALSE(livereplay::workspace::RefreshCaptureSourceTemplate(writer, project_.path(), "", packet, record));
  EXPECT_EQ(project_.Read(record.suggestedSourcePath), captured);

  // Where nothing stands the template is laid out.
  std::remove(project_.Path(record.suggestedSourcePath).c_str());
  EXPECT_TRUE(livereplay::workspace::WriteCaptureSourceTemplate(writer, project_.path(), "", packet, record));
  EXPECT_EQ(json::parse(project_.Read(record.suggestedSourcePath))["status"], "pending");
}

}  // namespace
}  // namespace vellora::test
