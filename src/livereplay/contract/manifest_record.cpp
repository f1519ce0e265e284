/*
 * Writes the manifest records as ordered JSON: each overload hands its record to
 * jsonx::EncodeRecord, and the record's Visit names the fields and their order.
 */
#include "livereplay/contract/manifest_record.h"

#include <nlohmann/json.hpp>

#include "jsonx/record_codec.h"

namespace vellora::livereplay::contract {

nlohmann::ordered_json ToJSON(const ManifestOperation& operation) { return jsonx::EncodeRecord(operation); }

nlohmann::ordered_json ToJSON(const ManifestDomain& domain) { return jsonx::EncodeRecord(domain); }

nlohmann::ordered_json ToJSON(const Manifest& manifest) { return jsonx::EncodeRecord(manifest); }

}  // namespace vellora::livereplay::contract
