// CSV and NDJSON records as the bulk data commands read them, then written as the commands send
// them.
#include <nlohmann/json.hpp>

#include "data/bulk_records.h"
#include "fuzz/fuzz_support.h"
#include "jsonx/writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vellora;
  const std::string_view text = fuzz::Text(data, size);
  fuzz::Refusable([&] { jsonx::Marshal(data::ReadCSV(text, "fuzz")); });
  fuzz::Refusable([&] { jsonx::Marshal(data::ReadNDJSON(text, "fuzz")); });
  return 0;
}
