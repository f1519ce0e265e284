/*
 * Rewrites a manifest through the tree writer, after choosing the root folder that confines the
 * write and requiring the target folder to exist.
 */
#include "livereplay/diff/manifest_writer.h"

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "livereplay/contract/safe_writer.h"

namespace vellora::livereplay::diff {

void WriteManifestMap(const contract::TreeWriter& writer, std::string_view project,
                      const std::string& manifest_path, const nlohmann::json& manifest) {
  const std::string& dir = writer.cwd();
  const std::string abs_project = base::AbsPath(project, dir);
  const std::string abs_manifest = base::AbsPath(manifest_path, dir);
  // The added slash keeps siblings out: project /a/p does not match /a/p2/manifest.json. A project
  // of "/" already ends in one.
  const bool in_project = abs_manifest.starts_with(abs_project == "/" ? abs_project : abs_project + "/");
  const std::string root = in_project ? std::string(project) : base::PathDir(manifest_path);
  if (!base::IsDirectory(base::PathDir(abs_manifest)))
    throw Error("open " + manifest_path + ": no such file or directory");
  // An empty root means the working folder.
  writer.WriteJSON(root.empty() ? "." : root, manifest_path, manifest);
}

}  // namespace vellora::livereplay::diff
