// Small file-system helpers of the governance commands.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/files.h"

namespace vellora::projectlayout {

// Creates each of `files` (a path relative to `root`, its content) that is missing, with its
// folders (0755), as base::WriteNewFile with 0644. A path where anything already stands, a dangling
// link included, is the project's own and is left unread. `root` is claimed in `undo` first
// (base::CreationUndo::Claim), so a run that races another refuses before it looks. The
// leftovers of killed runs beside each file go in any case. The relative paths are appended to
// `created` and `skipped`; the files and folders it makes are recorded in `undo`, which takes them
// away again unless the caller keeps them. Throws the SafePath error for a missing file that a
// link on the way would put outside the project, having made nothing for it.
void CreateMissingFiles(const std::string& root,
                        const std::vector<std::pair<std::string, std::string>>& files,
                        std::vector<std::string>& created, std::vector<std::string>& skipped,
                        base::CreationUndo& undo);

// Throws "<doctor> doctor cannot read project path <root>: <stat error>" when nothing (or nothing
// that can be looked at) is at `root`, and "<doctor> doctor requires a directory: <root>" for a
// file: a project folder that is not there is a typo, never a project that has not adopted a rule.
void RequireProjectDirectory(std::string_view doctor, const std::string& root);

}  // namespace vellora::projectlayout
