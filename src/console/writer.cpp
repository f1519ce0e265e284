/*
 * Sends UTF-8 text to a UTF-16 sink: the text is validated whole, cut into chunks, and each chunk
 * is converted and offered until the sink has taken all its units. Progress is counted in units
 * within a chunk but reported in bytes of finished chunks.
 */
#include "console/writer.h"

#include <algorithm>
#include <string>

#include "console/utf16.h"

namespace vellora::console {
namespace {

class Category : public std::error_category {
 public:
  const char* name() const noexcept override { return "console"; }
  std::string message(int e) const override {
    switch (static_cast<Errc>(e)) {
      case Errc::kInvalidUtf8:
        return "windows console output is not valid UTF-8";
      case Errc::kShortWrite:
        return "short write";
    }
    return "unknown console error";
  }
};

}  // namespace

std::error_code make_error_code(Errc e) {
  // One shared object, since error codes compare their categories by address.
  static const Category kCategory;
  return {static_cast<int>(e), kCategory};
}

WriteResult WindowsConsoleWriter::Write(std::string_view text) {
  if (text.empty()) return {};
  if (!ValidUtf8(text)) return {0, Errc::kInvalidUtf8};
  size_t written = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = ChunkEnd(text, start);
    std::u16string units = Utf8ToUtf16(text.substr(start, end - start));
    for (size_t done = 0; done < units.size();) {
      UnitWrite r = sink_.WriteUnits(units.data() + done, units.size() - done);
      if (r.failed) {
        // An error_code with value 0 would read as success.
        if (r.error_number == 0) return {written, std::make_error_code(std::errc::invalid_argument)};
        return {written, std::error_code(r.error_number, std::system_category())};
      }
      // Without this the loop would offer the same units forever.
      if (r.units == 0) return {written, Errc::kShortWrite};
      // Capped so that a sink reporting more than it was offered cannot push done past the end.
      done += std::min(r.units, units.size() - done);
    }
    written = end;
    start = end;
  }
  return {text.size(), {}};
}

std::ostream& PlatformWriter(std::ostream& stream) { return stream; }

}  // namespace vellora::console
