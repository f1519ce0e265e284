/*
 * Generates the member code of both JSON value types and their serializers, which the header
 * declares extern.
 */
#include "jsonx/instances.h"

template class nlohmann::basic_json<>;
template class nlohmann::basic_json<nlohmann::ordered_map>;
template class nlohmann::detail::serializer<nlohmann::json>;
template class nlohmann::detail::serializer<nlohmann::ordered_json>;
