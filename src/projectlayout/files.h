// Small file-system helpers of the governance commands.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellora::projectlayout {

// Creates the file `path` exclusively (failing when anything, a dangling link included, is
// already there) with `mode`, writes `data` and closes it. Throws PathError ("open", "write",
// "close"); a file whose write failed is left in place.
void CreateExclusive(const std::string& path, std::string_view data, mode_t mode = 0644);

// Creates each of `files` (a path relative to `root`, its content) that is missing, with its
// folders (0755), as CreateExclusive with 0644. A path where anything already stands, a dangling
// link included, is the project's own and is left unread. The relative paths are appended to
// `created` and `skipped`.
void CreateMissingFiles(const std::string& root,
                        const std::vector<std::pair<std::string, std::string>>& files,
                        std::vector<std::string>& created, std::vector<std::string>& skipped);

}  // namespace vellora::projectlayout
