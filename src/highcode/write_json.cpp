#include "highcode/write_json.h"

#include <nlohmann/json.hpp>

#include "console/guarded.h"
#include "jsonx/writer.h"

namespace vellora::highcode {

// Print checks the whole value before its first byte: a value that cannot be written prints nothing.
void WriteJSON(std::ostream& out, const nlohmann::json& value) {
  jsonx::Print(out, value, jsonx::kIndentedUnescaped);
  console::CheckWritten(out);
}

void WriteJSON(std::ostream& out, const nlohmann::ordered_json& value) {
  jsonx::Print(out, value, jsonx::kIndentedUnescaped);
  console::CheckWritten(out);
}

}  // namespace vellora::highcode
