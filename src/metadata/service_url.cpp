// Where MetadataService is: the environment variable, the active environment, or the console.
#include <fmt/format.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <istream>
#include <nlohmann/json.hpp>
#include <ostream>

#include "base/env.h"
#include "base/error.h"
#include "base/gotext.h"
#include "base/paths.h"
#include "base/redact.h"
#include "base/unicode.h"
#include "base/url.h"
#include "config/config.h"
#include "jsonx/jsonx.h"
#include "metadata/connection.h"
#include "metadata/internal.h"
#include "metadata/values.h"

namespace vellora::metadata {
namespace {

// Ends with "; " so that each message can append its own remedy directly.
constexpr const char* kRequired = "MetadataService/VADOR URL is required before calling vador; ";

std::istream* prompt_in = nullptr;  // the test seam's input; standard input when null
int prompt_interactive = -1;        // -1: ask the terminal; 0 or 1: the test seam's answer

std::string ConfigPath(const std::string& project) { return base::JoinPaths(project, config::kConfigFile); }

// One line of the answer, false on a read error. Standard input is read through C stdio: the
// program then starts without setting up the C++ standard streams, which only this prompt would use.
bool ReadPromptLine(std::string& line) {
  // Only bad() counts as a failure. Reaching the end of input leaves the line empty and still
  // returns true, so the caller reports a missing address instead of a read error.
  if (prompt_in != nullptr) {
    std::getline(*prompt_in, line);
    return !prompt_in->bad();
  }
  // With a null buffer and zero capacity, getline allocates the memory itself. The buffer has to
  // be freed even when the read fails.
  char* buffer = nullptr;
  size_t capacity = 0;
  const ssize_t read = ::getline(&buffer, &capacity, stdin);
  // getline returns -1 both at end of input and on an error, and ferror tells the two apart. End
  // of input therefore counts as an empty answer, as in the branch above.
  const bool ok = read >= 0 || std::ferror(stdin) == 0;
  if (read > 0) line.assign(buffer, static_cast<size_t>(read));
  std::free(buffer);
  // std::getline drops the newline but the C function keeps it. Removing it here makes both
  // branches deliver the same text.
  if (line.ends_with('\n')) line.pop_back();
  return ok;
}

std::string WithoutTrailingSlashes(std::string text) {
  while (text.ends_with('/')) text.pop_back();
  return text;
}

// Shared by the two ways of ending up without an address: no terminal to ask on, and a blank
// answer. Callers rely on it not returning.
[[noreturn]] void MissingAddress(const std::string& project, const std::string& env_name) {
  throw Error(fmt::format("{}add metadataService.url to {} env {} or set {}", kRequired, ConfigPath(project),
                          base::Quote(env_name), kServiceURLVariable));
}

}  // namespace

void ValidateMetadataServiceURL(const std::string& text) {
  base::URL url;
  bool absolute = false;
  // A parse failure is swallowed because it leaves `absolute` false, so unparsable text and text
  // without a scheme or host end in the same message.
  try {
    url = base::ParseURL(text);
    absolute = !url.scheme.empty() && !url.host.empty();
  } catch (const Error&) {
  }
  // The address is shown without its user information: a name and password may stand before "@".
  if (!absolute) {
    throw Error(fmt::format("MetadataService/VADOR URL must be an absolute http(s) URL, got {}",
                            base::Quote(base::RedactUserInfo(text))));
  }
  if (url.scheme != "http" && url.scheme != "https") {
    throw Error(fmt::format("MetadataService/VADOR URL must use http or https, got {}",
                            base::Quote(base::RedactUserInfo(text))));
  }
}

// An empty result means that no address is configured. The environment variable wins over the
// file, and an invalid value in it throws instead of falling back to the file.
std::string ConfiguredServiceURL(const std::string& project) {
  std::string chosen = base::TrimSpace(base::Getenv(kServiceURLVariable));
  if (chosen.empty()) {
    nlohmann::json root;
    // An unreadable configuration counts as "not configured" here. ServiceURL then reads it again
    // and reports the reason.
    try {
      root = config::Root(project);
    } catch (const Error&) {
      return "";
    }
    const nlohmann::json* env = internal::ActiveEnv(root).second;
    if (env == nullptr) return "";
    const config::Settings settings = config::Settings::From(*env);
    // Three settings can hold the address. They are tried in this fixed order and the first one
    // that is not blank wins, even if it then fails validation.
    chosen = settings.metadata_service_url.Trimmed();
    if (chosen.empty()) chosen = settings.metadata_service_url_underscored.Trimmed();
    if (chosen.empty()) chosen = settings.metadata_service_block_url.Trimmed();
    if (chosen.empty()) return "";
  }
  ValidateMetadataServiceURL(chosen);
  return WithoutTrailingSlashes(chosen);
}

std::string ServiceURL(const std::string& project, std::ostream& prompt_out) {
  std::string configured = ConfiguredServiceURL(project);
  if (!configured.empty()) return configured;
  nlohmann::json root;
  try {
    // Read here for two purposes: to explain why nothing was configured, and to have the whole
    // document at hand for saving the answer.
    root = config::Root(project);
  } catch (const Error& e) {
    throw Error(
        fmt::format(
            "{}cannot read {}: {}. Run vellora create project <name|.>, add metadataService.url to the "
            "active env, or set {}",
            kRequired, ConfigPath(project), e.what(), kServiceURLVariable),
        std::current_exception());
  }
  // Checked before the environment is looked up, so that a missing selection and a selection
  // naming an absent environment give different messages.
  auto use = root.find("use");
  if (use == root.end() || !use->is_string() || base::TrimSpace(use->get<std::string>()).empty()) {
    throw Error(std::string(kRequired) + "vellora-cli.config.json missing active use env");
  }
  auto [env_name, env] = internal::ActiveEnv(root);
  if (env == nullptr)
    throw Error(fmt::format("{}vellora-cli.config.json missing env {}", kRequired, env_name));
  // Copied before `root` is moved into the call, so the prompt can edit the environment on its own
  // and put it back under its name.
  nlohmann::json env_copy = *env;
  return PromptAndSaveMetadataServiceURL(project, std::move(root), env_name, std::move(env_copy), prompt_out);
}

// Asks, validates, then saves, in that order: a blank or invalid answer throws before the
// configuration file is touched.
std::string PromptAndSaveMetadataServiceURL(const std::string& project, nlohmann::json root,
                                            const std::string& env_name, nlohmann::json env,
                                            std::ostream& prompt_out) {
  if (!StdinIsInteractive()) MissingAddress(project, env_name);
  // Flushed because the read below blocks, and the question has to be visible by then.
  prompt_out << "请输入 MetadataService/VADOR 地址（例如 http://127.0.0.1:8087）：" << std::flush;
  std::string line;
  if (!ReadPromptLine(line)) throw Error("cannot read MetadataService/VADOR URL: read error");
  std::string address = base::TrimSpace(line);
  if (address.empty()) MissingAddress(project, env_name);
  ValidateMetadataServiceURL(address);
  // A missing or non-object metadataService is replaced by an empty object, since a member cannot
  // be set on a string or a list. An existing object keeps its other members and only `url`
  // changes.
  if (!env["metadataService"].is_object()) env["metadataService"] = nlohmann::json::object();
  env["metadataService"]["url"] = address;
  // Replaces just this environment. The other members of `root` are written back as they were
  // read.
  root[env_name] = std::move(env);
  try {
    config::ConfigReads::Forget(project);
    jsonx::WriteObjectFileAtomic(ConfigPath(project), root);
  } catch (const Error&) {
    RethrowWrapped("cannot save MetadataService/VADOR URL to vellora-cli.config.json: ");
  }
  prompt_out << "已保存到当前环境的 metadataService.url。\n" << std::flush;
  return address;
}

bool StdinIsInteractive() {
  if (prompt_interactive >= 0) return prompt_interactive == 1;
  return ::isatty(STDIN_FILENO) == 1;
}

// The initialisers save the current values before the body overwrites them, so scopes can nest.
// Only a pointer to `in` is kept, so the stream must outlive this object.
ScopedPromptForTesting::ScopedPromptForTesting(std::istream& in, bool interactive)
    : previous_in_(prompt_in), previous_interactive_(prompt_interactive) {
  prompt_in = &in;
  prompt_interactive = interactive ? 1 : 0;
}

// Nested scopes must end in reverse order, or an outer scope's stream would be put back after that
// scope is gone.
ScopedPromptForTesting::~ScopedPromptForTesting() {
  prompt_in = previous_in_;
  prompt_interactive = previous_interactive_;
}

}  // namespace vellora::metadata
