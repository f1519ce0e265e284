/*
 * Rewrites a formula in three passes: `$User` fields, field arguments of certain functions, then
 * the remaining identifiers. Each pass cuts the text anew into code parts and string literals and
 * changes only the code, so a quoted value put in by one pass is a literal to the next and stays
 * as it is. Within a code part, regular expressions find the names and a callback supplies the
 * replacement. Callbacks note unresolved names in an error text, which is thrown once the pass has
 * gone through the whole formula.
 */
#include "formula/rewrite.h"

#include <re2/re2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "base/error.h"
#include "base/unicode.h"

namespace vellora::formula {
namespace {

// Group 1 is the function name in any letter case, group 2 the plain field name or relationship
// path right after the parenthesis. A call whose first argument is a string literal does not
// match, since the code part ends at the quote.
constexpr std::string_view kFieldFunctionPattern =
    R"((?i)\b(PRIORVALUE|ISCHANGED|BEGINS|CONTAINS|LEFT|RIGHT|SUBSTITUTE|numberCompare|ISNULL)\s*\(\s*((?:[A-Za-z_][A-Za-z0-9_]*__r\.)*[A-Za-z_][A-Za-z0-9_]*)\b)";
// Takes a relationship path as one match, so "Owner__r.Name" is looked up whole. The leading \b
// keeps the "e5" of "1e5" from counting as a name.
constexpr std::string_view kIdentifierPattern =
    R"(\b(?:[A-Za-z_][A-Za-z0-9_]*__r\.)*[A-Za-z_][A-Za-z0-9_]*\b)";
constexpr std::string_view kUserPattern = R"(\$User\.[A-Za-z_][A-Za-z0-9_]*)";

// `$User` fields that every user has, compared with case; they need no look-up.
constexpr std::string_view kUserFields[] = {"id",        "name",        "roleId",     "roleName",
                                            "profileId", "profileName", "department", "title",
                                            "email",     "phone",       "mobilePhone"};

bool IsUserField(std::string_view name) {
  return std::find(std::begin(kUserFields), std::end(kUserFields), name) != std::end(kUserFields);
}

// The quotes belong to the text: they make it a literal, so the identifier pass does not take its
// words for fields.
constexpr std::string_view kUserSample = R"("sample-user-value")";
// The one checkbox whose stored value is a number, not a boolean.
constexpr std::string_view kNumericCheckboxID = "ffe201212041212DdimA";

// The patterns are fixed texts, so a failure to compile is a defect of this file. Each is
// compiled on first use and kept for the life of the process.
const RE2* Compile(std::string_view text) {
  RE2::Options options;
  options.set_log_errors(false);
  auto* re = new RE2(re2::StringPiece(text.data(), text.size()), options);
  if (!re->ok()) {
    std::fprintf(stderr, "vellora: formula pattern does not compile: %s\n", re->error().c_str());
    std::abort();
  }
  return re;
}

const RE2& FieldFunctionPattern() {
  static const RE2* const kRe = Compile(kFieldFunctionPattern);
  return *kRe;
}

const RE2& IdentifierPattern() {
  static const RE2* const kRe = Compile(kIdentifierPattern);
  return *kRe;
}

const RE2& UserPattern() {
  static const RE2* const kRe = Compile(kUserPattern);
  return *kRe;
}

// One match: the whole text and, for patterns with groups, group 2 (the function's field path).
struct Match {
  size_t begin = 0;
  size_t end = 0;
  // Both views point into the searched code and are valid only as long as it is; `path` stays
  // empty for a pattern without groups.
  std::string_view text;
  std::string_view path;
};

// Calls `visit` for every match of `re` in `code`, left to right, without overlaps. None of the
// patterns matches the empty text, so every search moves forward.
template <class Visit>
void ForEachMatch(const RE2& re, std::string_view code, Visit visit) {
  re2::StringPiece groups[3];
  // Gives 3 for the field-function pattern (the whole match and two groups) and 1 for the patterns
  // without groups.
  const int count = std::min(re.NumberOfCapturingGroups() + 1, 3);
  const re2::StringPiece whole(code.data(), code.size());
  size_t pos = 0;
  // Searches the whole text from an offset instead of a cut-off rest, so that \b at `pos` still
  // sees the character before it.
  while (pos <= code.size() && re.Match(whole, pos, code.size(), RE2::UNANCHORED, groups, count)) {
    Match m;
    m.begin = static_cast<size_t>(groups[0].data() - code.data());
    m.end = m.begin + groups[0].size();
    m.text = std::string_view(groups[0].data(), groups[0].size());
    if (count == 3) m.path = std::string_view(groups[2].data(), groups[2].size());
    visit(m);
    pos = m.end > pos ? m.end : pos + 1;
  }
}

// `code` with every match replaced by what `replace` returns for it.
template <class Replace>
std::string ReplaceMatches(const RE2& re, std::string_view code, Replace replace) {
  // Matches are found in the original code, so inserted text is not searched again. With "a+b" and
  // only b matching, "a+" is copied, the replacement for b is added, and the empty rest follows.
  std::string out;
  size_t copied = 0;
  ForEachMatch(re, code, [&](const Match& m) {
    out.append(code.substr(copied, m.begin - copied));
    out += replace(m);
    copied = m.end;
  });
  out.append(code.substr(copied));
  return out;
}

bool HasSuffix(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The `$User` pass: fixed fields become the user sample, others the sample of the user field
// whose scheme name is exactly theirs; the last one that cannot be resolved is the error.
std::string ReplaceUserFields(std::string_view formula, const ValidationRuleFieldMap* user_fields) {
  std::string error;
  std::string out = RewriteValidationRuleCode(formula, [&](std::string_view code) {
    return ReplaceMatches(UserPattern(), code, [&](const Match& m) -> std::string {
      const std::string_view name = m.text.substr(std::string_view("$User.").size());
      if (IsUserField(name)) return std::string(kUserSample);
      if (user_fields != nullptr) {
        // The key is a lower-cased alias, so the lookup alone would accept another letter case or
        // the API name; the comparison with SchemeName narrows it to the exact scheme name.
        auto it = user_fields->find(base::ToLower(name));
        if (it != user_fields->end() && it->second.SchemeName == name) {
          return ValidationRuleRepresentativeValue(it->second);
        }
      }
      error =
          "user field " + std::string(m.text) +
          " does not exist; run vellora get fields <projectPath> vluser and use the exact schemefieldName";
      return std::string(m.text);
    });
  });
  if (!error.empty()) throw Error(error);
  return out;
}

// The field-function pass: the field argument becomes the field's scheme name as a string; the
// last argument that is no field is the error.
std::string QuoteFunctionFields(std::string_view text, const ValidationRuleFieldMap& fields) {
  std::string error;
  std::string out = RewriteValidationRuleCode(text, [&](std::string_view code) {
    // The match ends with the first argument, so later ones are left to the identifier pass: in
    // BEGINS(Name, Code__c) only Name becomes a quoted scheme name, while Code__c gets a sample
    // value.
    return ReplaceMatches(FieldFunctionPattern(), code, [&](const Match& m) -> std::string {
      std::string match(m.text);
      const ValidationRuleField* field = ValidationRuleLookupField(fields, m.path);
      if (field == nullptr) {
        error = "field " + std::string(m.path) + " does not exist on the target object";
        return match;
      }
      const size_t at = match.find(m.path);
      match.replace(at, m.path.size(), "\"" + field->SchemeName + "\"");
      return match;
    });
  });
  if (!error.empty()) throw Error(error);
  return out;
}

}  // namespace

std::array<std::string, 3> ValidationRuleFieldAliases(std::string_view name) {
  std::string trimmed = base::TrimSpace(name);
  std::string base = trimmed;
  if (HasSuffix(base, "__c")) base.resize(base.size() - 3);
  return {trimmed, base, base + "__c"};
}

// Enters the field with and without "__c", so a formula may use either form: "Amount__c" goes
// under "amount__c" and "amount". Both names should be non-empty, as ReadField ensures; an empty
// one would add the keys "" and "__c".
void AddValidationRuleField(ValidationRuleFieldMap& fields, const ValidationRuleField& field) {
  for (const std::string* name : {&field.APIName, &field.SchemeName}) {
    for (const std::string& alias : ValidationRuleFieldAliases(*name)) fields[base::ToLower(alias)] = field;
  }
}

const ValidationRuleField* ValidationRuleLookupField(const ValidationRuleFieldMap& fields,
                                                     std::string_view identifier) {
  // The result points into `fields` and must not outlive the entry.
  if (auto it = fields.find(base::ToLower(identifier)); it != fields.end()) return &it->second;
  if (HasSuffix(identifier, "__c")) {
    auto it = fields.find(base::ToLower(identifier.substr(0, identifier.size() - 3)));
    if (it != fields.end()) return &it->second;
  }
  return nullptr;
}

std::string ValidationRuleRepresentativeValue(const ValidationRuleField& field) {
  struct Sample {
    std::string_view type;
    std::string_view text;
  };
  static constexpr Sample kSamples[] = {
      {"N", "1"},
      {"P", "1"},
      {"c", "1"},
      {"C", "1"},
      {"Z", "1"},
      {"SCORE", "1"},
      {"D", R"(new java.text.SimpleDateFormat("yyyy-MM-dd").parse("2099-12-31"))"},
      {"F", R"(new java.text.SimpleDateFormat("yyyy-MM-dd HH:mm:ss").parse("2099-12-31 00:00:00"))"},
      {"B", "true"},
  };
  const std::string type = base::TrimSpace(field.Type);
  // Has to come before the table, which would give "true" for this type. Type codes are compared
  // with case.
  if (type == "B" && field.ID == kNumericCheckboxID) return "1";
  for (const Sample& sample : kSamples) {
    if (sample.type == type) return std::string(sample.text);
  }
  return R"("sample")";
}

std::string RewriteValidationRuleCode(std::string_view text, const ValidationRuleCodeRewrite& rewrite) {
  std::string out;
  size_t code_start = 0;
  size_t i = 0;
  while (i < text.size()) {
    const char quote = text[i];
    if (quote != '"' && quote != '\'') {
      ++i;
      continue;
    }
    out += rewrite(text.substr(code_start, i - code_start));
    size_t end = i + 1;
    while (end < text.size() && text[end] != quote) end += text[end] == '\\' ? 2 : 1;
    // `end` stands on the closing quote and moves past it. For an unclosed literal, or a backslash
    // as the last character, it may already be at or beyond the end, hence the limit. In `a ==
    // "b"` the quote is at 5 and `end` becomes 8, so the code part is `a == ` and an empty one
    // follows the literal.
    end = std::min(end + 1, text.size());
    out.append(text.substr(i, end - i));
    i = code_start = end;
  }
  out += rewrite(text.substr(code_start));
  return out;
}

std::vector<std::string> ValidationRuleIdentifiers(std::string_view code) {
  std::vector<std::string> out;
  ForEachMatch(IdentifierPattern(), code, [&](const Match& m) { out.emplace_back(m.text); });
  return out;
}

std::string ReplaceValidationRuleIdentifiers(std::string_view code, const ValidationRuleFieldMap& fields,
                                             std::string& error) {
  return ReplaceMatches(IdentifierPattern(), code, [&](const Match& m) -> std::string {
    if (const ValidationRuleField* field = ValidationRuleLookupField(fields, m.text)) {
      // Looks past blanks for a parenthesis, so a function that shares its name with a field keeps
      // its name.
      size_t next = m.end;
      while (next < code.size() && IsBlank(code[next])) ++next;
      if (next < code.size() && code[next] == '(') return std::string(m.text);
      return ValidationRuleRepresentativeValue(*field);
    }
    // Names without "__c" that are no fields, such as functions and keywords, pass unchanged and
    // are left to the compiler.
    if (error.empty() && HasSuffix(base::ToLower(m.text), "__c")) {
      error = "field " + std::string(m.text) + " does not exist on the target object";
    }
    return std::string(m.text);
  });
}

bool ValidationRuleUsesDynamicUserVariable(std::string_view formula) {
  bool dynamic = false;
  // Uses the same pattern and fixed set as ReplaceUserFields. The two must agree, or that pass
  // would meet a name for which the user fields were not read and report it as missing.
  RewriteValidationRuleCode(formula, [&](std::string_view code) {
    ForEachMatch(UserPattern(), code, [&](const Match& m) {
      if (!IsUserField(m.text.substr(std::string_view("$User.").size()))) dynamic = true;
    });
    return std::string(code);
  });
  return dynamic;
}

std::string NormalizeValidationRuleFormula(std::string_view formula, const ValidationRuleFieldMap& fields,
                                           const ValidationRuleFieldMap* user_fields) {
  const std::string trimmed = base::TrimSpace(formula);
  if (trimmed.empty()) throw Error("formula is empty");
  // The order matters. The identifier pass would otherwise take the "name" in "$User.name" for a
  // field of the object, and would turn a function's field argument into a sample value. With
  // Amount__c of type "N" and scheme name "amount", `ISCHANGED(Amount__c) && Amount__c > 5`
  // becomes `ISCHANGED("amount") && Amount__c > 5` and then `ISCHANGED("amount") && 1 > 5`.
  const std::string with_users = ReplaceUserFields(trimmed, user_fields);
  const std::string with_functions = QuoteFunctionFields(with_users, fields);
  // Lives outside the callback so that the first unresolved name of the whole formula is kept, not
  // one for each code part.
  std::string error;
  std::string expression = RewriteValidationRuleCode(with_functions, [&](std::string_view code) {
    return ReplaceValidationRuleIdentifiers(code, fields, error);
  });
  if (!error.empty()) throw Error(error);
  return expression;
}

}  // namespace vellora::formula
