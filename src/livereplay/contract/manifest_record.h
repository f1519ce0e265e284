// The manifest records (outputs/setup-svc-live-replay/manifest.json) as the stages write them: a
// head (mode, project, status, contract identity) and per catalog domain the status fields and
// evidence files of each operation. Readers take a manifest back as a plain JSON object, since
// an operator may have edited it; these records are only the written form.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "jsonx/record_flags.h"
#include "livereplay/contract/catalog.h"

namespace vellora::livereplay::contract {

// JSON in field order; "cleanupStatus" and "notes" left out when empty.
struct ManifestOperation {
  static constexpr std::string_view kTypeName = "ManifestOperation";
  std::string operation;
  std::string setupSvcEvidenceStatus;
  std::string metadataServiceEvidenceStatus;
  std::string queryEvidenceStatus;
  std::string normalizedDiffStatus;
  std::string cleanupStatus;  // query operations have none
  StringList evidenceFiles;
  StringList notes;

  template <class V, class Self>
  static void Visit(V& v, Self& r) {
    v("operation", r.operation);
    v("setupSvcEvidenceStatus", r.setupSvcEvidenceStatus);
    v("metadataServiceEvidenceStatus", r.metadataServiceEvidenceStatus);
    v("queryEvidenceStatus", r.queryEvidenceStatus);
    v("normalizedDiffStatus", r.normalizedDiffStatus);
    v("cleanupStatus", r.cleanupStatus, jsonx::kOmitEmpty);
    v("evidenceFiles", r.evidenceFiles);
    v("notes", r.notes, jsonx::kOmitEmpty);
  }
};

struct ManifestDomain {
  static constexpr std::string_view kTypeName = "ManifestDomain";
  std::string domain;
  std::vector<ManifestOperation> operations;

  template <class V, class Self>
  static void Visit(V& v, Self& r) {
    v("domain", r.domain);
    v("operations", r.operations);
  }
};

struct Manifest {
  static constexpr std::string_view kTypeName = "Manifest";
  std::string mode;
  std::string project;
  std::string evidenceTreeId;  // minted by the workspace (tree_identity.h); templates have none
  std::string status;
  std::string contractVersion;
  std::string contractFingerprint;
  std::vector<ManifestDomain> domains;

  template <class V, class Self>
  static void Visit(V& v, Self& r) {
    v("mode", r.mode);
    v("project", r.project);
    v("evidenceTreeId", r.evidenceTreeId, jsonx::kOmitEmpty);
    v("status", r.status);
    v("contractVersion", r.contractVersion);
    v("contractFingerprint", r.contractFingerprint);
    v("domains", r.domains);
  }
};

nlohmann::ordered_json ToJSON(const ManifestOperation& operation);
nlohmann::ordered_json ToJSON(const ManifestDomain& domain);
nlohmann::ordered_json ToJSON(const Manifest& manifest);

}  // namespace vellora::livereplay::contract
