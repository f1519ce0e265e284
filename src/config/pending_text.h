// Stand-in for the shared URL escaping that is still on its way; replaced by base:: calls.
#pragma once

#include <string>
#include <string_view>

namespace vellora::config::pending {

// Go's url.QueryEscape: unreserved bytes kept, space as "+", everything else %XX.
std::string QueryEscape(std::string_view s);

}  // namespace vellora::config::pending
