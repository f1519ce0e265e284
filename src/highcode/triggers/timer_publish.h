// "vellora publish timer <name> [projectPath]": checks, formats, validates and saves one timer
// through the setup service, and records the platform id and version in its config.json.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace vellora::highcode {

// Publishes the timer named by args[0] (the last element is the timer N; the whole argument,
// checked with CheckResourceName before any file is read, is its folder under
// backend/<directory>/). The project is args[1] unless it is blank or begins with "--", else
// `cwd`. The whole N.java must pass the whole-class rule (its warnings go to `err` as "Vellora
// timer source warning: <w>") and the trimmed marked body the fragment rule; the file is then
// formatted in place and its marked body, trimmed, is validated at and saved to the setup service
// ("/api/<path_word>/validate" with one token renewal, then "/save"). An id in the save answer is
// written into config.json with the version (the saved record's detail version, else the one
// sent). Prints on `out` (jsonx::kIndentedUnescaped) the record "published", or before failing
// "blocked_remote_validation" or "publish_failed"; the progress line goes to `err`. A meridane
// project is handed to the meridane publish after the local steps.
// Throws: "vellora publish <resource> <name>" without arguments; the name refusal; the read
// error of N.java; "timer source violates Vellora policy: <violations>"; "cannot read
// <config.json>: <cause>" (unreadable or not an object, before anything is sent); the
// configuration's failure; the validation's or the save request's failure; "Vellora timer save
// failed: <message>; responseBody=<answer>"; after "published" was printed, "timer published but
// local config id could not be updated: <cause>".
void PublishJavaResource(std::string_view directory, std::string_view path_word,
                         const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                         const std::string& cwd);

}  // namespace vellora::highcode
