#include "app/command.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

#include "app/lowcode_shortcut.h"
#include "app/modules_router.h"
#include "base/files.h"
#include "base/paths.h"
#include "base/redact.h"
#include "base/unicode.h"
#include "base/words.h"
#include "cli/invocation.h"
#include "config/config.h"
#include "console/guarded.h"
#include "data/commands.h"
#include "docs/docs.h"
#include "governance/governance.h"
#include "metadata/connection.h"
#include "metadata/domain_vocabulary.h"
#include "metadataverbs/dispatcher.h"
#include "openapi/openapi.h"
#include "projectlayout/projectlayout.h"
#include "projectoutputs/projectoutputs.h"
#include "provider/platform_doctor.h"
#include "provider/provider.h"
#include "secrets/secrets.h"
#include "shortcuts/shortcuts.h"
#include "testgovernance/doctor.h"
#include "testgovernance/testgovernance.h"
#include "version/help.h"
#include "version/info.h"

namespace vellora::app {
namespace {

// The project of the doctors: the third word as typed, else the working directory.
std::string ProjectPath(const cli::Invocation& inv) { return inv.words.size() >= 3 ? inv.words[2] : inv.cwd; }

// The project of the data routes: the third word only when it names a project directory.
std::string DataProjectPath(const cli::Invocation& inv) {
  return inv.words.size() >= 3 && metadata::IsProjectPath(inv.words[2]) ? inv.words[2] : inv.cwd;
}

// How a failed route reports its error: the information routes print the bare message, every
// other route frames it with the help hint.
enum class ErrorForm { kBare, kRouted };

// What a selected route does: runs, and reports a failure in its form.
struct RouteAction {
  int (*run)(const cli::Invocation&);  // returns the exit status or throws
  ErrorForm form;
  RouteName name;
};

// The routes match the words as typed; a route's `when` is a further condition.
using Route = cli::BasicRow<RouteAction>;

// A package entry point as a route: success is status 0.
template <void (*handle)(const cli::Invocation&)>
int Call(const cli::Invocation& inv) {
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
    {.handler = {[](const cli::Invocation& inv) { return version::Help(inv.out, inv.err); },
                 ErrorForm::kBare, RouteName::kUsage},
     .when = [](const cli::Invocation& inv) { return inv.words.empty(); }},
    {"doc", "", {Call<docs::Handle>, ErrorForm::kBare, RouteName::kDoc}},
    // A single word: the information commands.
    {.handler = {Call<version::Handle>, ErrorForm::kBare, RouteName::kOneWord},
     .when = [](const cli::Invocation& inv) { return inv.words.size() == 1; }},
    {.verbs = kInformationWords,
     .handler = {Call<version::Handle>, ErrorForm::kBare, RouteName::kInformation},
     .when =
         [](const cli::Invocation& inv) {
           return inv.target != "version" &&
                  !(inv.verb == "doctor" && cli::InList(kDoctorSubjects, inv.target));
         }},
    {"init doctor", "project-layout", {Call<projectlayout::Handle>, ErrorForm::kRouted, RouteName::kProjectLayout}},
    {"doctor",
     "provider",
     {[](const cli::Invocation& inv) {
        provider::WriteDoctor(ProjectPath(inv), inv.out);
        return 0;
      },
      ErrorForm::kRouted, RouteName::kDoctorProvider}},
    {"doctor",
     "platform",
     {[](const cli::Invocation& inv) {
        provider::WritePlatformDoctor(ProjectPath(inv), inv.out);
        return 0;
      },
      ErrorForm::kRouted, RouteName::kDoctorPlatform}},
    {"doctor",
     "project-governance",
     {[](const cli::Invocation& inv) {
        governance::WriteDoctor(base::AbsPath(ProjectPath(inv), inv.cwd), inv.out);
        return 0;
      },
      ErrorForm::kRouted, RouteName::kProjectGovernance}},
    {"init doctor", "project-outputs", {Call<projectoutputs::Handle>, ErrorForm::kRouted, RouteName::kProjectOutputs}},
    {"init doctor", "test-governance", {Call<testgovernance::HandleAdoption>, ErrorForm::kRouted, RouteName::kTestGovernance}},
    {"advise decide record", "testing", {Call<testgovernance::Handle>, ErrorForm::kRouted, RouteName::kTesting}},
    {"",
     "vador metadata",
     {[](const cli::Invocation& inv) {
        provider::RequireVADOR(provider::ConfigProject(inv.words.size() >= 3 ? inv.words[2] : "", inv.cwd),
                               inv.cwd);
        metadataverbs::Handle(inv);
        return 0;
      },
      ErrorForm::kRouted, RouteName::kMetadata}},
    {.handler = {[](const cli::Invocation& inv) {
                   provider::RequireDomain(DataProjectPath(inv), "dataIndex");
                   data::HandleDataIndexDomain(inv);
                   return 0;
                 },
                 ErrorForm::kRouted, RouteName::kDataIndex},
     .when = [](const cli::Invocation& inv) { return data::IsDataIndexDomain(inv.target); }},
    {.handler = {[](const cli::Invocation& inv) {
                   provider::RequireDomain(DataProjectPath(inv), "dataBulk");
                   data::HandleDataBulkDomain(inv);
                   return 0;
                 },
                 ErrorForm::kRouted, RouteName::kDataBulk},
     .when = [](const cli::Invocation& inv) { return data::IsDataBulkDomain(inv.target); }},
    // A MetadataService domain word after a plan verb (read trimmed) reaches MetadataService in
    // every build, as the command "<verb> vador <domain> ...".
    {.verbs = kDomainPlanVerbs,
     .handler = {[](const cli::Invocation& inv) {
                   std::vector<std::string> words = {inv.verb, "vador"};
                   words.insert(words.end(), inv.words.begin() + 1, inv.words.end());
                   metadataverbs::Handle(cli::Invocation::From(std::move(words), inv.out, inv.err, inv.cwd));
                   return 0;
                 },
                 ErrorForm::kRouted, RouteName::kMetadataPlan},
     .match = cli::Match::kTrimmed,
     .when = [](const cli::Invocation& inv) { return metadata::IsMetadataDomain(inv.target); }},
    {.handler = {Call<RouteShortcutByProvider>, ErrorForm::kRouted, RouteName::kShortcut},
     .when = [](const cli::Invocation& inv) { return shortcuts::IsLowCodeShortcut(inv.verb, inv.target); }},
    {"", "openapi", {Call<openapi::Handle>, ErrorForm::kRouted, RouteName::kOpenapi}},
    {"", "", {Call<HandleModuleCommand>, ErrorForm::kRouted, RouteName::kModule}},
};

void Report(ErrorForm form, std::string_view message, std::ostream& err) {
  if (form == ErrorForm::kBare) {
    err << message << '\n';
  } else {
    err << "\n请查看帮助：vellora --help " << message << "\n\n";
  }
}

}  // namespace

RouteName RouteOf(const std::vector<std::string>& words) {
  std::ostringstream discard;
  const cli::Invocation inv = cli::Invocation::From(words, discard, discard, "");
  const Route* route = cli::Find(kRoutes, inv);
  // The last route matches every command.
  return (route == nullptr ? std::end(kRoutes) - 1 : route)->handler.name;
}

namespace {

int RunRoute(const std::vector<std::string>& words, std::ostream& out, std::ostream& err,
             const std::string& cwd) {
  std::string dir = cwd;
  if (dir.empty()) {
    try {
      dir = base::CurrentDir();
    } catch (const std::exception& e) {
      err << "vellora: cannot resolve current directory: " << e.what() << '\n';
      return 1;
    }
  }
  const cli::Invocation inv = cli::Invocation::From(words, out, err, std::move(dir));
  const Route* route = cli::Find(kRoutes, inv);
  if (route == nullptr) return 1;  // unreachable: the last route matches every command
  try {
    return route->handler.run(inv);
  } catch (const console::WriteError& e) {
    // The result's own stream failed: the same words as any output that did not arrive.
    if (e.code() != EPIPE) err << e.what() << '\n';
    return 1;
  } catch (const std::exception& e) {
    // A library's own message never reaches the user.
    Report(route->handler.form, base::MessageOf(e), err);
    return 1;
  }
}

// True when a word of `words` is exactly "-h" or "--help".
bool AsksForHelp(const std::vector<std::string>& words) {
  return std::ranges::any_of(words, [](const std::string& word) { return word == "-h" || word == "--help"; });
}

}  // namespace

int Run(const std::vector<std::string>& words, std::ostream& out, std::ostream& err, const std::string& cwd) {
  // "-h" or "--help" anywhere asks for the usage, as "vellora help" prints it: never a name, an
  // id or an environment that a command would send, create or switch to.
  static const std::vector<std::string> kHelp = {"help"};
  const std::vector<std::string>& line = AsksForHelp(words) ? kHelp : words;
  // Words that are not valid UTF-8 are learned here, where every command line comes in, so that
  // the request and file-naming layers can refuse them wherever a handler puts them.
  base::LearnCommandWords(line);
  // ... and forgotten when the command ends, so that no later caller in the process sees them.
  struct ForgetWords {
    ~ForgetWords() { base::LearnCommandWords({}); }
  } forget_words;
  // Credentials are learned afresh by every command; both streams keep every one of them out of
  // what they pass on, and messages cannot drive the terminal.
  secrets::Forget();
  secrets::RegisterEnvironment();
  // The configuration file is read once for the whole command, whichever of its parts asks.
  const config::ConfigReads config_reads;
  console::GuardedStream guarded_out(out, {});
  console::GuardedStream guarded_err(err, {.escape_controls = true});
  guarded_err.tie(&guarded_out);
  guarded_err.setf(std::ios::unitbuf);
  int status = RunRoute(line, guarded_out, guarded_err, cwd);
  if (!guarded_out.Finish() && status == 0) {
    // Output that did not arrive is no success. A reader that went away (a closed pipe) ends the
    // command quietly, as it ends other tools.
    status = 1;
    if (guarded_out.error() != EPIPE) guarded_err << console::WriteError(guarded_out.error()).what() << '\n';
  }
  guarded_err.Finish();
  return status;
}

}  // namespace vellora::app
