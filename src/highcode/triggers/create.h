// The scaffold of a local trigger: backend/triggers/<object>/<Trigger>/ or
// backend/triggers/<Trigger>/ with the trigger source, its test class and config.json.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace vellora::highcode {

// "vellora create trigger <objectApi/TriggerName|TriggerName> [projectPath]": the project is
// argument 2 when present, not blank and not spec-like, else `cwd`. Writes <Trigger>.java,
// <Trigger>Test.java and config.json (folders 0755, files 0644) and prints "Created trigger
// resource: <folder>" on `err`. Throws, having written nothing: the usage without a name; "vellora
// create trigger requires <objectApi/TriggerName> (recommended) or <TriggerName> (compatibility)"
// for a name that is ".", absolute, of more than two elements, with an empty, "." or ".."
// element, or with a backslash; the SafePath refusal; "<file> already exists; create never
// overwrites an existing resource". A failed write takes away what this run created.
void CreateTriggerResource(const std::string& verb, const std::vector<std::string>& args, std::ostream& out,
                           std::ostream& err, const std::string& cwd);

}  // namespace vellora::highcode
