// The writers that all output goes through. A console that takes UTF-16 text gets it through
// WindowsConsoleWriter; every other stream gets the bytes unchanged. This system has no such
// console, so PlatformWriter always answers with the stream itself.
#pragma once

#include <cstddef>
#include <ostream>
#include <string_view>
#include <system_error>

namespace vellora::console {

// The console writer's own failures.
enum class Errc {
  kInvalidUtf8 = 1,  // "windows console output is not valid UTF-8"
  kShortWrite,       // "short write"
};
std::error_code make_error_code(Errc e);

// Outcome of one console call.
struct UnitWrite {
  size_t units = 0;      // units written when the call succeeded
  bool failed = false;   // the call reported failure
  int error_number = 0;  // the system's error number of a failed call (may be 0)
};

// A console that accepts UTF-16 text.
class Sink {
 public:
  virtual ~Sink() = default;
  // Writes up to `n` units starting at `units`.
  virtual UnitWrite WriteUnits(const char16_t* units, size_t n) = 0;
};

struct WriteResult {
  size_t count = 0;       // bytes of the buffer consumed
  std::error_code error;  // empty on success
};

// Writes UTF-8 text to a Sink as UTF-16, at most kMaxChunkBytes of text per call.
class WindowsConsoleWriter {
 public:
  explicit WindowsConsoleWriter(Sink& sink) : sink_(sink) {}

  // Writes all of `text`. An empty text writes nothing. Text that is not valid UTF-8 is refused
  // whole: count 0, Errc::kInvalidUtf8. When a console call fails the count is the bytes
  // of the chunks written completely before it, and the error is std::errc::invalid_argument for
  // a failure with error number 0, that error number (system category) otherwise, or
  // Errc::kShortWrite when the call wrote nothing. On success the count is text.size().
  WriteResult Write(std::string_view text);

 private:
  Sink& sink_;
};

// The writer for `stream`: here never a console, so `stream` itself, whose bytes pass unchanged.
std::ostream& PlatformWriter(std::ostream& stream);

}  // namespace vellora::console

// clang-format off
template <> struct std::is_error_code_enum<vellora::console::Errc> : std::true_type {};
// clang-format on
