// Shared reading of a JSON-object command argument and reading/writing of JSON-object files.
// All functions throw vellora::Error with the messages the commands print.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace vellora::jsonx {

// A command argument as a JSON object: "@path" reads the file (relative to `cwd`), otherwise the
// text is percent-decoded ("+" stays "+") and parsed. `label` names the argument in errors.
nlohmann::json ParseEncodedObject(std::string_view text, std::string_view label, const std::string& cwd);

// The JSON object in the file at `path`; a file holding null gives an empty object.
nlohmann::json ReadObjectFile(const std::string& path);

// Writes the object two-space-indented with a trailing newline (0644 for a new file; an existing
// file is rewritten in place and keeps its permissions).
void WriteObjectFile(const std::string& path, const nlohmann::json& object);

// As WriteObjectFile, but through a temporary ".vellora-config-*" file in the same folder that is
// flushed and renamed over `path`: readers see the old or the new content, never a part.
void WriteObjectFileAtomic(const std::string& path, const nlohmann::json& object);

}  // namespace vellora::jsonx
