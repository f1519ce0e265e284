// Runs the built binary: main() must hand the words to the command router and keep standard
// output and standard error apart, exactly as the in-process runner sees them.
#include "support/binary.h"

#include <gtest/gtest.h>

#include "support/cli.h"

namespace vellora::test {
namespace {

TEST(EndToEndBinaryTest, NoWordsPrintsUsageAndSucceeds) {
  CliResult r = RunBinary({});
  EXPECT_EQ(r.status, 0) << r;
  EXPECT_FALSE(r.out.empty()) << r;
}

TEST(EndToEndBinaryTest, StreamsAndStatusMatchInProcessRun) {
  const std::vector<std::vector<std::string>> cases = {{}, {"no-such-verb-e2e"}, {"--no-such-flag-e2e"}};
  for (const auto& words : cases) {
    std::string name = words.empty() ? "(no words)" : words[0];
    CliResult binary = RunBinary(words);
    CliResult in_process = RunCli(words);
    EXPECT_EQ(binary.status, in_process.status) << name << "\n" << binary;
    EXPECT_EQ(binary.out, in_process.out) << name;
    EXPECT_EQ(binary.err, in_process.err) << name;
  }
}

}  // namespace
}  // namespace vellora::test
