#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "base/env.h"
#include "base/files.h"
#include "support/cli.h"
#include "support/env_guard.h"
#include "support/kill_runs.h"
#include "support/temp_dir.h"

namespace vellora::test {
namespace {

TEST(EnvGuardTest, RestoresSetAndUnsetVariables) {
  base::SetEnv("VELLORA_GUARD_A", "before");
  base::SetEnv("VELLORA_GUARD_B", std::nullopt);
  {
    EnvGuard guard{{"VELLORA_GUARD_A", std::nullopt}, {"VELLORA_GUARD_B", "new"}};
    guard.Set("VELLORA_GUARD_A", "again");  // a second change of the same name
    EXPECT_EQ(base::LookupEnv("VELLORA_GUARD_A"), "again");
    EXPECT_EQ(base::LookupEnv("VELLORA_GUARD_B"), "new");
  }
  EXPECT_EQ(base::LookupEnv("VELLORA_GUARD_A"), "before");
  EXPECT_EQ(base::LookupEnv("VELLORA_GUARD_B"), std::nullopt);
  base::SetEnv("VELLORA_GUARD_A", std::nullopt);
}

// Forking tests run in a shard of their own, chosen by name: a test named otherwise that kills
// forked writers would run, slowly, in an ordinary shard, so the helper fails it before any fork.
TEST(KillRunsTest, RefusesATestNotNamedKilled) {
  int calls = 0;
  EXPECT_NONFATAL_FAILURE(KillAtWriterMoments(
                              "/nonexistent", [&] { ++calls; }, [&] { ++calls; }, [&](bool) { ++calls; }),
                          "must be named Killed");
  EXPECT_EQ(calls, 0);
}

// A writer that finds its work done writes nothing: when `reset` does not take that work away,
// the killed runs take that road, meet none of their moments, and must fail the test rather than
// pass having killed nothing. (Forked runs, hence the name.)
TEST(KillRunsTest, KilledRunsThatNeverMeetTheirMomentFailTheTest) {
  TempDir dir;
  const std::string path = dir.Path("made.txt");
  auto write = [&] {
    if (!base::PathExists(path)) base::WriteFileAtomic(path, "whole");
  };
  const KillRuns runs = KillAtWriterMoments(
      dir.path(), [&] { std::filesystem::remove(path); }, write, [](bool) {});
  EXPECT_GE(runs.moments, 2) << "the temporary marked and renamed into place";
  std::filesystem::remove(path);
  EXPECT_NONFATAL_FAILURE(KillAtWriterMoments(
                              dir.path(), [] {}, write, [](bool) {}),
                          "reset does not restore what the whole run started from");
  // Nor does a whole run that finds its work done test anything.
  EXPECT_NONFATAL_FAILURE(KillAtWriterMoments(
                              dir.path(), [] {}, write, [](bool) {}),
                          "the whole run met no moment");
}

TEST(FixtureTempDirTest, WritesNestedFilesAndRemovesEverything) {
  std::string root;
  {
    TempProject project(R"({"env":"dev"})");
    root = project.path();
    EXPECT_EQ(project.ReadConfig(), R"({"env":"dev"})");
    project.Write("a/b/c.txt", "hello");
    EXPECT_EQ(project.Read("a/b/c.txt"), "hello");
    EXPECT_TRUE(project.Exists("a/b"));
    EXPECT_FALSE(project.Exists("a/x"));
    // A folder the test made unreadable and unwritable must not survive the fixture.
    project.Write("locked/inner/f", "x");
    ASSERT_EQ(::chmod(project.Path("locked").c_str(), 0), 0);
  }
  EXPECT_FALSE(std::filesystem::exists(root)) << root;
}

TEST(RunCliTest, CapturesStatusAndStreams) {
  TempDir dir;
  CliResult r = RunCli({}, dir.path());
  EXPECT_EQ(r.status, 0) << r;
  EXPECT_FALSE(r.out.empty()) << r;
}

}  // namespace
}  // namespace vellora::test
