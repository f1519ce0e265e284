#include "livereplay/completion/changed_sources.h"

#include <nlohmann/json.hpp>
#include <set>

#include "base/paths.h"
#include "jsonx/writer.h"
#include "livereplay/contract/command_line.h"
#include "livereplay/contract/layout.h"
#include "livereplay/contract/safe_writer.h"
#include "livereplay/contract/stages.h"
#include "livereplay/planning/source_change.h"

namespace vellora::livereplay::completion {

using nlohmann::json;

std::vector<ChangedSource> CompletionChangedSources(std::string_view project,
                                                   const contract::StringList& failed_evidence,
                                                   const std::string& cwd) {
  // A manifest may name hundreds of thousands of failed operations, few of them in the catalog:
  // each line's head is looked up as it stands.
  std::set<std::string, std::less<>> catalog;
  for (const contract::Domain& row : contract::CatalogDomains())
    for (const std::string& operation : row.operations) catalog.insert(row.domain + "/" + operation);
  std::set<std::string, std::less<>> failed;
  for (const std::string& line : failed_evidence) {
    const size_t colon = line.find(": ");
    if (colon == std::string::npos) continue;
    auto known = catalog.find(std::string_view(line).substr(0, colon));
    if (known != catalog.end()) failed.insert(*known);
  }
  std::vector<ChangedSource> out;
  if (failed.empty()) return out;
  for (const contract::Domain& row : contract::CatalogDomains()) {
    for (const std::string& operation : row.operations) {
      if (!failed.contains(row.domain + "/" + operation)) continue;
      for (const std::string& path : contract::EvidenceFiles(row.domain, operation, operation != "query")) {
        if (!planning::SourceChangedSinceImport(project, path, operation, row, cwd)) continue;
        out.push_back({row.domain, operation, contract::ArtifactType(path), path,
                       contract::WorklistSuggestedSourcePath(path)});
      }
    }
  }
  return out;
}

contract::StringList DirtyDiffRecaptureCommands(std::string_view project, std::string_view manifest,
                                                const contract::StringList& failed_evidence,
                                                const std::vector<ChangedSource>& changed) {
  constexpr std::string_view kDirty = "normalizedDiffNotClean";
  std::set<std::string, std::less<>> dirty;
  for (const std::string& line : failed_evidence) {
    const size_t colon = line.find(": ");
    if (colon != std::string::npos && std::string_view(line).substr(colon + 2).starts_with(kDirty))
      dirty.insert(line.substr(0, colon));
  }
  for (const ChangedSource& s : changed) dirty.erase(s.domain + "/" + s.operation);
  contract::StringList out;
  if (dirty.empty()) return out;
  for (const contract::Domain& row : contract::CatalogDomains()) {
    for (const std::string& operation : row.operations) {
      if (!dirty.contains(row.domain + "/" + operation)) continue;
      for (std::string_view type : {"setup-svc", "metadata-service"}) {
        const std::string command =
            contract::ShellCommand("vellora scan vador")
                .Path(project)
                .Word(contract::ScanWord(contract::Stage::kSourceExecutionPacket))
                .Path(manifest)
                .Option("--domain", row.domain)
                .Option("--operation", operation)
                .Option("--artifact-type", type)
                .Word("--source-readiness complete")
                .Text();
        const std::string file = base::JoinPaths(
            project, contract::kRoot,
            "source-capture-execution-packet-recapture-" + contract::RepairQueueSlug(row.domain) + "-" +
                contract::RepairQueueSlug(operation) + "-" + std::string(type) + ".json");
        out.push_back(contract::SaveCommand(command, file));
      }
    }
  }
  return out;
}

contract::StringList ChangedSourceImportCommands(std::string_view project,
                                                 const std::vector<ChangedSource>& sources, const std::string& cwd) {
  if (sources.empty()) return {};
  // A folder with files where an evidence file belongs refuses the import's write: it is moved
  // aside first, by the step the writer's refusal names, so the printed road runs through.
  contract::StringList out;
  for (const ChangedSource& s : sources) {
    const std::string place = contract::ResolveEvidenceFile(project, s.path);
    if (contract::FolderFillsFilePlace(place, cwd)) out.push_back(contract::MoveAsideLine(place, cwd));
  }
  json records = json::array();
  for (const ChangedSource& s : sources) {
    records.push_back({{"domain", s.domain},
                       {"operation", s.operation},
                       {"artifactType", s.artifactType},
                       {"path", s.path},
                       {"sourcePath", s.sourcePath}});
  }
  const json packet = {{"artifacts", std::move(records)}};
  const std::string text = jsonx::Marshal(packet);
  const std::string argument = contract::ShellPath(text);
  out.push_back(contract::EvidenceImportCommand(project, argument, false));
  out.push_back(contract::EvidenceImportCommand(project, argument, true));
  return out;
}

}  // namespace vellora::livereplay::completion
