// Putting back the rows a livereplay::RowListReader left out of its value, so that tests and the
// fuzz target can compare the reader's reading with the ordinary decoding.
#pragma once

#include <nlohmann/json.hpp>
#include <vector>

#include "livereplay/verify/row_lists.h"

namespace vellora::test {

// `value` with every stand-in of `reader` replaced by the list of the rows it stands for.
inline nlohmann::json PutBackRows(const livereplay::verify::RowListReader& reader,
                                  const nlohmann::json& value,
                                  const std::vector<std::vector<nlohmann::json>>& rows) {
  if (auto list = reader.ListAt(value)) return nlohmann::json(rows.at(*list));
  if (value.is_object()) {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [key, member] : value.items()) out[key] = PutBackRows(reader, member, rows);
    return out;
  }
  if (value.is_array()) {
    nlohmann::json out = nlohmann::json::array();
    for (const nlohmann::json& element : value) out.push_back(PutBackRows(reader, element, rows));
    return out;
  }
  return value;
}

}  // namespace vellora::test
