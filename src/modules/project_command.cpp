/*
 * Handles the create project command: reads its options, works out the target folder and has the
 * project written there. HandleProject passes the words after the name to ProjectCreationOptions,
 * which takes them one option at a time through ProjectOption and stores them by way of
 * kOptionFields. Options are checked in full before the target is worked out or anything is
 * written.
 */
#include "modules/project_command.h"

#include <fmt/format.h>

#include <string_view>

#include "base/ascii.h"
#include "base/error.h"
#include "base/gotext.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "base/words.h"
#include "cli/invocation.h"
#include "console/guarded.h"

namespace vellora::modules {
namespace {

// Ties an option name to the ProjectOptions member it fills, so a new text option needs just a row
// in the table below.
struct OptionField {
  std::string_view name;
  std::string ProjectOptions::*field;
  // Set for values that are keywords, so --platform Meridane works like meridane; URLs and names
  // keep their case.
  bool lower_cased;
};

constexpr OptionField kOptionFields[] = {
    {"platform", &ProjectOptions::platform, true},
    {"execution-mode", &ProjectOptions::execution_mode, true},
    {"main-app-url", &ProjectOptions::main_app_url, false},
    {"username", &ProjectOptions::username, false},
    {"language", &ProjectOptions::language, false},
    {"metadata-service-url", &ProjectOptions::metadata_service_url, false},
};

bool StartsWithDashes(std::string_view word) { return word.substr(0, 2) == "--"; }

}  // namespace

// Reads the option at `index` in either form. "--language=en" uses one word; "--language en" also
// takes the next one and reports it through consumed.
ParsedOption ProjectOption(const std::vector<std::string>& words, size_t index) {
  const std::string word = base::TrimSpace(words.at(index));
  if (!StartsWithDashes(word)) throw Error(fmt::format("unexpected project argument {}", base::Quote(word)));
  ParsedOption parsed;
  const std::string rest = word.substr(2);
  // Splits at the first "=", so a value may contain more of them: "--username=a=b" gives a=b.
  const size_t eq = rest.find('=');
  if (eq != std::string::npos) {
    parsed.name = rest.substr(0, eq);
    parsed.value = base::TrimSpace(std::string_view(rest).substr(eq + 1));
    if (parsed.value.empty()) throw Error(fmt::format("--{} requires a value", parsed.name));
    return parsed;
  }
  parsed.name = rest;
  // A following word that begins with "--" is taken as the next option, not as a value; such a
  // value can be given with the "=" form.
  if (index + 1 >= words.size() || StartsWithDashes(base::TrimSpace(words[index + 1]))) {
    throw Error(fmt::format("--{} requires a value", parsed.name));
  }
  parsed.value = base::TrimSpace(words[index + 1]);
  parsed.consumed = 1;
  return parsed;
}

ProjectOptions ProjectCreationOptions(const std::vector<std::string>& words) {
  ProjectOptions options;
  options.platform = "solvane";
  bool meridane_only = false;
  for (size_t i = 0; i < words.size();) {
    ParsedOption parsed = ProjectOption(words, i);
    const OptionField* found = nullptr;
    for (const OptionField& f : kOptionFields) {
      if (f.name == parsed.name) found = &f;
    }
    if (found == nullptr) throw Error(fmt::format("unsupported project option --{}", parsed.name));
    // A repeated option overwrites the earlier value, so the last one counts.
    options.*(found->field) = found->lower_cased ? base::AsciiToLower(parsed.value) : parsed.value;
    // Noted here and judged after the loop, because --platform may come after the options that
    // depend on it.
    if (found->name != "platform") meridane_only = true;
    // Steps over the option and, in the two-word form, its value: with "--language en" at 0 the
    // next index is 2.
    i += 1 + parsed.consumed;
  }
  if (meridane_only && options.platform != "meridane") {
    throw Error("meridane project options require --platform meridane");
  }
  return options;
}

void HandleProject(const cli::Invocation& inv) {
  if (inv.verb != "create") cli::UnsupportedAction("project", inv.verb);
  if (inv.rest.empty() || base::TrimSpace(inv.rest[0]).empty()) {
    throw Error("vellora create project <name|.> [--platform solvane|meridane]");
  }
  const ProjectOptions options =
      ProjectCreationOptions(std::vector<std::string>(inv.rest.begin() + 1, inv.rest.end()));
  const std::string name = base::TrimSpace(inv.rest[0]);
  std::string target;
  // "." means the current folder itself, and the project then takes that folder's name.
  if (name == ".") {
    target = inv.cwd;
  } else if (base::IsAbsPath(name)) {
    target = name;
  } else {
    target = base::JoinPaths(inv.cwd, name);
  }
  // The folder the run creates is named by the word: its bytes would be written down as U+FFFD.
  if (name != ".") base::CheckForeignWord(base::PathBase(target));
  // The report is the command's result: one that did not arrive fails the command, and takes the
  // project away again.
  WriteProjectWithOptions(target, base::PathBase(target), options, [&] {
    inv.err << fmt::format("Created Vellora project: {}\n", target);
    if (options.platform == "meridane") {
      inv.err << "Meridane config created: replace mainAppUrl/username/password placeholders, then run "
                 "vellora doctor platform <projectPath> and vellora doctor provider <projectPath>.\n";
    } else {
      inv.err
          << "Compatibility check pending: provide VelloraDev/setupSvc and MetadataService config, then run "
             "vellora doctor provider <projectPath>.\n";
    }
    console::CheckWritten(inv.err);
  });
}

}  // namespace vellora::modules
