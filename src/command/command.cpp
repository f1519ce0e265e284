#include "command/command.h"

#include <fmt/format.h>

#include <exception>
#include <span>
#include <string_view>

#include "base/error.h"
#include "base/files.h"
#include "base/unicode.h"
#include "command/lowcode_shortcut.h"
#include "docs/docs.h"
#include "modules/modules.h"
#include "openapi/openapi.h"
#include "projectlayout/projectlayout.h"
#include "provider/provider.h"
#include "vador/connection.h"
#include "vador/data_commands.h"
#include "vador/dispatcher.h"
#include "vador/domain_vocabulary.h"
#include "vador/shortcut.h"
#include "version/help.h"
#include "version/info.h"

namespace vellora::command {
namespace {

// One command line: W, its first word V, its second S ("" when absent) and the words after the
// second R.
struct Command {
  const std::vector<std::string>& words;
  std::string verb;
  std::string target;
  std::vector<std::string> rest;
  std::ostream& out;
  std::ostream& err;
  std::string cwd;

  std::vector<std::string> AfterVerb() const {
    return {words.begin() + (words.empty() ? 0 : 1), words.end()};
  }

  // The project of the doctors and the MetadataService routes: the third word as typed, else the
  // working directory.
  std::string ProjectPath() const { return words.size() >= 3 ? words[2] : cwd; }

