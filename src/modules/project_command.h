// The module word `project`: create project <name|.> [options].
#pragma once

#include <string>
#include <vector>

#include "cli/invocation.h"
#include "modules/project_scaffold.h"

namespace vellora::modules {

// create project: the first word of `inv.rest` is the target ("." the working directory, an
// absolute path as it is, anything else below `inv.cwd`), the words after it its options. Writes
// the project and two report lines on `inv.err`; nothing on `inv.out`. Throws "unsupported
// project action: <verb>", "vellora create project <name|.> [--platform solvane|meridane]", the
// option errors or the scaffold's failure.
void HandleProject(const cli::Invocation& inv);

// The option words after the project name. Throws "unexpected project argument \"w\"", "--<name>
// requires a value", "unsupported project option --<name>", "meridane project options require
// --platform meridane".
ProjectOptions ProjectCreationOptions(const std::vector<std::string>& words);

// One option at `words[index]`: `--name=value` or `--name value` (a next word beginning with
// "--" is no value; a blank one is an empty value).
struct ParsedOption {
  std::string name;
  std::string value;
  size_t consumed = 0;  // further words the value took: 0 or 1
};
ParsedOption ProjectOption(const std::vector<std::string>& words, size_t index);

}  // namespace vellora::modules
