// "vellora publish trigger <object/name> [projectPath]": checks and formats the local trigger
// source, requires config.json to bind it to an object and a timing, validates it remotely, saves
// the tp_sys_trigger record and records its id, API name and version in config.json.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace vellora::highcode {

// Prints the two-space-indented result on `out` ("published"; "blocked_remote_validation" before
// the validation error) and the progress line on `err`. The project is argument 2 unless blank
// or starting "--", else `cwd`. Throws, before reading anything: the usage without arguments;
// the CheckResourceName refusal of a name with "..", a backslash, an empty part or a leading
// "/"; the SafePath refusal. Then the read error of the source; "trigger source violates
// Vellora policy: <violations>"; "<config path>: <cause>" for a config.json that exists but is
// no JSON object; "trigger <base> is an unbound local scaffold: ..."; the configuration's load
// failure; the remote validation failure; "Publish Trigger Failed: ..."; after a successful
// save whose config.json could not be written, "trigger published but local config id could not
// be updated: <cause>" (the result is printed first). Meridane projects are handed to the main
// application after the binding check.
void PublishTrigger(const std::string& verb, const std::vector<std::string>& args, std::ostream& out,
                    std::ostream& err, const std::string& cwd);

}  // namespace vellora::highcode
