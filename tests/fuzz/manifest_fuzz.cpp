// The live replay's manifest, scanned with the evidence files it names.
#include <nlohmann/json.hpp>

#include "fuzz/fuzz_support.h"
#include "jsonx/writer.h"
#include "livereplay/verify/evidence_scan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vellora;
  const std::string manifest =
      fuzz::Put("outputs/setup-svc-live-replay/manifest.json", fuzz::Text(data, size));
  fuzz::Refusable(
      [&] { jsonx::Marshal(ToJSON(livereplay::verify::BuildEvidenceResult(fuzz::Folder(), manifest))); });
  return 0;
}
