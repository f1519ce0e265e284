// Query texts of Action addresses.
#pragma once

#include <string_view>

#include "meridaneaction/client.h"

namespace vellora::meridaneaction {

// The fields of a raw query ("a=1&b=x+y"): pairs split at "&", name and value at the first "=",
// both query-unescaped ("+" is a space). Empty pairs, pairs holding ";" and pairs with a
// malformed escape are left out.
Values ParseQuery(std::string_view raw_query);

}  // namespace vellora::meridaneaction
