#include "livereplay/contract/safe_writer.h"

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "jsonx/writer.h"
#include "livereplay/contract/layout.h"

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

TreeWriteClaim::TreeWriteClaim(std::string_view project, const std::string& cwd) {
  const std::string root =
      base::AbsPath(project.empty() ? "." : project, cwd.empty() ? base::CurrentDir() : cwd);
  // The folder is claimed where it lies inside the project, never through a link out of it.
  const std::string folder = ContainedPath(root, base::JoinPaths(root, kRoot), "write", cwd);
  claim_.Claim(folder);
  // A folder made for the claim stays, as every folder the stage writes into does.
  claim_.Keep();
}

bool ClaimTreeOrBlock(std::optional<TreeWriteClaim>& claim, std::string_view project, const std::string& cwd,
                      std::string& status, std::vector<std::string>& issues, std::string_view blocked) {
  try {
    claim.emplace(project, cwd);
    return true;
  } catch (const Error& e) {
    status = std::string(blocked);
    issues.push_back(e.what());
    return false;
  }
}

}  // namespace vellora::livereplay::contract
