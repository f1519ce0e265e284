// The JSON value types are compiled once, in instances.cpp, instead of in every file that uses
// them: with the sanitizers on, instantiating and generating their member functions was a third
// of a typical file's compile time. Every file sees this through the precompiled header; a file
// compiled without it still links, it only compiles those members again.
#pragma once

#include <nlohmann/json.hpp>

extern template class nlohmann::basic_json<>;
extern template class nlohmann::basic_json<nlohmann::ordered_map>;
extern template class nlohmann::detail::serializer<nlohmann::json>;
extern template class nlohmann::detail::serializer<nlohmann::ordered_json>;
