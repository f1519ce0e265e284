/*
 * Decodes JSON text through jsonx, dropping the top-level members listed in kOperatorOnlyMembers.
 */
#include "livereplay/evidence/judged_read.h"

#include <nlohmann/json.hpp>

#include "jsonx/jsonx.h"

namespace vellora::livereplay::evidence {

nlohmann::json ParseJudged(std::string_view text) {
  return jsonx::ParseLeavingOut(text, kOperatorOnlyMembers);
}

}  // namespace vellora::livereplay::evidence
