// Stand-in definitions of the JSON-file helpers until their implementation lands.
#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/files.h"
#include "jsonx/jsonx.h"
#include "jsonx/writer.h"

namespace vellora::jsonx {

nlohmann::json ReadObjectFile(const std::string& path) {
  std::string text = base::ReadFile(path);
  nlohmann::json v;
  try {
    v = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    // Rethrown as Error, the type the non-object case below uses too, so callers need not know the
    // JSON library's exceptions.
    throw Error(e.what());
  }
  // A file holding just null reads as an empty object; a list, number or string is refused.
  if (v.is_null()) return nlohmann::json::object();
  if (!v.is_object()) throw Error("not an object");
  return v;
}

void WriteObjectFileAtomic(const std::string& path, const nlohmann::json& object) {
  base::WriteFileAtomic(path, MarshalIndent(object), 0600, false, ".vellora-config-*");
}

}  // namespace vellora::jsonx
