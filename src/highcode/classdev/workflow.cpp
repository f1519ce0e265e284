/*
 * Parses the options of the class commands, works out whether compiling and publishing are
 * possible, and reports the outcome as JSON. HandleClassDev picks a handler from a table by verb,
 * and Doctor and Validate parse their words first, so a bad option fails before any output.
 * Parsing ends by filling blank homes from the project's configuration; Doctor then passes the
 * finished options to environment discovery, and that result to the gates. Both handlers print
 * before they throw, so a failing run still delivers its details.
 */
#include "highcode/classdev/workflow.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <nlohmann/json.hpp>
#include <utility>

#include "base/env.h"
#include "base/error.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "console/guarded.h"
#include "highcode/classdev/validate.h"
#include "jsonx/writer.h"

namespace vellora::highcode {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// The options that take a value, and where it goes.
struct ValueOption {
  std::string_view name;
  std::string ClassDevOptions::*field;
};

// The parser walks this table and writes through the member pointer, so another string option
// needs only a row here and a field in ClassDevOptions.
constexpr ValueOption kValueOptions[] = {
    {"--compiler-home", &ClassDevOptions::compilerHome},
    {"--java-home", &ClassDevOptions::javaHome},
    {"--validation-evidence", &ClassDevOptions::validationEvidence},
    {"--project", &ClassDevOptions::projectPath},
};

[[noreturn]] void UnknownOption(std::string_view word) {
  throw Error(fmt::format("unknown classes option: {}", word));
}

// The active environment of a configuration file as written, or null when "use" names nothing
// that is an object.
const json* FindActiveEnvironment(const json& root) {
  // With {"use": "dev", "dev": {...}} this returns the address of the "dev" object. The pointer
  // leads into `root`, so the caller must keep that document alive and unchanged while using it.
  const std::string use = MapString(&root, "use");
  auto it = root.find(use);
  return it != root.end() && it->is_object() ? &*it : nullptr;
}

bool AnyNonBlank(const json* env, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    if (NonBlankMapValue(env, key)) return true;
  }
  return false;
}

bool AllNonBlank(const json* env, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    if (!NonBlankMapValue(env, key)) return false;
  }
  return true;
}

ordered_json BuildDoctorReport(const ClassDevEnvironment& env, const ClassWorkflowGates& gates,
                               const std::string& status) {
  ordered_json report = ordered_json::object();
  report["environment"] = ClassDevEnvironmentJSON(env);
  report["gates"] = ClassWorkflowGatesJSON(gates);
  report["javaFormatter"] = {{"indentSpaces", 4},
                             {"name", "vellora-kiv-layout"},
                             {"ready", true},
                             {"runtime", "builtin-kiv"},
                             {"style", "lightweight (4-space indentation)"},
                             {"version", "1"}};
  // A braced list of plain strings becomes a JSON array, while the lists of key and value pairs
  // around it become objects.
  report["nextCommands"] = {"vellora validate classes <ClassName> <projectPath>",
                            "vellora publish classes <ClassName> <projectPath>"};
  report["standalone"] = {{"mainSvcRequired", false},
                          {"mavenCacheRequired", false},
                          {"platformSourceRequired", false},
                          {"setupSvcRequired", false}};
  report["status"] = status;
  return report;
}

void Doctor(const cli::Invocation& inv) {
  const ClassDevOptions options = ParseClassDevOptions(inv.rest, inv.cwd, false, inv.cwd);
  const ClassDevEnvironment env = DiscoverClassDevEnvironment(options);
  ClassWorkflowGates gates = DiscoverClassWorkflowGates(options, env);
  // Gate discovery leaves this flag false. The formatter is built in, so it is set here, before
  // the report is built from the gates.
  gates.FormatterReady = true;
  // The strongest state is tested first. PublishReady already includes env.Ready, so testing
  // env.Ready first would report "compile_ready" even when publishing is possible.
  const char* status = gates.PublishReady ? "publish_ready" : env.Ready ? "compile_ready" : "blocked";
  jsonx::Print(inv.out, BuildDoctorReport(env, gates, status), jsonx::kIndentedUnescaped);
  console::CheckWritten(inv.out);
  if (gates.PublishReady) return;
  if (env.Ready)
    throw Error("compiler is ready, but target Vellora gateway or publish authentication is not configured");
  throw Error(
      fmt::format("standalone Vellora class compiler is not ready: {}", fmt::join(env.Missing, "; ")));
}

void Validate(const cli::Invocation& inv) {
  const NamedClassDevOptions parsed = ParseNamedClassDevOptions(inv.rest, inv.cwd, inv.cwd);
  ClassValidationOutcome outcome = ValidateClass(parsed.name, parsed.options);
  jsonx::Print(inv.out, ClassValidationResultJSON(outcome.result), jsonx::kIndentedUnescaped);
  console::CheckWritten(inv.out);
  // The failure travels inside the outcome as an exception pointer, which lets the result be
  // printed before the original exception continues to the caller.
  if (outcome.error) std::rethrow_exception(outcome.error);
}

[[noreturn]] void RefuseTest(const cli::Invocation&) {
  throw Error(
      "test classes is not part of the standalone compiler/publisher; it would introduce a main-svc runtime "
      "dependency");
}