  // The project of the data routes: the third word only when it names a project directory.
  std::string DataProjectPath() const {
    return words.size() >= 3 && vador::isProjectPath(words[2]) ? words[2] : cwd;
  }
};

[[noreturn]] void Unsupported(const Command& c) {
  throw Error(fmt::format("unsupported command: vellora {} {}", c.verb, c.target));
}

// Runs a provider check. A decision that this build cannot make yet refuses the command instead
// of letting it through or reporting it as done.
template <class F>
void ProviderCheck(const Command& c, F check) {
  try {
    check();
  } catch (const provider::NotDecided&) {
    Unsupported(c);
  }
}

// How a failed route reports its error: the information routes print the bare message, every
// other route frames it with the help hint.
enum class ErrorForm { kBare, kRouted };

struct Route {
  std::span<const std::string_view> verbs;    // V must be one of these; empty: any V
  std::span<const std::string_view> targets;  // S must be one of these; empty: any S
  bool (*also)(const Command&);               // a further condition; nullptr: none
  int (*run)(const Command&);                 // returns the exit status or throws
  ErrorForm form;
};

constexpr std::string_view kDoc[] = {"doc"};
constexpr std::string_view kDoctor[] = {"doctor"};
constexpr std::string_view kInitOrDoctor[] = {"init", "doctor"};
constexpr std::string_view kTestingVerbs[] = {"advise", "decide", "record"};
constexpr std::string_view kInformationWords[] = {
    "-h",     "-v",     "--h",    "--v",     "docs",    "help",     "-help",     "stats",
    "--help", "doctor", "domain", "domains", "version", "-version", "--version", "changelog",
};
constexpr std::string_view kDoctorSubjects[] = {
    "classes",         "provider",        "platform", "project-layout", "project-governance",
    "project-outputs", "test-governance",
};
constexpr std::string_view kProjectLayout[] = {"project-layout"};
constexpr std::string_view kProvider[] = {"provider"};
constexpr std::string_view kPlatform[] = {"platform"};
constexpr std::string_view kProjectGovernance[] = {"project-governance"};
constexpr std::string_view kProjectOutputs[] = {"project-outputs"};
constexpr std::string_view kTestGovernance[] = {"test-governance"};
constexpr std::string_view kTesting[] = {"testing"};
constexpr std::string_view kMetadataTargets[] = {"vador", "metadata"};
constexpr std::string_view kDomainPlanVerbs[] = {"plan", "mutate", "validate", "normalize", "draft-create"};
constexpr std::string_view kOpenAPI[] = {"openapi"};

bool Contains(std::span<const std::string_view> words, std::string_view word) {
  for (std::string_view w : words) {
    if (w == word) return true;
  }
  return false;
}

// The routes in the order they are tried; the first that matches handles the command.
constexpr Route kRoutes[] = {
    // No words: the usage text, whose status is the command's.
    {{},
     {},
     [](const Command& c) { return c.words.empty(); },
     [](const Command& c) { return version::Help(c.out, c.err); },
     ErrorForm::kBare},
    {kDoc,
     {},
     nullptr,
     [](const Command& c) {
       docs::Handle(c.AfterVerb(), c.out);
       return 0;
     },
     ErrorForm::kBare},
    // A single word: the information commands.
    {{},
     {},
     [](const Command& c) { return c.words.size() == 1; },
     [](const Command& c) {
       version::Handle(c.verb, {}, c.out, c.err);
       return 0;
     },
     ErrorForm::kBare},
    {kInformationWords,
     {},
     [](const Command& c) {
       return c.target != "version" && !(c.verb == "doctor" && Contains(kDoctorSubjects, c.target));
     },
     [](const Command& c) {
       version::Handle(c.verb, c.AfterVerb(), c.out, c.err);
       return 0;
     },
     ErrorForm::kBare},
    {kInitOrDoctor, kProjectLayout, nullptr,
     [](const Command& c) {
       projectlayout::Handle(c.verb, c.rest, c.out, c.cwd);
       return 0;
     },
     ErrorForm::kRouted},
    {kDoctor, kProvider, nullptr,
     [](const Command& c) {
       ProviderCheck(c, [&] { provider::WriteDoctor(c.ProjectPath(), c.out); });
       return 0;
     },
     ErrorForm::kRouted},
    // The platform doctor, the governance doctor and the project-outputs and test-governance
    // scaffolds are not part of this build yet.
    {kDoctor, kPlatform, nullptr, [](const Command& c) -> int { Unsupported(c); }, ErrorForm::kRouted},
    {kDoctor, kProjectGovernance, nullptr, [](const Command& c) -> int { Unsupported(c); },
     ErrorForm::kRouted},
    {kInitOrDoctor, kProjectOutputs, nullptr, [](const Command& c) -> int { Unsupported(c); },
     ErrorForm::kRouted},
    {kInitOrDoctor, kTestGovernance, nullptr, [](const Command& c) -> int { Unsupported(c); },
     ErrorForm::kRouted},
    {kTestingVerbs, kTesting, nullptr, [](const Command& c) -> int { Unsupported(c); }, ErrorForm::kRouted},
    {{},
     kMetadataTargets,
     nullptr,
     [](const Command& c) {
       ProviderCheck(c, [&] { provider::RequireVADOR(c.ProjectPath()); });
       vador::Handle(c.verb, c.target, c.rest, c.out, c.cwd);
       return 0;
     },
     ErrorForm::kRouted},
    {{},
     {},
     [](const Command& c) { return vador::IsDataIndexDomain(c.target); },
     [](const Command& c) {
       ProviderCheck(c, [&] { provider::RequireDomain(c.DataProjectPath(), "dataIndex"); });
       vador::HandleDataIndexDomain(c.verb, c.rest, c.out, c.cwd);
       return 0;
     },
     ErrorForm::kRouted},
    {{},
     {},
     [](const Command& c) { return vador::IsDataBulkDomain(c.target); },
     [](const Command& c) {
       ProviderCheck(c, [&] { provider::RequireDomain(c.DataProjectPath(), "dataBulk"); });
       vador::HandleDataBulkDomain(c.verb, c.rest, c.out, c.cwd);
       return 0;
     },
     ErrorForm::kRouted},
    // A MetadataService domain word after a plan verb reaches MetadataService in every build.
    {{},
     {},
     [](const Command& c) {
       return Contains(kDomainPlanVerbs, base::TrimSpace(c.verb)) && vador::IsMetadataDomain(c.target);
     },
     [](const Command& c) {
       vador::Handle(c.verb, "vador", c.AfterVerb(), c.out, c.cwd);
       return 0;
     },
     ErrorForm::kRouted},
    {{},
     {},
     [](const Command& c) { return vador::IsLowCodeShortcut(c.verb, c.target); },
     [](const Command& c) {
       handleLowCodeShortcut(c.verb, c.target, c.rest, c.out, c.err, c.cwd);
       return 0;
     },
     ErrorForm::kRouted},
    {{},
     kOpenAPI,
     nullptr,
     [](const Command& c) {
       openapi::Handle(c.verb, c.rest, c.out, c.err, c.cwd);
       return 0;
     },
     ErrorForm::kRouted},
    {{},
     {},
     nullptr,
     [](const Command& c) {
       modules::Handle(Invocation::From(c.words, c.out, c.err, c.cwd));
       return 0;
     },
     ErrorForm::kRouted},
};

bool Matches(const Route& route, const Command& c) {
  if (!route.verbs.empty() && (c.words.empty() || !Contains(route.verbs, c.verb))) return false;
  if (!route.targets.empty() && (c.words.size() < 2 || !Contains(route.targets, c.target))) return false;
  return route.also == nullptr || route.also(c);
}

void Report(ErrorForm form, std::string_view message, std::ostream& err) {
  if (form == ErrorForm::kBare) {
    err << message << '\n';
  } else {
    err << "\n请查看帮助：vellora --help " << message << "\n\n";
  }
}

}  // namespace

int Run(const std::vector<std::string>& words, std::ostream& out, std::ostream& err, const std::string& cwd) {
  std::string dir = cwd;
  if (dir.empty()) {
    try {
      dir = base::CurrentDir();
    } catch (const std::exception& e) {
      err << "vellora: cannot resolve current directory: " << e.what() << '\n';
      return 1;
    }
  }
  Command c{words, "", "", {}, out, err, dir};
  if (!words.empty()) c.verb = words[0];
  if (words.size() >= 2) c.target = words[1];
  if (words.size() >= 3) c.rest.assign(words.begin() + 2, words.end());

  for (const Route& route : kRoutes) {
    if (!Matches(route, c)) continue;
    try {
      return route.run(c);
    } catch (const std::exception& e) {
      Report(route.form, e.what(), err);
      return 1;
    }
  }
  return 1;  // unreachable: the last route matches every command
}

}  // namespace vellora::command
