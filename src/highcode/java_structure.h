// Structure policy of high-code Java sources: whether a text has the shape the platform accepts,
// either one whole custom class or a thin executable fragment. Nothing here parses Java: a small
// byte lexer yields tokens with their line and brace depth, a scan picks out named type
// declarations, and two rules turn those into messages. Every function is pure and never fails;
// text that is not Java still yields tokens and, at worst, messages.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vellora::highcode {

struct JavaToken {
  std::string text;
  int line = 1;   // 1-based; only line feeds count (a lone carriage return is white space)
  int depth = 0;  // "{" and "}" carry the depth outside their block
};

struct JavaTypeDeclaration {
  std::string kind;  // "class", "interface", "enum" or "record"
  std::string name;
  int line = 1;
  int depth = 0;  // 0 top level, 1 member of a top-level type, 2+ local or deeper
  std::set<std::string> modifiers;
};

struct JavaPolicyResult {
  std::vector<std::string> violations;
  std::vector<std::string> warnings;
};

// The tokens of `source` in order: words (identifier bytes, every byte from 0x80 included) and the
// one-byte punctuation tokens "{}.;@()[]=,<>?". Comments, literals and text blocks give none.
std::vector<JavaToken> LexJavaStructureTokens(std::string_view source);

// True for a word that may name a type: not punctuation, starting with a letter, "_", "$" or a
// byte from 0x80.
bool IsJavaIdentifierToken(std::string_view text);

// The named type declarations of `source` in source order, nested and local ones included.
std::vector<JavaTypeDeclaration> JavaNamedTypeDeclarations(std::string_view source);

// The whole-class rule: one top-level public class named `expected_name`, member types only
// private static (a warning), nothing else. Member and local type messages come first.
JavaPolicyResult JavaSourceStructurePolicy(std::string_view source, std::string_view expected_name);

// The fragment rule: no named type at all. `label` names the resource kind in the messages.
std::vector<std::string> JavaFragmentTypePolicyViolations(std::string_view source, std::string_view label);

}  // namespace vellora::highcode
