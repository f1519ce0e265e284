// Client scripts: JavaScript that the platform's pages run, kept in a solvane project as
// frontend/scripts/<object>/<name>/ with <name>.js and config.json, saved and queried through the
// developer console's {head, body} envelope, whose head is the resolved configuration itself.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/invocation.h"

namespace vellora::highcode {

// vellora <verb> script ...:
//   create <object/name> [projectPath]   writes <name>.js (the main-function scaffold) and
//                                        config.json {"name": <name>}; prints nothing
//   publish <object/name> [projectPath]  posts config.json with "scriptContent" (the trimmed main
//                                        body of <name>.js) to /script/saveClientScript
//   get, pull, detail, pullList          CallDevConsoleScript
//   delete                               refused: the service has no delete
// A project argument is taken as it is when absolute, else from `inv.cwd`. Answers are printed
// as compact JSON. Throws, before anything is written or sent: "vellora <verb> script
// <object/name> [projectPath]" (no or more than two arguments), the ScriptPath, ScriptRoot and
// SafePath refusals, "script already exists; create never overwrites an existing resource", the
// file, ExtractMainBody and configuration failures, "delete script is not supported; nothing was
// deleted", "unsupported script action: <verb>"; then the request's failure. A create that fails
// half-way takes away what it created.
void HandleScript(const cli::Invocation& inv);

// The query of get, pull, detail and pullList: posts {} or the second argument read as a JSON
// object (label "<verb> script"; a plain word that is no JSON object sends {}) to
// /script/pageClientScript of the project in the first argument (missing or empty: `cwd`) and
// prints the answer. Throws the reading failure of an argument that looks like JSON or "@file",
// the configuration's failure or the request's.
void CallDevConsoleScript(const std::string& verb, const std::vector<std::string>& args, std::ostream& out,
                          const std::string& cwd);

// The text between the braces of the first "function main" in `script`, untrimmed. Quotes (',
// ", `) open strings in which braces do not count; a backslash skips the next byte, also outside
// strings; comments are not recognised. Throws "no function main($VLDK, obj) found", "main
// function has no body" or "main function braces are not balanced".
std::string ExtractMainBody(std::string_view script);

}  // namespace vellora::highcode
