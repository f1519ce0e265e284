/*
 * Turns Java text into policy messages in three stages: bytes become tokens that carry a line and
 * a brace depth, tokens become named type declarations, and declarations become violations or
 * warnings. Both policy functions start from JavaNamedTypeDeclarations, which runs the lexer
 * itself, so callers pass plain source text. The later stages rely on the lexer dropping comments
 * and literals, since the word class inside a string could otherwise count as a declaration. No
 * state outlives a call.
 */
#include "highcode/java_structure.h"

#include <fmt/format.h>

#include <array>

namespace vellora::highcode {
namespace {

constexpr std::string_view kPunctuation = "{}.;@()[]=,<>?";

constexpr std::array<std::string_view, 4> kDeclarationKeywords = {"class", "interface", "enum", "record"};

constexpr std::array<std::string_view, 8> kModifierWords = {"public", "protected", "private", "static",
                                                            "final",  "abstract",  "sealed",  "strictfp"};

// Digits count, so a number such as 12 comes out as a word; IsJavaIdentifierToken refuses it later
// by its first byte. Taking bytes from 0x80 keeps UTF-8 names in one piece.
bool IsIdentifierByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
         c >= 0x80;
}

bool OneOf(std::string_view word, const auto& words) {
  for (std::string_view w : words) {
    if (w == word) return true;
  }
  return false;
}

// Skips from `pos` to just after the next `close`, counting line feeds; to the end when absent.
size_t SkipPast(std::string_view s, size_t pos, std::string_view close, int& line) {
  size_t end = s.find(close, pos);
  size_t stop = end == std::string_view::npos ? s.size() : end + close.size();
  // Line feeds in skipped text still count, or the line numbers in later messages would come out
  // too low.
  for (size_t i = pos; i < std::min(stop, s.size()); ++i) {
    if (s[i] == '\n') ++line;
  }
  return stop;
}

}  // namespace

std::vector<JavaToken> LexJavaStructureTokens(std::string_view s) {
  std::vector<JavaToken> tokens;
  int line = 1;
  int depth = 0;
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    bool two = i + 1 < s.size();
    if (c == '\n') {
      ++line;
      ++i;
    } else if (c == ' ' || c == '\t' || c == '\f' || c == '\r') {
      ++i;
    } else if (two && c == '/' && s[i + 1] == '/') {
      size_t end = s.find('\n', i);
      i = end == std::string_view::npos ? s.size() : end;
    } else if (two && c == '/' && s[i + 1] == '*') {
      // The search starts after both opening bytes, so the star of the opening mark cannot also
      // serve as the start of the closing one.
      i = SkipPast(s, i + 2, "*/", line);
    } else if (s.substr(i, 3) == R"(""")") {
      // Tested before the plain quote: otherwise the three quotes would read as an empty string
      // followed by the start of another literal.
      i = SkipPast(s, i + 3, R"(""")", line);
    } else if (c == '"' || c == '\'') {
      size_t j = i + 1;
      for (;;) {
        if (j >= s.size()) break;
        // A backslash takes the next byte with it, so an escaped quote does not end the literal.
        // At the end of the text this can carry j one past the size, which the later min brings
        // back.
        if (s[j] == '\\') {
          j += 2;
          continue;
        }
        if (s[j] == static_cast<char>(c)) {
          ++j;
          break;
        }
        if (s[j] == '\n') ++line;
        ++j;
      }
      i = std::min(j, s.size());
    } else if (IsIdentifierByte(c)) {
      size_t j = i;
      while (j < s.size() && IsIdentifierByte(static_cast<unsigned char>(s[j]))) ++j;
      tokens.push_back({std::string(s.substr(i, j - i)), line, depth});
      i = j;
    } else {
      // A closing brace lowers the depth before its token is stored and an opening one raises it
      // afterwards, so both carry the outer depth. In "class A { int x; }" the braces have depth 0
      // and "int x ;" depth 1. A stray closing brace at depth 0 leaves it at 0.
      if (c == '}' && depth > 0) --depth;
      if (kPunctuation.find(static_cast<char>(c)) != std::string_view::npos) {
        tokens.push_back({std::string(1, static_cast<char>(c)), line, depth});
      }
      if (c == '{') ++depth;
      ++i;
    }
  }
  return tokens;
}

