/*
 * Builds the field map in one pass over the text: each round cuts the next pair off the front,
 * filters it, splits it and decodes both halves, so a repeated name collects its values in order.
 */
#include "meridaneaction/query.h"

#include "base/error.h"
#include "base/url.h"

namespace vellora::meridaneaction {

Values ParseQuery(std::string_view raw_query) {
  Values out;
  while (!raw_query.empty()) {
    size_t amp = raw_query.find('&');
    std::string_view pair = raw_query.substr(0, amp);
    raw_query = amp == std::string_view::npos ? std::string_view() : raw_query.substr(amp + 1);
    if (pair.empty() || pair.find(';') != std::string_view::npos) continue;
    // "a=b=c" gives name "a" and value "b=c"; a bare "a" gives an empty value.
    size_t eq = pair.find('=');
    std::string_view name = pair.substr(0, eq);
    std::string_view value = eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
    try {
      std::string key = base::QueryUnescape(name);
      out[key].push_back(base::QueryUnescape(value));
    } catch (const Error&) {
      // A field that cannot be read is left out, as browsers and servers do.
    }
  }
  return out;
}

}  // namespace vellora::meridaneaction
