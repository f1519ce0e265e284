/*
 * Runs `init test-governance` through the CLI and checks both the JSON it prints and the files it
 * leaves in the project. The tests cover a first run, a second run over edited files, refused
 * arguments, a write that fails and runs killed part-way. ExpectedFiles is their common yardstick:
 * it is compared with the created and the skipped list, and the scaffold used as reference for the
 * killed runs must contain all of it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/files.h"
#include "fixture.h"
#include "support/kill_runs.h"
#include "support/file_size_limit.h"

namespace vellora::test {
namespace {

using Json = nlohmann::json;

// Contains the code P-1, so it fits only a scaffold made with the default code of Init.
constexpr const char* kIndex = "docs/delivery/P-1/00-governance/standards/00-standard-index.md";

class ScaffoldTest : public TestGovernanceTest {
 protected:
  // A test that passes another project code cannot compare its result with kIndex or
  // ExpectedFiles, since both have P-1 in their paths.
  CliResult Init(const std::string& code = "P-1") const {
    return RunCli({"init", "test-governance", project_.path(), code}, project_.path());
  }
};

// The order counts, because JSON arrays compare element by element. Entries stand in byte order,
// which puts README.md ahead of the lower-case catalog folder, and a file added to the scaffold
// needs its entry at the matching place.
std::vector<std::string> ExpectedFiles() {
  const std::string d = "docs/delivery/P-1/";
  return {d + "00-governance/standards/00-standard-index.md",
          d + "00-governance/standards/10-test-governance-standard.md",
          d + "07-testing-cutover/00-testing-cutover-index.md",
          d + "07-testing-cutover/01-uat-scenario-matrix.md",
          d + "07-testing-cutover/02-permission-acceptance-matrix.md",
          d + "07-testing-cutover/03-cutover-runbook.md",
          d + "07-testing-cutover/04-rollback-runbook.md",
          d + "07-testing-cutover/05-test-impact-matrix.md",
          d + "07-testing-cutover/06-test-data-catalog.md",
          d + "07-testing-cutover/07-environment-account-matrix.md",
          d + "07-testing-cutover/08-requirement-test-traceability.md",
          d + "08-release-evidence/00-release-evidence-index.md",
          d + "08-release-evidence/01-vador-plan-apply-changes.md",
          d + "08-release-evidence/02-production-readiness-gate.md",
          d + "08-release-evidence/03-post-release-verification.md",
          "test-assets/README.md",
          "test-assets/catalog/impact-map.json",
          "test-assets/catalog/scenario-index.json",
          "test-assets/schemas/change.schema.json",
          "test-assets/schemas/decision.schema.json",
          "test-assets/schemas/run.schema.json"};
}

TEST_F(ScaffoldTest, FirstRunCreatesEveryFileAndFolder) {
  // The blanks around the code must be trimmed before it is used: the result reports "P-1" and the
  // paths contain no spaces.
  CliResult r = Init(" P-1 ");
  ASSERT_EQ(r.status, 0) << r;
  // Exactly one newline means the whole result is a single line of JSON.
  ASSERT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
  Json result = Json::parse(r.out);
  EXPECT_EQ(result["status"], "initialized");
  EXPECT_EQ(result["projectPath"], project_.path());
  EXPECT_EQ(result["projectCode"], "P-1");
  EXPECT_EQ(result["created"], Json(ExpectedFiles()));
  // A list with no entries is expected as null, not as []. The check accepts an absent member too,
  // because operator[] on a non-const Json object adds a missing key as null.
  EXPECT_TRUE(result["skipped"].is_null());
  EXPECT_TRUE(result["warnings"].is_null());
  EXPECT_EQ(result["nextActions"].size(), 4u);
  EXPECT_EQ(result["nextActions"][3],
            "Run vellora doctor test-governance <projectPath> after project-specific content is added.");
  // None of these folders holds a scaffold file, so the created list says nothing about them and
  // they are looked up on disk.
  for (const char* dir :
       {"docs/delivery/P-1/00-governance/standards/archive", "docs/delivery/P-1/07-testing-cutover/snapshots",
        "docs/delivery/P-1/08-release-evidence/snapshots", "test-assets/scenarios", "test-assets/suites",
        "test-assets/fixtures/templates", "test-assets/fixtures/seeds", "test-assets/fixtures/cleanup",
        "test-assets/assertions", "test-assets/automation", "evidence/testing/decisions",
        "evidence/testing/runs"}) {
    EXPECT_TRUE(project_.Exists(dir)) << dir;
  }
  for (const std::string& file : ExpectedFiles()) {
    std::string text = project_.Read(file);
    EXPECT_TRUE(text.ends_with("\n")) << file;
    EXPECT_EQ(project_.Mode(file), 0644u) << file;
  }
  EXPECT_EQ(project_.Read("test-assets/catalog/impact-map.json"),
            "{\n  \"schemaVersion\": \"vellora-test-impact-map/v1\",\n  \"resources\": []\n}\n");
  // Pins the schema byte for byte: two-space indent, object keys in alphabetical order and a final
  // newline. The entries of "required" are an array and keep their own order.
  EXPECT_EQ(project_.Read("test-assets/schemas/change.schema.json"),
            R"({
  "$schema": "https://json-schema.org/draft/2020-12/schema",
  "additionalProperties": true,
  "properties": {
    "schemaVersion": {
      "const": "vellora-test-change/v1"
    }
  },
  "required": [
    "schemaVersion",
    "changeSetId",
    "phase",
    "resources"
  ],
  "title": "vellora-test-change/v1",
  "type": "object"
}
)");
  // Only the title and the closing sections are fixed here; the text between them can change
  // without touching this test.
  std::string runbook = project_.Read("docs/delivery/P-1/07-testing-cutover/03-cutover-runbook.md");
  EXPECT_TRUE(runbook.starts_with("# Cutover Runbook\n\n")) << runbook;
  EXPECT_TRUE(
      runbook.ends_with("\n\n## Preconditions\n\n- Pending\n\n## Steps\n\n1. Pending\n\n## Stop or rollback "
                        "conditions\n\n- Pending\n"))
      << runbook;
}

TEST_F(ScaffoldTest, SecondRunChangesNothingAndWarnsAboutTheIndex) {
  ASSERT_EQ(Init().status, 0);
  project_.Write(kIndex, "my own index");
  // Mode 0600 differs from the 0644 of a fresh scaffold, so the later check also catches a run
  // that keeps the text but resets the permissions.
  project_.Write("test-assets/README.md", "edited", 0600);
  CliResult r = Init();
  ASSERT_EQ(r.status, 0) << r;
  Json result = Json::parse(r.out);
  EXPECT_TRUE(result["created"].is_null());
  // The edited files are listed as skipped together with the untouched ones: being present is
  // enough, whatever the content.
  EXPECT_EQ(result["skipped"], Json(ExpectedFiles()));
  EXPECT_EQ(
      result["warnings"],
      Json::array(
          {"existing standard index was not modified; register STD-TEST-001 manually before activation"}));
  EXPECT_EQ(project_.Read(kIndex), "my own index");
  EXPECT_EQ(project_.Read("test-assets/README.md"), "edited");
  EXPECT_EQ(project_.Mode("test-assets/README.md"), 0600u);
}

TEST_F(ScaffoldTest, RefusesBadInput) {
  struct Case {
    std::vector<std::string> words;
    std::string message;
  };
  // The third case passes the relative name "absent", but the message must show the full path
  // inside the project.
  const std::string missing = project_.Path("absent");
  const Case cases[] = {
      {{"init", "test-governance", project_.path(), "a/b"},
       "projectCode must use letters, digits, dot, underscore, or hyphen"},
      {{"init", "test-governance", project_.path(), "-x"},
       "projectCode must use letters, digits, dot, underscore, or hyphen"},
      {{"init", "test-governance", "absent", "P-1"},
       "test-governance init requires an existing project directory: " + missing},
      {{"init", "test-governance", project_.path()},
       "vellora init test-governance <projectPath> <projectCode>"},
  };
  for (const Case& c : cases) {
    CliResult r = RunCli(c.words, project_.path());
    EXPECT_EQ(r.status, 1) << r;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r;
  }
  // The cases share one project, so a file or folder left behind by any of the refused runs would
  // show up here.
  EXPECT_EQ(project_.Names(), std::vector<std::string>{});
}

// A write that fails half-way (as on a full disk: the small files fit, a larger one does not): the
// run fails and takes away the files and folders it made, so the retry makes the whole scaffold
// (nothing is "skipped" as the project's own).
TEST_F(ScaffoldTest, AFailedWriteLeavesNothingAndTheRetryMakesEverything) {
  {
    // The inner braces end the lifetime of the limit before the retry below, which has to write
    // files larger than 1024 bytes.
    FileSizeLimit full(1024);
    CliResult r = RunCli({"init", "test-governance", project_.path(), "P-1"}, project_.path());
    EXPECT_EQ(r.status, 1) << r;
    EXPECT_NE(r.err.find("file too large"), std::string::npos) << r;
  }
  EXPECT_EQ(project_.Names(), std::vector<std::string>{});

  CliResult r = RunCli({"init", "test-governance", project_.path(), "P-1"}, project_.path());
  ASSERT_EQ(r.status, 0) << r;
  EXPECT_EQ(Json::parse(r.out)["created"], Json(ExpectedFiles()));
}

// Killed at any moment, the scaffold holds each file whole or not at all, and the next run
// completes it to what one whole run makes.
TEST_F(ScaffoldTest, KilledRunLeavesWholeFilesThatTheNextRunCompletes) {
  std::map<std::string, std::string> whole;
  // Prefixes each path with its top folder so that the keys have the form used by ExpectedFiles.
  // The evidence tree is left out because the scaffold puts only empty folders there.
  auto snapshot = [&] {
    std::map<std::string, std::string> tree;
    for (const char* top : {"docs", "test-assets"})
      for (auto& [rel, text] : TreeSnapshot(project_.Path(top))) tree[top + ("/" + rel)] = text;
    return tree;
  };
  KillRuns runs = KillAtWriterMoments(
      project_.path(),
      [&] {  // all the scaffold makes, its empty evidence folders too
        for (const char* top : {"docs", "test-assets", "evidence"})
          std::filesystem::remove_all(project_.Path(top));
      },
      [&] {
        // The callback returns nothing, so a failed run is reported by throwing.
        if (Init().status != 0) throw Error("init failed");
      },
      [&](bool killed) {
        // The first run that was not killed supplies the reference tree, so it has to come before
        // any killed run is checked. The ASSERT macros below leave only this lambda, not the test.
        if (!killed && whole.empty()) {
          whole = snapshot();
          return;
        }
        for (const auto& [rel, text] : snapshot()) {
          ASSERT_TRUE(whole.contains(rel)) << rel;
          EXPECT_EQ(text, whole.at(rel)) << rel;
        }
        // Before this second run a file may be missing but not partial; after it the tree must
        // equal the reference exactly.
        ASSERT_EQ(Init().status, 0);
        EXPECT_EQ(snapshot(), whole);
      });
  for (const std::string& file : ExpectedFiles()) EXPECT_TRUE(whole.contains(file)) << file;
  // Asks for at least two kill moments per file, 42 for the 21 files, so a sweep that ended early
  // cannot pass unnoticed.
  EXPECT_GE(runs.moments, 2 * static_cast<int>(ExpectedFiles().size()));
}

}  // namespace
}  // namespace vellora::test
