// The HTML answers of the meridane pages: entities, attributes and the shown text.
#include "fuzz/fuzz_support.h"
#include "meridaneaction/html.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vellora;
  const std::string_view html = fuzz::Text(data, size);
  fuzz::Refusable([&] {
    meridaneaction::DecodeEntities(html);
    meridaneaction::ParseAttributes(html);
    meridaneaction::NormalizedText(html);
  });
  return 0;
}
