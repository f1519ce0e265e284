// Reading and writing the records of records.h as JSON: the record codec (jsonx/record_codec.h)
// with its default rules, whose messages are the ones these commands print, for example
// "ResourceChange.resources.shared: expected a boolean, found a string".
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "jsonx/record_codec.h"
#include "testgovernance/records.h"

namespace vellora::testgovernance {

// Fills `record` from `value` (normally an object; null changes nothing). Throws vellora::Error
// with the decoder's message; `record` is then partly filled and should be dropped.
template <class R>
void Decode(const nlohmann::json& value, R& record) {
  jsonx::DecodeRecord(value, record);
}

// The record as JSON, members in record order.
template <class R>
nlohmann::ordered_json Encode(const R& record) {
  return jsonx::EncodeRecord(record);
}

// `Remarshal`: the JSON object of a command argument as request record R. Throws as Decode.
template <class R>
R Remarshal(const nlohmann::json& value) {
  R record;
  Decode(value, record);
  return record;
}

// The compact one-line form of `value`, followed by a newline: what the commands print.
std::string CompactLine(const nlohmann::ordered_json& value);

}  // namespace vellora::testgovernance
