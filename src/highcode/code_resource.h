// The commands of the Java resources kept as one folder each under backend/: custom classes
// (module word classes) and timers (timer, schedule). create writes the scaffold; get, pullList,
// pull, detail and delete read or delete the platform record; publish of a timer goes to the
// timer publish.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/invocation.h"

namespace vellora::highcode {

// Runs `verb` for the resource kind `kind` ("classes" or "timer"), whose folder under backend/ is
// `directory` ("classes" or "schedule") and whose setup-service paths are "/api/<path_word>/..."
// (`path_word` "vlfag" or "vlPeak"). `args` are the words after the module word.
//
// Every verb but create and publish first loads the project (the first argument when present and
// not empty, else `cwd`): a meridane project is served by the meridane side and never reaches the
// setup service. Then:
//   get       project optional; posts {} or {"name": args[1]} to /list
//   pullList  as get, to /detail
//   pull, detail  project and name; posts {"name": args[1]} to /detail
//   delete    project and id; posts {"id": args[1]} to /delete
// and prints the answer as compact JSON whatever its business result; create runs
// CreateJavaResource with `err`; publish runs the timer publish.
// Throws: the configuration's failure, "vellora delete <kind> <projectPath> <id>" (also for a
// blank id), "vellora <verb> <kind> <projectPath> <name>", "unsupported <kind> action: <verb>",
// or the request's failure.
void HandleCodeResource(const std::string& verb, std::string_view kind, std::string_view directory,
                        std::string_view path_word, const std::vector<std::string>& args, std::ostream& out,
                        std::ostream& err, const std::string& cwd);

// The meridane side of the read and delete verbs of classes, timers and triggers (`kind`
// "classes", "timer" or "trigger"): loads the project (the first argument when not empty, else
// `cwd`); false for a solvane project, which the caller then serves; true when the meridane side
// took the verb. Throws the load error or the meridane side's failure.
bool MeridaneCodeRemoteServed(const std::string& verb, std::string_view kind,
                              const std::vector<std::string>& args, std::ostream& out,
                              const std::string& cwd);

// The module router's entries: classes ("classes", "classes", "vlfag") and timers ("timer",
// "schedule", "vlPeak").
void HandleClassResource(const cli::Invocation& inv);
void HandleTimerResource(const cli::Invocation& inv);

}  // namespace vellora::highcode
