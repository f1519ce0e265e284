#include "version/info.h"

#include <fmt/format.h>

#include <array>
#include <span>
#include <string_view>

#include "base/error.h"
#include "base/unicode.h"
#include "domaincatalog/domaincatalog.h"
#include "version/changelog.h"
#include "version/distribution.h"
#include "version/help.h"

namespace vellora::version {
namespace {

constexpr std::array<std::string_view, 5> kHelpWords = {"-h", "--h", "help", "-help", "--help"};
constexpr std::array<std::string_view, 5> kVersionWords = {"-v", "--v", "version", "-version", "--version"};

constexpr std::string_view kDomainsUsage = "usage: vellora domains [--category <name>] [--format json|table]";
constexpr std::string_view kDomainUsage = "usage: vellora domain <group-or-resource> [--format json|table]";

bool OneOf(std::string_view word, std::span<const std::string_view> words) {
  for (std::string_view w : words) {
    if (w == word) return true;
  }
  return false;
}

std::string FullVersion() { return kSkillVersion + CurrentDistribution().version_suffix; }

void WriteVersion(std::ostream& out) {
  out << fmt::format("\nvellora-cli-kiv version: {}\npackage: {}\ncompat vellora-cli version: {}\n\n",
                     FullVersion(), CurrentDistribution().package_name, kCompatVersion);
}

void WriteDoctorSummary(std::ostream& out) {
  const Distribution& dist = CurrentDistribution();
  out << "vellora doctor\n";
  out << "- runtime: kiv binary\n";
  out << "- version: " << FullVersion() << "\n";
  out << "- package: " << dist.package_name << "\n";
  out << "- default execution mode: " << dist.default_execution_mode << "\n";
  out << "- node/npm: not required by the Kiv skill runtime\n";
  out << "- pagecomponent publish: uploads an existing prebuilt UMD bundle and reports customPageReferences "
         "when readable\n";
}

void WriteDomainDetail(const std::vector<std::string>& rest, std::ostream& out) {
  if (rest.empty() || base::TrimSpace(rest[0]).empty()) throw Error(std::string(kDomainUsage));
  std::vector<std::string> options(rest.begin() + 1, rest.end());
  std::string format = parseDomainDetailArgs(options);
  domaincatalog::WriteDetailWithFormat(out, rest[0], format);
}

void WriteDomainList(const std::vector<std::string>& rest, std::ostream& out) {
  DomainListArgs args = parseDomainListArgs(rest);
  domaincatalog::WriteListWithOptions(out, args.category, args.format);
}

}  // namespace

void Handle(const std::string& word, const std::vector<std::string>& rest, std::ostream& out,
            std::ostream& err) {
  std::string trimmed = base::TrimSpace(word);
  bool help = OneOf(trimmed, kHelpWords);
  bool version = OneOf(trimmed, kVersionWords);
  if (version || (!help && word == "get")) {
    WriteVersion(out);
  } else if (help) {
    // The catalog failure line is already on `err`; asking for help still succeeds.
    Help(out, err);
  } else if (word == "docs") {
    out << "Use: vellora doc [list | <module> [introduction|devguide]]\n";
  } else if (word == "stats") {
    out << "Command stats are not collected in the Kiv offline skill.\n";
  } else if (word == "doctor") {
    WriteDoctorSummary(out);
  } else if (word == "domain") {
    WriteDomainDetail(rest, out);
  } else if (word == "domains") {
    WriteDomainList(rest, out);
  } else if (word == "changelog") {
    WriteChangelog(err);
  } else {
    throw Error("version: unsupported command " + word);
  }
}

DomainListArgs parseDomainListArgs(const std::vector<std::string>& words) {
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

std::string parseDomainDetailArgs(const std::vector<std::string>& words) {
  if (words.empty()) return "json";
  if (words.size() == 2 && base::TrimSpace(words[0]) == "--format") {
    std::string format = base::ToLower(base::TrimSpace(words[1]));
    if (format == "json" || format == "table") return format;
  }
  throw Error(std::string(kDomainUsage));
}

}  // namespace vellora::version
