/*
 * Tests the checks on which types a Java source may declare, from tokens to declarations to policy
 * messages. The lexer drops comments and literals and gives each token a line and a brace depth;
 * the declaration finder looks for type keywords followed by a name; the two policies turn the
 * declarations into messages. A whole class must declare one public class of the expected name,
 * while a fragment may declare no named type. Mistakes in line or depth therefore surface again in
 * the policy texts.
 */
#include "highcode/java_structure.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vellora::test {
namespace {

using highcode::JavaFragmentTypePolicyViolations;
using highcode::JavaNamedTypeDeclarations;
using highcode::JavaSourceStructurePolicy;
using highcode::LexJavaStructureTokens;

// Builds the expected message for a top-level type that is not the required public class. The name
// is the expected one, not the one found.
std::string TopLevel(int line, const std::string& name) {
  return "top-level type at line " + std::to_string(line) + " must be public class " + name;
}

// Builds the expected message for a member or local type. Here the name is the one found in the
// source.
std::string NestedViolation(const std::string& kind, const std::string& name, int line) {
  return "named nested/local " + kind + " " + name + " at line " + std::to_string(line) +
         " is not allowed; use private methods or a private static nested type only for a small data holder";
}

TEST(JavaStructureLexer, TokensCarryLineAndDepth) {
  // Line feeds inside a block comment, a text block and an escaped literal all count except the
  // one a backslash swallows; braces carry the depth outside their block; a stray "}" stays at 0.
  std::string src = "}a /* x\ny */ {\n\"\"\"\nq\n\"\"\" 'c' \"s\\\nt\" b.c\n} 3.14 x:y";
  std::vector<highcode::JavaToken> tokens = LexJavaStructureTokens(src);
  struct Want {
    const char* text;
    int line;
    int depth;
  };
  // A brace has the depth outside its block, so the "{" and its "}" are both at 0 and only b.c is
  // at 1. The number 3.14 falls into three tokens, and the colon between x and y leaves none.
  std::vector<Want> want = {{"}", 1, 0}, {"a", 1, 0}, {"{", 2, 0}, {"b", 5, 1},  {".", 5, 1}, {"c", 5, 1},
                            {"}", 6, 0}, {"3", 6, 0}, {".", 6, 0}, {"14", 6, 0}, {"x", 6, 0}, {"y", 6, 0}};
  // Must stop the test on a mismatch, since the loop indexes tokens by the size of want.
  ASSERT_EQ(tokens.size(), want.size());
  for (size_t k = 0; k < want.size(); ++k) {
    EXPECT_EQ(tokens[k].text, want[k].text) << k;
    EXPECT_EQ(tokens[k].line, want[k].line) << k;
    EXPECT_EQ(tokens[k].depth, want[k].depth) << k;
  }
}

// An opener without its end swallows the rest of the text instead of failing, so only the a before
// it remains.
TEST(JavaStructureLexer, UnterminatedPiecesRunToTheEnd) {
  for (const char* src : {"a /* b", "a \"b c", "a 'b", "a \"\"\" b", "a // b"}) {
    auto tokens = LexJavaStructureTokens(src);
    ASSERT_EQ(tokens.size(), 1u) << src;
    EXPECT_EQ(tokens[0].text, "a");
  }
  // Bytes outside ASCII belong to the word; splitting there would give three pieces or two.
  auto utf8 = LexJavaStructureTokens("cl\xc3\xa4ss");
  ASSERT_EQ(utf8.size(), 1u);
}

TEST(JavaStructureDeclarations, FindsOnlyRealDeclarations) {
  std::string src =
      "import a.b;\n@Deprecated(\"x\")\npublic final class Foo {\n"
      "  Class<?> k = Foo.class; Object o = int.class;\n"
      "  // class Hidden\n  String s = \"enum E\"; char c = 'x'; String t = \"\"\"\n  record R\n  \"\"\";\n"
      "  private static record Pair(int a) {}\n"
      "  void m() { for (Item record : items) {} class Local {} }\n"
      "  @interface Marker {}\n}\n";
  // Foo.class and int.class, the comment, the string and the text block contain type keywords but
  // declare nothing, and Class with a capital is no keyword.
  auto decls = JavaNamedTypeDeclarations(src);
  ASSERT_EQ(decls.size(), 5u);
  EXPECT_EQ(decls[0].name, "Foo");
  // The annotation in front and its argument are not counted as modifiers.
  EXPECT_EQ(decls[0].modifiers, (std::set<std::string>{"public", "final"}));
  EXPECT_EQ(decls[1].kind, "record");
  EXPECT_EQ(decls[1].name, "Pair");
  EXPECT_EQ(decls[1].line, 9);
  EXPECT_EQ(decls[1].depth, 1);
  EXPECT_EQ(decls[1].modifiers, (std::set<std::string>{"private", "static"}));
  // In the loop header the word record is followed directly by items, which therefore reads as a
  // declaration.
  EXPECT_EQ(decls[2].name, "items");  // the colon is no token
  EXPECT_EQ(decls[2].depth, 2);
  EXPECT_EQ(decls[3].name, "Local");
  // An annotation type is reported with the kind interface, without the at sign.
  EXPECT_EQ(decls[4].kind, "interface");
  EXPECT_EQ(decls[4].name, "Marker");
  // A keyword needs a name after it: the end of the text, a brace or a digit does not give one.
  EXPECT_TRUE(JavaNamedTypeDeclarations("class").empty());
  EXPECT_TRUE(JavaNamedTypeDeclarations("class {").empty());
  EXPECT_TRUE(JavaNamedTypeDeclarations("enum 3").empty());
}

TEST(JavaStructurePolicy, WholeClassRule) {
  struct Case {
    const char* source;
    const char* expected;
    std::vector<std::string> violations;
    size_t warnings;
  };
  const std::vector<Case> cases = {
      {"", "Foo", {"source must declare one top-level public class named Foo"}, 0},
      {"public class Foo {}", "Foo", {}, 0},
      {"public class Foo {}", "foo", {TopLevel(1, "foo")}, 0},
      {"class Foo {}", "Foo", {TopLevel(1, "Foo")}, 0},
      {"public final class Foo {}", "Foo", {}, 0},
      {"public interface Foo {}", "Foo", {TopLevel(1, "Foo")}, 0},
      {"import x.Y;\n@Ann(1)\npublic class Foo {}", "Foo", {}, 0},
      {"public class Foo {\n private static class Holder {}\n}", "Foo", {}, 1},
      {"public class Foo {\n static class Holder {}\n}", "Foo", {NestedViolation("class", "Holder", 2)}, 0},
      {"public class Foo {\n private class Holder {}\n}", "Foo", {NestedViolation("class", "Holder", 2)}, 0},
      {"public class Foo {\n public static class Holder {}\n}",
       "Foo",
       {NestedViolation("class", "Holder", 2)},
       0},
      {"public class Foo { void m() {\n private static class L {} } }",
       "Foo",
       {NestedViolation("class", "L", 2)},
       0},
      {"public class Foo {} class Bar {}",
       "Foo",
       {"additional top-level class Bar at line 1 is not allowed; create a separate Vellora custom class "
        "resource"},
       0},
      {"/* a\nb\nc */\nclass Foo {}", "Foo", {TopLevel(4, "Foo")}, 0},
      {"\r\r\rclass Foo {}", "Foo", {TopLevel(1, "Foo")}, 0},
  };
  for (const Case& c : cases) {
    auto result = JavaSourceStructurePolicy(c.source, c.expected);
    EXPECT_EQ(result.violations, c.violations) << c.source;
    EXPECT_EQ(result.warnings.size(), c.warnings) << c.source;
  }
  // Member messages come first; with no top-level type only the missing-class message follows.
  auto ordered = JavaSourceStructurePolicy("x {\n interface I {}\n}\n", "Foo");
  // The block opened by "x {" puts the interface at depth 1 without a type around it, so both
  // kinds of message occur in one source.
  EXPECT_EQ(ordered.violations,
            (std::vector<std::string>{NestedViolation("interface", "I", 2),
                                      "source must declare one top-level public class named Foo"}));
  auto warn = JavaSourceStructurePolicy("public class Foo {\n private static class Holder {}\n}", "Foo");
  EXPECT_EQ(warn.warnings,
            (std::vector<std::string>{
                "nested class Holder at line 2 should remain a small implementation detail; prefer "
                "private methods or a separate Vellora custom class"}));
}

// The second argument only opens the message. A use such as Foo.class is fine in a fragment, but a
// named class is refused even deep inside a block.
TEST(JavaStructurePolicy, FragmentRule) {
  EXPECT_TRUE(JavaFragmentTypePolicyViolations("", "trigger").empty());
  EXPECT_TRUE(JavaFragmentTypePolicyViolations("x = Foo.class;", "timer").empty());
  EXPECT_EQ(
      JavaFragmentTypePolicyViolations("a();\nif (b) {\n  class Worker {}\n}", "trigger"),
      (std::vector<std::string>{"trigger source must remain a thin executable fragment; named class Worker "
                                "at line 3 is not allowed, so move cohesive logic into methods or a "
                                "separate Vellora custom class"}));
}

}  // namespace
}  // namespace vellora::test
