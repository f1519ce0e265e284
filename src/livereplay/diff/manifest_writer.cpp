#include "livereplay/diff/manifest_writer.h"

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "livereplay/contract/safe_writer.h"

namespace vellora::livereplay {

void writeSetupSvcLiveReplayManifestMap(std::string_view project, const std::string& manifestPath,
                                        const nlohmann::json& manifest, const std::string& cwd) {
  const std::string dir = cwd.empty() ? base::CurrentDir() : cwd;
  const std::string absProject = base::AbsPath(project, dir);
  const std::string absManifest = base::AbsPath(manifestPath, dir);
  const bool inProject = absManifest.starts_with(absProject == "/" ? absProject : absProject + "/");
  const std::string root = inProject ? std::string(project) : base::PathDir(manifestPath);
  if (!base::IsDirectory(base::PathDir(absManifest)))
    throw Error("open " + manifestPath + ": no such file or directory");
  writeSetupSvcLiveReplayJSON(root.empty() ? "." : root, manifestPath, manifest, dir);
}

}  // namespace vellora::livereplay
