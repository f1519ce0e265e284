// The API registrar's debug check and its redacting printer. Debug and test make the setup
// service call a registered API at once, so their body is checked locally before anything is
// sent; the log and runtime views echo real calls and are printed with every secret redacted.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"

namespace vellora::modules {

// The whole check before debug or test: loads the configuration of the project (the first of
// `args` when not empty, else `cwd`), refuses a meridane project ("API registrar runtime
// action"), then ValidateApiRegistrarDebugArgs. Throws the first failure; changes nothing.
void ValidateApiRegistrarDebugCommand(const std::string& verb, const std::vector<std::string>& args,
                                      const std::string& cwd);

// The check of the body argument (the second of `args`, "@file", JSON or percent-encoded JSON):
// apiCode, method (GET/POST) and contentType (JSON, FORM, MULTIPART, XML), compared trimmed and
// upper-cased, then the JSON or XML request-body rules. Throws "vellora <verb> apiRegistrar..."
// messages or the labelled reading failure.
void ValidateApiRegistrarDebugArgs(const std::string& verb, const std::vector<std::string>& args,
                                   const std::string& cwd);

// The responsePrinter of the log and runtime views: posts like PostClass, then prints the
// answer redacted as one compact line with "<", ">" and "&" as they are. A failing post prints
// nothing, and its error is redacted the same way.
void PostClassRedacted(std::ostream& out, const std::string& project, const config::Config& cfg,
                       std::string_view base, std::string_view path, const nlohmann::json& body);

}  // namespace vellora::modules
