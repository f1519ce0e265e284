// The one way live replay stages rewrite manifest.json from its decoded object.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "livereplay/contract/safe_writer.h"

namespace vellora::livereplay::diff {

// Replaces the manifest at `manifestPath` with `manifest` as two-space-indented JSON, the keys of
// every object ascending, integers exactly as read, and a line feed; atomically through the safe
// writer, keeping the file's mode. The root is the project, or the manifest's folder when the
// manifest lies outside the project; a symbolic link at the path is followed when its target
// stays inside that root and refused otherwise. No folder is created: a missing folder fails
// with "open <path>: no such file or directory". Relative paths are taken from the writer's
// working folder. Throws vellora::Error; the old file then stays as it was.
void WriteManifestMap(const contract::TreeWriter& writer, std::string_view project,
                      const std::string& manifest_path, const nlohmann::json& manifest);

}  // namespace vellora::livereplay::diff
