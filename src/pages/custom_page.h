// The customPage module commands over the developer console:
//   get|list [projectPath] [pageApi]        prints the array of page summaries (a blank filter
//                                            lists every page; an absent or empty project path is
//                                            the working directory)
//   detail <projectPath> <pageApi|id> [--payload]
//                                            prints the page's summary, or the update payload
//                                            that restores the page as it now stands
//   create <projectPath> <payload|@file>    validates and saves; prints the save report
//   update <projectPath> <pageApi|id> <payload|@file>
//                                            validates, merges into the current page, validates
//                                            again and saves; prints the save report
//   delete <projectPath> <pageApi|id>       prints {response, status "deleted", target as typed}
// Every output is one compact JSON line. Failures are thrown before anything is printed.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <ostream>
#include <string>
#include <string_view>

#include "base/files.h"
#include "cli/invocation.h"

namespace vellora::pages {

// Runs `inv.verb` on the customPage module; `inv.rest` are the words after the module word.
// Throws "unsupported customPage action: <verb>", the usage text of the verb when its words are
// missing (also for a delete with a blank selector: nothing is deleted without a target), the
// payload, validation and merge failures (before any request), and the request failures.
void HandleCustomPage(const cli::Invocation& inv);

// Saves `payload` in the project at `project`, checks the answer with "Save CustomPage Failed"
// and prints {current, pageApi, response, status "updated"}: pageApi is the first of the
// payload's pageApi and `selector` (trimmed), current the summary of that page read back, or {}
// when there is no name or the read-back fails. From the save's answer on, the page is named by
// the id it gives (a "data" object's "id", else its own "id", else the pageApi): a stop during
// the read-back names it with "vellora detail customPage <project> <id>" (httpclient::SavedRecord),
// and a read-back that fails says the same on `err`. Throws the configuration's, the conversion's
// and the save's failures, having printed nothing.
void CustomPageSave(const base::TypedPath& project, std::string_view selector, const nlohmann::json& payload,
                    std::ostream& out, std::ostream& err);

}  // namespace vellora::pages
