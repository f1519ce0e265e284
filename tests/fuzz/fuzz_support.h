// What the fuzz targets share: the input as text, and a private folder for readers that take a
// file. A reader's refusal (vellora::Error) is an answer, not a finding; anything else that
// escapes, a crash, a hang or a sanitizer report is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/files.h"

namespace vellora::fuzz {

inline std::string_view Text(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// A folder of this process's own, made on first use, for the files a reader is given.
inline const std::string& Folder() {
  static const std::string folder = [] {
    const char* tmp = std::getenv("TMPDIR");
    return base::MakeTempDir(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp", "vellora-fuzz-*");
  }();
  return folder;
}

// Writes `text` to `rel` inside Folder() (parents made) and returns its path.
inline std::string Put(const std::string& rel, std::string_view text) {
  const std::string path = Folder() + "/" + rel;
  base::MakeDirs(path.substr(0, path.rfind('/')));
  base::WriteFile(path, text);
  return path;
}

// Runs `read`; a vellora::Error is the reader refusing the input.
template <class Read>
void Refusable(const Read& read) {
  try {
    read();
  } catch (const Error&) {
  }
}

}  // namespace vellora::fuzz
