// Page layouts of a solvane tenant through the setup service: the plain forms (list, desktop
// detail and save) and the kind forms, where a kind word after the project path (row, hover,
// mobile, dynamic and the dynamic conditions and actions; pc re-dispatches) selects the layout
// family. Plain forms check their words and read their JSON before loading the settings; kind
// forms load the settings first. Every 2xx answer is printed as compact JSON.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <utility>

#include "cli/invocation.h"

namespace vellora::modules {

// vellora <verb> pagelayout <projectPath> [kind] ...; other plain verbs through the `pagelayout`
// rows of the endpoint table; "unsupported pagelayout action: <verb>" otherwise.
void HandlePageLayout(const cli::Invocation& inv);

// `text` read as an encoded JSON object under `label`; when that fails, raw JSON object text
// (whose "%" signs are no escapes) is accepted as it is, else the first error stands.
nlohmann::json ParsePageLayoutEncodedObject(std::string_view text, std::string_view label,
                                            const std::string& cwd);

// The layout text sent as layoutJson (compact, keys sorted, HTML-escaped, only `sections`) and
// the layout id to send: `layout_id_word`, else data.layoutid/data.layoutId, else the payload's
// own layoutid/layoutId. Throws the "invalid layout payload: ..." texts or "layoutId is required".
std::pair<std::string, std::string> NormalizePageLayoutJSON(const nlohmann::json& layout,
                                                            const std::string& layout_id_word);

}  // namespace vellora::modules
