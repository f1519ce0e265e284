// An evidence file of the live replay, checked against each catalog domain as the verifier does.
#include <nlohmann/json.hpp>

#include "fuzz/fuzz_support.h"
#include "jsonx/jsonx.h"
#include "livereplay/contract/catalog.h"
#include "livereplay/verify/artifact.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vellora;
  nlohmann::json artifact;
  try {
    artifact = jsonx::Parse(fuzz::Text(data, size));
  } catch (const Error&) {
    return 0;
  }
  for (const livereplay::contract::Domain& domain : livereplay::contract::CatalogDomains()) {
    for (const std::string& operation : domain.operations) {
      fuzz::Refusable([&] {
        livereplay::verify::VerifyEvidenceArtifact(fuzz::Folder(), domain.domain + "-" + operation + ".json",
                                                   operation, artifact, domain);
      });
    }
  }
  return 0;
}
