// CSV and NDJSON records as the bulk data commands read them.
#include "data/bulk_records.h"
#include <nlohmann/json.hpp>

#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vellora;
  const std::string_view text = fuzz::Text(data, size);
  fuzz::Refusable([&] { data::ReadCSV(text, "fuzz").dump(); });
  fuzz::Refusable([&] { data::ReadNDJSON(text, "fuzz").dump(); });
  return 0;
}
