// Where the MetadataService tokens of a connection come from.
#include <nlohmann/json.hpp>
#include <optional>

#include "base/env.h"
#include "base/error.h"
#include "base/files.h"
#include "base/unicode.h"
#include "config/config.h"
#include "meridane/client.h"
#include "metadata/connection.h"
#include "metadata/internal.h"
#include "metadata/values.h"

namespace vellora::metadata {
namespace {

// A main-app login (a cached session whose binding is still valid, else a fresh one) for the
// settings' main application.
std::string MainAppSession(const std::string& project, const config::Config& settings) {
  meridane::Client client = meridane::NewWithHTTPClient(settings.settings().main_app_url.value);
  return client.AcquireSession(project, settings).token;
}

// Returns a reference to the one shared source, so that the test scope below can swap what
// MeridaneSessionToken calls. It starts out as MainAppSession.
MeridaneSessionSource& SessionSource() {
  static MeridaneSessionSource source = MainAppSession;
  return source;
}

// The active environment of the project's configuration file. nullopt when the file does not
// exist; an unreadable file gives null (the caller then falls back to the resolved settings).
std::optional<nlohmann::json> ConfiguredEnv(const std::string& project) {
  nlohmann::json root;
  try {
    root = config::Root(project);
  } catch (const Error& e) {
    if (base::IsNotExist(e)) return std::nullopt;
    return nlohmann::json();
  }
  const nlohmann::json* env = internal::ActiveEnv(root).second;
  // No active environment gives the same null as an unreadable file, so callers go on to the
  // resolved settings in both cases.
  return env == nullptr ? nlohmann::json() : *env;
}

}  // namespace

// The prefix is matched in any letter case and removed once: " BEARER abc " gives "abc". Text
// without the prefix comes back merely trimmed.
std::string TrimBearer(std::string_view text) {
  std::string trimmed = base::TrimSpace(text);
  if (trimmed.size() >= 7 && base::ToLower(trimmed.substr(0, 7)) == "bearer ") {
    return base::TrimSpace(std::string_view(trimmed).substr(7));
  }
  return trimmed;
}

// The tokens of the metadataService block come before the flat ones. Among the flat ones the
// service's own token precedes the general access token and token.
std::string TokenFromMap(const nlohmann::json& env) {
  const config::Settings s = config::Settings::From(env);
  for (const config::Text* text : {&s.metadata_service_block_access_token, &s.metadata_service_block_token}) {
    if (text->IsSet()) return text->Trimmed();
  }
  return FirstString({s.metadata_service_access_token.value, s.access_token.value, s.token.value});
}

// Tries the environment variable, then the active environment, then the resolved settings, and
// stops at the first token found. A project without a configuration file gives "" and never
// reaches the settings.
std::string AccessToken(const std::string& project) {
  std::string from_env = base::TrimSpace(base::Getenv(kServiceTokenVariable));
  if (!from_env.empty()) return TrimBearer(from_env);
  std::optional<nlohmann::json> env = ConfiguredEnv(project);
  if (!env) return "";
  std::string configured = TokenFromMap(*env);
  if (!configured.empty()) return TrimBearer(configured);
  return internal::SettingsToken(config::Load(project));
}

// Looks only at the general access token and token; neither the service token variable nor the
// service's own tokens are consulted.
std::string VelloraUserToken(const std::string& project) {
  std::optional<nlohmann::json> env = ConfiguredEnv(project);
  if (!env) return "";
  const config::Settings configured_settings = config::Settings::From(*env);
  std::string configured =
      FirstString({configured_settings.access_token.value, configured_settings.token.value});
  // The settings are loaded only when the environment itself holds neither token.
  if (configured.empty()) {
    const config::Config settings = config::Load(project);
    configured = FirstString({settings.settings().access_token.value, settings.settings().token.value});
  }
  return TrimBearer(configured);
}

// Unlike the two functions above, this never returns an empty token: it throws, so callers need no
// check of their own.
std::string MeridaneSessionToken(const std::string& project) {
  config::Config settings = config::Load(project);
  std::string token = TrimBearer(SessionSource()(project, settings));
  if (token.empty()) throw Error("meridane login did not return a token usable by MetadataService");
  return token;
}

// The old source is moved into `previous_` before the body installs the new one, which lets the
// destructor put it back.
ScopedMeridaneSessionForTesting::ScopedMeridaneSessionForTesting(MeridaneSessionSource source)
    : previous_(std::move(SessionSource())) {
  SessionSource() = std::move(source);
}

ScopedMeridaneSessionForTesting::~ScopedMeridaneSessionForTesting() {
  SessionSource() = std::move(previous_);
}

}  // namespace vellora::metadata
