// The manifest records (outputs/setup-svc-live-replay/manifest.json) as the stages write them: a
// head (mode, project, status, contract identity) and per catalog domain the status fields and
// evidence files of each operation. Readers take a manifest back as a plain JSON object, since
// an operator may have edited it; these records are only the written form.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "livereplay/contract/catalog.h"

namespace vellora::livereplay::contract {

// JSON in field order; "cleanupStatus" and "notes" left out when empty.
struct ManifestOperation {
  std::string operation;
  std::string setupSvcEvidenceStatus;
  std::string metadataServiceEvidenceStatus;
  std::string queryEvidenceStatus;
  std::string normalizedDiffStatus;
  std::string cleanupStatus;  // query operations have none
  StringList evidenceFiles;
  StringList notes;
};

struct ManifestDomain {
  std::string domain;
  std::vector<ManifestOperation> operations;
};

struct Manifest {
  std::string mode;
  std::string project;
  std::string status;
  std::string contractVersion;
  std::string contractFingerprint;
  std::vector<ManifestDomain> domains;
};

nlohmann::ordered_json ToJSON(const ManifestOperation& operation);
nlohmann::ordered_json ToJSON(const ManifestDomain& domain);
nlohmann::ordered_json ToJSON(const Manifest& manifest);

}  // namespace vellora::livereplay::contract
