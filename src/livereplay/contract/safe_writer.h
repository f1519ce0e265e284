// The one way live replay stages write a file: inside a root folder (the project, or a folder the
// caller names, such as the folder of a manifest the user named outside the project), atomically,
// never through a symbolic link that leads out of the root.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/contained.h"
#include "base/files.h"

namespace vellora::livereplay::contract {

// Replaces the file at `path` with `data`: missing folders are made (0755), the content goes to a
// temporary file in the target's folder and is renamed over the target (a new file 0644, an
// existing one keeps its mode; a link stays a link). Relative `root` and `path` are taken from
// `cwd` (the process's working folder when empty).
// Throws vellora::Error "refusing to write <path>: outside <root>" when the target lies outside
// the root, lexically or once the symbolic links of its existing part are followed, and the
// file system's error when the write fails; the old content then stays and no temporary file
// is left.
void WriteFile(const std::string& root, const std::string& path, std::string_view data,
               const std::string& cwd = "");

// The containment check of the writers, for readers too (base/contained.h).
using base::ContainedPath;

// WriteFile of the two-space-indented JSON text with a trailing line feed.
void WriteJSON(const std::string& root, const std::string& path, const nlohmann::json& value,
               const std::string& cwd = "");
void WriteJSON(const std::string& root, const std::string& path, const nlohmann::ordered_json& value,
               const std::string& cwd = "");

// One run at a time lays out or rewrites an evidence tree: while a TreeWriteClaim lives, this run
// holds the claim of the project's evidence folder (outputs/setup-svc-live-replay, made when
// missing) that the creators take of the folders they fill (base::CreationUndo::Claim). Another
// run's claim throws the creators' Error ("another vellora run is writing in <folder>; run this
// command again when it has finished"), before anything is written; so does a folder that lies
// outside the project. Take it before the tree is read for the write, and only once per run.
class TreeWriteClaim {
 public:
  explicit TreeWriteClaim(std::string_view project, const std::string& cwd = "");

 private:
  base::CreationUndo claim_;  // keeps what it made; holds the claim until it ends
};

// For a stage that reports a refusal as its result: takes the claim into `claim`, or, when it is
// refused, sets `status` to `blocked` and appends the refusal to `issues` and gives false.
bool ClaimTreeOrBlock(std::optional<TreeWriteClaim>& claim, std::string_view project, const std::string& cwd,
                      std::string& status, std::vector<std::string>& issues, std::string_view blocked);

}  // namespace vellora::livereplay::contract
