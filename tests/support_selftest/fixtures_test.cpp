#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "base/env.h"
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
