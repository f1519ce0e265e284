#include "livereplay/contract/ordered_copy.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "base/bigint.h"
#include "base/unicode.h"
#include "jsonx/jsonx.h"

namespace vellora::livereplay::contract {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

template <class J>
bool RoundTripsAsIs(const J& value) {
  switch (value.type()) {
    case json::value_t::object:
      for (const auto& [key, member] : value.items()) {
        if (!base::ValidUTF8(key) || !RoundTripsAsIs(member)) return false;
      }
      return true;
    case json::value_t::array:
      return std::all_of(value.begin(), value.end(), RoundTripsAsIs<J>);
    case json::value_t::string:
      return base::ValidUTF8(value.template get_ref<const std::string&>());
    case json::value_t::number_float:
      return std::isfinite(value.template get<double>());
    case json::value_t::binary:
      // jsonx's integers held by their digits; the conversions keep them.
      return base::IsBigInteger(value);
    default:
      return true;
  }
}

// The text of a value that does not round-trip as it is: a byte that is no UTF-8 becomes U+FFFD,
// as jsonx's writer replaces it, instead of stopping the copy with a library exception.
template <class J>
std::string Dump(const J& value) {
  return value.dump(-1, ' ', false, J::error_handler_t::replace);
}

}  // namespace

ordered_json OrderedCopy(const json& value) {
  if (RoundTripsAsIs(value)) return jsonx::ToOrdered(value);
  return ordered_json::parse(Dump(value));
}

json MapCopy(const ordered_json& value) {
  if (RoundTripsAsIs(value)) return jsonx::ToMap(value);
  return json::parse(Dump(value));
}

}  // namespace vellora::livereplay::contract
