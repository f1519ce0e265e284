// The JSON value types are compiled once, in the instances_*.cpp files, instead of in every file
// that uses them: with the sanitizers on, instantiating and generating their member functions was a
// third of a typical file's compile time. Every file sees this through the precompiled header; a file
// compiled without it still links, it only compiles those members again.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

extern template class nlohmann::basic_json<>;
extern template class nlohmann::basic_json<nlohmann::ordered_map>;
extern template class nlohmann::detail::serializer<nlohmann::json>;
extern template class nlohmann::detail::serializer<nlohmann::ordered_json>;

// The parser of text held in a string or named by a character pointer, the two inputs `parse` is
// given. The tests read every printed document with it: compiled here, it runs optimised under the
// sanitizers rather than unoptimised in each test file, and is compiled once.
namespace vellora::jsonx::instances {
using StringInput = nlohmann::detail::iterator_input_adapter<std::string::const_iterator>;
using PointerInput = nlohmann::detail::iterator_input_adapter<const char*>;
}  // namespace vellora::jsonx::instances
extern template class nlohmann::detail::lexer<nlohmann::json, vellora::jsonx::instances::StringInput>;
extern template class nlohmann::detail::lexer<nlohmann::json, vellora::jsonx::instances::PointerInput>;
extern template class nlohmann::detail::lexer<nlohmann::ordered_json, vellora::jsonx::instances::StringInput>;
extern template class nlohmann::detail::lexer<nlohmann::ordered_json, vellora::jsonx::instances::PointerInput>;
extern template class nlohmann::detail::parser<nlohmann::json, vellora::jsonx::instances::StringInput>;
extern template class nlohmann::detail::parser<nlohmann::json, vellora::jsonx::instances::PointerInput>;
extern template class nlohmann::detail::parser<nlohmann::ordered_json, vellora::jsonx::instances::StringInput>;
extern template class nlohmann::detail::parser<nlohmann::ordered_json, vellora::jsonx::instances::PointerInput>;
