// The project configuration file, read and shown as the commands show it.
#include <nlohmann/json.hpp>

#include "config/config.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vellora;
  fuzz::Put(config::kConfigFile, fuzz::Text(data, size));
  fuzz::Refusable([] {
    config::Config loaded = config::Load(fuzz::Folder());
    config::ForDisplay(loaded.raw());
    loaded.settings().IsMeridane();
  });
  fuzz::Refusable([] { config::ProjectPlatformMode(fuzz::Folder()); });
  return 0;
}
