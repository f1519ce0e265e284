#include "command/command.h"

#include <exception>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

#include "base/files.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "command/invocation.h"
#include "command/lowcode_shortcut.h"
#include "command/route_query.h"
#include "docs/docs.h"
#include "governance/governance.h"
#include "modules/modules.h"
#include "openapi/openapi.h"
#include "projectlayout/projectlayout.h"
#include "projectoutputs/projectoutputs.h"
#include "provider/provider.h"
#include "target/doctor.h"
#include "testgovernance/doctor.h"
#include "testgovernance/testgovernance.h"
#include "vador/connection.h"
#include "vador/data_commands.h"
#include "vador/dispatcher.h"
#include "vador/domain_vocabulary.h"
#include "vador/shortcut.h"
#include "version/help.h"
#include "version/info.h"

namespace vellora::command {
namespace {

// The project of the doctors and the MetadataService routes: the third word as typed, else the
// working directory.
std::string ProjectPath(const Invocation& inv) { return inv.words.size() >= 3 ? inv.words[2] : inv.cwd; }

// The project of the data routes: the third word only when it names a project directory.
std::string DataProjectPath(const Invocation& inv) {
  return inv.words.size() >= 3 && vador::isProjectPath(inv.words[2]) ? inv.words[2] : inv.cwd;
}

// How a failed route reports its error: the information routes print the bare message, every
// other route frames it with the help hint.
enum class ErrorForm { kBare, kRouted };

struct Route {
  std::string_view verbs;           // V must be one of these words; "": any V
  std::string_view targets;         // S must be one of these words; "": any S
  bool (*also)(const Invocation&);  // a further condition; nullptr: none
  int (*run)(const Invocation&);    // returns the exit status or throws
  ErrorForm form;
};

// A package entry point as a route: success is status 0.
template <void (*handle)(const Invocation&)>
int Call(const Invocation& inv) {
  handle(inv);
  return 0;
}

constexpr std::string_view kInformationWords =
    "-h -v --h --v docs help -help stats --help doctor domain domains version -version --version changelog";
constexpr std::string_view kDoctorSubjects =
    "classes provider platform project-layout project-governance project-outputs test-governance";
constexpr std::string_view kDomainPlanVerbs = "plan mutate validate normalize draft-create";

// The routes in the order they are tried; the first that matches handles the command.
constexpr Route kRoutes[] = {
    // No words: the usage text, whose status is the command's.
    {"", "", [](const Invocation& inv) { return inv.words.empty(); },
     [](const Invocation& inv) { return version::Help(inv.out, inv.err); }, ErrorForm::kBare},
    {"doc", "", nullptr, Call<docs::Handle>, ErrorForm::kBare},
    // A single word: the information commands.
    {"", "", [](const Invocation& inv) { return inv.words.size() == 1; }, Call<version::Handle>,
     ErrorForm::kBare},
    {kInformationWords, "",
     [](const Invocation& inv) {
       return inv.target != "version" && !(inv.verb == "doctor" && InList(kDoctorSubjects, inv.target));
     },
     Call<version::Handle>, ErrorForm::kBare},
    {"init doctor", "project-layout", nullptr, Call<projectlayout::Handle>, ErrorForm::kRouted},
    {"doctor", "provider", nullptr,
     [](const Invocation& inv) {
       provider::WriteDoctor(ProjectPath(inv), inv.out);
       return 0;
     },
     ErrorForm::kRouted},
    {"doctor", "platform", nullptr,
     [](const Invocation& inv) {
       target::WriteDoctor(ProjectPath(inv), inv.out);
       return 0;
     },
     ErrorForm::kRouted},
    {"doctor", "project-governance", nullptr,
     [](const Invocation& inv) {
       governance::WriteDoctor(base::AbsPath(ProjectPath(inv), inv.cwd), inv.out);
       return 0;
     },
     ErrorForm::kRouted},
    {"init doctor", "project-outputs", nullptr, Call<projectoutputs::Handle>, ErrorForm::kRouted},
    {"init doctor", "test-governance", nullptr, Call<testgovernance::HandleAdoption>, ErrorForm::kRouted},
    {"advise decide record", "testing", nullptr, Call<testgovernance::Handle>, ErrorForm::kRouted},
    {"", "vador metadata", nullptr,
     [](const Invocation& inv) {
       provider::RequireVADOR(ProjectPath(inv));
       vador::Handle(inv);
       return 0;
     },
     ErrorForm::kRouted},
    {"", "", [](const Invocation& inv) { return vador::IsDataIndexDomain(inv.target); },
     [](const Invocation& inv) {
       provider::RequireDomain(DataProjectPath(inv), "dataIndex");
       vador::HandleDataIndexDomain(inv);
       return 0;
     },
     ErrorForm::kRouted},
    {"", "", [](const Invocation& inv) { return vador::IsDataBulkDomain(inv.target); },
     [](const Invocation& inv) {
       provider::RequireDomain(DataProjectPath(inv), "dataBulk");
       vador::HandleDataBulkDomain(inv);
       return 0;
     },
     ErrorForm::kRouted},
    // A MetadataService domain word after a plan verb reaches MetadataService in every build, as
    // the command "<verb> vador <domain> ...".
    {"", "",
     [](const Invocation& inv) {
       return InList(kDomainPlanVerbs, base::TrimSpace(inv.verb)) && vador::IsMetadataDomain(inv.target);
     },
     [](const Invocation& inv) {
       std::vector<std::string> words = {inv.verb, "vador"};
       words.insert(words.end(), inv.words.begin() + 1, inv.words.end());
       vador::Handle(Invocation::From(std::move(words), inv.out, inv.err, inv.cwd));
       return 0;
     },
     ErrorForm::kRouted},
    {"", "", [](const Invocation& inv) { return vador::IsLowCodeShortcut(inv.verb, inv.target); },
     Call<handleLowCodeShortcut>, ErrorForm::kRouted},
    {"", "openapi", nullptr, Call<openapi::Handle>, ErrorForm::kRouted},
    {"", "", nullptr, Call<modules::Handle>, ErrorForm::kRouted},
};

bool Matches(const Route& route, const Invocation& inv) {
  return InList(route.verbs, inv.verb) && InList(route.targets, inv.target) &&
         (route.also == nullptr || route.also(inv));
}

void Report(ErrorForm form, std::string_view message, std::ostream& err) {
  if (form == ErrorForm::kBare) {
    err << message << '\n';
  } else {
    err << "\n请查看帮助：vellora --help " << message << "\n\n";
  }
}

}  // namespace

int RouteOf(const std::vector<std::string>& words) {
  std::ostringstream discard;
  const Invocation inv = Invocation::From(words, discard, discard, "");
  int number = 1;
  for (const Route& route : kRoutes) {
    if (Matches(route, inv)) return number;
    ++number;
  }
  return number - 1;  // unreachable: the last route matches every command
}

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
  const Invocation inv = Invocation::From(words, out, err, std::move(dir));
  for (const Route& route : kRoutes) {
    if (!Matches(route, inv)) continue;
    try {
      return route.run(inv);
    } catch (const std::exception& e) {
      Report(route.form, e.what(), err);
      return 1;
    }
  }
  return 1;  // unreachable: the last route matches every command
}

}  // namespace vellora::command
