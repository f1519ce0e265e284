// One request from one endpoint-table row and the command's arguments.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/files.h"
#include "modules/request.h"

namespace vellora::modules {

// Posts the command's body to the `base` service at `path` and hands the answer to `printer`.
// `args` are the words after the module word: the first is the project path (missing or empty:
// `cwd`; a relative one is taken from `cwd`), the second, when not empty, the body, read as a JSON
// object under the label "<verb> <module>" ("@file", JSON text or percent-encoded JSON); later
// words are not read. A delete whose second word is a plain word (not "@...", not JSON) sends
// {"id": word, "<module>id": word}, the word as typed. The configuration is loaded after the body
// is read. Throws, before any request: "vellora delete <module> <projectPath> <id|encodedBodyJson>"
// for a delete without an id or body (missing, blank or "{}"), the labelled reading failure, the
// configuration's failure; then the printer's failure.
void CallGenericWithPrinter(std::string_view base, std::string_view path, const std::string& verb,
                            const std::string& module, ResponsePrinter printer,
                            const std::vector<std::string>& args, std::ostream& out, const std::string& cwd);

// The report modules' row: the body is the normalised report definition of the words after
// the project path ("@file" words read from `cwd`), posted with PostClass. Throws the body's
// failure before the configuration is loaded, then the configuration's and the post's.
void HandleReportShortcut(std::string_view base, std::string_view path, const std::string& verb,
                          const std::string& module, const std::vector<std::string>& args, std::ostream& out,
                          const std::string& cwd);

// The project path of a module command: the first word of `args` when there is one and it is not
// empty (taken from `cwd` when relative), otherwise `cwd`.
std::string ProjectPath(const std::vector<std::string>& args, const std::string& cwd);

// ProjectPath with the project as typed, for messages ("." stays "."); the working folder's path
// when no project was typed.
base::TypedPath TypedProjectPath(const std::vector<std::string>& args, const std::string& cwd);

}  // namespace vellora::modules
