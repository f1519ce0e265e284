/*
 * Copies JSON between the sorted and the insertion-ordered type with the result that printing and
 * parsing again would give. RoundTripsAsIs first checks whether a direct copy matches that; if
 * not, the value really goes through dump and parse.
 */
#include "vador/livereplay/contract/ordered_copy.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "base/unicode.h"
#include "jsonx/jsonx.h"

namespace vellora::vador {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

template <class J>
bool RoundTripsAsIs(const J& value) {
  switch (value.type()) {
    case json::value_t::object:
      for (const auto& [key, member] : value.items()) {
        // Keys need the check too, because dump() throws on text that is not valid UTF-8, in a key
        // as well as in a value.
        if (!base::ValidUTF8(key) || !RoundTripsAsIs(member)) return false;
      }
      return true;
    case json::value_t::array:
      return std::all_of(value.begin(), value.end(), RoundTripsAsIs<J>);
    case json::value_t::string:
      return base::ValidUTF8(value.template get_ref<const std::string&>());
    case json::value_t::number_float:
      // dump() writes NaN and infinity as null, so a direct copy would differ from the round trip.
      return std::isfinite(value.template get<double>());
    case json::value_t::binary:
      return false;
    default:
      return true;
  }
}

json MapOf(const ordered_json& value) {
  switch (value.type()) {
    case json::value_t::object: {
      json map = json::object();
      for (const auto& [key, member] : value.items()) map[key] = MapOf(member);
      return map;
    }
    case json::value_t::array: {
      json list = json::array();
      for (const auto& item : value) list.push_back(MapOf(item));
      return list;
    }
    case json::value_t::string:
      return value.get_ref<const std::string&>();
    case json::value_t::boolean:
      return value.get<bool>();
    case json::value_t::number_integer: {
      const std::int64_t n = value.get<std::int64_t>();
      // The parser stores non-negative integers as unsigned. A signed 5 therefore becomes unsigned
      // 5, while -5 stays signed, just as after a parse.
      if (n >= 0) return static_cast<std::uint64_t>(n);
      return n;
    }
    case json::value_t::number_unsigned:
      return value.get<std::uint64_t>();
    case json::value_t::number_float:
      return value.get<double>();
    default:
      return nullptr;
  }
}

}  // namespace

ordered_json setupSvcLiveReplayOrderedCopy(const json& value) {
  if (RoundTripsAsIs(value)) return jsonx::ToOrdered(value);
  return ordered_json::parse(value.dump());
}

json setupSvcLiveReplayMapCopy(const ordered_json& value) {
  if (RoundTripsAsIs(value)) return MapOf(value);
  return json::parse(value.dump());
}

}  // namespace vellora::vador
