/*
 * Turns a JSON value into one compact output line through the shared writer.
 */
#include "testgovernance/codec.h"

#include "jsonx/writer.h"

namespace vellora::testgovernance {

std::string CompactLine(const nlohmann::ordered_json& value) {
  return jsonx::Marshal(value, jsonx::kLine);
}

}  // namespace vellora::testgovernance
