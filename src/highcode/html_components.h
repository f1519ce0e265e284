// HTML components of a solvane project: html/<apiName>/ with index.html and config.json, saved
// through the developer console with a plain JSON body carrying the plugin token.
#pragma once

#include "cli/invocation.h"

namespace vellora::highcode {

// vellora <verb> html ...:
//   create <apiName>                 writes html/<apiName>/index.html (an empty page) and
//                                    config.json {"apiName", "htmlLabel"} below `inv.cwd`; prints
//                                    nothing; never overwrites
//   publish <apiName> [projectPath]  posts config.json with "htmlContent" (index.html, untrimmed)
//                                    to BaseURL + "/devconsole/htmlComponent/saveHtmlComponent"
//                                    with the header accessToken = the configuration's
//                                    pluginToken, and prints the answer as compact JSON whatever
//                                    its business result (no token renewal)
// Throws, before anything is written or sent: "vellora create html <apiName>", "vellora publish
// html <apiName> [projectPath]", the CheckResourceName and SafePath refusals of the apiName,
// "<file> already exists; create never overwrites an existing resource", the file and
// configuration failures, the meridane refusal ("HTML component publish ..."), "unsupported html
// action: <verb>"; then "http <status>: <text>" or the transport's failure.
void HandleHTML(const cli::Invocation& inv);

}  // namespace vellora::highcode
