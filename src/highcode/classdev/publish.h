// "vellora publish classes <name> [projectPath]": a class reaches the platform only when it
// passes the structure policy, is formatted, passes local validation (or comes with matching
// validation evidence) and the platform validates it; it is found again by id or exact name, so
// it is updated rather than duplicated, and it counts as published only when the source read back
// by id has the digest of the validated source.
#pragma once

#include <exception>
#include <nlohmann/json.hpp>  // ClassLocalValidation holds a record
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/invocation.h"
#include "config/config.h"
#include "highcode/classdev/compile_manifest.h"

namespace vellora::highcode {

// The words of a class workflow command as the class publish needs them.
struct ClassPublishOptions {
  std::string name;                // the class N (last path element of the first argument)
  std::string project;             // absolute
  std::string compilerHome;        // "" when not given
  std::string javaHome;            // "" when not given
  std::string validationEvidence;  // "" when not given; relative to the working directory
  std::string workingDir;          // the command's working directory
  std::string projectTyped;        // the project as typed, for messages; "" stands for `project`
};

// A local validation: the classValidationResult record (filled as far as it got) and its failure.
struct ClassLocalValidation {
  nlohmann::ordered_json record;
  std::exception_ptr error;
};

// The class workflow pieces the publish runs: the option parser, the local compile check and the
// gateway base of a configuration. Each throws vellora::Error on failure.
struct ClassPublishSteps {
  ClassPublishOptions (*parseOptions)(const std::vector<std::string>& args, const std::string& cwd) = nullptr;
  ClassLocalValidation (*validate)(const ClassPublishOptions& options) = nullptr;
  std::string (*gatewayBase)(const config::Config& cfg) = nullptr;
};

// The publish with the class workflow's own steps: the option parser, ValidateClass and
// ClassPublishBaseURL.
void PublishClassResource(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                          const std::string& cwd);

// The module router's entry for "publish classes".
void HandleClassPublish(const cli::Invocation& inv);

// The publish with the given steps. Prints on `out` (jsonx::kIndentedUnescaped, keys ascending) the record of
// a stop at the policy, the local validation or a platform step, or "published_and_verified"; the progress
// line goes to `err`. config.json gets the saved id (a string) and version only after a matching read-back.
// Throws the messages of the failure table: the option error as "vellora publish classes <name>
// [projectPath]: <cause>", the read errors, "class source violates Vellora policy: ...", "cannot read
// <config.json>: <cause>" (before anything is sent), the evidence messages, the validation, gateway, token,
// look-up, validation, save and read-back failures, and "class published but local config id could not be
// updated: <cause>".
void PublishClassResourceWith(const ClassPublishSteps& steps, const std::vector<std::string>& args,
                              std::ostream& out, std::ostream& err, const std::string& cwd);

}  // namespace vellora::highcode
