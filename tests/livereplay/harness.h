// The fixture every live replay test builds on: commands run in-process under vador distribution
// settings, in a temporary project whose configuration names a loopback MetadataService address
// (no request is made: the provider check only needs an address), with the environment guarded,
// the clock fixed, and the parity file searches kept to the project (the program's folder and the
// working folder unknown), so a stray parity file above the build tree is never found.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/error.h"
#include "cli/distribution.h"
#include "livereplay/contract/parity_files.h"
#include "support/cli.h"
#include "support/env_guard.h"
#include "support/kill_runs.h"
#include "support/temp_dir.h"

namespace vellora::test {

// 2026-01-02T03:04:05Z.
inline constexpr int64_t kLiveReplayClockMillis = 1767323045000;

inline cli::Distribution VadorDistribution() { return {"vl-fernhollow", "", "vador", "vador"}; }

class LiveReplayTest : public ::testing::Test {
 protected:
  LiveReplayTest() {
    project_.WriteConfig(
        nlohmann::json{{"use", "dev"}, {"dev", {{"metadataService", {{"url", "http://127.0.0.1:9"}}}}}}
            .dump());
  }

  // Runs `vellora <words>` with the project folder as working folder.
  CliResult Run(std::vector<std::string> words) const { return RunCli(std::move(words), project_.path()); }

  // Runs `vellora <words>` in a child killed at each moment its writers change the project
  // (KillAtWriterMoments), the file `rel` set back to `before` (removed when there is none) each
  // time: the file must then be as it was or as a whole run writes it, never a part of either.
  void ExpectKilledRunLeavesOldOrNew(const std::vector<std::string>& words, const std::string& rel,
                                     const std::optional<std::string>& before) {
    std::optional<std::string> after;
    auto now = [&]() -> std::optional<std::string> {
      if (!project_.Exists(rel)) return std::nullopt;
      return project_.Read(rel);
    };
    KillRuns runs = KillAtWriterMoments(
        project_.path(),
        [&] {
          if (before) {
            project_.Write(rel, *before);
          } else {
            std::remove(project_.Path(rel).c_str());
          }
        },
        [&] {
          if (Run(words).status != 0) throw Error("the writer failed");
        },
        [&](bool killed) {
          if (!killed && !after) {
            after = now();
            return;
          }
          EXPECT_TRUE(now() == before || now() == after) << now().value_or("<none>").substr(0, 200);
        });
    EXPECT_TRUE(after.has_value() && after != before) << "a whole run wrote nothing new";
    EXPECT_GE(runs.moments, 2) << "the temporary of `rel` made and renamed into place";
  }

  EnvGuard env_{{"VELLORA_EXECUTION_MODE", std::nullopt},
                {"VELLORA_METADATA_SERVICE_URL", std::nullopt},
                {"VELLORA_VADOR_PARITY_MATRIX_FILE", std::nullopt},
                {"VELLORA_VADOR_PARITY_TEST_EVIDENCE_FILE", std::nullopt},
                {"VELLORA_VADOR_PARITY_TEST_SOURCE_ROOT", std::nullopt},
                {"VELLORA_VADOR_SKILL_ROOT", std::nullopt},
                {"MDS_RUNTIME_MODE", std::nullopt},
                {"MDS_SERVER_PORT", std::nullopt},
                {"MDS_JDBC_URL", std::nullopt},
                {"MDS_DB_USERNAME", std::nullopt},
                {"MDS_DB_PASSWORD", std::nullopt},
                {"MDS_DB_DRIVER", std::nullopt}};
  livereplay::contract::ScopedParitySearchFoldersForTesting search_{"", ""};
  cli::ScopedDistributionOverride distribution_{VadorDistribution()};
  base::ScopedClockOverride clock_{kLiveReplayClockMillis};
  TempProject project_;
};

}  // namespace vellora::test
