// The check of a resource name typed on the command line ("Foo", "util/Foo"): it names a folder
// below the resource kind's own folder and must stay inside it.
#pragma once

#include <string_view>

namespace vellora::highcode {

// Throws vellora::Error "invalid resource name \"<name>\": use a relative name without empty or
// \"..\" parts or backslashes" for an empty or absolute name, a backslash, or an empty or ".."
// "/"-separated part. Touches nothing.
void CheckResourceName(std::string_view name);

}  // namespace vellora::highcode
