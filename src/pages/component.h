// The page component commands (module words pagecomponent, plugin and plugins): create, get,
// detail, pull, delete, publish, package and bind. Results go to standard output (get, detail); create, pull
// and delete write their lines on standard error. Project paths given on the command line are taken from the
// working directory and shown as typed.
#pragma once

#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/invocation.h"

namespace vellora::pages {

// Routes `inv.verb` (compared exactly) to its command, with `inv.rest` as the words after the
// module word (publish, package and bind: component_publish.h, component_bind.h).
// Throws "unsupported pagecomponent action: <verb>" for a verb without a command.
void HandlePageComponent(const cli::Invocation& inv);

// get [projectPath] [compName]: the tenant's components as one compact JSON array of summaries
// (null when there are none). Throws "Get PageComponent List Failed: <reason>" unless the
// answer's returnCode reads "200", or the configuration's or the request's error.
void PageComponentGet(const std::vector<std::string>& args, std::ostream& out, const std::string& cwd);

// detail <name> [id] [projectPath]: with a name, the local folder's record ({"name", "component",
// "compName", "compDesc", "id", "source", "config", "published", "fromLocal": true}); without a
// name but with an id, the platform record without compContentJs and compContentVue and with
// "fromLocal": false. Throws the usage text when both are blank, "pagecomponent not found in local
// directory <dir>: <cause>", "pagecomponent source not found: <cause>", a refusal of a name that
// is not one plain folder name, or the look-up's error.
void PageComponentDetail(const std::vector<std::string>& args, std::ostream& out, const std::string& cwd);

// delete <nameOrId> [projectPath]: deletes on the platform the id stored in the local folder
// <nameOrId> (when it is a plain folder name with a config.json holding one), else <nameOrId>
// itself; prints "Deleting pagecomponent (ID: <id>), please wait..." before and "Success!
// PageComponent (ID: <id>) deleted from server." after on `err`. The local folder stays. Throws
// the usage text, a config.json that is not a JSON object (before any request), "Delete
// PageComponent Failed: <reason>", or the configuration's or the request's error.
void PageComponentDelete(const std::vector<std::string>& args, std::ostream& err, const std::string& cwd);

// pull <nameOrId> [projectPath]: writes the platform record's files into
// frontend/pagecomponents/<folder>/ (folder: the server name without one leading "component-")
// and a new config.json, then prints "Success! PageComponent \"<folder>\" (ID: <id>) pulled to
// <dir>" on `err`. Every target is checked before anything is created or written: a folder that
// is not one plain name, or a file key that is absolute, holds a ".." part, names the folder
// itself or leads outside it (through a symbolic link too) stops the pull having written nothing.
void PageComponentPull(const std::vector<std::string>& args, std::ostream& err, const std::string& cwd);

// A member of a platform record that holds the component's files: the file map (a JSON object of
// texts, or its text), or the main file's text.
struct PageComponentSourceMember {
  std::string_view name;
  bool file_map;
};

// The members pull writes files from, in the order it reads them: the first that holds a file map
// or a text is written, through the server-text door.
std::span<const PageComponentSourceMember> PageComponentSourceMembers();

// The target of one pulled file key, as the platform's layout names it: one leading "./" dropped
// and "\" read as "/"; a key beginning with "../" maps to the project; one beginning with
// "frontend/", "backend/" or "sidecar/" (but not "frontend/pagecomponents/") to that path of the
// project; any other key to the component folder, after dropping "frontend/pagecomponents/",
// leading folder or server names, and leading segments whose comparison token equals theirs. The
// target is not checked here.
std::string ResolvePulledPageComponentFile(std::string_view key, const std::string& project,
                                           const std::string& component_dir, std::string_view folder,
                                           std::string_view server_name);

// True for a key that pull never writes: its base name is "package.json",
// "vellora-cli.config.js" or "vellora-cli.config.json".
bool ShouldSkipPulledPageComponentFile(std::string_view key);

}  // namespace vellora::pages
