// The trigger commands that read, delete and save tp_sys_trigger records from the command line.
// Each takes (verb, arguments after the module word, out, err, cwd); the first argument is the
// project path (empty: `cwd`). Solvane projects go to the setup service through TriggerRequest
// and print its answer as compact JSON; meridane projects are served by the main application.
// Nothing is printed by a failing command; usage failures come before any file or request.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace vellora::highcode {

// get: lists with an empty `sname`, or with the members of the JSON object argument 2, or with
// `sname` = argument 2 trimmed when it is not a JSON object ("@file" must read and parse).
void TriggerList(const std::string& verb, const std::vector<std::string>& args, std::ostream& out,
                 std::ostream& err, const std::string& cwd);

// pull, detail, pullList: resolves selector argument 2 and prints the detail answer. Throws the
// usage "vellora detail trigger <projectPath> <id|name|apiName>", the resolution failures, or
// "trigger %q resolved to %q but detail response contained no tp_sys_trigger record".
void TriggerDetail(const std::string& verb, const std::vector<std::string>& args, std::ostream& out,
                   std::ostream& err, const std::string& cwd);

// delete: resolves selector argument 2 and deletes that record. Throws the usage "vellora delete
// trigger <projectPath> <id|name|apiName>" or the resolution and request failures.
void TriggerDelete(const std::string& verb, const std::vector<std::string>& args, std::ostream& out,
                   std::ostream& err, const std::string& cwd);

// save, create (with a spec), update: saves the document argument 2 (JSON, percent-encoded JSON or
// "@file"). Throws "vellora <verb> trigger <projectPath> <encodedTriggerJson|@file>", the document's
// parse failure, "vellora update trigger requires spec.id", the sourceFile read failure,
// "meridane trigger sourceEncoded value is invalid: <cause>", or the request's failure.
void TriggerSaveSpec(const std::string& verb, const std::vector<std::string>& args, std::ostream& out,
                     std::ostream& err, const std::string& cwd);

}  // namespace vellora::highcode
