/*
 * Creates the files a project lacks and checks that a project path is a directory. Each missing
 * file goes through leftovers cleanup, an existence check, the path check, folder creation and the
 * write, in that order, with one undo record shared by the whole run.
 */
#include "projectlayout/files.h"

#include <fmt/format.h>

#include <string>

#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "projectlayout/projectlayout.h"

namespace vellora::projectlayout {

void CreateMissingFiles(const std::string& root,
                        const std::vector<std::pair<std::string, std::string>>& files,
                        std::vector<std::string>& created, std::vector<std::string>& skipped,
                        base::CreationUndo& undo) {
  undo.Claim(root);
  for (const auto& [rel, content] : files) {
    std::string path = base::JoinPaths(root, rel);
    base::RemoveNewFileLeftovers(path);
    // Looks at the name itself, so a dangling link counts as present and is not written through.
    if (base::LstatIfExists(path)) {
      skipped.push_back(rel);
      continue;
    }
    // A folder on the way that a link leads out of the project is refused before anything is made.
    SafePath(root, rel);
    // The parent folders must stand before the write.
    undo.MakeDirs(base::PathDir(path), 0755);
    base::WriteNewFile(path, content, 0644, &undo);
    created.push_back(rel);
  }
}

void RequireProjectDirectory(std::string_view doctor, const std::string& root) {
  base::FileInfo info;
  try {
    info = base::Stat(root);
  } catch (const base::PathError& e) {
    throw Error(fmt::format("{} doctor cannot read project path {}: {}", doctor, root, e.what()));
  }
  if (!info.IsDir()) throw Error(fmt::format("{} doctor requires a directory: {}", doctor, root));
}

}  // namespace vellora::projectlayout
