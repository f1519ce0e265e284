// JSON that becomes a request body. A key or text holding the bad bytes of a command-line word
// (base/words.h) is refused before anything is sent: the writer would put U+FFFD in their place
// and the request would name another resource. Text read from files and answers is written as
// the writer always writes it.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>

namespace vellora::jsonx {

// Throws vellora::Error(base::ForeignWordRefusal) for the first key or text of `value` that
// carries a command-line word's bad bytes; otherwise returns. Walks nothing when no such word
// was learned.
void CheckRequestValue(const nlohmann::json& value);
void CheckRequestValue(const nlohmann::ordered_json& value);

// Marshal (compact, HTML escaping) of `value` after CheckRequestValue.
std::string MarshalRequest(const nlohmann::json& value);
std::string MarshalRequest(const nlohmann::ordered_json& value);

}  // namespace vellora::jsonx
