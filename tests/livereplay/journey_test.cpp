// The live replay walked as an operator walks it: from an empty project, each step runs a command
// a stage printed, exactly as printed (split as bash splits it, run in-process), against a
// loopback MetadataService. Every printed command met on the way must name a stage row.
//
// Not walked yet (the steps after the captures need the snapshot stage to find the apply
// capture's default results, the cleanup and normalized-diff sources to complete through printed
// commands, and the normalized diff, bundle and audit to agree on the project's identity):
//   FIXME(journey): snapshot-from-changes -> evidence import -> manifest sync -> normalized diff ->
//   evidence bundle -> promotion -> completion audit "passed".
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "journey_fixture.h"
#include "livereplay/contract/stages.h"

namespace vellora::test {
namespace {

using livereplay::contract::ApplyWord;
using livereplay::contract::ApprovalPhrase;
using livereplay::contract::Stage;

class LiveReplayJourney : public LiveReplayJourneyTest {
 protected:
  // Runs a printed line; every vellora step in it must route to a stage row.
  nlohmann::json RunPrinted(const std::string& line) {
    for (const auto& step : CommandWordsOf(line)) {
      if (!step.empty() && step[0] == "vellora") {
        EXPECT_EQ(RouteProblem(step), "") << line;
      }
    }
    return Stage(line);
  }

  // The printed command at `pointer` of `result`.
  static std::string Printed(const nlohmann::json& result, const std::string& pointer) {
    const nlohmann::json& v = result.at(nlohmann::json::json_pointer(pointer));
    EXPECT_TRUE(v.is_string()) << pointer << " in " << result.dump().substr(0, 400);
    return v.is_string() ? v.get<std::string>() : "";
  }
};

TEST_F(LiveReplayJourney, PrintedCommandsCarryTheOperatorThroughTheCaptures) {
  // The project as an absolute path: the in-process runs share the test's working folder, so a
  // "." would not name the project before a stage starts.
  const std::string p = project_.path();
  const std::string scan = "vellora scan vador " + p + " ";

  nlohmann::json readiness = RunPrinted(scan + "setup-svc-live-replay-readiness");
  nlohmann::json packet_check = RunPrinted(Printed(readiness, "/commands/approvedReplay"));
  EXPECT_EQ(packet_check.value("status", ""), "dry_run_ready") << packet_check.dump().substr(0, 600);

  // The preflight's commands save the packet, check it and lay out the evidence tree.
  nlohmann::json preflight = RunPrinted(scan + "setup-svc-live-replay-preflight");
  ASSERT_TRUE(preflight.contains("nextCommands")) << preflight.dump().substr(0, 600);
  for (const auto& line : preflight["nextCommands"]) RunPrinted(line.get<std::string>());
  ASSERT_TRUE(project_.Exists("setup-svc-live-replay-packet.json"));
  ASSERT_TRUE(project_.Exists("outputs/setup-svc-live-replay/manifest.json"));

  // The capture stages read the packet the journey saved: its operations under "domains".
  const std::string saved_packet = "@setup-svc-live-replay-packet.json";
  nlohmann::json applied =
      RunPrinted("vellora apply vador " + p + " " + std::string(ApplyWord(Stage::kApplyCapture)) + " " +
                 saved_packet + " --execute --approval " + std::string(ApprovalPhrase(Stage::kApplyCapture)));
  EXPECT_EQ(applied.value("status", ""), "applied") << applied.dump().substr(0, 800);
  EXPECT_GT(applied.value("totalRecords", 0), 0);
  EXPECT_TRUE(project_.Exists("outputs/setup-svc-live-replay/apply-results"));

  nlohmann::json scanned = RunPrinted("vellora apply vador " + p + " " +
                                      std::string(ApplyWord(Stage::kQueryScanCapture)) + " " + saved_packet +
                                      " --dry-run");
  EXPECT_NE(scanned.value("status", ""), "blocked") << scanned.dump().substr(0, 800);

  // The query-readback capture, then its one-line save of the complete batch, which must run as
  // printed on this tree (nothing else made the capture-batches folder).
  nlohmann::json readback =
      RunPrinted("vellora apply vador " + p + " " + std::string(ApplyWord(Stage::kQueryReadbackCapture)) +
                 " --execute --approval " + std::string(ApprovalPhrase(Stage::kQueryReadbackCapture)));
  ASSERT_TRUE(readback.contains("nextCommands")) << readback.dump().substr(0, 800);
  EXPECT_FALSE(project_.Exists("outputs/setup-svc-live-replay/capture-batches"));
  PrintedCommandRunner::Outcome saved = runner_.Run(Printed(readback, "/nextCommands/saveCompleteBatch"));
  EXPECT_TRUE(saved.ok) << saved.error;
  EXPECT_TRUE(project_.Exists("outputs/setup-svc-live-replay/capture-batches"));
}

}  // namespace
}  // namespace vellora::test
