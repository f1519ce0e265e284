#include "jsonx/instances.h"

template class nlohmann::basic_json<>;
template class nlohmann::basic_json<nlohmann::ordered_map>;
template class nlohmann::detail::serializer<nlohmann::json>;
template class nlohmann::detail::serializer<nlohmann::ordered_json>;

template class nlohmann::detail::lexer<nlohmann::json, vellora::jsonx::instances::StringInput>;
template class nlohmann::detail::lexer<nlohmann::json, vellora::jsonx::instances::PointerInput>;
template class nlohmann::detail::lexer<nlohmann::ordered_json, vellora::jsonx::instances::StringInput>;
template class nlohmann::detail::lexer<nlohmann::ordered_json, vellora::jsonx::instances::PointerInput>;
template class nlohmann::detail::parser<nlohmann::json, vellora::jsonx::instances::StringInput>;
template class nlohmann::detail::parser<nlohmann::json, vellora::jsonx::instances::PointerInput>;
template class nlohmann::detail::parser<nlohmann::ordered_json, vellora::jsonx::instances::StringInput>;
template class nlohmann::detail::parser<nlohmann::ordered_json, vellora::jsonx::instances::PointerInput>;
