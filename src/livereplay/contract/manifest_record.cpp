#include "livereplay/contract/manifest_record.h"

#include <nlohmann/json.hpp>

namespace vellora::livereplay::contract {

nlohmann::ordered_json ToJSON(const ManifestOperation& operation) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["operation"] = operation.operation;
  out["setupSvcEvidenceStatus"] = operation.setupSvcEvidenceStatus;
  out["metadataServiceEvidenceStatus"] = operation.metadataServiceEvidenceStatus;
  out["queryEvidenceStatus"] = operation.queryEvidenceStatus;
  out["normalizedDiffStatus"] = operation.normalizedDiffStatus;
  if (!operation.cleanupStatus.empty()) out["cleanupStatus"] = operation.cleanupStatus;
  out["evidenceFiles"] = nlohmann::ordered_json(operation.evidenceFiles);
  if (!operation.notes.empty()) out["notes"] = operation.notes;
  return out;
}

nlohmann::ordered_json ToJSON(const ManifestDomain& domain) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["domain"] = domain.domain;
  nlohmann::ordered_json& operations = out["operations"] = nlohmann::ordered_json::array();
  for (const auto& operation : domain.operations) operations.push_back(ToJSON(operation));
  return out;
}

nlohmann::ordered_json ToJSON(const Manifest& manifest) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["mode"] = manifest.mode;
  out["project"] = manifest.project;
  out["status"] = manifest.status;
  out["contractVersion"] = manifest.contractVersion;
  out["contractFingerprint"] = manifest.contractFingerprint;
  nlohmann::ordered_json& domains = out["domains"] = nlohmann::ordered_json::array();
  for (const auto& domain : manifest.domains) domains.push_back(ToJSON(domain));
  return out;
}

}  // namespace vellora::livereplay::contract
