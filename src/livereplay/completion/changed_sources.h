// The capture sources an audit must offer for import before anything else: for each operation
// whose evidence failed, every evidence file whose source changed since its import
// (planning::SourceChangedSinceImport). The evidence scan and the repair queues cannot see it: its
// evidence file may pass on its own while the operation's diff fails. Reads the sources and their
// evidence files inside the project; writes nothing and never fails.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "livereplay/contract/catalog.h"

namespace vellora::livereplay::completion {

struct ChangedSource {
  std::string domain;
  std::string operation;
  std::string artifactType;
  std::string path;        // the evidence file, project-relative
  std::string sourcePath;  // its mirrored capture source, project-relative
};

// The changed sources of the operations named by the failed evidence lines ("domain/operation:
// issue"), catalog domains and operations only, in catalog order.
std::vector<ChangedSource> CompletionChangedSources(std::string_view project,
                                                   const contract::StringList& failed_evidence,
                                                   const std::string& cwd = "");

// The capture sources to capture again for the operations whose normalized diff ran and found the
// snapshots differ ("normalizedDiffNotClean"), catalog operations only, in catalog order, but an
// operation that has a source in `changed` (its import may mend the diff): a diff has no capture
// source of its own, so its repair is capturing one of the two snapshots it compared again. For
// each, the printed line that saves the source execution packet of that operation's setup-svc and
// MetadataService sources (their capture batches, a manual one for setup-svc, and their imports).
// A MetadataService source the hydrate wrote from the operation's changes would be hydrated again
// from the changes it holds, so its side is the step that fetches them again instead: the source
// moved aside, then the hydrate of that record with the operation id the source names (the worklists
// then offer the new source for import). Reads the MetadataService sources inside the project.
contract::StringList DirtyDiffRecaptureCommands(std::string_view project, std::string_view manifest,
                                                const contract::StringList& failed_evidence,
                                                const std::vector<ChangedSource>& changed,
                                                const std::string& cwd = "");

// The evidence import of exactly those sources, its packet given inline so that the commands run
// as printed with no file to save first: the dry run, then the approved run, after the step that
// moves aside each folder with files standing where one of their evidence files belongs (relative
// paths taken from `cwd`). None when there are no sources.
contract::StringList ChangedSourceImportCommands(std::string_view project,
                                                 const std::vector<ChangedSource>& sources,
                                                 const std::string& cwd = "");

}  // namespace vellora::livereplay::completion
