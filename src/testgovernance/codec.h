// Reading and writing the records of records.h as JSON.
//
// Reading follows the rules of the stored files and requests: object keys match members without
// regard to letter case (an exact match preferred, a later key overriding an earlier one), keys
// that match no member are ignored, null leaves a member as it was (a list becomes absent), and a
// value of the wrong JSON type, or a number that is no whole 64-bit integer for an integer
// member, fails with the decoder's message, for example "ResourceChange.resources.shared:
// expected a boolean, found a string".
//
// Writing puts members in record order, leaves out the empty members flagged kOmitEmpty and
// writes an absent list as null.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>

#include "testgovernance/records.h"

namespace vellora::testgovernance {

// Fills `record` from `value` (normally an object; null changes nothing). Throws vellora::Error
// with the decoder's message; `record` is then partly filled and should be dropped.
template <class R>
void Decode(const nlohmann::json& value, R& record);

// The record as JSON, members in record order.
template <class R>
nlohmann::ordered_json Encode(const R& record);

// `remarshal`: the JSON object of a command argument as request record R. Throws as Decode.
template <class R>
R remarshal(const nlohmann::json& value) {
  R record;
  Decode(value, record);
  return record;
}

// The compact one-line form of `value`, followed by a newline: what the commands print.
std::string CompactLine(const nlohmann::ordered_json& value);

}  // namespace vellora::testgovernance
