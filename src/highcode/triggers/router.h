// The verbs of the trigger commands (module words trigger and triggers): which trigger command
// serves a verb, and with which arguments.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/invocation.h"

namespace vellora::highcode {

// True when the trimmed `arg` begins with "{", "%7B", "%7b" or "@": a trigger spec (JSON text,
// percent-encoded JSON or "@file") rather than a name or a project path.
bool LooksLikeTriggerSpec(std::string_view arg);

enum class TriggerTarget {
  kList,            // get
  kDetail,          // pull, detail, pullList
  kDelete,          // delete
  kSaveSpec,        // save, update, and create with a spec
  kCreateResource,  // create of a local trigger folder
  kPublish,         // publish
};

struct TriggerRoute {
  TriggerTarget target;
  std::vector<std::string> args;  // the arguments the target receives
};

// The command serving `verb` with the words after the module word. create takes a spec when its
// only argument looks like one (then with the arguments {cwd, spec}) or when its second does
// (arguments unchanged); otherwise it creates a local trigger. Throws "unsupported trigger
// action: <verb>".
TriggerRoute RouteTrigger(const std::string& verb, const std::vector<std::string>& args,
                          const std::string& cwd);

// The module router's entry: routes `inv.verb` and runs the trigger command. Throws the routing
// refusal or the command's failure.
void HandleTrigger(const cli::Invocation& inv);

}  // namespace vellora::highcode
