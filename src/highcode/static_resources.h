// Static resources of a solvane project: records of the setup service (files that pages load).
#pragma once

#include "cli/invocation.h"

namespace vellora::highcode {

// vellora <verb> staticResource ...: loads the configuration of the project (`inv.cwd` for
// create, else the first argument when present and not empty) before the verb is looked at; a
// meridane project goes to the meridane static resources whatever the verb. Otherwise get, count,
// detail and delete post the generic body (CallGenericWithPrinter, module word "staticResource")
// to /api/staticResource/{list,count,detail,delete}; create <name> <filePath> posts {"name",
// "filePath"} (the path as text: nothing is read or uploaded) to /api/staticResource/save. The
// answer is printed as compact JSON whatever its business result.
// Throws: the configuration's failure, "vellora create staticResource <name> <filePath>",
// "unsupported staticResource action: <verb>", the generic call's or the request's failure.
void HandleStaticResource(const cli::Invocation& inv);

}  // namespace vellora::highcode
