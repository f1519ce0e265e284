// The project a MetadataService command works on.
#pragma once

#include <string>

namespace vellora::vador {

// True when `arg` names a project directory: exactly "."; or, unless it begins with "@", begins
// after blanks with "{" or contains "%7B"/"%7b", an existing directory (relative paths are taken
// from the process's current directory) that holds an entry named vellora-cli.config.json.
bool isProjectPath(const std::string& arg);

}  // namespace vellora::vador
