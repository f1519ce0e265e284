// A map value copied into a record, or a record into a map, equal to what the library would give
// back after printing it and reading the text again: keys in ascending order, integers exact.
#pragma once

#include <nlohmann/json_fwd.hpp>

namespace vellora::livereplay::contract {

// `value` as a record. Values that the text round trip keeps as they are (no binary value, no
// number JSON cannot hold, no text with invalid UTF-8) are converted directly; any other value
// takes the round trip itself, with its result and its errors.
nlohmann::ordered_json OrderedCopy(const nlohmann::json& value);

// `value` as a map, under the same rule.
nlohmann::json MapCopy(const nlohmann::ordered_json& value);

}  // namespace vellora::livereplay::contract
