#include "livereplay/completion/changed_sources.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <utility>

#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "jsonx/jsonx.h"
#include "jsonx/writer.h"
#include "livereplay/contract/command_line.h"
#include "livereplay/contract/layout.h"
#include "livereplay/contract/safe_writer.h"
#include "livereplay/contract/stages.h"
#include "livereplay/verify/artifact.h"

namespace vellora::livereplay::completion {
namespace {

using nlohmann::json;

// A file inside the project: its JSON object (null when it cannot be read or is not one) and
// when it was last written (0 when it is not there).
struct ReadFileState {
  json object;
  int64_t mtime = 0;
};

ReadFileState ReadObject(const std::string& abs_project, const std::string& rel, const std::string& cwd) {
  ReadFileState out;
  try {
    const std::string path = contract::ContainedPath(abs_project, base::JoinPaths(abs_project, rel), "read", cwd);
    std::optional<base::FileInfo> info = base::StatIfExists(path);
    if (!info || !info->IsRegular()) return out;
    out.mtime = info->mtime_ns;
    json value = jsonx::Parse(base::ReadFile(path));
    if (value.is_object()) out.object = std::move(value);
  } catch (const Error&) {
    out.object = json();
  }
  return out;
}

}  // namespace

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
  const std::string abs_project =
      base::AbsPath(project.empty() ? "." : project, cwd.empty() ? base::CurrentDir() : cwd);
  for (const contract::Domain& row : contract::CatalogDomains()) {
    for (const std::string& operation : row.operations) {
      if (!failed.contains(row.domain + "/" + operation)) continue;
      for (const std::string& path : contract::EvidenceFiles(row.domain, operation, operation != "query")) {
        const std::string type = contract::ArtifactType(path);
        if (type == "normalized-diff") continue;
        const std::string source = contract::WorklistSuggestedSourcePath(path);
        const ReadFileState captured = ReadObject(abs_project, source, cwd);
        if (captured.object.is_null()) continue;
        // Only a source written after its evidence was: evidence edited after its import is not
        // put back from the source (it is what the audit must go on refusing).
        const ReadFileState evidence = ReadObject(abs_project, path, cwd);
        if (captured.mtime <= evidence.mtime || captured.object == evidence.object) continue;
        if (!verify::VerifyEvidenceArtifact(project, path, operation, captured.object, row, cwd).empty())
          continue;
        out.push_back({row.domain, operation, type, path, source});
      }
    }
  }
  return out;
}

contract::StringList ChangedSourceImportCommands(std::string_view project,
                                                 const std::vector<ChangedSource>& sources) {
  if (sources.empty()) return {};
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
  const std::string_view mode = contract::ApplyWord(contract::Stage::kEvidenceImport);
  auto command = [&] { return contract::ShellCommand("vellora apply vador").Path(project).Word(mode).Path(text); };
  return {command().Word("--dry-run").Text(),
          command()
              .Word("--execute --approval")
              .Word(contract::ApprovalPhrase(contract::Stage::kEvidenceImport))
              .Text()};
}

}  // namespace vellora::livereplay::completion
