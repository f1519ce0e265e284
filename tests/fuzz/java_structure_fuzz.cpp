// The Java structure policy over any source text.
#include "fuzz/fuzz_support.h"
#include "highcode/java_structure.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vellora;
  const std::string_view source = fuzz::Text(data, size);
  fuzz::Refusable([&] {
    highcode::JavaSourceStructurePolicy(source, "Demo");
    highcode::JavaFragmentTypePolicyViolations(source, "trigger");
  });
  return 0;
}
