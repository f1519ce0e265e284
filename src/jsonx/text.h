// The text of a decoded JSON value where a text is wanted: configuration, ids, request members,
// token answers, reports and the version probe all read values through TextOf, so the same value
// reads the same everywhere. A package that needs another reading names its TextRule once.
#pragma once

#include <initializer_list>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "base/gotext.h"

namespace vellora::jsonx {

// How TextOf reads a value. The defaults suit anything bound for a server, a file or a
// comparison; every member says what it changes.
struct TextRule {
  // How a JSON integer is written: its exact digits ("1234567"), or kAsDouble through a double in
  // base::FormatFloatV's form ("1.234567e+06"), which only a text for people to read may use.
  base::IntegerForm integers = base::IntegerForm::kExact;
  // Surrounding white space removed.
  bool trim = true;
  // A text that is blank (only white space) counts as empty; only matters without `trim`.
  bool blankIsEmpty = true;
  // The text "<nil>" (base::kNilText, trimmed first when `trim`) counts as empty: it is what a
  // missing value prints as, so a text holding it names nothing.
  bool nilIsEmpty = true;
  // Only a JSON text has a text: numbers and booleans count as absent too.
  bool textsOnly = false;
};

// The text of `value` under `rule`. Absent, null, objects and lists give "": their value forms
// "<nil>", "map[…]" and "[…]" name nothing a reader of the text could use. Texts as they are
// (trimmed per `rule`), booleans "true"/"false", floats in base::FormatFloatV's form (1.5e+06,
// 2.5), integers (those beyond 64 bits too) per `rule.integers`. Never throws.
std::string TextOf(const nlohmann::json& value, const TextRule& rule = {});

// TextOf(object[key]); "" when `object` is no object or lacks the key.
std::string TextOf(const nlohmann::json& object, std::string_view key, const TextRule& rule = {});

// The first non-empty TextOf(object[key]) of `keys` in order; "" when none.
std::string FirstTextOf(const nlohmann::json& object, std::initializer_list<std::string_view> keys,
                        const TextRule& rule = {});

// The member of the first of `keys` whose TextOf under `rule` is not empty; nullptr when none or
// when `object` is no object.
const nlohmann::json* FirstMemberWithText(const nlohmann::json& object,
                                          std::initializer_list<std::string_view> keys,
                                          const TextRule& rule = {});

// The first of `texts` that `rule` does not count as empty, shaped by `rule` (trimmed by
// default); "" when none.
std::string FirstText(const std::vector<std::string>& texts, const TextRule& rule = {});

// True when `rule` counts `text` (already shaped by it) as empty.
bool IsEmptyText(std::string_view text, const TextRule& rule = {});

}  // namespace vellora::jsonx
