// Small file-system helpers of the governance commands.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace vellora::projectlayout {

// Creates the file `path` exclusively (failing when anything, a dangling link included, is
// already there) with `mode`, writes `data` and closes it. Throws PathError ("open", "write",
// "close"); a file whose write failed is left in place.
void CreateExclusive(const std::string& path, std::string_view data, mode_t mode = 0644);

}  // namespace vellora::projectlayout
