// Rewriting a validation-rule formula into a self-contained expression that the packaged
// expression compiler can judge without a record: every field becomes a sample value of its type,
// the field argument of the field-state and text functions becomes the field's name as a string,
// and every name that cannot be resolved is reported. Works on text and field maps only.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vellora::formula {

// What the formula check knows of one field of an object. All texts as read, trimmed.
struct ValidationRuleField {
  std::string ID;
  std::string APIName;
  std::string SchemeName;
  std::string Type;          // the platform's field type code ("N", "D", "B", ...)
  std::string LookupObject;  // the object a lookup field points to; "" for other fields
};

// Fields keyed by lower-cased alias (and, once extended, by lower-cased relationship path).
using ValidationRuleFieldMap = std::map<std::string, ValidationRuleField>;

// The three aliases of a field name: the trimmed name, the name without a trailing "__c", and
// that base followed by "__c" (not lower-cased).
std::array<std::string, 3> ValidationRuleFieldAliases(std::string_view name);

// Enters `field` under the lower-cased aliases of its APIName, then of its SchemeName; a field
// already under one of those keys is replaced.
void AddValidationRuleField(ValidationRuleFieldMap& fields, const ValidationRuleField& field);

// The field under the lower-cased `identifier`; failing that, when `identifier` ends in "__c"
// (exactly), under the lower-cased identifier without it. nullptr when neither is there.
const ValidationRuleField* ValidationRuleLookupField(const ValidationRuleFieldMap& fields,
                                                     std::string_view identifier);

// The sample text that stands for a field of the field's type: "1" for number-like codes, a
// date-parsing expression for dates and date-times, "true" (or "1" for one legacy checkbox) for
// checkboxes, and the string literal "sample" (quotes included) for anything else.
std::string ValidationRuleRepresentativeValue(const ValidationRuleField& field);

// Receives one code part (text outside string literals) and returns what replaces it.
using ValidationRuleCodeRewrite = std::function<std::string(std::string_view code)>;

// `text` with every code part replaced by what `rewrite` returns and every string literal copied
// unchanged. A double or single quote opens a literal that ends at the next quote of its kind; a
// backslash inside takes the next character into the literal; an unclosed literal runs to the
// end. `rewrite` also sees the empty code parts before, between and after literals.
std::string RewriteValidationRuleCode(std::string_view text, const ValidationRuleCodeRewrite& rewrite);

// Every identifier or relationship path ("Account__r.Owner__r.Name") in `code`, left to right.
std::vector<std::string> ValidationRuleIdentifiers(std::string_view code);

// `code` with every identifier that names a field of `fields` replaced by the field's sample
// value, unless the next non-blank character is "(" (a function name). The first identifier that
// is no field and ends in "__c" in any letter case is recorded in `error` when `error` is empty,
// as "field <name> does not exist on the target object".
std::string ReplaceValidationRuleIdentifiers(std::string_view code, const ValidationRuleFieldMap& fields,
                                             std::string& error);

// True when a code part of `formula` names a `$User` field outside the fixed set that needs no
// look-up, so the user object's fields must be read.
bool ValidationRuleUsesDynamicUserVariable(std::string_view formula);

// The expression for `formula` (trimmed) after the `$User`, field-function and identifier passes,
// each on freshly cut code parts. `fields` is the object's field map extended with the formula's
// relationship paths; `user_fields` the user object's fields, or nullptr when they were not read.
// Throws vellora::Error with one message: "formula is empty", or the last unresolved `$User`
// field, the last unresolved function argument, or the first unresolved "__c" identifier.
std::string NormalizeValidationRuleFormula(std::string_view formula, const ValidationRuleFieldMap& fields,
                                           const ValidationRuleFieldMap* user_fields);

}  // namespace vellora::formula
