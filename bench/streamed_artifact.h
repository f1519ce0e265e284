// Large evidence artifacts for the benchmarks, written straight to their files: the bytes
// EvidenceTree::Write gives EvidenceTree::Artifact(project, row, op, type, rows), without ever
// holding the rows in memory. A benchmark that built its documents as JSON values first would
// measure its own fixture: 20,000 rows in each of a dozen tables of several artifacts come to
// hundreds of MiB of nlohmann::json, far more than the stage under test holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "../tests/livereplay/verify_tree.h"
#include "base/files.h"
#include "base/paths.h"
#include "livereplay/verify/row_lists.h"
#include "livereplay/verify/snapshot_compare.h"

namespace vellora::bench {

// Writes the artifact of `type` with `rows` snapshot rows per table to `path` (its folder must
// exist). With `changeEvery` > 0 rows 0, changeEvery, 2 * changeEvery... are named "changed".
inline void WriteStreamedArtifact(const std::string& path, const std::string& project,
                                  const livereplay::contract::Domain& row, const std::string& op,
                                  std::string_view type, size_t rows, size_t change_every = 0) {
  static constexpr std::string_view kMarker = "\"@@vellora-bench-rows@@\"";
  nlohmann::json doc = test::EvidenceTree::Artifact(project, row, op, type, 0);
  // Every "rows" list becomes the marker, and every "rowCount" the row count.
  auto mark = [&](auto& self, nlohmann::json& value) -> void {
    if (!value.is_structured()) return;
    if (value.is_object()) {
      for (auto& [key, member] : value.items()) {
        if (key == "rows" && member.is_array()) {
          member = kMarker.substr(1, kMarker.size() - 2);
        } else if (key == "rowCount") {
          member = rows;
        } else {
          self(self, member);
        }
      }
      return;
    }
    for (nlohmann::json& element : value) self(self, element);
  };
  mark(mark, doc);
  const std::string text = doc.dump();
  base::WriteFile(path, [&](const base::ContentSink& write) {
    std::string chunk;
    size_t at = 0;
    for (size_t next; (next = text.find(kMarker, at)) != std::string::npos; at = next + kMarker.size()) {
      write(std::string_view(text).substr(at, next - at));
      chunk = "[";
      for (size_t i = 0; i < rows; ++i) {
        if (i > 0) chunk += ',';
        chunk += "{\"id\":" + std::to_string(i + 1) + ",\"name\":\"";
        chunk += change_every > 0 && i % change_every == 0 ? "changed" : "row-" + std::to_string(i);
        chunk += "\"}";
        if (chunk.size() >= (1 << 16)) {
          write(chunk);
          chunk.clear();
        }
      }
      chunk += ']';
      write(chunk);
    }
    write(std::string_view(text).substr(at));
  });
}

// Rewrites the normalized diff of one operation bound to its snapshots as their files are now,
// with the verdict the comparison gives them, as the diff stage writes it; a diff left bound to
// other snapshots would be stale, and the scan would not compare the snapshots it measures.
inline void BindStreamedDiff(const std::string& project, const livereplay::contract::Domain& row,
                             const std::string& op) {
  const std::string rel = test::EvidenceTree::FilePath(row.domain, op, "normalized-diff");
  nlohmann::json diff = test::EvidenceTree::Artifact(project, row, op, "normalized-diff", 0);
  diff[std::string(livereplay::verify::kSnapshotDigestsKey)] = test::EvidenceTree::SnapshotDigests(project, rel);
  // The snapshots' rows are read from their text, as the scan reads them, so that the fixture's
  // peak stays below the scan's.
  const livereplay::contract::StringList tables = livereplay::contract::RequiredTablesForOperation(op, row);
  std::map<std::string, livereplay::verify::ComparedTables> compared;
  livereplay::verify::RowSetPool pool;
  for (const char* type : {"setup-svc", "metadata-service"}) {
    const std::string snapshot = test::EvidenceTree::FilePath(row.domain, op, type);
    const std::string text = base::ReadFile(base::JoinPaths(project, snapshot));
    livereplay::verify::RowListReader reader;
    const livereplay::verify::RowListRule* rule = livereplay::verify::JudgedWithoutRows(snapshot);
    if (rule == nullptr || !reader.Read(text, *rule, 0)) return;
    auto read = livereplay::verify::ComparedSnapshotTablesWithoutRows(reader, tables, pool);
    if (!read) return;
    compared[type] = std::move(*read);
  }
  const livereplay::verify::SnapshotComparison verdict =
      livereplay::verify::CompareSnapshotTables(tables, compared["setup-svc"], compared["metadata-service"]);
  diff["totals"] = nlohmann::json(livereplay::verify::ToJSON(verdict.totals));
  nlohmann::json listed = nlohmann::json::array();
  for (const auto& t : verdict.tables.value_or(std::vector<livereplay::verify::DiffTableResult>{}))
    listed.push_back(nlohmann::json(livereplay::verify::ToJSON(t)));
  diff["tables"] = verdict.tables ? listed : nlohmann::json();
  base::WriteFile(base::JoinPaths(project, rel), diff.dump());
}

// Writes the passing tree of every catalog domain and operation under `project` (manifest
// included), each artifact with `rows` snapshot rows per table, streamed, each diff bound to its
// snapshots. Returns the bytes of the artifacts as streamed.
inline uint64_t WritePassingTreeStreamed(const std::string& project, size_t rows) {
  test::EvidenceTree::Passing(project).Write(project);
  uint64_t bytes = 0;
  for (const auto& row : livereplay::contract::CatalogDomains()) {
    for (const std::string& op : row.operations) {
      for (const std::string& rel : livereplay::contract::EvidenceFiles(row.domain, op, op != "query")) {
        const std::string path = base::JoinPaths(project, rel);
        WriteStreamedArtifact(path, project, row, op, livereplay::contract::ArtifactType(rel), rows);
        bytes += static_cast<uint64_t>(base::Stat(path).size);
      }
      BindStreamedDiff(project, row, op);
    }
  }
  return bytes;
}

}  // namespace vellora::bench
