// The word tests that routing relies on: MetadataService domain words, low-code shortcut pairs
// and project directories.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "metadata/connection.h"
#include "metadata/domain_vocabulary.h"
#include "shortcuts/shortcuts.h"
#include "support/temp_dir.h"

namespace vellora::metadata {
namespace {

// Checks, by tables of words, how an argument is told apart as a domain word, a shortcut pair or a
// project directory. Normalising and recognising are tested on the same word because they are
// separate answers: " unknown " comes back trimmed to "unknown" and is still no domain. The tests
// share no state, and the last one builds its directories in a temporary place.
TEST(DomainVocabulary, NormalisesAliasesAndRecognisesDomainWords) {
  struct Case {
    std::string word, normalised;
    bool domain;
  };
  // Blanks around a word are dropped, but letter case counts: "field" becomes "fields", while
  // "Field" comes back unchanged and is no domain.
  const Case cases[] = {
      {"field", "fields", true},
      {"  field\t", "fields", true},
      {"fields", "fields", true},  // canonical, not a key
      {"Field", "Field", false},
      {"FIELDS", "FIELDS", false},
      {"objects", "objects", true},
      {"object", "objects", true},
      {"currency", "currencies", true},
      {"companyCurrencySet", "currencies", true},
      {"currencies", "currencies", true},  // a key equal to its target
      {"feedTracking", "vlchat", true},
      {"fieldTracking", "field-tracking", true},
      {"tab", "menus", true},
      {"tabs", "menus", true},
      {"sso", "single-sign-ons", true},
      {"idp", "identity-providers", true},
      {"duplication", "dupe-catchers", true},
      {"detail_page_report", "detail-page-reports", true},
      {"global-select-lists", "global-select-lists", true},
      {"workflows", "workflows", false},
      {" unknown ", "unknown", false},
      {"", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NormalizeDomain(c.word), c.normalised) << "[" << c.word << "]";
    EXPECT_EQ(IsMetadataDomain(c.word), c.domain) << "[" << c.word << "]";
  }
}

TEST(ShortcutVocabulary, RecognisesShortcutPairs) {
  struct Case {
    std::string verb, object_word;
    bool shortcut;
  };
  // The answer belongs to the pair, not to either word: "object" is a shortcut word after "get"
  // and "purge" but not after "capabilities" or "publish".
  const Case cases[] = {
      {"get", "object", true},
      {" get ", " object ", true},
      {"Get", "object", false},
      {"get", "objects", false},
      {"capabilities", "searchLayout", true},
      {"capabilities", "search-layouts", true},
      {"capabilities", "role", true},
      {"capabilities", "object", false},
      {"capabilities", "nothing", false},
      {"del-fiscal-quarter", "fiscalYear", true},
      {"apply-global", "fieldDependency", true},
      {"clear", "fieldTracking", true},
      {"audit", "fields", true},
      {"purge", "object", true},
      {"runtime", "dashboard", true},
      {"publish", "object", false},
      {"get", "workflowRule", true},
      {"get", "dataIndex", false},
      {"get", "trigger", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shortcuts::IsLowCodeShortcut(c.verb, c.object_word), c.shortcut)
        << c.verb << " " << c.object_word;
  }
}

TEST(ProjectPath, NeedsADirectoryWithAConfigurationFile) {
  test::TempDir tmp("vellora-project-*");
  const std::string& dir = tmp.path();
  tmp.MakeDir("plain");
  tmp.Write("proj/vellora-cli.config.json", "{}");
  tmp.MakeDir("dangling");
  // The link has the right name, but missing.json is not created, so a check that does not follow
  // links would wrongly accept this directory.
  std::filesystem::create_symlink(dir + "/missing.json", dir + "/dangling/vellora-cli.config.json");
  struct Case {
    std::string arg;
    bool project;
  };
  // The "." row holds although this test puts no configuration file in the working directory. With
  // "@" in front, even a real project directory is refused, since that sign marks a file argument.
  const Case cases[] = {
      {".", true},
      {dir + "/proj", true},
      {dir + "/plain", false},
      {dir + "/dangling", false},
      {dir + "/proj/vellora-cli.config.json", false},
      {dir + "/none", false},
      {"@" + dir + "/proj", false},
      {" {\"a\":1}", false},
      {dir + "/proj%7b", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsProjectPath(c.arg), c.project) << "[" << c.arg << "]";
}

}  // namespace
}  // namespace vellora::metadata
