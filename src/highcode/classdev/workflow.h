// The local class workflow commands: "doctor classes" and "prepare classes" report whether the
// compiler bundle, the JDK and the publish settings are in place, "validate classes" compiles
// one class locally, "test classes" is refused. Nothing here sends a request. Also what the class
// publish shares with them: the option parser and the class publish gateway of a configuration.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "cli/invocation.h"
#include "config/config.h"
#include "highcode/classdev/dev_environment.h"

namespace vellora::highcode {

// The module router's entry for doctor, prepare, validate and test with "classes"; `inv.rest`
// holds the words after the module word. Standard error is not written. doctor and prepare
// print the report and then throw "compiler is ready, but target Vellora gateway or publish
// authentication is not configured" or "standalone Vellora class compiler is not ready: <missing
// joined by "; ">" unless publishing is ready; validate prints the validation result and then
// throws its failure; test throws without printing; another verb throws "unsupported classes
// development action: <verb>". Option errors are thrown before anything is printed.
void HandleClassDev(const cli::Invocation& inv);

// Reads the class workflow options of `words`: "--compiler-home", "--java-home",
// "--validation-evidence" and "--project", each followed by its value (untrimmed) or joined with
// "=" (the rest of the trimmed word); a positional word is the project path. In the named form
// the last positional word wins; otherwise a second one fails. The project path starts as
// `default_project`, is made absolute against `cwd` and the blank homes are filled from the
// project's classDev settings. Throws "unknown classes option: <word>" for any other "--" word,
// an option name without a value, and a second positional word outside the named form.
ClassDevOptions ParseClassDevOptions(const std::vector<std::string>& words,
                                     const std::string& default_project, bool named, const std::string& cwd);

struct NamedClassDevOptions {
  std::string name;  // last path element of the first word, untrimmed
  ClassDevOptions options;
};

// The first word names the class; the others are read in the named form. Throws "class name is
// required" when there is no word or the first begins with "--", then the parser's errors.
NamedClassDevOptions ParseNamedClassDevOptions(const std::vector<std::string>& words,
                                               const std::string& default_project, const std::string& cwd);

// `options` with a blank compiler home or JDK home taken from classDev.compilerHome or
// classDev.javaHome of the active environment in the project's vellora-cli.config.json as
// written; unchanged when the file cannot be read.
ClassDevOptions FillClassDevOptionsFromProject(ClassDevOptions options);

struct ClassWorkflowGates {
  bool CompilerReady = false;
  bool FormatterReady = false;
  bool TargetGatewayConfigured = false;
  bool PublishAuthConfigured = false;
  bool PublishReady = false;
};

nlohmann::ordered_json ClassWorkflowGatesJSON(const ClassWorkflowGates& gates);

// The gates from the environment report and the project's configuration file as written (not
// resolved, not checked), with VELLORA_CLASS_PUBLISH_URL and VELLORA_ACCESS_TOKEN setting the
// gateway and the authentication gates.
ClassWorkflowGates DiscoverClassWorkflowGates(const ClassDevOptions& options, const ClassDevEnvironment& env);

// The base address of the class publish gateway of a resolved configuration: the first usable
// of VELLORA_CLASS_PUBLISH_URL, classPublishUrl and setupSvc, checked and used as it is; else
// baseUrl or apiSvc (the first with a scheme and a host) with its path completed to the
// gateway's setup path, query and fragment dropped. Throws ValidateClassPublishURL's error or
// "target Vellora class publish gateway is missing; configure VelloraDev/baseUrl or
// classPublishUrl".
std::string ClassPublishBaseURL(const config::Config& cfg);

// `text` trimmed and without trailing "/", when it is an http or https URL with a host; the
// parsed URL's text without trailing "/". Throws "invalid Vellora class publish gateway URL:
// <text as passed in>".
std::string ValidateClassPublishURL(std::string_view text);

}  // namespace vellora::highcode
