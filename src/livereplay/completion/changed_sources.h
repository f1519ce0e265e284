// The capture sources an audit must offer for import before anything else: for each operation
// whose evidence failed, every mirrored source under captures/ (normalized-diff.json has none; the
// diff stage writes it) that passes the strict judge under its evidence path, whose content is not
// what the evidence tree holds there, and which was written after that evidence file (or has none).
// That is a source captured again after its evidence was imported (a wrong capture fixed at its
// source) or never imported; evidence edited after its import is left for the audit to refuse. The evidence scan, the
// worklists and the repair queues cannot see it: its evidence file may pass on its own while the
// operation's diff fails. Reads the sources and their evidence files inside the project; writes
// nothing and never fails (an unreadable file is no changed source).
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

// The evidence import of exactly those sources, its packet given inline so that the commands run
// as printed with no file to save first: the dry run, then the approved run. None when there are
// no sources.
contract::StringList ChangedSourceImportCommands(std::string_view project,
                                                 const std::vector<ChangedSource>& sources);

}  // namespace vellora::livereplay::completion
