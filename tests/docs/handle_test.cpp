/*
 * Runs the doc command against a small tree built in memory and compares its output, error text
 * and exit status exactly. The fixture puts that tree in place for each test, so results don't
 * depend on the shipped pages. Module names reach a page directly, through aliases from the domain
 * catalog or through fixed aliases; the last test breaks the catalog to tell the two kinds of
 * alias apart.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "docs/docs.h"
#include "domaincatalog/domaincatalog.h"
#include "support/cli.h"

namespace vellora::test {
namespace {

// A small doc tree holding the modules the cases reach; every page says which page it is.
std::vector<assets::File> HandleTreeFiles() {
  std::vector<assets::File> files = {
      {"README.md", "not a module\n"},
      {"methodology/testGovernance/devguide.md", "testGovernance devguide\n"},
      {"methodology/testGovernance/introduction.md", "testGovernance introduction\n"},
      {"platform/dashboard/devguide.md", "dashboard devguide\n"},
      {"platform/dataBulk/devguide.md", "dataBulk devguide\n"},
      {"platform/dataBulk/limits.md", "dataBulk limits\r\n\n\n"},
      {"platform/fields/devguide.md", "fields devguide\n"},
      {"platform/fields/introduction.md", "fields introduction\n"},
      {"platform/integrationArchitecture/devguide.md", "integrationArchitecture devguide\n"},
      {"platform/pagecomponent/devguide.md", "用 vellora create plugin 建插件，放在 `plugins/`。\n"},
      {"platform/timer/devguide.md", "timer devguide\n"},
      {"platform/vlchat/devguide.md", "vlchat devguide\n"},
  };
  // Keeps the files in byte order of their paths even if a page is added to the list out of place.
  // Capitals come first, so README.md precedes methodology.
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  return files;
}

class DocsHandleTest : public ::testing::Test {
 protected:
  // Must stay declared before tree_: members are built in this order and destroyed in reverse, so
  // the files exist before the override takes them and until it is gone.
  std::vector<assets::File> files_ = HandleTreeFiles();
  docs::ScopedTreeOverride tree_{files_};
};

// Each case expects text on one stream only, and the exit status is derived from err, so a case
// with both filled would be read as a failure.
struct HandleCase {
  std::vector<std::string> words;  // after "doc"
  std::string out;
  std::string err;
};

// What the pagecomponent page becomes when printed: a naming note and a blank line come first,
// then the page with its plugin command, wording and folder replaced by the pagecomponent ones.
// The tree holds the old wording on purpose, so an unchanged page fails the comparison.
constexpr const char* kHandlePageComponentOut =
    "命名说明：Vellora 自定义页面组件推荐使用 pagecomponent 命令；plugin/plugins 作为历史兼容别名。\n\n"
    "用 vellora create pagecomponent 建组件，放在 `frontend/pagecomponents/`。\n";

TEST_F(DocsHandleTest, PrintsThePageOrTheOneLineError) {
  const std::string usage = "usage: vellora doc [list | <module> [introduction|devguide]]\n";
  // Several rules show only by comparing rows. A module given alone prints its devguide. Short
  // names and page kinds ignore case, yet "LIST" is taken as a module and "PLATFORM/plugin" is
  // refused. Backslashes become slashes before the check, so "x\.." is reported as "x/..". The
  // limits page ends in a carriage return and three newlines but prints with a single newline.
  const std::vector<HandleCase> cases = {
      {{"LIST"}, "", "unsupported doc module: LIST; use vellora doc list\n"},
      {{"list", "devguide"}, "", usage},
      {{"fields", "devguide", "x"}, "", usage},
      {{"fields"}, "fields devguide\n", ""},
      {{"Fields", "Introduction"}, "fields introduction\n", ""},
      {{"platform\\fields"}, "fields devguide\n", ""},
      {{" ./fields "}, "fields devguide\n", ""},
      {{"../x"}, "", "invalid doc module \"../x\"; use vellora doc list\n"},
      {{"/x"}, "", "invalid doc module \"/x\"; use vellora doc list\n"},
      {{"a/../../b"}, "", "invalid doc module \"a/../../b\"; use vellora doc list\n"},
      {{"x/.."}, "", "invalid doc module \"x/..\"; use vellora doc list\n"},
      {{"x\\.."}, "", "invalid doc module \"x/..\"; use vellora doc list\n"},
      {{" \t"}, "", "invalid doc module \"\"; use vellora doc list\n"},
      {{"fields", "../x"}, "", "unsupported doc type \"../x\"; use introduction or devguide\n"},
      {{"fields", ".."}, "", "unsupported doc type \"..\"; use introduction or devguide\n"},
      {{"fields", "xyz"}, "", "doc platform/fields does not support xyz\n"},
      {{"dataBulk", "LIMITS"}, "dataBulk limits\n", ""},
      {{"platform"}, "", "unsupported doc module: platform; use vellora doc list\n"},
      {{"plugin"}, kHandlePageComponentOut, ""},
      {{"pagecomponent"}, kHandlePageComponentOut, ""},
      {{"platform/plugin"}, kHandlePageComponentOut, ""},
      {{"PLATFORM/plugin"}, "", "unsupported doc module: PLATFORM/plugin; use vellora doc list\n"},
      {{"testing"}, "testGovernance devguide\n", ""},
      {{"schedule"}, "timer devguide\n", ""},
      {{"sidecar"}, "integrationArchitecture devguide\n", ""},
      {{"dashboard"}, "dashboard devguide\n", ""},
      {{"Dashboard"}, "dashboard devguide\n", ""},
      {{"feedTracking"}, "vlchat devguide\n", ""},
  };
  for (const HandleCase& c : cases) {
    std::vector<std::string> words = {"doc"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    const CliResult r = RunCli(words);
    SCOPED_TRACE(testing::PrintToString(c.words));
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    // An expected error means status 1; otherwise the command must end with 0.
    EXPECT_EQ(r.status, c.err.empty() ? 0 : 1);
  }
}

TEST_F(DocsHandleTest, DocAndDocListPrintTheSameIndex) {
  const CliResult bare = RunCli({"doc"});
  const CliResult list = RunCli({"doc", "list"});
  ASSERT_EQ(bare.status, 0) << bare;
  EXPECT_EQ(bare.err, "");
  EXPECT_EQ(bare.out, list.out);
  EXPECT_EQ(list.status, 0);
  EXPECT_TRUE(bare.out.starts_with("MODULE  ")) << bare.out;
  // The newline before the name and the two spaces after it match only a row that begins with the
  // short name, so "platform/fields" elsewhere in the index would not do.
  EXPECT_NE(bare.out.find("\nfields  "), std::string::npos) << bare.out;
}

TEST_F(DocsHandleTest, WithoutTheCatalogOnlyTheFixedAliasesAndTheTreeResolve) {
  // The JSON stops after a colon, so it cannot be parsed, and the commands below must manage
  // without a catalog.
  domaincatalog::ScopedCatalogOverride broken("{\"schemaVersion\": ");
  EXPECT_EQ(RunCli({"doc", "feedTracking"}).out, "vlchat devguide\n");
  EXPECT_EQ(RunCli({"doc", "fields", "introduction"}).out, "fields introduction\n");
  // The first test resolves "plugin" and "schedule" with the same tree, so those two aliases come
  // from the catalog, while "feedTracking" above still works without it.
  EXPECT_EQ(RunCli({"doc", "plugin"}).err, "unsupported doc module: plugin; use vellora doc list\n");
  EXPECT_EQ(RunCli({"doc", "schedule"}).err, "unsupported doc module: schedule; use vellora doc list\n");
  // The fixed alias names a module this tree does not hold.
  const CliResult report = RunCli({"doc", "report"});
  // The error names the module that the alias led to, not the word typed, which shows that the
  // alias was applied before the lookup failed.
  EXPECT_EQ(report.err, "unsupported doc module: platform/report\n");
  EXPECT_EQ(report.out, "");
  EXPECT_EQ(report.status, 1);
}

}  // namespace
}  // namespace vellora::test
