/*
 * Assembles the connection a metadata command works with: it picks the project from the first
 * argument or the working directory, then reads the platform mode, address and tokens from that
 * project's folder. For meridane projects a main-app session fills in whichever token is missing.
 * A blank access token can still be renewed later, through EnsureVelloraAccessToken.
 */
#include "metadata/connection.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>

#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "config/credentials.h"
#include "metadata/internal.h"
#include "metadata/values.h"

namespace vellora::metadata {
namespace {

constexpr std::chrono::seconds kExchangeLimit{180};

}  // namespace

namespace internal {

// The pointer refers into `root`, so it is valid only while `root` lives unchanged. A name with a
// null pointer means "use" names an environment that is absent or no object; an empty name with
// null means "use" itself is unusable.
std::pair<std::string, const nlohmann::json*> ActiveEnv(const nlohmann::json& root) {
  if (!root.is_object()) return {"", nullptr};
  auto use = root.find("use");
  if (use == root.end() || !use->is_string()) return {"", nullptr};
  std::string name = use->get<std::string>();
  auto env = root.find(name);
  if (env == root.end() || !env->is_object()) return {name, nullptr};
  return {name, &*env};
}

std::string SettingsToken(const config::Config& settings) {
  const config::Settings& s = settings.settings();
  return TrimBearer(
      FirstString({s.metadata_service_access_token.value, s.access_token.value, s.token.value}));
}

}  // namespace internal

httpclient::Transport DefaultTransport() {
  httpclient::Options options;
  options.timeout = kExchangeLimit;
  return httpclient::Transport(options);
}

bool IsDocumentArg(std::string_view arg) {
  size_t first = arg.find_first_not_of(" \t\n\v\f\r");
  if (first != std::string_view::npos && (arg[first] == '@' || arg[first] == '{')) return true;
  return arg.find("%7B") != std::string_view::npos || arg.find("%7b") != std::string_view::npos;
}

// "." is accepted before any look at the disk, so it selects the working directory even without a
// configuration file there.
bool IsProjectPath(const std::string& arg, const std::string& cwd) {
  if (arg == ".") return true;
  if (IsDocumentArg(arg)) return false;
  const std::string folder = base::PathFromCwd(arg, cwd);
  if (!base::IsDirectory(folder)) return false;
  std::error_code ec;
  // A status that can be read: the entry exists, following a symbolic link to its target.
  auto status = std::filesystem::status(std::filesystem::path(folder) / "vellora-cli.config.json", ec);
  // A symbolic link whose target is gone counts as not found.
  return !ec && status.type() != std::filesystem::file_type::not_found;
}

std::pair<Client, std::vector<std::string>> NewClient(const std::vector<std::string>& args,
                                                      const std::string& cwd, std::ostream& prompt_out) {
  std::vector<std::string> rest = args;
  Client c;
  c.projectPath = cwd;
  if (!rest.empty() && IsProjectPath(rest.front(), cwd)) {
    c.projectPath = rest.front();
    rest.erase(rest.begin());
  }
  // Needed before ProjectFolder below, which resolves a relative projectPath against it: "shop"
  // typed in /work is read from /work/shop.
  c.cwd = cwd;
  c.promptOut = &prompt_out;
  // Every stage prints and stores the path as typed; only what is read goes through the folder.
  const std::string project = c.ProjectFolder();
  c.platformMode = config::ProjectPlatformMode(project);
  std::string address = ConfiguredServiceURL(project);
  c.token = AccessToken(project);
  c.velloraUserToken = VelloraUserToken(project);
  // The session is asked for only when a token is missing, so a project with both configured needs
  // no login here.
  if (c.platformMode == "meridane" && (c.token.empty() || c.velloraUserToken.empty())) {
    std::string session = MeridaneSessionToken(project);
    if (c.velloraUserToken.empty()) c.velloraUserToken = session;
    // Must be set before the next line fills `token`, or the connection would not be marked as
    // using the session.
    c.meridaneAuth = c.token.empty();
    if (c.token.empty()) c.token = session;
  }
  while (address.ends_with('/')) address.pop_back();
  c.baseURL = address;
  return {std::move(c), std::move(rest)};
}

std::string Client::ProjectFolder() const { return base::PathFromCwd(projectPath, cwd); }

// Both tokens are assigned only after the renewed one proves non-empty, so a failed refresh leaves
// them as they were. A success also replaces a user token that was already set.
void Client::EnsureVelloraAccessToken() {
  if (!base::TrimSpace(token).empty()) return;
  std::string renewed = internal::SettingsToken(config::RefreshAccessToken(ProjectFolder()));
  if (renewed.empty()) throw Error("Vellora accessToken refresh did not return a usable token");
  token = renewed;
  velloraUserToken = renewed;
}

}  // namespace vellora::metadata
