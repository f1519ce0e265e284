// The ordered JSON value type's parser of strings and character pointers, compiled once here (see
// instances.h).
#include "jsonx/instances.h"

template class nlohmann::detail::lexer<nlohmann::ordered_json, vellora::jsonx::instances::StringInput>;
template class nlohmann::detail::lexer<nlohmann::ordered_json, vellora::jsonx::instances::PointerInput>;
template class nlohmann::detail::parser<nlohmann::ordered_json, vellora::jsonx::instances::StringInput>;
template class nlohmann::detail::parser<nlohmann::ordered_json, vellora::jsonx::instances::PointerInput>;
