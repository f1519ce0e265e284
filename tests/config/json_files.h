// JSON files in a test folder, written indented as the tool writes them.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "jsonx/writer.h"
#include "support/temp_dir.h"

namespace vellora::test {

inline void WriteJSON(const vellora::test::TempDir& dir, std::string_view rel, const nlohmann::json& value,
                      mode_t mode = 0644) {
  dir.Write(rel, jsonx::MarshalIndent(value), mode);
}

inline nlohmann::json ReadJSON(const vellora::test::TempDir& dir, std::string_view rel) {
  return nlohmann::json::parse(dir.Read(rel));
}

}  // namespace vellora::test
