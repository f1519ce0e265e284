// The evidence-section vocabulary of live replay artifacts: which sections each artifact type
// must hold, which manifest status field records it, when a section counts as present (top-level
// keys only, names case-sensitive), the section statuses of one artifact file, and the readiness
// of a mirrored capture source. Presence only: whether evidence is good is judged elsewhere.
// Nothing here writes or fails.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "livereplay/contract/catalog.h"

namespace vellora::livereplay::evidence {

// The seven identity sections, in order.
contract::StringList IdentitySections();

// Whether the name is one of the seven, case included.
bool IsIdentitySection(std::string_view section);

// The identity sections followed by the sections of the normalised type (9, 10, 13, 9, 9; 7 for
// an unlisted type).
contract::StringList RequiredEvidenceSections(std::string_view artifact_type);

// The manifest operation field recording the type's artifact; "" for an unlisted type.
std::string ManifestStatusField(std::string_view artifact_type);

// Objects and lists when not empty, texts when not blank, numbers and booleans always.
bool EvidenceValuePresent(const nlohmann::json& value);

// Whether the object's top level holds the section (text rule for identity sections, evidence
// rule over the section's keys otherwise). "runtimeEffectChecks" is present without evidence when
// the artifact's catalog domain and operation select no runtime effect.
bool ArtifactSectionPresent(const nlohmann::json& artifact, std::string_view section);

// True when the object's "status" text (else "evidenceStatus") is "pending" ignoring case.
bool ArtifactPending(const nlohmann::json& artifact);

// JSON: section, status ("present"/"missing"), present.
struct EvidenceSectionStatus {
  std::string section;
  std::string status;
  bool present = false;
};

nlohmann::ordered_json ToJSON(const EvidenceSectionStatus& status);

// One record per requested section, in order. An unreadable file or one holding no object shows
// every section missing; a pending artifact shows only identity sections present.
std::vector<EvidenceSectionStatus> EvidenceSectionStatuses(std::string_view project_path,
                                                           std::string_view artifact_path,
                                                           const contract::StringList& sections);
std::vector<EvidenceSectionStatus> EvidenceSectionStatusesAtPath(const std::string& file_path,
                                                                 const contract::StringList& sections);
// The same for an artifact already read, lent rather than copied: nullptr for a file that could
// not be read or holds no object.
std::vector<EvidenceSectionStatus> EvidenceSectionStatusesOf(const nlohmann::json* artifact,
                                                             const contract::StringList& sections);

// "missing" (no file, or a directory, at the mirrored capture path), "incomplete" (a required
// section missing) or "complete".
std::string SourceReadinessFor(std::string_view project_path, std::string_view artifact_path);

}  // namespace vellora::livereplay::evidence
