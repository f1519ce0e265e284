// The JSON value type's members, compiled once here (see instances.h). The instantiations are
// split over four files, each compiled on its own, so that they build in parallel.
#include "jsonx/instances.h"

template class nlohmann::basic_json<>;
template class nlohmann::detail::serializer<nlohmann::json>;
