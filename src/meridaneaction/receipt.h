// The result of every call to the main application's Action pages.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

namespace vellora::meridaneaction {

struct Receipt {
  std::string Operation;  // the caller's operation word ("publish", "pull", "resolve-id", ...)
  std::string Resource;   // the caller's resource key ("classes", "staticResource", ...)
  std::string Status;     // "submitted" (submitting call) or "received" (reading call, download)
  int HTTPStatus = 0;
  std::string Location;      // a relative redirect target without its query; "" when none
  std::string Content;       // the redacted answer body; reading calls only
  std::string OutputPath;    // absolute path of a downloaded file
  std::string IDResolution;  // "resolved" or "unresolved" (resolved publish)
  std::string ID;
  std::optional<bool> ConfigUpdated;  // whether the caller recorded ID in its configuration
  // Where ID came from: "response_header", "redirect_location", "existing_config",
  // "preflight_recovery", "save_body" or "secondary_query".
  std::string ResolutionSource;
  std::string Verification;  // "detail" when the id was confirmed on its detail page
  std::string RawContent;    // the unredacted body, for id matching; never written
};

// The receipt as JSON, keys in this order: operation, resource, status, httpStatus (always),
// then location, content, outputPath, idResolution, id (each only when not empty),
// configUpdated (when set, false included), resolutionSource, verification (when not empty).
nlohmann::ordered_json ReceiptJSON(const Receipt& receipt);

}  // namespace vellora::meridaneaction
