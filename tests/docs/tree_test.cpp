/*
 * Checks how documentation modules are found, named, listed and printed, using small in-memory
 * file lists. Each test hands its list straight to the docs functions, so every path and page text
 * is known exactly. A module is the first folder on the way down that directly holds a .md file,
 * and its path or last folder name is what the other functions accept and print. The lists are in
 * path order when they reach those functions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "base/error.h"
#include "docs/docs.h"

namespace vellora::test {
namespace {

std::vector<assets::File> WalkTreeFiles() {
  std::vector<assets::File> files = {
      {"index.md", "a file directly in the root\n"},
      {"methodology/blueprint/devguide.md", "blueprint\n"},
      {"methodology/blueprint/introduction.md", "blueprint intro\n"},
      // A module is not searched further: examples/ is part of platform/fields.
      {"platform/fields/README", "no .md ending\n"},
      {"platform/fields/devguide.md", "fields\n"},
      {"platform/fields/examples/a.md", "example\n"},
      // A folder without a .md file is searched further down.
      {"platform/group/inner/devguide.md", "inner\n"},
      {"platform/group/notes.txt", "notes\n"},
      {"platform/notes.txt", "a file directly in an area\n"},
      {"platform/Fields-old/devguide.md", "upper case sorts first\n"},
      {"platform/empty/notes.txt", "no page\n"},
      {"playbooks/a.md/devguide.md", "a folder named like a page\n"},
  };
  // The list above is not in byte order: platform/Fields-old is written last but two, yet 'F'
  // (0x46) sorts before 'e' (0x65), so it must move ahead of platform/empty. A new entry can
  // therefore be added at any place.
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  return files;
}

TEST(DocsTreeTest, WalkFindsModulesInByteOrderAndStopsAtEachModule) {
  const std::vector<assets::File> files = WalkTreeFiles();
  // An empty folder name searches the whole tree. The root is no module despite index.md,
  // platform/empty is left out because it holds no .md file, and playbooks/a.md counts because of
  // the devguide.md inside it, not because of its own name.
  EXPECT_EQ(docs::ModulesUnder("", files),
            (std::vector<std::string>{"methodology/blueprint", "platform/Fields-old", "platform/fields",
                                      "platform/group/inner", "playbooks/a.md"}));
  // Results stay full paths from the root even when the search starts lower down.
  EXPECT_EQ(docs::ModulesUnder("platform/group", files), (std::vector<std::string>{"platform/group/inner"}));
  // A folder that no path lies under is an error, not an empty result.
  EXPECT_THROW(docs::ModulesUnder("nowhere", files), Error);
}

TEST(DocsTreeTest, IndexAlignsItsColumnsAndLeavesTheLastCellUnpadded) {
  const std::vector<assets::File> files = {
      {"methodology/blueprint/devguide.md", "x\n"},
      {"platform/fields/devguide.md", "x\n"},
  };
  std::ostringstream out;
  docs::PrintIndex(out, files);
  // A padded column is as wide as its longest cell plus two spaces: blueprint has 9 characters, so
  // MODULE is padded to 11, and methodology/blueprint has 21, so PATH is padded to 23.
  EXPECT_EQ(
      out.str(),
      "MODULE     PATH                   INTRODUCTION                        DEVGUIDE\n"
      "blueprint  methodology/blueprint  vellora doc blueprint introduction  vellora doc blueprint devguide\n"
      "fields     platform/fields        vellora doc fields introduction     vellora doc fields devguide\n");
}

TEST(DocsTreeTest, ShortNamesThatDifferOnlyInCaseAreAmbiguous) {
  const std::vector<assets::File> files = WalkTreeFiles();
  // A full path and a last folder name both match in any case, and the result takes its spelling
  // from the tree, not from the argument.
  EXPECT_EQ(docs::NormalizeModule("platform/FIELDS", files), "platform/fields");
  EXPECT_EQ(docs::NormalizeModule("inner", files), "platform/group/inner");
  EXPECT_EQ(docs::NormalizeModule("fields-OLD", files), "platform/Fields-old");
  std::vector<assets::File> twins = {
      {"methodology/Twin/devguide.md", "x\n"},
      {"platform/twin/devguide.md", "x\n"},
  };
  try {
    docs::NormalizeModule("TWIN", twins);
    // Reached only when nothing was thrown; without this line a call that wrongly succeeds would
    // pass.
    ADD_FAILURE() << "expected an error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "ambiguous doc module \"TWIN\"; use a full path from vellora doc list");
  }
}

TEST(DocsTreeTest, KindIsTrimmedAndLowerCasedWithDevguideForEmpty) {
  EXPECT_EQ(docs::NormalizeKind(" Introduction\t"), "introduction");
  // The two spaces are trimmed first, and what is left counts as an empty kind.
  EXPECT_EQ(docs::NormalizeKind("  "), "devguide");
  EXPECT_EQ(docs::NormalizeKind("Database-Limits"), "database-limits");
}

TEST(DocsTreeTest, LayoutPathsAreRewrittenInOrder) {
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"plugins/a.js", "frontend/pagecomponents/a.js"},
      // Written with the new folder already, the first rewrite still applies.
      {"frontend/plugins/a", "frontend/frontend/pagecomponents/a"},
      {"see `plugins` and `plugins/x`", "see `frontend/pagecomponents` and `frontend/pagecomponents/x`"},
      {"`classes/A.java` `triggers/T.java` `schedule/S.java`",
       "`backend/classes/A.java` `backend/triggers/T.java` `backend/schedule/S.java`"},
      {"<projectPath>/classes/ <projectPath>/triggers/ <projectPath>/schedule/",
       "<projectPath>/backend/classes/ <projectPath>/backend/triggers/ <projectPath>/backend/schedule/"},
      // Without a backtick or <projectPath>/ in front the folder stays as written.
      {"src/classes/A.java", "src/classes/A.java"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(docs::CanonicalizeLayoutPaths(c.in), c.out) << c.in;
}

TEST(DocsTreeTest, PageComponentPageGetsTheWordingAndTheNote) {
  const std::vector<assets::File> files = {
      {"platform/fields/devguide.md", "vellora create plugin 插件 pluginName\r\n\n\n"},
      {"platform/pagecomponent/devguide.md",
       "vellora create plugin x\nvellora publish plugin x\nvellora get plugin x\nvellora detail plugin x\n"
       "vellora pull plugin x\nvellora delete plugin x\nvellora doc plugin\n"
       "pluginNameOrId pluginName pluginId 插件 `plugins/`\r\n\n\n"},
  };
  std::ostringstream page_component;
  // An empty kind prints the devguide page, the same default that NormalizeKind gives.
  docs::Print("platform/pagecomponent", "", page_component, files);
  EXPECT_EQ(
      page_component.str(),
      "命名说明：Vellora 自定义页面组件推荐使用 pagecomponent 命令；plugin/plugins 作为历史兼容别名。\n\n"
      "vellora create pagecomponent x\nvellora publish pagecomponent x\nvellora get pagecomponent x\n"
      "vellora detail pagecomponent x\nvellora pull pagecomponent x\nvellora delete pagecomponent x\n"
      "vellora doc platform/pagecomponent\n"
      "pageComponentNameOrId pageComponentName pageComponentId 组件 `frontend/pagecomponents/`\n");
  // Other modules keep the wording; every page loses its trailing CR and LF but one LF.
  std::ostringstream fields;
  docs::Print("platform/fields", "devguide", fields, files);
  EXPECT_EQ(fields.str(), "vellora create plugin 插件 pluginName\n");
  // Read keeps the trailing \r\n\n\n that Print reduced to one LF, so the trimming belongs to
  // printing and not to reading.
  EXPECT_EQ(docs::Read("platform/fields", "", files), "vellora create plugin 插件 pluginName\r\n\n\n");
}

}  // namespace
}  // namespace vellora::test
