/*
 * Tests the Java layout formatter from the inside out: text to text, then the comparison of two
 * texts, then a file on disk. FormatJavaSource returns the new layout or throws on a literal or
 * comment that never closes. JavaFormatDiffIssues takes the text before and after and names what
 * changed, and FormatJavaFile joins both with reading, writing and a result record.
 */
#include "highcode/java_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/error.h"
#include "support/temp_dir.h"

namespace vellora::test {
namespace {

using highcode::FormatJavaSource;
using highcode::JavaFormatDiffIssues;

// Each row pins one rule by its exact output. Indentation is four columns per open brace, and the
// result ends in a line feed even for empty input.
TEST(JavaLayout, FormatsByTheRules) {
  struct Case {
    const char* name;
    const char* in;
    const char* out;
  };
  // A continuation line keeps its own indentation unless the brace depth asks for more. At depth 1
  // two tabs count as 8 columns, more than 4, so 8 stay; at depth 2 an indentation of 2 is raised
  // to 8. Surplus closing braces leave the depth at 0. A byte order mark is removed only when its
  // three bytes are complete. Semicolons in a for header do not split the line.
  const std::vector<Case> cases = {
      {"empty", "", "\n"},
      {"brace after paren", "if (a){\nb();\n}\n", "if (a) {\n    b();\n}\n"},
      {"empty block stays", "void m() { \t}\n", "void m() {}\n"},
      {"two statements", "  a(); b();\n", "a();\nb();\n"},
      {"for header", "for (int i = 0; i < n; i++) x();\n", "for (int i = 0; i < n; i++) x();\n"},
      {"comment after statement", "a(); // c\n", "a();\n// c\n"},
      {"brace then word", "{\nx;\n}else {\ny;\n}\n", "{\n    x;\n} else {\n    y;\n}\n"},
      {"indented brace keeps no space", "{\n  x;\n  }else\n", "{\n    x;\n}else\n"},
      {"continuation keeps deeper indent", "{\nx = a +\n\t\tb;\n}\n", "{\n    x = a +\n        b;\n}\n"},
      {"continuation never shallower", "{\n{\nx(\n  b);\n}\n}\n",
       "{\n    {\n        x(\n        b);\n    }\n}\n"},
      {"blank lines fold, lead kept, end dropped", "\n\n\na;\n\n\nb;\n\n\n", "\na;\n\nb;\n"},
      {"doc comment", "{\n/**\n      * first\n      * second\n  */\n}\n",
       "{\n    /**\n      * first\n    * second\n    */\n}\n"},
      {"text block verbatim", "{\nString s = \"\"\"\n  x  \n\t y\n   \"\"\";\n}\n",
       "{\n    String s = \"\"\"\n  x  \n\t y\n   \"\"\";\n}\n"},
      {"crlf and bom",
       "\xEF\xBB\xBF"
       "a;\r\nb;\r",
       "a;\nb;\n"},
      {"short bom kept", "\xEF\xBB", "\xEF\xBB\n"},
      {"line comment at end", "a;\n// end", "a;\n// end\n"},
      {"extra closing braces", "}\n}\nx;\n", "}\n}\nx;\n"},
      {"literals untouched", "s = \"{;}\"; c = ';';\n", "s = \"{;}\";\nc = ';';\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatJavaSource(c.in), c.out) << c.name;
}

TEST(JavaLayout, FailsOnUnterminatedPieces) {
  struct Case {
    const char* in;
    const char* error;
  };
  // A line break inside a string or character literal has its own message; reaching the end of the
  // text while a piece is open gives the shared one, even for a plain string.
  const std::vector<Case> cases = {
      {"s = \"abc\n\";", "unterminated Java string literal"},
      {"c = 'a\n';", "unterminated Java character literal"},
      {"/* open", "unterminated Java literal or block comment"},
      {"s = \"\"\"\nbody", "unterminated Java literal or block comment"},
      {"s = \"abc", "unterminated Java literal or block comment"},
  };
  for (const Case& c : cases) {
    try {
      FormatJavaSource(c.in);
      // Reached only when nothing was thrown; without it such a row would pass silently.
      ADD_FAILURE() << c.in;
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), c.error) << c.in;
    }
  }
}

TEST(JavaLayout, DiffIssues) {
  auto issues = JavaFormatDiffIssues("\tx;  \na;b;\nok  \n", "x;\na;\nb;\nok\n");
  ASSERT_EQ(issues.size(), 3u);
  EXPECT_EQ(issues[0].rule, "tab_indentation");
  EXPECT_EQ(issues[1].rule, "multiple_statements_on_line");
  EXPECT_EQ(issues[1].line, 2);
  EXPECT_EQ(issues[2].rule, "trailing_whitespace");
  EXPECT_EQ(issues[2].message, "remove trailing whitespace");

  std::string many;
  // All 25 lines end in a blank, but the list stops at 20 issues.
  for (int k = 0; k < 25; ++k) many += "x; \n";
  EXPECT_EQ(JavaFormatDiffIssues(many, FormatJavaSource(many)).size(), 20u);

  // Only CR LF ends: one readable_layout issue past the last piece.
  auto crlf = JavaFormatDiffIssues("a;\r\nb;\r\n", "a;\nb;\n");
  ASSERT_EQ(crlf.size(), 1u);
  EXPECT_EQ(crlf[0].rule, "readable_layout");
  // Split at line feeds, the text gives the pieces "a;", "b;" and an empty one, so the position
  // past the last piece is 4.
  EXPECT_EQ(crlf[0].line, 4);
  auto moved = JavaFormatDiffIssues("{\nx;\n}\n", "{\n    x;\n}\n");
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(moved[0].line, 2);
  // The semicolons inside the string, the character literal and the comment do not count; the ones
  // after the call and after b make 2.
  EXPECT_EQ(highcode::OrdinaryJavaSemicolonCount("a(\";;\", ';'); b; // c; d;"), 2);
}

TEST(JavaFormatFile, ChecksAndWrites) {
  TempDir dir;
  std::string path = dir.Write("Foo.java", "class Foo {\nint x; int y;\n}\n", 0640);
  // The last argument selects between checking (false) and writing (true).
  auto check = highcode::FormatJavaFile(dir.path(), path, "classes", "Foo", false);
  // An assertion and not an expectation, because rethrow_exception must not be given a null
  // pointer. The failure travels beside the filled result instead of being thrown.
  ASSERT_TRUE(check.error);
  try {
    std::rethrow_exception(check.error);
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "classes source needs lightweight layout cleanup");
  }
  EXPECT_EQ(check.result.status, "format_check_failed");
  EXPECT_TRUE(check.result.changed);
  EXPECT_EQ(dir.Read("Foo.java"), "class Foo {\nint x; int y;\n}\n");

