// Field history of an object on a solvane tenant: read the trackable fields with their tracking
// state, replace the tracked set, or empty it, through the setup service.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "cli/invocation.h"

namespace vellora::modules {

// vellora <verb> fieldTracking <projectPath> <object|@tracking.json>. The configuration is loaded
// first. get/getList/candidates print the read-only view; update/save replace the tracked set by
// the document's trackedFields (ids or API names, matched without regard to case against the
// candidates); clear tracks nothing. A field that is no candidate or names one already taken
// fails before the save is sent. Throws the usage texts, "unsupported fieldTracking action: <verb>",
// the document's, configuration's or request's failure.
void HandleFieldTracking(const cli::Invocation& inv);

// The candidate rows of a read answer: from the answer, else its "data" object; in each, the first
// of fields/fieldlist/fieldList holding an object, else the objects of tracklist, trackList,
// typelist and typeList together.
std::vector<nlohmann::json> FieldTrackingRows(const nlohmann::json& answer);

// The read-only view of `answer` for `object` (already trimmed).
nlohmann::json NormalizeFieldTrackingResponse(const std::string& object, const nlohmann::json& answer);

}  // namespace vellora::modules
