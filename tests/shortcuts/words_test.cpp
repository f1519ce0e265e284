// The shortcut word tests that need no server: JSON-looking arguments, the project path split,
// the direct-query rows, the domain look-up and the page-layout kinds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shortcuts/shortcuts.h"
#include "shortcuts/vocabulary.h"

namespace vellora::test {
namespace {

// The test looks at the shape of the text and does not parse it. After leading spaces it wants "@"
// or "{" first, or else the code "%7b" in either case at any place, so "a%7Bb" passes while "x{"
// and the cut-off "%7" do not. A list is not counted, since a spec has to be an object.
TEST(ShortcutWords, JSONLookingArguments) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"@spec.json", true}, {"  @x", true},   {" {\"a\":1}", true}, {"a%7Bb", true},
      {"%7b", true},        {"[1,2]", false}, {" [", false},        {"plain", false},
      {"", false},          {"a@b", false},   {"x{", false},        {"%7", false},
  };
  for (const auto& [arg, want] : cases)
    EXPECT_EQ(shortcuts::LooksLikeShortcutJSONArg(arg), want) << "[" << arg << "]";
}

// The first word decides. If it is blank it is dropped and the working directory is used; if it
// looks like JSON, the working directory is used too but the word stays as an argument; otherwise
// it becomes the project path.
TEST(ShortcutWords, ProjectPathSplit) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string project;
    std::vector<std::string> rest;
  };
  // Only the project path is trimmed: "  ./proj " loses its spaces while " a " keeps them for the
  // builders. Nothing checks that the path exists, so a lone "Account" is used up as the project
  // and leaves no arguments.
  const std::vector<Case> cases = {
      {"no words", {}, "/wd", {}},
      {"blank first word is dropped", {"  ", "a", "b"}, "/wd", {"a", "b"}},
      {"empty first word is dropped", {"", "a"}, "/wd", {"a"}},
      {"file reference keeps every word", {"@s.json", "x"}, "/wd", {"@s.json", "x"}},
      {"inline JSON keeps every word", {" {}", "x"}, "/wd", {" {}", "x"}},
      {"encoded JSON keeps every word", {"%7B%7D"}, "/wd", {"%7B%7D"}},
      {"a list is a project path", {"[1]", "x"}, "[1]", {"x"}},
      {"project path trimmed", {"  ./proj ", " a "}, "./proj", {" a "}},
      {"any word is taken as the project", {"Account"}, "Account", {}},
  };
  for (const Case& c : cases) {
    shortcuts::Args got = shortcuts::ShortcutProjectPath(c.args, "/wd");
    EXPECT_EQ(got.projectPath, c.project) << c.name;
    EXPECT_EQ(got.rest, c.rest) << c.name;
  }
}

TEST(ShortcutWords, DomainsAndDirectQueries) {
  // Several spellings lead to one plural domain, and a word that is not listed gives an empty
  // string, not an error.
  EXPECT_EQ(shortcuts::ShortcutObjectDomain("api-register"), "api-registrars");
  EXPECT_EQ(shortcuts::ShortcutObjectDomain("reportFolder"), "reports");
  EXPECT_EQ(shortcuts::ShortcutObjectDomain("view"), "object-views");
  EXPECT_EQ(shortcuts::ShortcutObjectDomain(" view"), "");  // no trimming here
  EXPECT_EQ(shortcuts::ShortcutObjectDomain("View"), "");
  EXPECT_FALSE(shortcuts::IsShortcutVerb("capabilities"));
  EXPECT_TRUE(shortcuts::IsShortcutVerb("del-fiscal-quarter"));
  // Read verbs are matched exactly as well, which is why " get" is refused below.
  for (const char* verb : {"get", "detail", "getList", "newInfo", "editInfo", "validDelete", "runtime"}) {
    EXPECT_TRUE(shortcuts::IsShortcutReadVerb(verb)) << verb;
  }
  EXPECT_FALSE(shortcuts::IsShortcutReadVerb("candidates"));
  EXPECT_FALSE(shortcuts::IsShortcutReadVerb(" get"));

  const shortcuts::DirectQueryShortcut* button = shortcuts::FindDirectQueryShortcut("button");
  // Fatal, because the next lines follow the pointer and a word without a row gives null.
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->path, "/metadata/v1/buttons");
  EXPECT_EQ(button->listParameter, "object");
  const shortcuts::DirectQueryShortcut* approval = shortcuts::FindDirectQueryShortcut("approvalProcess");
  ASSERT_NE(approval, nullptr);
  EXPECT_EQ(approval->path, "/metadata/v1/approval-processes");
  // Having a domain does not imply a direct query, so callers must be ready for null.
  EXPECT_EQ(shortcuts::FindDirectQueryShortcut("report"), nullptr);
  EXPECT_EQ(shortcuts::FindDirectQueryShortcut(" menu"), nullptr);
}

// The word is trimmed but its case counts: " desktop " gives "pc", while "Mobile" gives nothing.
// An empty result means the word is no layout kind, as with "Account".
TEST(ShortcutWords, PageLayoutKinds) {
  // The accepted spellings are a fixed list and follow no suffix rule: "mobile-layout" is known,
  // but "row-layout" and "hover-layout" are not, though "row" and "hover" are kinds.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"pc", "pc"},
      {" desktop ", "pc"},
      {"multi-layout", "row"},
      {"lineLayout", "row"},
      {"mini", "hover"},
      {"miniLayout", "hover"},
      {"mobile-layout", "mobile"},
      {"dynamicLayout", "dynamic"},
      {"dynamicAction", "dynamic-action"},
      {"main-condition", "dynamic-main-condition"},
      {"dynamicSecondCondition", "dynamic-second-condition"},
      {"second-condition", "dynamic-second-condition"},
      {"row-layout", ""},
      {"hover-layout", ""},
      {"Mobile", ""},
      {"", ""},
      {"Account", ""},
  };
  for (const auto& [word, kind] : cases) EXPECT_EQ(shortcuts::NormalizePageLayoutKind(word), kind) << word;
}

}  // namespace
}  // namespace vellora::test
