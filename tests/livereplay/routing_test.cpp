// Which builds reach the live replay at all.
#include <gtest/gtest.h>

#include "cli/distribution.h"
#include "harness.h"
#include "support/cli.h"
#include "support/temp_dir.h"

namespace vellora::test {
namespace {

// Runs the shipped build and the test harness against the same vador command: the first must
// refuse it with status 1, an empty stdout and the provider message, while the second must get
// past that provider check.
TEST(LiveReplayRouting, ShippedStrictUiapiBuildRefusesTheScanWords) {
  ASSERT_TRUE(cli::CurrentDistribution().package_name.ends_with("-uiapi"));
  TempProject project;
  for (const char* verb : {"scan", "apply"}) {
    CliResult r = RunCli({verb, "vador", ".", "setup-svc-live-replay-packet"}, project.path());
    EXPECT_EQ(r.status, 1) << r;
    EXPECT_EQ(r.out, "") << r;
    EXPECT_TRUE(r.err.starts_with("\n")) << r;
    EXPECT_TRUE(
        r.err.ends_with("MetadataService command is unavailable with selected provider uiapi; set "
                        "executionMode=vador only when a compatible MetadataService is configured\n\n"))
        << r;
  }
}

TEST_F(LiveReplayTest, HarnessSelectsTheVadorProvider) {
  CliResult r = Run({"scan", "vador", ".", "setup-svc-live-replay-packet"});
  // The exit status stays unchecked: this shows that the provider refusal did not come back, and
  // not that the scan succeeded.
  EXPECT_EQ(r.err.find("unavailable with selected provider"), std::string::npos) << r;
  EXPECT_EQ(base::NowUnixMillis(), kLiveReplayClockMillis);
}

}  // namespace
}  // namespace vellora::test
