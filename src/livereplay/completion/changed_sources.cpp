/*
 * Turns failed evidence lines back into catalog operations and builds the command lines that renew
 * their evidence. CompletionChangedSources finds the failed operations with a source that changed
 * since its import, and ChangedSourceImportCommands puts those sources into one import packet.
 * DirtyDiffRecaptureCommands handles operations whose normalized diff was not clean; it takes the
 * changed sources as input and leaves their operations out, so they have to be found first. Lines
 * are matched by their "<domain>/<operation>" head, and the results follow the order of the
 * catalog, not that of the lines.
 */
#include "livereplay/completion/changed_sources.h"

#include <nlohmann/json.hpp>
#include <set>

#include "base/contained.h"
#include "base/error.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "jsonx/writer.h"
#include "livereplay/contract/command_line.h"
#include "livereplay/contract/command_reads.h"
#include "livereplay/contract/layout.h"
#include "livereplay/contract/safe_writer.h"
#include "livereplay/contract/stages.h"
#include "livereplay/evidence/judged_read.h"
#include "livereplay/planning/source_change.h"
#include "metadata/values.h"

namespace vellora::livereplay::completion {

using nlohmann::json;

// An operation that failed with several lines is examined once, yet it can yield several entries,
// one for each of its evidence files with a changed source.
std::vector<ChangedSource> CompletionChangedSources(std::string_view project,
                                                   const contract::StringList& failed_evidence,
                                                   const std::string& cwd) {
  // A manifest may name hundreds of thousands of failed operations, few of them in the catalog:
  // each line's head is looked up as it stands.
  std::set<std::string, std::less<>> catalog;
  // The keys must be joined exactly as the heads of the evidence lines are, with a single slash,
  // or no line would match.
  for (const contract::Domain& row : contract::CatalogDomains())
    for (const std::string& operation : row.operations) catalog.insert(row.domain + "/" + operation);
  std::set<std::string, std::less<>> failed;
  for (const std::string& line : failed_evidence) {
    // The first ": " ends the head, so the rest of the line may contain more of them: "a/query: x:
    // y" has the head "a/query". A line without one names no operation and is skipped.
    const size_t colon = line.find(": ");
    if (colon == std::string::npos) continue;
    // The transparent comparator of the set allows a lookup by view, so no string is built for the
    // many lines outside the catalog.
    auto known = catalog.find(std::string_view(line).substr(0, colon));
    if (known != catalog.end()) failed.insert(*known);
  }
  std::vector<ChangedSource> out;
  // Returns before the second walk when no catalog operation failed, so no source is compared
  // needlessly.
  if (failed.empty()) return out;
  for (const contract::Domain& row : contract::CatalogDomains()) {
    for (const std::string& operation : row.operations) {
      if (!failed.contains(row.domain + "/" + operation)) continue;
      // The last argument is true for every operation but "query"; RefetchCommands derives it in
      // the same way, so both work from the same file list.
      for (const std::string& path : contract::EvidenceFiles(row.domain, operation, operation != "query")) {
        if (!planning::SourceChangedSinceImport(project, path, operation, row, cwd)) continue;
        out.push_back({row.domain, operation, contract::ArtifactType(path), path,
                       contract::WorklistSuggestedSourcePath(path)});
      }
    }
  }
  return out;
}

namespace {

// The operation id of a capture source the hydrate wrote from an operation's changes, "" for any
// other source (captured otherwise, unreadable, leading out of the project).
std::string HydratedOperationId(std::string_view project, const std::string& source, const std::string& cwd) {
  // An empty cwd stands for the process's current directory, and an empty project below for ".".
  const std::string dir = cwd.empty() ? base::CurrentDir() : cwd;
  try {
    const std::string file =
        base::ContainedPath(project.empty() ? "." : std::string(project), source, "read", dir);
    const contract::FileRead read = contract::ReadFileOnce(file);
    // A file that cannot be read gives "" like any other unsuitable source, so the caller falls
    // back to a plain recapture.
    if (read.error) return "";
    const json doc = evidence::ParseJudged(*read.text);
    // Only a JSON object marked as made from operation changes qualifies; an operationId in any
    // other document is ignored.
    if (!doc.is_object() || metadata::StringValue(doc, "sourceKind") != "operation-changes") return "";
    return base::TrimSpace(metadata::StringValue(doc, "operationId"));
  } catch (const Error&) {
    // A source path that leads out of the project, or a document refused with an Error, ends here
    // instead of stopping the whole command list.
    return "";
  }
}

// The steps that fetch the changes of the operation behind a hydrated source again: the hydrate
// takes a record's changes from its source before it asks the service, so the source is moved
// aside first (the line does nothing once it is gone), and the hydrate, given the operation id,
// fetches the changes and writes the source anew. Nothing for a source the hydrate did not write.
contract::StringList RefetchCommands(std::string_view project, const contract::Domain& row,
                                     std::string_view operation, const std::string& cwd) {
  // If several paths were of this type the last one would be used, as the loop does not stop at a
  // match.
  std::string evidence;
  for (const std::string& path : contract::EvidenceFiles(row.domain, operation, operation != "query"))
    if (contract::ArtifactType(path) == "metadata-service") evidence = path;
  const std::string source = base::JoinPaths(project, contract::WorklistSuggestedSourcePath(evidence));
  const std::string id = HydratedOperationId(project, source, cwd);
  // An empty list tells DirtyDiffRecaptureCommands to print its scan command for this artifact
  // instead.
  if (id.empty()) return {};
  // The explicit json::array keeps "records" a list although it holds a single record; bare nested
  // braces leave that choice to the library's deduction.
  const json packet = {{"records", json::array({{{"domain", row.domain},
                                                 {"operation", std::string(operation)},
                                                 {"artifactType", "metadata-service"},
                                                 {"operationId", id}}})}};
  const std::string hydrate = contract::ShellCommand("vellora apply vador")
                                  .Path(project)
                                  .Word(contract::ApplyWord(contract::Stage::kSnapshotFromChanges))
                                  .Word(contract::ShellPath(jsonx::Marshal(packet)))
                                  .Word("--execute --approval")
                                  .Word(contract::ApprovalPhrase(contract::Stage::kSnapshotFromChanges))
                                  .Text();
  // In the shell, "test ! -f" succeeds when the file is gone and the part after || is then
  // skipped, so the pair can be run again after a hydrate that failed.
  return {
      "test ! -f " + contract::ShellPathArgument(source) + " || " + contract::MoveAsideCommand(source, cwd),
      hydrate};
}

}  // namespace

// Each dirty operation gets steps for both of its sides, setup-svc first and then
// metadata-service, since an unclean diff does not tell which capture is at fault.
contract::StringList DirtyDiffRecaptureCommands(std::string_view project, std::string_view manifest,
                                                const contract::StringList& failed_evidence,
                                                const std::vector<ChangedSource>& changed,
                                                const std::string& cwd) {
  constexpr std::string_view kDirty = "normalizedDiffNotClean";
  std::set<std::string, std::less<>> dirty;
  for (const std::string& line : failed_evidence) {
    const size_t colon = line.find(": ");
    // Skips the two characters of ": " and tests only the start of the item, so the code appearing
    // later in a message does not mark the operation as dirty.
    if (colon != std::string::npos && std::string_view(line).substr(colon + 2).starts_with(kDirty))
      dirty.insert(line.substr(0, colon));
  }
  // A source that changed since its import can simply be imported again, so its operation needs no
  // new capture.
  for (const ChangedSource& s : changed) dirty.erase(s.domain + "/" + s.operation);
  contract::StringList out;
  if (dirty.empty()) return out;
  // Walking the catalog instead of the set also drops dirty heads that name no catalog operation.
  for (const contract::Domain& row : contract::CatalogDomains()) {
    for (const std::string& operation : row.operations) {
      if (!dirty.contains(row.domain + "/" + operation)) continue;
      for (std::string_view type : {"setup-svc", "metadata-service"}) {
        if (type == "metadata-service") {
          if (contract::StringList refetch = RefetchCommands(project, row, operation, cwd);
              !refetch.empty()) {
            out.insert(out.end(), refetch.begin(), refetch.end());
            // A refetch replaces the scan command for this artifact; printing both would capture
            // it twice.
            continue;
          }
        }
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
        // Domain, operation and type all go into the file name, so the packets saved by different
        // commands do not overwrite one another.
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

// Returns nothing for no sources, so that no import with an empty packet is printed.
contract::StringList ChangedSourceImportCommands(std::string_view project,
                                                 const std::vector<ChangedSource>& sources, const std::string& cwd) {
  if (sources.empty()) return {};
  // A folder with files where an evidence file belongs refuses the import's write: it is moved
  // aside first, by the step the writer's refusal names, so the printed road runs through.
  contract::StringList out;
  // All moves are listed before the import, because the single packet writes the files of every
  // source.
  for (const ChangedSource& s : sources) {
    const std::string place = contract::ResolveEvidenceFile(project, s.path);
    if (contract::FolderFillsFilePlace(place, cwd)) out.push_back(contract::MoveAsideLine(place, cwd));
  }
  // Made an array from the start, since the records are pushed one by one.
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
  // Both commands share this one argument, so they name the same records and differ only in their
  // last flag.
  const std::string argument = contract::ShellPath(text);
  out.push_back(contract::EvidenceImportCommand(project, argument, false));
  out.push_back(contract::EvidenceImportCommand(project, argument, true));
  return out;
}

}  // namespace vellora::livereplay::completion
