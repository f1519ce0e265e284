// The Java formatter and its report of what it changed, over any source text.
#include "fuzz/fuzz_support.h"
#include "highcode/java_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vellora;
  const std::string_view source = fuzz::Text(data, size);
  fuzz::Refusable([&] {
    const std::string formatted = highcode::FormatJavaSource(source);
    highcode::JavaFormatDiffIssues(source, formatted);
  });
  return 0;
}
