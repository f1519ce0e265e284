#include "version/info.h"

#include <fmt/format.h>

#include <ostream>
#include <string_view>

#include "base/error.h"
#include "base/unicode.h"
#include "cli/distribution.h"
#include "console/guarded.h"
#include "domaincatalog/domaincatalog.h"
#include "version/changelog.h"
#include "version/help.h"

namespace vellora::version {
namespace {

using cli::Invocation;
using cli::Row;

constexpr std::string_view kDomainsUsage = "usage: vellora domains [--category <name>] [--format json|table]";
constexpr std::string_view kDomainUsage = "usage: vellora domain <group-or-resource> [--format json|table]";

std::string FullVersion() { return kSkillVersion + cli::CurrentDistribution().version_suffix; }

void WriteVersion(const Invocation& inv) {
  inv.out << fmt::format("\nvellora-cli-kiv version: {}\npackage: {}\ncompat vellora-cli version: {}\n\n",
                         FullVersion(), cli::CurrentDistribution().package_name, kCompatVersion);
}

// The catalog failure line is already on `err`; asking for help still succeeds.
void WriteHelp(const Invocation& inv) { Help(inv.out, inv.err); }

void WriteDocsPointer(const Invocation& inv) {
  inv.out << "Use: vellora doc [list | <module> [introduction|devguide]]\n";
}

void WriteStats(const Invocation& inv) {
  inv.out << "Command stats are not collected in the Kiv offline skill.\n";
}

void WriteDoctorSummary(const Invocation& inv) {
  const cli::Distribution& dist = cli::CurrentDistribution();
  std::ostream& out = inv.out;
  out << "vellora doctor\n";
  out << "- runtime: kiv binary\n";
  out << "- version: " << FullVersion() << "\n";
  out << "- package: " << dist.package_name << "\n";
  out << "- default execution mode: " << dist.default_execution_mode << "\n";
  out << "- node/npm: not required by the Kiv skill runtime\n";
  out << "- pagecomponent publish: uploads an existing prebuilt UMD bundle and reports customPageReferences "
         "when readable\n";
}

void WriteDomainDetail(const Invocation& inv) {
  std::vector<std::string> rest = inv.AfterVerb();
  if (rest.empty() || base::TrimSpace(rest[0]).empty()) throw Error(std::string(kDomainUsage));
  std::vector<std::string> options(rest.begin() + 1, rest.end());
  std::string format = ParseDomainDetailArgs(options);
  domaincatalog::WriteDetailWithFormat(inv.out, rest[0], format);
}

void WriteDomainList(const Invocation& inv) {
  DomainListArgs args = ParseDomainListArgs(inv.AfterVerb());
  domaincatalog::WriteListWithOptions(inv.out, args.category, args.format);
}

// The changelog is the command's result although it goes to standard error: one that did not
// arrive is a failure.
void WriteChangelogRow(const Invocation& inv) {
  WriteChangelog(inv.err);
  console::CheckWritten(inv.err);
}

// The help and version words are recognised after trimming; every other information word only
// as typed.
constexpr Row kRows[] = {
    {.verbs = "-h --h help -help --help", .handler = WriteHelp, .match = cli::Match::kTrimmed},
    {.verbs = "-v --v version -version --version", .handler = WriteVersion, .match = cli::Match::kTrimmed},
    {"get", "", WriteVersion},
    {"docs", "", WriteDocsPointer},
    {"stats", "", WriteStats},
    {"doctor", "", WriteDoctorSummary},
    {"domain", "", WriteDomainDetail, kDomainUsage},
    {"domains", "", WriteDomainList, kDomainsUsage},
    {"changelog", "", WriteChangelogRow},
};

}  // namespace

void Handle(const Invocation& inv) {
  const Row* row = cli::Find(kRows, inv);
  if (row == nullptr) cli::UnsupportedWord("version", inv.verb);
  row->handler(inv);
}

DomainListArgs ParseDomainListArgs(const std::vector<std::string>& words) {
  DomainListArgs args{"", "json"};
  for (size_t i = 0; i < words.size(); i += 2) {
    std::string option = base::TrimSpace(words[i]);
    if (i + 1 >= words.size() || (option != "--format" && option != "--category")) {
      throw Error(std::string(kDomainsUsage));
    }
    std::string value = base::TrimSpace(words[i + 1]);
    if (option == "--format") {
      args.format = base::ToLower(value);
    } else {
      if (value.empty()) throw Error(std::string(kDomainsUsage));
      args.category = value;
    }
  }
  if (args.format != "json" && args.format != "table") throw Error(std::string(kDomainsUsage));
  return args;
}

std::string ParseDomainDetailArgs(const std::vector<std::string>& words) {
  if (words.empty()) return "json";
  if (words.size() == 2 && base::TrimSpace(words[0]) == "--format") {
    std::string format = base::ToLower(base::TrimSpace(words[1]));
    if (format == "json" || format == "table") return format;
  }
  throw Error(std::string(kDomainUsage));
}

}  // namespace vellora::version
