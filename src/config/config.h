// A project's configuration: the active environment of vellora-cli.config.json (with the
// VelloraDev block and the legacy package.json "devConsoleConfig" merged in), resolved for the
// solvane edition through the platform and the credential cache. Nothing is kept in memory
// between commands: while a command runs (a ConfigReads open on its thread), the configuration
// file is read once however many of its parts ask for it; outside one every call reads afresh.
//
// Wording used below: a value is "empty" when StringValue gives "" (absent and null included; a
// value of blanks is not empty) and "blank" when that text is empty after trimming white space.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/files.h"
#include "config/settings.h"
#include "jsonx/text.h"

namespace vellora::config {

// The active environment: its settings, read once when it is made, and the JSON object they were
// read from (keys in ascending order, plus the keys that loading adds), kept for what passes the
// whole object on: printing it (through ForDisplay), writing it to the cache, comparing it.
class Config {
 public:
  Config() = default;  // an empty environment
  explicit Config(nlohmann::json raw) : raw_(std::move(raw)), settings_(Settings::From(raw_)) {}

  const Settings& settings() const { return settings_; }
  const nlohmann::json& raw() const { return raw_; }

  bool operator==(const Config& other) const { return raw_ == other.raw_; }

 private:
  nlohmann::json raw_ = nlohmann::json::object();
  Settings settings_;
};

inline constexpr const char* kConfigFile = "vellora-cli.config.json";
inline constexpr const char* kLegacyPackageFile = "package.json";
inline constexpr const char* kScriptConfigFile = "vellora-cli.config.js";

// The active environment of the project in `project_dir` ("" = the current directory), resolved:
// a fresh cache entry is the whole answer; otherwise the configuration file's environment (or
// the legacy block alone when that file is missing or unusable) with `platformMode` normalised;
// meridane environments come back as configured, solvane ones with their credentials completed
// through the platform and cached.
// Throws Error: "vellora-cli.config.js is not executable by the kiv CLI; migrate to
// vellora-cli.config.json", "no valid vellora-cli config found in <dir>", "unsupported
// platformMode ...", or the failure of credential resolution.
Config Load(const std::string& project_dir);
// As Load(project.open), with the project named as typed in the "no valid vellora-cli config
// found in <dir>" message ("." stays "."; the opened path when nothing was typed).
Config Load(const base::TypedPath& project);

// The whole vellora-cli.config.json of `project_dir` ("" = relative to the current directory) as
// a JSON object (a file holding null gives {}). Throws the reading or parsing error unchanged.
// Within a ConfigReads, the file is read once: later calls answer from that reading.
nlohmann::json Root(const std::string& project_dir);

// One command's reading of the configuration file: while one lives on this thread (the command
// runner opens one around every command), Root reads each configuration file once, and the
// command's own rewrite of it (Use) is read afresh after. Nothing is kept once it ends, so the next
// command reads the file as it then is.
class ConfigReads {
 public:
  ConfigReads();
  ~ConfigReads();
  ConfigReads(const ConfigReads&) = delete;
  ConfigReads& operator=(const ConfigReads&) = delete;

  // Forgets the open command's reading of the configuration file of `project_dir`, which the
  // command is about to rewrite; nothing when none is open.
  static void Forget(const std::string& project_dir);

 private:
  bool owner_ = false;
};

// Makes `env` the active environment (whether or not it exists). The file is rewritten with keys
// in ascending order through a temporary file renamed over it, keeping its mode and every value
// as written. Throws "env is required", "cannot read <path>: <cause>" or the writing error.
void Use(const std::string& project_dir, const std::string& env);

// "solvane" or "meridane" from the configuration file alone ("solvane" when the file does not
// exist). Throws "vellora-cli.config.json missing use", "vellora-cli.config.json missing env
// <name>", "unsupported platformMode ..." or the reading error.
std::string ProjectPlatformMode(const std::string& project_dir);

// A copy of `object` safe to print: secrets (password, binding, token, accessToken, pluginToken,
// secretKey, openSecretKey, safetyMark, metadataServiceAccessToken; password/token/accessToken
// inside auth and metadataService; a non-blank VelloraDev) read "[REDACTED]".
nlohmann::json ForDisplay(const nlohmann::json& object);

// Configuration and token answers read as jsonx::TextOf does (integers exact, objects and lists
// absent), but untrimmed: callers that want a blank to count test it themselves. Settings are
// read through Settings, never by key with these.
inline constexpr jsonx::TextRule kValueText{.trim = false, .blankIsEmpty = false, .nilIsEmpty = false};
inline std::string StringValue(const nlohmann::json& value) { return jsonx::TextOf(value, kValueText); }
inline std::string StringValue(const nlohmann::json& object, std::string_view key) {
  return jsonx::TextOf(object, key, kValueText);
}

// The edition named by a `platformMode` value (or its text as StringValue reads it): trimmed and
// lower-cased; "" gives "solvane". Throws "unsupported platformMode \"<text>\"; use solvane or
// meridane".
std::string PlatformModeValue(const nlohmann::json& value);
std::string PlatformModeOf(std::string_view text);

}  // namespace vellora::config
