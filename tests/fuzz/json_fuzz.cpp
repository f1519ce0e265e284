// The JSON reader, differentially: wherever the one-pass reader reads a text, the general path
// must read it too, to the same value (number kinds, key order and bytes of texts included).
// Parse itself must answer every input with a value or a vellora::Error.
#include <cstdio>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "fuzz/fuzz_support.h"
#include "jsonx/direct_reader.h"
#include "jsonx/jsonx.h"
#include "support/json_shape.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vellora;
  const std::string_view text = fuzz::Text(data, size);
  fuzz::Refusable([&] { jsonx::Parse(text); });
  nlohmann::json direct;
  if (!jsonx::ReadDirect(text, direct)) return 0;
  std::string general;
  try {
    general = test::JsonShape(jsonx::ParseGeneral(text));
  } catch (const Error& e) {
    std::fprintf(stderr, "the one-pass reader read what the general path refuses: %s\n", e.what());
    std::abort();
  }
  const std::string shape = test::JsonShape(direct);
  if (shape != general) {
    std::fprintf(stderr, "the two paths disagree:\none-pass %s\ngeneral  %s\n", shape.c_str(),
                 general.c_str());
    std::abort();
  }
  return 0;
}
