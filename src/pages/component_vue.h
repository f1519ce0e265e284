// Reading a page component's .vue source without any JavaScript tooling: the object that its
// data() returns, found by fixed patterns and turned from an object literal into JSON by a fixed
// set of text rules, then completed with the editor's default settings. Every step is linear in
// the size of the source.
#pragma once

#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace vellora::pages {

// The body of the first <script> block (any case, over line ends) whose attributes hold no
// "src=" (any case) and whose body contains "export default"; "" when there is none.
std::string ExtractPageComponentScript(std::string_view source);

// The object that data() returns (data(), data: function(), data: () => with a block body; no
// word boundary before "data"), from the first "return" after the body's brace and the first "{"
// after that return, converted by ParseJSObjectLiteral. Throws "cannot find script export default
// in vue file", "cannot find data function", "cannot find data return statement", "cannot find
// data return object", the ExtractBalancedJSObject errors or the conversion's error.
nlohmann::json ParsePageComponentVueData(std::string_view source);

// The componentInfo object alone: the first "componentInfo" anywhere in the source, the first "{"
// after it, that balanced object converted; nullopt on any failure.
std::optional<nlohmann::json> ParsePageComponentInfo(std::string_view source);

// The text of the object literal that starts at byte `start` (braces inside strings and comments
// do not count), both braces included. Throws "object does not start with {" or "object braces
// are not balanced".
std::string ExtractBalancedJSObject(std::string_view text, size_t start);

// An object literal as a JSON object, in four passes: comments removed, single-quoted strings
// double-quoted (content unchanged), bare keys after "," or "{" quoted, trailing commas dropped;
// then the text is read as JSON (null gives {}). Throws the reader's error, or "expected a JSON
// object, found an array" (and the like) for JSON of another kind.
nlohmann::json ParseJSObjectLiteral(std::string_view literal);

// `text` without its // and /* */ comments (strings of ', " and ` kept whole, escapes included);
// a line comment's ending line break stays; an unended comment removes the rest.
std::string StripJSComments(std::string_view text);

// Adds, in place, propObj and propOption when propObj is not a key, events and eventsOption when
// events is not a key, style and styleOption when style is not a key (a null value counts as
// present). An existing propOption, eventsOption or styleOption is then replaced.
void FillPageComponentDefaults(nlohmann::json& vue_data);

}  // namespace vellora::pages
