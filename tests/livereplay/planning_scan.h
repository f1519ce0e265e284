// The fixture of the planning-word tests that run over a workspace: a matching parity matrix in
// the project, the pending workspace on request, and a scan runner that insists a failed word
// prints nothing.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "harness.h"
#include "parity_fixture.h"
#include "stage_once.h"

namespace vellora::test {

class LiveReplayPlanningScanTest : public LiveReplayTest {
 protected:
  LiveReplayPlanningScanTest() { ParityFixture::Matching().WriteMatrix(project_); }

  // Writes the manifest and a pending placeholder for every evidence file.
  void PrepareWorkspace() { WritePendingWorkspace(project_); }

  // Runs `vellora scan vador <project> <word> <extra...>`; the printed document, or null when the
  // word failed (then nothing may be printed).
  nlohmann::json Scan(const std::string& word, const std::vector<std::string>& extra) {
    std::vector<std::string> words{"scan", "vador", project_.path(), word};
    words.insert(words.end(), extra.begin(), extra.end());
    last_ = Run(words);
    if (last_.status != 0) {
      EXPECT_EQ(last_.out, "");
      return nullptr;
    }
    EXPECT_EQ(last_.err, "");
    return nlohmann::json::parse(last_.out);
  }

  CliResult last_;
};

}  // namespace vellora::test
