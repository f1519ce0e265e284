// A temporary delivery project and the three testing commands run against it in-process.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/cli.h"
#include "support/temp_dir.h"

namespace vellora::test {

class TestGovernanceTest : public ::testing::Test {
 protected:
  // `vellora <verb> testing <project> <argument>` run from the project folder.
  CliResult Testing(const std::string& verb, const std::string& argument) const {
    return RunCli({verb, "testing", project_.path(), argument}, project_.path());
  }

  // The report of a failed routed command.
  static std::string Routed(const std::string& message) {
    return "\n\u8bf7\u67e5\u770b\u5e2e\u52a9\uff1avellora --help " + message + "\n\n";
  }

  // The printed recommendation of a successful advise, as a map.
  nlohmann::json Advise(const nlohmann::json& change) const {
    CliResult r = Testing("advise", change.dump());
    EXPECT_EQ(r.status, 0) << r;
    return nlohmann::json::parse(r.out);
  }

  static nlohmann::json Change(const nlohmann::json& resources, const std::string& phase = "sit",
                               const std::string& id = "CS-1") {
    return {{"schemaVersion", "vellora-test-change/v1"},
            {"changeSetId", id},
            {"phase", phase},
            {"resources", resources}};
  }

  // A decision request for `recommendation` that keeps its scope.
  static nlohmann::json DecisionFor(const nlohmann::json& recommendation) {
    return {{"schemaVersion", "vellora-test-decision/v1"},
            {"recommendation", recommendation},
            {"selectedScope", recommendation["recommendedScope"]},
            {"confirmedBy", "human"},
            {"decidedByRole", "qa-lead"},
            {"decidedAt", "2026-03-01T10:00:00Z"}};
  }

  // Advises change set `id` (one "field" resource) and decides `scope` for it, with a reason.
  void Decided(const std::string& id, const std::string& scope) const {
    nlohmann::json decision = DecisionFor(Advise(Change({{{"kind", "field"}}}, "sit", id)));
    decision["selectedScope"] = scope;
    decision["reason"] = "agreed";
    CliResult r = Testing("decide", decision.dump());
    ASSERT_EQ(r.status, 0) << r;
  }

  static nlohmann::json Run(const std::string& run_id = "RUN-1", const std::string& change_set = "CS-1") {
    return {{"schemaVersion", "vellora-test-run/v1"},
            {"runId", run_id},
            {"changeSetId", change_set},
            {"sourceRevision", "abc123"},
            {"environment", "sit"},
            {"status", "passed"},
            {"startedAt", "2026-03-01T10:00:00Z"},
            {"completedAt", "2026-03-01T11:00:00+08:00"},
            {"scenarioResults", {{{"scenarioId", "S1"}, {"status", "passed"}}}}};
  }

  TempProject project_;
};

}  // namespace vellora::test
