// Where the compatibility gates find a project's service versions. Not for use outside
// src/compatibility.
#pragma once

#include <string>

#include "config/settings.h"

namespace vellora::compatibility::internal {

// A version and where it came from; both empty when the version is unknown.
struct Version {
  std::string version;
  std::string source;
};

// VELLORA_METADATA_SERVICE_VERSION; else the version keys of `settings` (when not null); else
// the /vlmonitor/sck and then the /metadata/v1/capabilities probe of the configured address.
Version ResolveMetadataServiceVersion(const std::string& project_dir, const config::Settings* settings);

// VELLORA_SETUP_SVC_VERSION; else, with `settings`, its version keys, then the /vlmonitor/sck
// probe of its `setupSvc` address.
Version ResolveSetupSvcVersion(const config::Settings* settings);

}  // namespace vellora::compatibility::internal
