// Whether a request body names the record it acts on. A delete, disable, deactivate or purge
// whose body names none would be read by the service as "nothing" (and reported done) or as
// "everything"; every destructive request is held to this one rule.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

namespace vellora::jsonx {

// True when `value` can name a record: a text that is not blank, a number (one beyond 64 bits
// too), or a list holding at least one such value. Objects, booleans and null name nothing.
bool IsIdValue(const nlohmann::json& value);

// True when the object `body` names a record: a member "id" or one whose name ends in "id" or
// "ids" (any case) holds an IsIdValue; or a member holds a record that does, a non-empty list
// of records that all do, or (for "data" and "dataJson") the JSON text of either. Anything that
// is not an object names nothing.
bool NamesRecord(const nlohmann::json& body);

// The first text of `value` (a member name or a text value, at any depth) that is not valid
// UTF-8, or nullopt. The writer sends U+FFFD in place of such bytes, so an id or a name holding
// them would name another record.
std::optional<std::string> FirstInvalidUTF8(const nlohmann::json& value);

}  // namespace vellora::jsonx
