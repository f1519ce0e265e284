#include "highcode/write_json.h"

#include <nlohmann/json.hpp>
#include <string>

#include "console/guarded.h"
#include "jsonx/writer.h"

namespace vellora::highcode {
namespace {

constexpr jsonx::WriteOptions kOptions{.indent = 2, .escape_html = false, .trailing_newline = true};

void put(std::ostream& out, const std::string& text) {
  out << text;
  console::CheckWritten(out);
}

}  // namespace

void WriteJSON(std::ostream& out, const nlohmann::json& value) { put(out, jsonx::Marshal(value, kOptions)); }

void WriteJSON(std::ostream& out, const nlohmann::ordered_json& value) {
  put(out, jsonx::Marshal(value, kOptions));
}

}  // namespace vellora::highcode
