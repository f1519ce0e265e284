/*
 * Guards the folder a resource name leads to by looking only at its text, so it works before the
 * folder exists.
 */
#include "highcode/resource_name.h"

#include <fmt/format.h>

#include "base/error.h"
#include "base/paths.h"

namespace vellora::highcode {

void CheckResourceName(std::string_view name) {
  bool bad = name.empty() || base::IsAbsPath(name) || name.find('\\') != std::string_view::npos;
  size_t start = 0;
  // The part after the last "/" is tested too: "util/" yields "util", then an empty part, and is
  // refused.
  while (!bad) {
    size_t end = name.find('/', start);
    std::string_view part = name.substr(start, end == std::string_view::npos ? end : end - start);
    bad = part.empty() || part == "..";
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  if (bad) {
    throw Error(fmt::format(
        "invalid resource name \"{}\": use a relative name without empty or \"..\" parts or backslashes",
        name));
  }
}

}  // namespace vellora::highcode
