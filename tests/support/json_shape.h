// A JSON value written with every distinction a reader can get wrong spelled out, so that two
// readers' values compare equal only when they read the text the same way. Header-only: the
// fuzz targets use it without the test support library.
#pragma once

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

namespace vellora::test {

// The kind of each number (unsigned, signed, double with its sign, digits of a big integer) and
// the key order are part of the text.
inline std::string JsonShape(const nlohmann::json& v) {
  using nlohmann::json;
  switch (v.type()) {
    case json::value_t::object: {
      std::string out = "{";
      for (const auto& [key, member] : v.items()) out += json(key).dump() + ":" + JsonShape(member) + ",";
      return out + "}";
    }
    case json::value_t::array: {
      std::string out = "[";
      for (const json& item : v) out += JsonShape(item) + ",";
      return out + "]";
    }
    case json::value_t::number_unsigned:
      return "u" + v.dump();
    case json::value_t::number_integer:
      return "i" + v.dump();
    case json::value_t::number_float:
      return (std::signbit(v.get<double>()) ? "f-" : "f+") + v.dump();
    case json::value_t::binary: {
      const auto& b = v.get_binary();
      return "b" + std::to_string(b.subtype()) + ":" + std::string(b.begin(), b.end());
    }
    default:
      // Invalid UTF-8 cannot reach a reader's value; replaced, it would not stop the dump.
      return v.dump(-1, ' ', false, json::error_handler_t::replace);
  }
}

}  // namespace vellora::test
