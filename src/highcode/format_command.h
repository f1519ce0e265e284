// The `format` command of high-code Java sources and the formatting step before a publish.
#pragma once

#include <string>
#include <string_view>

#include "cli/invocation.h"
#include "highcode/java_format.h"

namespace vellora::highcode {

// Where one resource's Java source lives.
struct JavaResourceSource {
  std::string sourceFile;
  std::string resource;  // "classes", "trigger" or "timer"
  std::string base;      // last element of the name
};

// The source of `name` under the module word `module` (classes; trigger, triggers; timer,
// schedule) in `project`. Throws vellora::Error for another module word, and for a name that is
// absolute or holds an empty or ".." element or a backslash (nothing is read then).
// "vellora format <resource> <name> <project> --write" with the name and the project quoted for a
// shell when they hold anything but safe characters.
std::string JavaFormatRepairCommand(std::string_view resource, std::string_view name,
                                    std::string_view project);

JavaResourceSource JavaResourceSourceFile(std::string_view module, std::string_view name,
                                          const std::string& project);

// "vellora format <module> <name> [projectPath] [--check|--write]" and "vellora format highcode
// [projectPath] [--check]": `inv.target` is the module word as typed, `inv.rest` the arguments.
// Prints the result record, then throws when the check found work, the formatter or a file
// failed; usage errors throw before anything is read or printed.
void HandleJavaFormat(const cli::Invocation& inv);

// The project-wide read-only check of every high-code Java file (test classes aside).
void CheckHighCodeJavaFormat(const cli::Invocation& inv);

// Formats the resource's source in place before a publish; never fails: problems show in the
// record's status ("format_warning"), issues and repair command. `source_file` and `project` are
// shown as given (the project as the user typed it); a relative `source_file` is opened against
// `cwd` when that is given.
JavaFormatResult FormatJavaFileBeforePublish(const std::string& source_file, std::string_view resource,
                                             std::string_view name, std::string_view project,
                                             const std::string& cwd = "");

}  // namespace vellora::highcode
