#include "version/help.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "domaincatalog/domaincatalog.h"
#include "support/cli.h"
#include "support/golden.h"
#include "version/text_assets.h"

namespace vellora::test {
namespace {

TEST(UsageText, MatchesGolden) {
  std::ostringstream out, err;
  EXPECT_EQ(version::Help(out, err), 0);
  ExpectGolden(out.str(), "tests/version/testdata/usage.txt");
  EXPECT_EQ(err.str(), "");
  for (const std::vector<std::string>& words : {std::vector<std::string>{}, {" help "}, {"--help", "x"}}) {
    CliResult r = RunCli(words, "/");
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.out, out.str()) << r;
    EXPECT_EQ(r.err, "") << r;
  }
}

TEST(UsageText, BrokenCatalogStopsAfterTheCoreBlock) {
  domaincatalog::ScopedCatalogOverride broken("{");
  std::string load_error;
  try {
    domaincatalog::Load();
  } catch (const std::exception& e) {
    load_error = e.what();
  }
  ASSERT_NE(load_error, "");
  std::ostringstream out, err;
  EXPECT_EQ(version::Help(out, err), 1);
  ExpectGolden(out.str(), "tests/version/testdata/usage_without_catalog.txt");
  EXPECT_EQ(err.str(), "vellora: cannot load Domain catalog: " + load_error + "\n");

  // Without words the failure is the exit status; a help word still succeeds.
  struct Case {
    std::vector<std::string> words;
    int status;
  };
  const Case cases[] = {{{}, 1}, {{"help"}, 0}, {{"--help", "x"}, 0}};
  for (const Case& c : cases) {
    CliResult r = RunCli(c.words, "/");
    EXPECT_EQ(r.status, c.status) << r;
    EXPECT_EQ(r.out, out.str()) << r;
    EXPECT_EQ(r.err, err.str()) << r;
  }
}

TEST(Changelog, MatchesGolden) {
  CliResult r = RunCli({"changelog", "x"}, "/");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  ExpectGolden(r.err, "tests/version/testdata/changelog.txt");
}

std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  std::istringstream in{std::string(text)};
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The built-in texts keep the shape the usage text and the changelog promise, whatever the
// wording: edited lines are checked here, not counted by hand.
TEST(TextAssets, LineCountsAndShapes) {
  struct Case {
    std::string_view path;
    size_t lines;
    size_t first_body, body_lines;  // the block whose every line has one of `shapes`
    std::vector<std::string> shapes;
    std::vector<std::pair<size_t, std::string>> fixed;  // lines fixed by position
  };
  const Case cases[] = {
      {version::kUsageHeadAsset,
       32,
       3,
       28,
       {"  vellora ", "    ", "  Business data "},
       {{0, "Vellora CLI Kiv"}, {1, ""}, {2, "Usage:"}, {31, ""}}},
      {version::kUsageTailAsset,
       168,
       2,
       163,
       {"  vellora ", "    ", "  # "},
       {{0, ""}, {1, "VADOR data-extension commands:"}, {165, ""}}},
      {version::kChangelogRecentAsset, 44, 0, 44, {"- "}, {}},
      {version::kChangelogEarlierAsset, 212, 0, 212, {"- "}, {}},
  };
  size_t usage_own_lines = 0, usage_empty_lines = 0;
  for (const Case& c : cases) {
    std::string_view text = version::BuiltInText(c.path);
    EXPECT_TRUE(text.ends_with('\n')) << c.path;
    EXPECT_EQ(text.find_first_of("\r\t"), std::string_view::npos) << c.path;
    std::vector<std::string> lines = Lines(text);
    ASSERT_EQ(lines.size(), c.lines) << c.path;
    for (const auto& [at, line] : c.fixed) EXPECT_EQ(lines[at], line) << c.path << " line " << at + 1;
    for (size_t i = c.first_body; i < c.first_body + c.body_lines; ++i) {
      const std::string& line = lines[i];
      EXPECT_TRUE(line.size() > 10 && std::any_of(c.shapes.begin(), c.shapes.end(),
                                                  [&](const std::string& s) { return line.starts_with(s); }))
          << c.path << " line " << i + 1 << ": " << line;
    }
    if (c.path.starts_with("version/usage")) {
      usage_own_lines += lines.size();
      usage_empty_lines += std::count(lines.begin(), lines.end(), "");
    }
  }
  EXPECT_EQ(usage_own_lines, 200u);
  EXPECT_EQ(usage_empty_lines, 4u);
}

}  // namespace
}  // namespace vellora::test
