// Static resources of a meridane project, kept by the main application's staticResource Action:
// list, detail, delete, create (a resolved publish recorded in staticResource/<name>/config.json),
// update and download. Receipts print as one compact JSON line.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "config/config.h"

namespace vellora::highcode {

// Runs `verb` with `args` (the words after the module word; the project path first except for
// create) against `project` (the working directory for create), whose loaded configuration is
// `configuration`. Relative file and output paths are taken from `cwd`.
//   get, list        m=list
//   detail, delete   projectPath resourceId (never a blank id for delete)
//   create           name filePath [description]: the resolved publish; on a resolved id the
//                    record (name, description, contentType, sourceFile, id) is written; a failed
//                    write prints the receipt and then throws "Meridane publish resolved id <id>,
//                    but local config update failed: <cause>"
//   update           projectPath resourceId name filePath [description]; writes nothing locally
//   pull, download   projectPath resourceId outputPath; never replaces an existing file
// Throws the usage texts, the API-name refusal, "<config.json>: <cause>" for a record that is not a
// JSON object, "unsupported meridane staticResource action: <verb>" or the Action's failure.
void HandleMeridaneStaticResource(const std::string& verb, const std::vector<std::string>& args,
                                  const std::string& project, const config::Config& configuration,
                                  std::ostream& out, const std::string& cwd);

}  // namespace vellora::highcode
