#include "vador/connection.h"

#include <filesystem>
#include <system_error>

#include "base/files.h"

namespace vellora::vador {

bool isProjectPath(const std::string& arg) {
  if (arg == ".") return true;
  if (arg.starts_with('@')) return false;
  size_t first = arg.find_first_not_of(" \t\n\v\f\r");
  if (first != std::string::npos && arg[first] == '{') return false;
  if (arg.find("%7B") != std::string::npos || arg.find("%7b") != std::string::npos) return false;
  if (!base::IsDirectory(arg)) return false;
  std::error_code ec;
  // A status that can be read: the entry exists, following a symbolic link to its target.
  auto status = std::filesystem::status(std::filesystem::path(arg) / "vellora-cli.config.json", ec);
  return !ec && status.type() != std::filesystem::file_type::not_found;
}

}  // namespace vellora::vador
