/*
 * Checks the documentation tree built into the program against a fixed list of modules, the domain
 * catalog and the command router. Modules are listed from the tree and their pages read through
 * the docs functions. Commands found in the pages' code blocks are then split into words and put
 * to the router, so a page that mentions a command without a route fails here. Adding, removing or
 * renaming a module means changing the expected set, and its count when the number changes.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/route_query.h"
#include "assets/assets.h"
#include "base/error.h"
#include "base/unicode.h"
#include "docs/docs.h"
#include "domaincatalog/domaincatalog.h"

namespace vellora::test {
namespace {

constexpr std::string_view kShippedAreas[] = {"methodology", "platform", "playbooks"};
// Equals the entries of the set below: 9 under methodology, 65 under platform and 3 under
// playbooks. It must change together with them.
constexpr std::size_t kShippedModuleCount = 77;
// The modules of the shipped tree.
const std::set<std::string> kShippedModules = {
    // methodology
    "methodology/blueprint",
    "methodology/deliveryPlan",
    "methodology/globalModeling",
    "methodology/integrationDesign",
    "methodology/moduleDesign",
    "methodology/projectGovernance",
    "methodology/projectLayout",
    "methodology/projectOutputs",
    "methodology/testGovernance",
    // platform
    "platform/almRelease",
    "platform/apiRegistrar",
    "platform/application",
    "platform/approval",
    "platform/area",
    "platform/automation",
    "platform/button",
    "platform/capabilityMap",
    "platform/classes",
    "platform/config",
    "platform/currency",
    "platform/customComponent",
    "platform/customPage",
    "platform/customSetting",
    "platform/dashboard",
    "platform/dataBulk",
    "platform/dataIndex",
    "platform/dataModeling",
    "platform/detailPageReport",
    "platform/domains",
    "platform/dupeCatcher",
    "platform/fieldDependency",
    "platform/fieldTracking",
    "platform/fields",
    "platform/fiscalYear",
    "platform/globalSelectList",
    "platform/highcode",
    "platform/html",
    "platform/identityProvider",
    "platform/integrationArchitecture",
    "platform/integrationPatterns",
    "platform/jsp",
    "platform/lookupFilter",
    "platform/lowcodeHighcode",
    "platform/menu",
    "platform/metadata",
    "platform/mobileCapabilities",
    "platform/object",
    "platform/openapi",
    "platform/overview",
    "platform/pagecomponent",
    "platform/pagelayout",
    "platform/permission",
    "platform/profile",
    "platform/project",
    "platform/recordType",
    "platform/report",
    "platform/role",
    "platform/scheduleJob",
    "platform/script",
    "platform/searchLayout",
    "platform/security",
    "platform/sharingRule",
    "platform/singleSignOn",
    "platform/site",
    "platform/standardCapabilities",
    "platform/staticResource",
    "platform/timer",
    "platform/triggers",
    "platform/user",
    "platform/validationRule",
    "platform/view",
    "platform/visualPage",
    "platform/vlchat",
    "platform/workflow",
    // playbooks
    "playbooks/manufacturingCrm",
    "playbooks/miniProgramPortal",
    "playbooks/serviceWorkOrder",
};

// One page as docs::Read takes it: the module with its area, and the file name without ".md" as
// the kind.
struct ShippedPage {
  std::string module, kind;
};

std::vector<ShippedPage> ShippedPages() {
  std::vector<ShippedPage> pages;
  for (const std::string& module : docs::ModulesUnder("")) {
    for (const assets::DirEntry& entry : assets::ReadDirIn(docs::Shipped(), module)) {
      // Folders and other files are passed over. Dropping the last three characters turns
      // "devguide.md" into "devguide", and pages beyond the two usual kinds are collected as well.
      if (!entry.is_dir && entry.name.ends_with(".md")) {
        pages.push_back({module, entry.name.substr(0, entry.name.size() - 3)});
      }
    }
  }
  return pages;
}

// The words after "vellora" of every line of a fenced code block that runs the tool. A trailing
// shell comment and a line continuation are not part of the command.
std::vector<std::string> ShippedCommandLines(std::string_view text) {
  std::vector<std::string> lines;
  bool in_code = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    // A last line without a newline runs to the end of the text; pos then lands one past the size
    // and the loop ends.
    if (end == std::string_view::npos) end = text.size();
    const std::string line = base::TrimSpace(text.substr(pos, end - pos));
    pos = end + 1;
    // Any line starting with three backticks flips the state, so an opening fence with a language
    // name counts too. Trimming beforehand lets indented fences and commands match.
    if (line.starts_with("```")) {
      in_code = !in_code;
      continue;
    }
    // The space in the prefix keeps out longer names such as "vellora-cli". The lines that follow
    // a continuation are not joined on, so only the first line of a split command is checked.
    if (in_code && line.starts_with("vellora ")) lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> ShippedWords(const std::string& line) {
  // Without a " #" the find gives npos and the whole line is kept. A # inside a word, as in "a#b",
  // is not taken for a comment.
  std::string command = line.substr(0, line.find(" #"));
  std::vector<std::string> words = base::Fields(command);
  // Needs at least one word, which holds for lines from ShippedCommandLines because they start
  // with "vellora ". For "vellora doc list # all" the result is "doc" and "list".
  words.erase(words.begin());  // "vellora"
  if (!words.empty() && words.back() == "\\") words.pop_back();
  return words;
}

TEST(DocsShippedTest, TreeHoldsOnlyAreaModulesWithLowerCasePageNamesAndBothPages) {
  // Short names from all areas share this set, without their area and with case folded, so two
  // modules that differ only in area or capitals clash. A short name typed alone must lead to one
  // module.
  std::set<std::string> folded;
  for (const std::string& module : docs::ModulesUnder("")) {
    SCOPED_TRACE(module);
    const std::size_t slash = module.find('/');
    // Has to stop the test on failure, since the area and the short name below are both cut at
    // this slash.
    ASSERT_NE(slash, std::string::npos);
    EXPECT_NE(std::find(std::begin(kShippedAreas), std::end(kShippedAreas), module.substr(0, slash)),
              std::end(kShippedAreas));
    // Together with the check above, this allows exactly one slash: an area, then a module
    // directly under it.
    EXPECT_EQ(module.find('/', slash + 1), std::string::npos);
    EXPECT_TRUE(folded.insert(base::Fold(module.substr(slash + 1))).second) << "short name twice";
    EXPECT_TRUE(assets::ReadIn(docs::Shipped(), module + "/introduction.md").has_value());
    EXPECT_TRUE(assets::ReadIn(docs::Shipped(), module + "/devguide.md").has_value());
  }
  for (const assets::File& file : docs::Shipped()) {
    const std::string_view name = file.path.substr(file.path.rfind('/') + 1);
    // Only the file name must be lower case; module folders such as dataBulk keep their capitals.
    // The loop covers the files outside any module too.
    EXPECT_EQ(name, base::ToLower(name)) << file.path;
    EXPECT_TRUE(name.ends_with(".md")) << file.path;
  }
}

TEST(DocsShippedTest, EveryModuleIsShippedAndEveryCatalogDocCommandResolves) {
  const std::vector<std::string> modules = docs::ModulesUnder("");
  EXPECT_EQ(std::set<std::string>(modules.begin(), modules.end()), kShippedModules);
  // The set comparison above hides duplicates, so the size of the list is checked as well: a
  // module listed twice would give 78.
  EXPECT_EQ(modules.size(), kShippedModuleCount);
  std::vector<std::string> commands;
  const domaincatalog::Catalog& catalog = domaincatalog::Load();
  for (const auto& resource : catalog.resources) {
    commands.push_back(resource.documentation.introduction);
    commands.push_back(resource.documentation.devguide);
  }
  for (const auto& domain : catalog.domains) commands.push_back(domain.documentation_command);
  for (const std::string& command : commands) {
    const std::vector<std::string> words = base::Fields(command);
    // Guards the index below: the module is the third word, after the tool and "doc". The fourth,
    // the page kind, may be missing and is then passed as empty.
    ASSERT_GE(words.size(), 3u) << command;
    EXPECT_NO_THROW(docs::Read(words[2], words.size() > 3 ? words[3] : "")) << command;
  }
}

TEST(DocsShippedTest, EveryCommandLineOfEveryPageReachesAHandler) {
  const std::vector<ShippedPage> pages = ShippedPages();
  // Counts the command lines over all pages, so that a scanner that finds nothing cannot pass
  // unnoticed.
  std::size_t checked = 0;
  for (const ShippedPage& page : pages) {
    const std::string text = docs::Read(page.module, page.kind);
    for (const std::string& line : ShippedCommandLines(text)) {
      ++checked;
      const app::RouteAnswer answer = app::QueryRoute(ShippedWords(line));
      EXPECT_TRUE(answer.served) << page.module << "/" << page.kind << ".md: " << line << ": " << answer.why;
    }
  }
  // Introductions give their quick-start lines in code blocks: a scan that finds none is broken.
  if (!pages.empty()) {
    // Skipped when there are no pages at all; an empty tree is caught by the test that compares
    // the module list.
    EXPECT_GT(checked, 0u);
  }
}

}  // namespace
}  // namespace vellora::test
