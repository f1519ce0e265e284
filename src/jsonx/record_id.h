// Whether a request body names the record it acts on. A delete, disable, deactivate or purge
// whose body names none would be read by the service as "nothing" (and reported done) or as
// "everything"; every destructive request is held to this one rule.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace vellora::jsonx {

// True when `value` can name a record: a text that is not blank, a number (one beyond 64 bits
// too), or a list holding at least one such value. Objects, booleans and null name nothing.
bool IsIdValue(const nlohmann::json& value);

// True when `name` names a record by its name: "id", or a name ending in "id" or "ids" (any case).
bool IsIdName(std::string_view name);

// True when `value` is what an id member holds when it names nothing: a text that is empty or
// blank, or a list without an IsIdValue. Null, objects and booleans are not ids at all.
bool IsBlankIdValue(const nlohmann::json& value);

// True when the object `body` names a record: no member with an IsIdName name holds an
// IsBlankIdValue (a request never carries an empty id), and one of them holds an IsIdValue; or,
// without such a member, a member holds a record that does, a non-empty list of records that all
// do, or (for "data" and "dataJson") the JSON text of either. Anything that is not an object names
// nothing.
bool NamesRecord(const nlohmann::json& body);

// True when the object `spec` of a destructive MetadataService request selects its record: the
// members that name it are there and none is blank. They are its IsIdName members when it has
// any (NamesRecord); else a spec names its record by the domain's own selectors (an object and a
// field), its members holding texts or numbers: at least one, and no text among them blank; or,
// with neither, by records it holds (NamesRecord).
bool SelectsRecord(const nlohmann::json& spec);

// The name of the first member of the object `body` whose name is IsIdName and whose value is
// IsBlankIdValue, or of its first blank text member when it has no IsIdName member (a blank
// selector); "" when none is: the member a refusal asks to be given.
std::string BlankRecordMember(const nlohmann::json& body);

// The first text of `value` (a member name or a text value, at any depth) that is not valid
// UTF-8, or nullopt. The writer sends U+FFFD in place of such bytes, so an id or a name holding
// them would name another record.
std::optional<std::string> FirstInvalidUTF8(const nlohmann::json& value);

}  // namespace vellora::jsonx
