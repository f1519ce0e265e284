/*
 * Decides which evidence sections an artifact must hold and which of them it does hold. One table
 * maps an artifact type to its manifest field and required sections, another maps a section to the
 * member names accepted for it. The three status functions differ only in how they obtain the
 * artifact; all end in StatusesOf, which applies ArtifactSectionPresent to each section and holds
 * back pending artifacts. SourceReadinessFor joins the two halves, checking a capture source
 * against the sections its artifact type requires.
 */
#include "livereplay/evidence/sections.h"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>

#include "base/files.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "livereplay/contract/command_reads.h"
#include "livereplay/contract/layout.h"
#include "livereplay/evidence/judged_read.h"
#include "metadata/values.h"

namespace vellora::livereplay::evidence {
namespace {

struct ArtifactTypeSections {
  // A view, so it must point at text that outlives the table, as the literals below do.
  std::string_view statusField;
  contract::StringList sections;  // after the identity sections
};

// Keys are normalised type names, so callers pass a type through NormalizeArtifactType before
// looking it up. std::less<> allows a lookup by string_view without building a string.
const std::map<std::string, ArtifactTypeSections, std::less<>>& TypeTable() {
  // Allocated once and never freed, so the returned reference stays valid even while other static
  // objects are destroyed at exit.
  static const auto* const kTable = new std::map<std::string, ArtifactTypeSections, std::less<>>{
      {"setup-svc", {"setupSvcEvidenceStatus", {"tableSnapshots", "runtimeEffectChecks"}}},
      {"metadata-service",
       {"metadataServiceEvidenceStatus",
        {"tableSnapshots", "runtimeEffectChecks", "metadataServiceDatasource"}}},
      {"query-readback",
       {"queryEvidenceStatus",
        {"queryShape", "readbackShape", "readbackTables", "relationshipChecks", "readbackExpectationChecks",
         "cleanCounters"}}},
      {"normalized-diff", {"normalizedDiffStatus", {"diffCounters", "nestedCleanCounters"}}},
      {"cleanup", {"cleanupStatus", {"deletedOrRemovedEvidence", "residualCounters"}}},
  };
  return *kTable;
}

// The keys of an evidence-rule section, tried in order; a section outside this table is tested
// under its own name.
const std::map<std::string, contract::StringList, std::less<>>& SectionKeys() {
  // One member may serve several sections: "errors" counts for both cleanCounters and
  // residualCounters. Presence is all that is tested, so {"missing": 0} satisfies cleanCounters,
  // while {"missing": []} does not.
  static const auto* const kKeys = new std::map<std::string, contract::StringList, std::less<>>{
      {"tableSnapshots", {"tableSnapshots", "snapshots", "metadataSnapshots"}},
      {"readbackShape", {"readbackShape", "fields", "columns"}},
      {"readbackTables", {"readbackTables", "queriedTables", "metadataTables", "tableCoverage"}},
      {"relationshipChecks", {"relationshipChecks", "relationships"}},
      {"cleanCounters",
       {"missing", "mismatched", "broken", "unreadable", "errors", "errorCount", "readbackChecks"}},
      {"diffCounters", {"missingRows", "unexpectedRows", "mismatchedValues", "differences", "totals"}},
      {"nestedCleanCounters", {"diff", "evidence", "comparison", "normalizedDiff"}},
      {"deletedOrRemovedEvidence", {"deleted", "removed", "deletedRows", "removedRows"}},
      // "residuals" is where the cleanup placeholder asks for these counters.
      {"residualCounters", {"remaining", "residual", "orphan", "errors", "failures", "cleanup", "residuals"}},
  };
  return *kKeys;
}

// An operation the catalog gives no runtime effect (a query, or a delete of a domain without a
// cleanup effect) has nothing to check, so its artifact needs no runtime-effect evidence; an
// empty list there is the whole proof, not a gap. A domain outside the catalog gets no pass.
bool RuntimeEffectsNotExpected(const nlohmann::json& artifact) {
  const std::string domain = metadata::StringValue(artifact, "domain");
  if (!contract::RuntimeEffects(domain)) return false;
  const std::optional<contract::StringList> effects =
      contract::RuntimeEffectsForOperation(domain, metadata::StringValue(artifact, "operation"));
  // No list and an empty list mean the same here: nothing to check.
  return !effects || effects->empty();
}

// Used by both the presence test and ArtifactPending, so they judge the same text.
// "evidenceStatus" is read only when "status" yields nothing.
std::string ArtifactStatusText(const nlohmann::json& artifact) {
  std::string status = metadata::StringValue(artifact, "status");
  return status.empty() ? metadata::StringValue(artifact, "evidenceStatus") : status;
}

std::vector<EvidenceSectionStatus> StatusesOf(const nlohmann::json* artifact,
                                              const contract::StringList& sections) {
  // The pointer test comes first because a null artifact is allowed; every section then comes out
  // missing.
  const bool pending = artifact && ArtifactPending(*artifact);
  std::vector<EvidenceSectionStatus> out;
  out.reserve(sections.size());
  for (const auto& section : sections) {
    // In a pending artifact a filled readbackTables still reads as missing, and so does a
    // runtimeEffectChecks that would pass without evidence. Only identity sections can be present
    // there.
    bool present =
        artifact && ArtifactSectionPresent(*artifact, section) && (!pending || IsIdentitySection(section));
    out.push_back({section, present ? "present" : "missing", present});
  }
  return out;
}

}  // namespace

// This order is also the order of the status records built from RequiredEvidenceSections.
contract::StringList IdentitySections() {
  return {"status", "project",   "contractVersion", "contractFingerprint",
          "domain", "operation", "artifactType"};
}

bool IsIdentitySection(std::string_view section) {
  static const contract::StringList kIdentity = IdentitySections();
  return std::find(kIdentity.begin(), kIdentity.end(), section) != kIdentity.end();
}

contract::StringList RequiredEvidenceSections(std::string_view artifact_type) {
  contract::StringList sections = IdentitySections();
  const auto& table = TypeTable();
  auto it = table.find(contract::NormalizeArtifactType(artifact_type));
  // "cleanup" gives the seven identity sections plus deletedOrRemovedEvidence and
  // residualCounters, nine in all. An unlisted type keeps just the seven.
  if (it != table.end())
    sections.insert(sections.end(), it->second.sections.begin(), it->second.sections.end());
  return sections;
}

std::string ManifestStatusField(std::string_view artifact_type) {
  const auto& table = TypeTable();
  auto it = table.find(contract::NormalizeArtifactType(artifact_type));
  return it == table.end() ? "" : std::string(it->second.statusField);
}

bool EvidenceValuePresent(const nlohmann::json& value) {
  if (value.is_object() || value.is_array()) return !value.empty();
  if (value.is_string()) return !base::TrimSpace(value.get_ref<const std::string&>()).empty();
  // Zero and false count, since a counter of 0 is a recorded result; null does not.
  return value.is_number() || value.is_boolean();
}

bool ArtifactSectionPresent(const nlohmann::json& artifact, std::string_view section) {
  if (!artifact.is_object()) return false;
  // Tested before the other identity sections because only "status" has a second member to fall
  // back on.
  if (section == "status") return !ArtifactStatusText(artifact).empty();
  if (IsIdentitySection(section)) return !metadata::StringValue(artifact, section).empty();
  // Must precede the key lookup: here the section passes even if the artifact has no such member.
  if (section == "runtimeEffectChecks" && RuntimeEffectsNotExpected(artifact)) return true;
  const auto& table = SectionKeys();
  auto it = table.find(section);
  // A section without a row, such as queryShape, is looked up under its own name. Keeping that
  // list in a named variable lets the loop below refer to either list without copying.
  const contract::StringList own{std::string(section)};
  for (const auto& key : it == table.end() ? own : it->second) {
    auto member = artifact.find(key);
    // An empty value does not end the search: with "tableSnapshots" an empty list and "snapshots"
    // filled, the section is present.
    if (member != artifact.end() && EvidenceValuePresent(*member)) return true;
  }
  return false;
}

bool ArtifactPending(const nlohmann::json& artifact) {
  return base::ToLower(ArtifactStatusText(artifact)) == "pending";
}

nlohmann::ordered_json ToJSON(const EvidenceSectionStatus& status) {
  return {{"section", status.section}, {"status", status.status}, {"present", status.present}};
}

std::vector<EvidenceSectionStatus> EvidenceSectionStatuses(std::string_view project_path,
                                                           std::string_view artifact_path,
                                                           const contract::StringList& sections) {
  // Held in a local because StatusesOf receives only a pointer to the value inside.
  const std::optional<nlohmann::json> artifact = contract::ReadArtifactMap(project_path, artifact_path);
  return StatusesOf(artifact ? &*artifact : nullptr, sections);
}

std::vector<EvidenceSectionStatus> EvidenceSectionStatusesOf(const nlohmann::json* artifact,
                                                             const contract::StringList& sections) {
  return StatusesOf(artifact, sections);
}

std::vector<EvidenceSectionStatus> EvidenceSectionStatusesAtPath(const std::string& file_path,
                                                                 const contract::StringList& sections) {
  // Starts as JSON null, which is not an object, so an absent file and a failed parse both reach
  // StatusesOf as nullptr.
  nlohmann::json artifact;
  try {
    // ParseJudged drops the operator-only members, so none of their names may become a section or
    // an accepted key: it would read as missing here even when the file holds it.
    if (const std::shared_ptr<const std::string> text = contract::ReadTextIfExistsOnce(file_path))
      artifact = ParseJudged(*text);
  } catch (const Error&) {
    // An unreadable or invalid file holds nothing.
  }
  return StatusesOf(artifact.is_object() ? &artifact : nullptr, sections);
}

std::string SourceReadinessFor(std::string_view project_path, std::string_view artifact_path) {
  const std::string source = contract::WorklistSuggestedSourcePath(artifact_path);
  // Checked first so that an absent source is told apart from an incomplete one; the status
  // records alone would show both as missing sections.
  if (!contract::WorklistSuggestedSourceExists(project_path, source)) return "missing";
  // The file read is the capture source, but the required sections follow from the type in the
  // artifact's own path.
  const auto statuses = EvidenceSectionStatusesAtPath(
      base::JoinPaths(project_path, source), RequiredEvidenceSections(contract::ArtifactType(artifact_path)));
  // A pending source of a listed type is "incomplete", because its sections beyond the identity
  // ones read as missing.
  bool complete = std::all_of(statuses.begin(), statuses.end(), [](const auto& s) { return s.present; });
  return complete ? "complete" : "incomplete";
}

}  // namespace vellora::livereplay::evidence
