// The replay packet built from an operator's parity matrix file.
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "fuzz/fuzz_support.h"
#include "jsonx/writer.h"
#include "livereplay/contract/parity_matrix.h"
#include "livereplay/packet/packet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vellora;
  // BuildPacket is handed the folder alone, so the matrix path reaches it through the environment
  // variable set before the call; the final 1 overwrites the value left by the previous input.
  const std::string matrix = fuzz::Put("matrix.json", fuzz::Text(data, size));
  ::setenv(livereplay::contract::kParityMatrixVariable, matrix.c_str(), 1);
  fuzz::Refusable([] { jsonx::Marshal(ToJSON(livereplay::packet::BuildPacket(fuzz::Folder()))); });
  return 0;
}
