// The ordered JSON value type's members, compiled once here (see instances.h).
#include "jsonx/instances.h"

template class nlohmann::basic_json<nlohmann::ordered_map>;
template class nlohmann::detail::serializer<nlohmann::ordered_json>;
