#include "highcode/write_json.h"

#include <nlohmann/json.hpp>

#include "console/guarded.h"
#include "jsonx/writer.h"

namespace vellora::highcode {

// The whole text is made before any of it is written: a value that cannot be written prints nothing.
void WriteJSON(std::ostream& out, const nlohmann::json& value) {
  out << jsonx::Marshal(value, jsonx::kIndentedUnescaped);
  console::CheckWritten(out);
}

void WriteJSON(std::ostream& out, const nlohmann::ordered_json& value) {
  out << jsonx::Marshal(value, jsonx::kIndentedUnescaped);
  console::CheckWritten(out);
}

}  // namespace vellora::highcode
