#include "livereplay/contract/safe_writer.h"

#include <nlohmann/json.hpp>

#include "base/files.h"
#include "jsonx/writer.h"

namespace vellora::livereplay::contract {

void WriteFile(const std::string& root, const std::string& path, std::string_view data,
               const std::string& cwd) {
  base::WriteFileAtomic(ContainedPath(root, path, "write", cwd), data, 0644,
                        /*keep_existing_mode=*/true);
}

void WriteJSON(const std::string& root, const std::string& path, const nlohmann::json& value,
               const std::string& cwd) {
  jsonx::WriteFile(ContainedPath(root, path, "write", cwd), value, {.mode = jsonx::FileMode::kKeepExisting});
}

void WriteJSON(const std::string& root, const std::string& path, const nlohmann::ordered_json& value,
               const std::string& cwd) {
  jsonx::WriteFile(ContainedPath(root, path, "write", cwd), value, {.mode = jsonx::FileMode::kKeepExisting});
}

}  // namespace vellora::livereplay::contract
