#include "version/text_assets.h"

#include <optional>
#include <string>

#include "assets/assets.h"
#include "base/error.h"

namespace vellora::version {

std::string_view BuiltInText(std::string_view path) {
  std::optional<std::string_view> text = assets::Read(path);
  if (!text) throw Error("built-in file missing: " + std::string(path));
  return *text;
}

}  // namespace vellora::version
