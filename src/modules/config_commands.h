// The module word `config`: showing a project's resolved settings and switching its active
// environment.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include "cli/invocation.h"
#include "config/config.h"
#include "secrets/patterns.h"

namespace vellora::modules {

// `inv.verb` on the module word config; `inv.rest` are the words after it.
//   get [projectPath]: prints one compact JSON line: the active environment's settings, every
//     secret reading "[REDACTED]", with the project's compatibility report under
//     "compatibility". Loading may resolve solvane credentials (token services, credential cache).
//   use <env> [projectPath]: makes `env` (untrimmed) the active environment; prints nothing.
// Throws "vellora use config <env> [projectPath]", "env is required", "cannot read <path>: ...",
// "unsupported config action: <verb>" or the configuration's failure, having printed nothing.
void HandleConfig(const cli::Invocation& inv);

// config::ForDisplay of `config`, then at every depth below it (objects inside objects and
// lists) the value of each key that config::ForDisplay names or that secrets::NamesCredential (the
// one table of credential names) accepts reads "[REDACTED]"; at the top level the key test adds to what ForDisplay redacted.
// Keys that are absent are not added. Values nested beyond a fixed depth are redacted whole.
// Every other text, at any depth, goes through secrets::RedactPatterns with "[REDACTED]".
nlohmann::json RedactConfigForDisplay(const config::Config& config);

}  // namespace vellora::modules