  auto wrote = highcode::FormatJavaFile(dir.path(), path, "classes", "Foo", true);
  EXPECT_FALSE(wrote.error);
  EXPECT_EQ(wrote.result.status, "formatted");
  EXPECT_TRUE(wrote.result.written);
  EXPECT_EQ(dir.Read("Foo.java"), "class Foo {\n    int x;\n    int y;\n}\n");
  // The rewritten file keeps the mode it was created with.
  EXPECT_EQ(dir.Mode("Foo.java"), 0640u);

  auto clean = highcode::FormatJavaFile(dir.path(), path, "classes", "Foo", false);
  EXPECT_FALSE(clean.error);
  EXPECT_EQ(clean.result.status, "format_clean");

  dir.Write("Bad.java", "s = \"x\n\";\n");
  // Writing is requested, yet a source that cannot be read as Java must keep its bytes.
  auto bad = highcode::FormatJavaFile(dir.path(), dir.Path("Bad.java"), "timer", "Bad", true);
  ASSERT_TRUE(bad.error);
  ASSERT_EQ(bad.result.issues.size(), 1u);
  EXPECT_EQ(bad.result.issues[0].rule, "formatter_error");
  EXPECT_EQ(dir.Read("Bad.java"), "s = \"x\n\";\n");
}

}  // namespace
}  // namespace vellora::test
