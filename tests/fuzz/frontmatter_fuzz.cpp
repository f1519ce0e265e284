// The front matter of a Markdown document.
#include "fuzz/fuzz_support.h"
#include "governance/governance.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vellora;
  const std::string_view text = fuzz::Text(data, size);
  fuzz::Refusable([&] { governance::ParseFrontMatter(text); });
  return 0;
}
