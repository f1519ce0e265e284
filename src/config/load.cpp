/*
 * Turns a project directory into its resolved active environment, and switches which environment
 * is active. Load answers from the cache when it can; otherwise LoadJSONConfig picks the
 * environment out of Root's object and unpacks VelloraDev, the legacy block fills what is still
 * empty, and ResolveConfig normalises the platform before returning the result or handing it to
 * credential resolution. Root shares its readings through a thread-local map that the outermost
 * ConfigReads creates and deletes, so Use must drop the file's entry when it rewrites the file.
 */
#include <fmt/format.h>

#include <map>
#include <nlohmann/json.hpp>

#include "base/crypto.h"
#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "base/url.h"
#include "config/config.h"
#include "config/internal.h"
#include "jsonx/jsonx.h"
#include "secrets/secrets.h"

namespace vellora::config {
namespace internal {
namespace {

// The legacy block, or nullopt when there is none or package.json cannot be used.
std::optional<nlohmann::json> LegacyOrNone(const std::string& dir) {
  try {
    return LoadOldPackage(dir);
  } catch (const Error&) {
    return std::nullopt;  // a broken package.json is simply no legacy source
  }
}

}  // namespace

// The env pointer in the result points into `root`, so it holds only while `root` lives unchanged.
ActiveEnvironment FindActiveEnvironment(const nlohmann::json& root) {
  ActiveEnvironment active;
  const nlohmann::json& use = MemberOrNull(root, "use");
  if (use.is_string()) active.name = use.get<std::string>();
  const nlohmann::json& env = MemberOrNull(root, active.name);
  if (env.is_object()) active.env = &env;
  return active;
}

const nlohmann::json& RequireActiveEnvironment(const nlohmann::json& root, UseRule rule) {
  ActiveEnvironment active = FindActiveEnvironment(root);
  // With `use` set to two spaces, kBlankIsMissing reports a missing use, while kEmptyIsMissing
  // goes on to look for an environment of that name.
  bool missing =
      rule == UseRule::kBlankIsMissing ? base::TrimSpace(active.name).empty() : active.name.empty();
  if (missing) throw Error("vellora-cli.config.json missing use");
  if (active.env == nullptr) throw Error(fmt::format("vellora-cli.config.json missing env {}", active.name));
  return *active.env;
}

nlohmann::json LoadJSONConfig(const std::string& project_dir) {
  // The returned reference points into Root's temporary, so the environment has to be copied
  // within this same statement.
  nlohmann::json env = RequireActiveEnvironment(Root(project_dir), UseRule::kEmptyIsMissing);

  auto dev = env.find("VelloraDev");
  if (dev != env.end() && dev->is_string() && !dev->get_ref<const std::string&>().empty()) {
    try {
      nlohmann::json decoded = DecodeVelloraDev(dev->get<std::string>());
      secrets::RegisterIn(decoded);
      for (auto& [key, value] : decoded.items()) {
        // A key already in the environment wins even when its value is empty: an orgId of "" stays
        // "" here and is left for FillFromLegacy to fill.
        if (!env.contains(key)) env[key] = value;
      }
      env["VelloraDev"] = "";
    } catch (const Error& e) {
      // A block that fails to decode does not stop loading: the environment goes on without the
      // block's keys and carries the reason.
      env["VelloraDevDecodeError"] = e.what();
    }
  }
  return env;
}

nlohmann::json DecodeVelloraDev(std::string_view text) {
  std::string bytes;
  try {
    bytes = base::Base64Decode(base::TrimSpace(text));
  } catch (const Error&) {
    RethrowWrapped("VelloraDev could not be decoded as base64 JSON: ");
  }
  nlohmann::json decoded;
  try {
    decoded = jsonx::Parse(bytes);
    if (decoded.is_null()) return nlohmann::json::object();
    // Caught just below, so a list is reported as "VelloraDev is not JSON: JSON value is not an
    // object but array".
    if (!decoded.is_object())
      throw Error(fmt::format("JSON value is not an object but {}", decoded.type_name()));
  } catch (const Error&) {
    RethrowWrapped("VelloraDev is not JSON: ");
  }
  auto base = decoded.find("baseUrl");
  if (base != decoded.end() && base->is_string()) {
    std::string url = base->get<std::string>();
    // The gateway segment is not added twice: "host/" becomes "host/vldomaingateway", and an
    // address that already holds that text anywhere is kept.
    if (!url.empty() && url.find("vldomaingateway") == std::string::npos) {
      *base = base::TrimTrailingSlashes(url) + "/vldomaingateway";
    }
  }
  return decoded;
}

std::optional<nlohmann::json> LoadOldPackage(const std::string& project_dir) {
  nlohmann::json package = jsonx::ReadObjectFile(JoinPath(project_dir, kLegacyPackageFile));
  auto it = package.find("devConsoleConfig");
  if (it == package.end() || !it->is_object()) return std::nullopt;
  secrets::RegisterIn(*it);
  return *it;
}

void FillFromLegacy(nlohmann::json& env, const nlohmann::json& legacy) {
  for (auto& [key, value] : legacy.items()) {
    // A value of blanks counts as set here, unlike in CopyMissing, so the legacy one does not
    // replace it.
    if (IsEmpty(env, key)) env[key] = value;
  }
}

Config ResolveConfig(const std::string& project_dir, nlohmann::json env, bool forced) {
  // Must come first, because get_ref below throws unless platformMode is a string.
  NormalizePlatform(env);
  // NormalizePlatform leaves a text there. Comparing its reference, not a json built from the
  // literal, also keeps GCC 12's optimiser from a false -Warray-bounds in its headers.
  if (env["platformMode"].get_ref<const std::string&>() == "meridane")
    return Config(std::move(env));  // used as configured: no network, no cache
  return ResolveDevConsoleConfig(project_dir, std::move(env), forced);
}

void NormalizePlatform(nlohmann::json& env) {
  std::string mode = PlatformModeValue(MemberOrNull(env, "platformMode"));
  env["platformMode"] = mode;
  if (mode != "meridane") return;
  auto endpoints = env.find("endpoints");
  if (endpoints != env.end() && endpoints->is_object())
    CopyMissing(env, nlohmann::json(*endpoints), "mainAppUrl");
  auto auth = env.find("auth");
  if (auth != env.end() && auth->is_object()) {
    // Copied because CopyMissing writes to the very object that `auth` is part of.
    nlohmann::json source = *auth;
    for (const char* key : {"username", "password", "language"}) CopyMissing(env, source, key);
  }
  // Has to follow the auth step: a blank auth.language is copied over there and then replaced by
  // "zh" here.
  if (IsBlank(env, "language")) env["language"] = "zh";
}

void CopyMissing(nlohmann::json& target, const nlohmann::json& source, const std::string& key) {
  if (!IsBlank(target, key)) return;
  auto it = source.find(key);
  if (it == source.end() || it->is_null()) return;
  target[key] = *it;
}

}  // namespace internal

namespace {

// The configuration files the open command read, by absolute path.
thread_local std::map<std::string, nlohmann::json>* command_roots = nullptr;

// Relative and absolute spellings of one file must give the same key, or Forget would miss the
// entry that Root kept.
std::string RootKey(const std::string& path) {
  return base::IsAbsPath(path) ? base::CleanPath(path) : base::AbsPath(path, base::CurrentDir());
}

}  // namespace

ConfigReads::ConfigReads() {
  // A nested ConfigReads shares the outer one's map and, with owner_ left false, does not delete
  // it when it ends.
  if (command_roots != nullptr) return;
  command_roots = new std::map<std::string, nlohmann::json>();
  owner_ = true;
}

ConfigReads::~ConfigReads() {
  if (!owner_) return;
  delete command_roots;
  command_roots = nullptr;
}

void ConfigReads::Forget(const std::string& project_dir) {
  if (command_roots != nullptr) command_roots->erase(RootKey(internal::JoinPath(project_dir, kConfigFile)));
}

nlohmann::json Root(const std::string& project_dir) {
  const std::string path = internal::JoinPath(project_dir, kConfigFile);
  if (command_roots != nullptr) {
    if (auto kept = command_roots->find(RootKey(path)); kept != command_roots->end()) return kept->second;
  }
  nlohmann::json root = jsonx::ReadObjectFile(path);
  // Every command that reads the configuration learns its credentials here, before any of them
  // can travel or be echoed back (the command's register lasts as long as its reading is kept).
  secrets::RegisterIn(root);
  // Reached only after a successful read, so a failed one is not kept and the next call tries the
  // file again.
  if (command_roots != nullptr) command_roots->emplace(RootKey(path), root);
  return root;
}

Config Load(const std::string& project_dir) { return Load(base::TypedPath{project_dir, project_dir}); }

Config Load(const base::TypedPath& project) {
  using namespace internal;
  const std::string& project_dir = project.open;
  const std::string dir = project_dir.empty() ? base::CurrentDir() : project_dir;
  bool examined = true;
  try {
    base::Stat(JoinPath(dir, kConfigFile));
  } catch (const base::PathError&) {
    examined = false;  // absent or not reachable: only the legacy block can serve
  }
  if (examined) {
    if (auto cached = LoadCache(dir)) return *cached;
    std::optional<nlohmann::json> env;
    try {
      env = LoadJSONConfig(dir);
    } catch (const Error&) {
      // An unusable configuration file leaves the legacy block as the only source; when there
      // is none either, the "no valid config" error below says so.
    }
    if (env) {
      if (auto legacy = LegacyOrNone(dir)) FillFromLegacy(*env, *legacy);
      // Outside the try above, so a failure to resolve reaches the caller instead of falling back
      // to the legacy block alone.
      return ResolveConfig(dir, std::move(*env), false);
    }
  }
  if (auto legacy = LegacyOrNone(dir)) return ResolveConfig(dir, std::move(*legacy), false);
  // Looked at only once both sources have failed; it just decides which error is thrown.
  if (base::PathExists(JoinPath(dir, kScriptConfigFile))) {
    throw Error("vellora-cli.config.js is not executable by the kiv CLI; migrate to vellora-cli.config.json");
  }
  throw Error(fmt::format("no valid vellora-cli config found in {}", project.typed.empty() ? dir : project.typed));
}

void Use(const std::string& project_dir, const std::string& env) {
  if (env.empty()) throw Error("env is required");
  std::string path = internal::JoinPath(project_dir, kConfigFile);
  nlohmann::json root;
  try {
    // Reads the file directly and not through Root, so the rewrite starts from what is on disk
    // now, not from the command's kept reading.
    root = jsonx::ReadObjectFile(path);
  } catch (const Error&) {
    RethrowWrapped(fmt::format("cannot read {}: ", path));
  }
  root["use"] = env;
  // Never left half written; it keeps its mode, and a linked configuration stays linked.
  ConfigReads::Forget(project_dir);
  jsonx::WriteObjectFileAtomic(path, root);
}

std::string ProjectPlatformMode(const std::string& project_dir) {
  std::string path = internal::JoinPath(project_dir, kConfigFile);
  if (!base::StatIfExists(path)) return "solvane";
  // Must be a named local, since `env` below points into it.
  nlohmann::json root = Root(project_dir);
  const nlohmann::json& env = internal::RequireActiveEnvironment(root, internal::UseRule::kBlankIsMissing);
  return PlatformModeValue(internal::MemberOrNull(env, "platformMode"));
}

}  // namespace vellora::config
