// The project's layout registry (docs/project-layout.json), loaded and checked.
#include "fuzz/fuzz_support.h"
#include "projectlayout/projectlayout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vellora;
  fuzz::Put("docs/project-layout.json", fuzz::Text(data, size));
  projectlayout::Load(fuzz::Folder());
  return 0;
}
