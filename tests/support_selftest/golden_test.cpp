/*
 * Pins the exact text GoldenDiff gives for two strings, then takes ExpectGolden through a real
 * file under the source tree. The file tests switch between writing and comparing through the
 * variable named by kUpdateGoldenVariable, which an EnvGuard holds for one scope so that the
 * setting does not leak into other tests. The fixture owns the folder the golden file lives in.
 */
#include "support/golden.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/env_guard.h"

namespace vellora::test {
namespace {

TEST(GoldenDiff, ShowsWhatChangedWithItsLineNumbers) {
  struct Case {
    std::string name, want, got, diff;
  };
  const Case cases[] = {
      {"equal", "a\nb\n", "a\nb\n", ""},
      {"changed line keeps context", "1\n2\n3\n4\n5\n6\n7\n8\n", "1\n2\n3\n4\nFIVE\n6\n7\n8\n",
       "@@ expected line 2, got line 2 @@\n 2\n 3\n 4\n-5\n+FIVE\n 6\n 7\n 8\n"},
      {"added and removed lines", "a\nb\nc\n", "a\nc\nd\n",
       "@@ expected line 1, got line 1 @@\n a\n-b\n c\n+d\n"},
      {"missing final line break", "a\n", "a",
       "@@ expected line 1, got line 1 @@\n-a\n+a  [no line break at the end]\n"},
      {"invisible bytes are shown", "x y\n", "x\ty\r\n",
       "@@ expected line 1, got line 1 @@\n-x y\n+x\\ty\\r\n"},
      {"empty expected", "", "new\n", "@@ expected line 1, got line 1 @@\n+new\n"},
      {"two distant changes, two hunks", "a\n1\n2\n3\n4\n5\n6\n7\nb\n", "A\n1\n2\n3\n4\n5\n6\n7\nB\n",
       "@@ expected line 1, got line 1 @@\n-a\n+A\n 1\n 2\n 3\n@@ expected line 6, got line 6 @@\n 5\n 6\n "
       "7\n-b\n+B\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(GoldenDiff(c.want, c.got), c.diff) << c.name;
}

TEST(GoldenDiff, LargeTextsStayCorrectWithoutAligning) {
  // Too many differing lines to align: every expected line is removed, every new one added.
  std::string want, got;
  for (int i = 0; i < 3000; ++i) {
    want += "w" + std::to_string(i) + "\n";
    got += "g" + std::to_string(i) + "\n";
  }
  std::string diff = GoldenDiff(want, got);
  EXPECT_TRUE(diff.starts_with("@@ expected line 1, got line 1 @@\n-w0\n-w1\n")) << diff.substr(0, 80);
  EXPECT_TRUE(diff.ends_with("... (diff cut)\n"));
}

class GoldenFileTest : public ::testing::Test {
 protected:
  // A golden path under the source tree that no other test uses (the tests may run at once),
  // removed afterwards.
  const std::string relative_ = std::string("tests/support_selftest/testdata/.golden_selftest_") +
                                ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/out.txt";
  // Built from relative_, so it must stay declared after it: members are initialised in
  // declaration order.
  const std::filesystem::path absolute_ = SourcePath(relative_);
  void TearDown() override { std::filesystem::remove_all(absolute_.parent_path()); }
};

TEST_F(GoldenFileTest, UpdateWritesThenCompareMatchesByteForByte) {
  const std::string text = "line one\n\tline two\r\nno break";
  {
    EnvGuard update({{std::string(kUpdateGoldenVariable), "1"}});
    ExpectGolden(text, relative_);
  }
  std::ifstream file(absolute_, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), text);
  EnvGuard compare({{std::string(kUpdateGoldenVariable), std::nullopt}});
  ExpectGolden(text, relative_);
  // The stored text has no final line break and the new one has, so the last line counts as
  // changed though its words are equal.
  EXPECT_NONFATAL_FAILURE(ExpectGolden(text + "\n", relative_), "+no break\n");
  EXPECT_NONFATAL_FAILURE(ExpectGolden("line one\n", relative_), "VELLORA_UPDATE_GOLDEN=1");
}

TEST_F(GoldenFileTest, MissingFileFails) {
  EnvGuard compare({{std::string(kUpdateGoldenVariable), std::nullopt}});
  EXPECT_NONFATAL_FAILURE(ExpectGolden("x", relative_), "is missing");
}

}  // namespace
}  // namespace vellora::test
