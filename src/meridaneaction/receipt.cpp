/*
 * Builds a receipt's JSON by inserting keys one after another into an ordered object, so the order
 * of the statements is the order of the output.
 */
#include "meridaneaction/receipt.h"

#include <nlohmann/json.hpp>

namespace vellora::meridaneaction {
namespace {

void PutText(nlohmann::ordered_json& out, const char* key, const std::string& value) {
  if (!value.empty()) out[key] = value;
}

}  // namespace

nlohmann::ordered_json ReceiptJSON(const Receipt& receipt) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["operation"] = receipt.Operation;
  out["resource"] = receipt.Resource;
  out["status"] = receipt.Status;
  out["httpStatus"] = receipt.HTTPStatus;
  PutText(out, "location", receipt.Location);
  PutText(out, "content", receipt.Content);
  PutText(out, "outputPath", receipt.OutputPath);
  PutText(out, "idResolution", receipt.IDResolution);
  PutText(out, "id", receipt.ID);
  // Tests whether the optional holds a value, not the value itself: a stored false is written as
  // false, and an unset one leaves no key.
  if (receipt.ConfigUpdated) out["configUpdated"] = *receipt.ConfigUpdated;
  PutText(out, "resolutionSource", receipt.ResolutionSource);
  PutText(out, "verification", receipt.Verification);
  return out;
}

}  // namespace vellora::meridaneaction
