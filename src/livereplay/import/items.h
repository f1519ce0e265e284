// The evidence import's candidates: each import record turned into an item (where its artifact
// comes from and what went wrong loading it), then normalised against the built-in contract into
// the row the import reports. Source files are read only inside the project.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "livereplay/contract/catalog.h"
#include "livereplay/verify/source_record.h"

namespace vellora::livereplay::import {

// One record as an import candidate (never printed).
struct EvidenceImportItem {
  std::string Domain;
  std::string Operation;
  std::string ArtifactType;
  std::string Path;
  std::string SourcePath;                  // resolved
  std::optional<nlohmann::json> Artifact;  // none when nothing was found or loaded
  std::optional<verify::ImportedSource> Source;  // the source file as read, when the artifact is one
  contract::StringList LoadIssues;
};

// One artifact row of the import. JSON: domain, operation, artifactType, path, sourcePath (left
// out when empty), status, issues (left out when empty).
struct EvidenceImportResult {
  std::string domain;
  std::string operation;
  std::string artifactType;
  std::string path;
  std::string sourcePath;
  std::string status;
  contract::StringList issues;
};

nlohmann::ordered_json ToJSON(const EvidenceImportResult& row);

// The raw source path of a record: its first non-blank source key; else, with a source root, its
// target path (one leading "@" dropped) when relative, or made relative to the project when
// absolute and inside it; else "".
std::string EvidenceImportRecordSourcePath(std::string_view project, const nlohmann::json& record,
                                           std::string_view source_root);

// The path to read: "" without a source path; an absolute one unchanged; else joined to the
// source root (itself joined to the project when relative, unless the source path already begins
// with it) or to the project.
std::string EvidenceImportSourcePath(std::string_view project, std::string_view source_path,
                                     std::string_view source_root);

// The items of every record of the packet's walk, in order. A source file is read only when it
// lies inside the project (relative paths from `cwd`, the process's folder when empty); one
// outside gives the load issue "sourceFileOutsideProject:" and the path, one that cannot be read
// as a JSON object "sourceFileInvalidJSONOrUnreadable:" and the path.
std::vector<EvidenceImportItem> EvidenceImportItems(std::string_view project, const nlohmann::json& packet,
                                                    const std::string& cwd = "");

// The item with domain, operation and type completed from an evidence path and normalised, its
// path in contract form (placed at its contract file when it had none), and its row: status
// "ready" and the load issues followed by the contract check issues. `position` labels a row
// without path "artifact[<position>]".
struct NormalizedImportItem {
  EvidenceImportItem item;
  EvidenceImportResult row;
  const contract::Domain* catalog = nullptr;  // the domain's catalog row, when catalogued
};

NormalizedImportItem NormalizeEvidenceImportItem(std::string_view project, EvidenceImportItem item,
                                                 size_t position,
                                                 const std::vector<contract::Domain>& catalog);

// Whether a later item of the same path repeats the remembered one: equal trimmed source paths
// when either has one; else both without artifact; else identical compact JSON of both artifacts.
bool EvidenceImportDuplicateCompatible(const EvidenceImportItem& first, const EvidenceImportItem& later);

}  // namespace vellora::livereplay::import