constexpr cli::Row kClassDevRows[] = {
    {"test", "", RefuseTest},
    {"doctor prepare", "", Doctor},
    {"validate", "", Validate},
};

}  // namespace

void HandleClassDev(const cli::Invocation& inv) {
  const cli::Row* row = cli::Find(kClassDevRows, inv.verb, "");
  // `row` is dereferenced on the next line, so this call must not return.
  if (row == nullptr) cli::UnsupportedAction("classes development", inv.verb);
  row->handler(inv);
}

ClassDevOptions ParseClassDevOptions(const std::vector<std::string>& words,
                                     const std::string& default_project, bool named, const std::string& cwd) {
  ClassDevOptions options;
  options.projectPath = default_project;
  options.workingDir = cwd;
  for (size_t k = 0; k < words.size(); ++k) {
    const std::string word = base::TrimSpace(words[k]);
    bool taken = false;
    for (const ValueOption& option : kValueOptions) {
      // The next word is taken as the value whatever it looks like: "--project --java-home" sets
      // the project to "--java-home". An option name in last place has no value to take, matches
      // neither branch and ends as an unknown option below.
      if (word == option.name && k + 1 < words.size()) {
        options.*option.field = words[++k];
      } else if (word.starts_with(std::string(option.name) + "=")) {
        // The extra 1 skips the "=". For "--java-home=/opt/jdk" the name has 11 characters, so the
        // value starts at index 12 and is "/opt/jdk". When an option is repeated, the later value
        // replaces the earlier one.
        options.*option.field = word.substr(option.name.size() + 1);
      } else {
        continue;
      }
      taken = true;
      break;
    }
    if (taken) continue;
    if (word.starts_with("--")) UnknownOption(word);
    if (!named && options.projectPath != default_project) UnknownOption(word);
    options.projectPath = word;
  }
  // The path is saved as typed before it is made absolute. The absolute form has to be in place
  // before the last step, which reads the project's configuration through projectPath.
  options.projectTyped = options.projectPath;
  options.projectPath = base::AbsPath(options.projectPath, cwd);
  return FillClassDevOptionsFromProject(std::move(options));
}

NamedClassDevOptions ParseNamedClassDevOptions(const std::vector<std::string>& words,
                                               const std::string& default_project, const std::string& cwd) {
  if (words.empty() || words[0].starts_with("--")) throw Error("class name is required");
  std::vector<std::string> rest(words.begin() + 1, words.end());
  return {base::PathBase(words[0]), ParseClassDevOptions(rest, default_project, true, cwd)};
}

ClassDevOptions FillClassDevOptionsFromProject(ClassDevOptions options) {
  json root;
  try {
    root = config::Root(options.projectPath);
  } catch (const Error&) {
    return options;
  }
  const json* env = FindActiveEnvironment(root);
  if (env == nullptr) return options;
  auto dev = env->find("classDev");
  if (dev == env->end() || !dev->is_object()) return options;
  // A home given on the command line wins over the project's setting. One given as blank, such as
  // "--java-home=", counts as not given and is filled here.
  if (base::TrimSpace(options.compilerHome).empty()) options.compilerHome = MapString(&*dev, "compilerHome");
  if (base::TrimSpace(options.javaHome).empty()) options.javaHome = MapString(&*dev, "javaHome");
  return options;
}

ordered_json ClassWorkflowGatesJSON(const ClassWorkflowGates& gates) {
  return {{"compilerReady", gates.CompilerReady},
          {"formatterReady", gates.FormatterReady},
          {"targetGatewayConfigured", gates.TargetGatewayConfigured},
          {"publishAuthConfigured", gates.PublishAuthConfigured},
          {"publishReady", gates.PublishReady}};
}

ClassWorkflowGates DiscoverClassWorkflowGates(const ClassDevOptions& options,
                                              const ClassDevEnvironment& env) {
  ClassWorkflowGates gates;
  gates.CompilerReady = env.Ready;
  try {
    const json root = config::Root(options.projectPath);
    const json* active = FindActiveEnvironment(root);
    gates.TargetGatewayConfigured =
        AnyNonBlank(active, {"classPublishUrl", "baseUrl", "VelloraDev", "setupSvc", "apiSvc"});
    // One non-blank accessToken or VelloraDev is enough, whereas the login fields count only as a
    // full set: username and clientId without orgId leave the gate closed.
    gates.PublishAuthConfigured =
        AnyNonBlank(active, {"accessToken", "VelloraDev"}) ||
        AllNonBlank(active, {"username", "safetyMark", "clientId", "openSecretKey", "orgId"});
  } catch (const Error&) {
    // Without a readable configuration file neither gate is configured.
  }
  // The variables are read outside the try block, so they count even when the configuration could
  // not be read. They can only open a gate; a blank value leaves the configuration's result alone.
  if (!base::TrimSpace(base::Getenv("VELLORA_CLASS_PUBLISH_URL")).empty())
    gates.TargetGatewayConfigured = true;
  if (!base::TrimSpace(base::Getenv("VELLORA_ACCESS_TOKEN")).empty()) gates.PublishAuthConfigured = true;
  // Computed last because both the configuration and the variables may have changed its inputs.
  gates.PublishReady = gates.CompilerReady && gates.TargetGatewayConfigured && gates.PublishAuthConfigured;
  return gates;
}

}  // namespace vellora::highcode
