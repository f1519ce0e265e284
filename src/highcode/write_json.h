// The printer of the high-code workflow results: JSON indented by two spaces, "<", ">" and "&"
// written as they are, one final line feed. Maps come out with their keys ascending, records in
// field order. Throws console::WriteError ("write error: <reason>") when the stream refuses the text.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <ostream>

namespace vellora::highcode {

void WriteJSON(std::ostream& out, const nlohmann::json& value);
void WriteJSON(std::ostream& out, const nlohmann::ordered_json& value);

}  // namespace vellora::highcode
