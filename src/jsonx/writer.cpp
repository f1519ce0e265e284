// Placeholder until the house writer lands: nlohmann's own serialisation.
#include "jsonx/writer.h"

#include <nlohmann/json.hpp>

namespace vellora::jsonx {

std::string Marshal(const nlohmann::json& value, const WriteOptions& options) {
  std::string s = value.dump(options.indent, ' ', false, nlohmann::json::error_handler_t::replace);
  if (options.trailing_newline) s += '\n';
  return s;
}

std::string Marshal(const nlohmann::ordered_json& value, const WriteOptions& options) {
  std::string s = value.dump(options.indent, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  if (options.trailing_newline) s += '\n';
  return s;
}

std::string MarshalIndent(const nlohmann::json& value) { return Marshal(value, {2, true, true}); }
std::string MarshalIndent(const nlohmann::ordered_json& value) { return Marshal(value, {2, true, true}); }

std::string Reindent(std::string_view raw, int indent) {
  auto v = nlohmann::ordered_json::parse(raw, nullptr, false);
  if (v.is_discarded()) return std::string(raw);
  return v.dump(indent == 0 ? -1 : indent);
}

}  // namespace vellora::jsonx