bool IsJavaIdentifierToken(std::string_view text) {
  if (text.empty() || kPunctuation.find(text) != std::string_view::npos) return false;
  unsigned char c = static_cast<unsigned char>(text[0]);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' || c >= 0x80;
}

std::vector<JavaTypeDeclaration> JavaNamedTypeDeclarations(std::string_view source) {
  std::vector<JavaToken> tokens = LexJavaStructureTokens(source);
  std::vector<JavaTypeDeclaration> found;
  for (size_t k = 0; k < tokens.size(); ++k) {
    const JavaToken& keyword = tokens[k];
    if (!OneOf(keyword.text, kDeclarationKeywords)) continue;
    // A word after a dot is a class literal such as Foo.class, not a declaration.
    if (k > 0 && tokens[k - 1].text == ".") continue;
    // This also passes over record used as an ordinary name, as in "record = next", where
    // punctuation follows.
    if (k + 1 >= tokens.size() || !IsJavaIdentifierToken(tokens[k + 1].text)) continue;
    JavaTypeDeclaration decl{keyword.text, tokens[k + 1].text, keyword.line, keyword.depth, {}};
    // Walks back from the keyword to the start of its declaration. For "private static class B"
    // inside a class body it collects static and private, then stops at the opening brace, whose
    // depth is one lower. Other words, such as annotation names, are stepped over.
    for (size_t b = k; b-- > 0;) {
      const JavaToken& t = tokens[b];
      if (t.depth != keyword.depth || t.text == ";" || t.text == "{" || t.text == "}") break;
      if (OneOf(t.text, kModifierWords)) decl.modifiers.insert(t.text);
    }
    found.push_back(std::move(decl));
  }
  return found;
}

JavaPolicyResult JavaSourceStructurePolicy(std::string_view source, std::string_view expected_name) {
  JavaPolicyResult result;
  std::vector<JavaTypeDeclaration> top;
  for (JavaTypeDeclaration& decl : JavaNamedTypeDeclarations(source)) {
    if (decl.depth == 0) {
      top.push_back(std::move(decl));
    } else if (decl.depth == 1 && decl.modifiers.count("private") && decl.modifiers.count("static")) {
      result.warnings.push_back(fmt::format(
          "nested {} {} at line {} should remain a small implementation detail; prefer private methods "
          "or a separate Vellora custom class",
          decl.kind, decl.name, decl.line));
    } else {
      // Reached by member types that lack private or static, and by types at depth 2 or more
      // whatever their modifiers.
      result.violations.push_back(fmt::format(
          "named nested/local {} {} at line {} is not allowed; use private methods or a private static "
          "nested type only for a small data holder",
          decl.kind, decl.name, decl.line));
    }
  }
  // The early return also protects top.front() below, which needs at least one element.
  if (top.empty()) {
    result.violations.push_back(
        fmt::format("source must declare one top-level public class named {}", expected_name));
    return result;
  }
  const JavaTypeDeclaration& first = top.front();
  // Just the first top-level type is held against the expected name. With Foo expected, "class
  // Helper {} public class Foo {}" gives two violations: Helper is not public class Foo, and Foo
  // is an additional type.
  if (first.kind != "class" || first.name != expected_name || !first.modifiers.count("public")) {
    result.violations.push_back(
        fmt::format("top-level type at line {} must be public class {}", first.line, expected_name));
  }
  for (size_t k = 1; k < top.size(); ++k) {
    result.violations.push_back(fmt::format(
        "additional top-level {} {} at line {} is not allowed; create a separate Vellora custom class "
        "resource",
        top[k].kind, top[k].name, top[k].line));
  }
  return result;
}

std::vector<std::string> JavaFragmentTypePolicyViolations(std::string_view source, std::string_view label) {
  std::vector<std::string> violations;
  // Depth and modifiers play no part here, so a private static member type is a violation too.
  for (const JavaTypeDeclaration& decl : JavaNamedTypeDeclarations(source)) {
    violations.push_back(fmt::format(
        "{} source must remain a thin executable fragment; named {} {} at line {} is not allowed, so "
        "move cohesive logic into methods or a separate Vellora custom class",
        label, decl.kind, decl.name, decl.line));
  }
  return violations;
}

}  // namespace vellora::highcode
