// A live replay evidence tree for tests and benchmarks: a manifest with the right identity and a
// fully passing artifact for every catalog domain, operation and artifact type, and mutators
// that break one thing each. Change the documents in memory, then Write them under the project.
// Needs nothing of the test framework, so benchmarks can use it too.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/crypto.h"
#include "base/files.h"
#include "base/paths.h"
#include "livereplay/contract/catalog.h"
#include "livereplay/contract/identity.h"
#include "livereplay/contract/layout.h"
#include "livereplay/verify/artifact.h"
#include "livereplay/verify/snapshot_compare.h"

namespace vellora::test {

inline constexpr const char* kEvidenceArtifactTypes[] = {"setup-svc", "metadata-service", "query-readback",
                                                         "normalized-diff", "cleanup"};

struct EvidenceTree {
  std::string project;                          // absolute project folder the documents name
  nlohmann::json manifest;                      // outputs/setup-svc-live-replay/manifest.json
  std::map<std::string, nlohmann::json> files;  // project-relative evidence path -> content

  // A passing artifact of `type` for one domain and operation; every covered table holds `rows`
  // snapshot rows.
  static nlohmann::json Artifact(const std::string& project, const livereplay::contract::Domain& row,
                                 const std::string& op, std::string_view type, size_t rows = 1) {
    nlohmann::json a = {{"contractVersion", livereplay::contract::kContractVersion},
                        {"contractFingerprint", livereplay::contract::ExpectedContractFingerprint()},
                        {"project", project},
                        {"domain", row.domain},
                        {"operation", op},
                        {"artifactType", type},
                        {"status", "passed"}};
    livereplay::contract::StringList tables = livereplay::contract::RequiredTablesForOperation(op, row);
    nlohmann::json sample_rows = nlohmann::json::array();
    for (size_t i = 0; i < rows; ++i)
      sample_rows.push_back({{"id", i + 1}, {"name", "row-" + std::to_string(i)}});
    if (type == "setup-svc" || type == "metadata-service") {
      nlohmann::json checks = nlohmann::json::array();
      auto effects = livereplay::contract::RuntimeEffectsForOperation(row.domain, op);
      for (const std::string& e : effects.value_or(livereplay::contract::StringList{}))
        checks.push_back({{"name", e}, {"status", "passed"}});
      a["runtimeEffectChecks"] = checks;
      nlohmann::json snapshots = nlohmann::json::object();
      for (const std::string& t : tables) snapshots[t] = {{"rows", sample_rows}, {"columns", {"id", "name"}}};
      a["tableSnapshots"] = snapshots;
      if (type == "metadata-service")
        a["metadataServiceDatasource"] = {{"readyForRealDatasource", true}, {"status", "ready"}};
    } else if (type == "query-readback") {
      a["requiredFields"] = {"id"};
      nlohmann::json expectations = nlohmann::json::array();
      for (const std::string& e : row.queryReadbackExpectations)
        expectations.push_back({{"name", e}, {"status", "passed"}});
      a["readbackExpectationChecks"] = expectations;
      nlohmann::json readback = nlohmann::json::array();
      for (const std::string& t : tables)
        readback.push_back(
            {{"table", t}, {"rowCount", rows}, {"rows", sample_rows}, {"fields", {"id", "name"}}});
      a["readbackTables"] = readback;
      a["relationships"] = {{{"name", row.domain + "-owner"}, {"status", "passed"}}};
      a["missingFields"] = 0;
      a["brokenRelationships"] = 0;
    } else if (type == "normalized-diff") {
      a["summary"] = {{"missingRows", 0}, {"mismatchedValues", 0}, {"errors", nlohmann::json::array()}};
    } else if (type == "cleanup") {
      a["deletedRows"] = 1;
      a["remainingRows"] = 0;
    }
    return a;
  }

  // Every catalog domain and operation with passing evidence. The documents are built once per
  // `rows` in a test program and copied; only the project they name differs between calls.
  static EvidenceTree Passing(const std::string& project, size_t rows = 1) {
    static std::map<size_t, EvidenceTree> built;
    auto it = built.find(rows);
    if (it == built.end()) it = built.emplace(rows, Build(rows)).first;
    EvidenceTree t = it->second;
    t.project = project;
    t.manifest["project"] = project;
    for (auto& [path, doc] : t.files) doc["project"] = project;
    return t;
  }

  // The passing tree with an empty project.
  static EvidenceTree Build(size_t rows) {
    const std::string project;
    EvidenceTree t;
    t.project = project;
    t.manifest = {{"mode", "setup-svc-live-replay-evidence"},
                  {"status", "passed"},
                  {"contractVersion", livereplay::contract::kContractVersion},
                  {"contractFingerprint", livereplay::contract::ExpectedContractFingerprint()},
                  {"project", project},
                  {"domains", nlohmann::json::array()}};
    for (const auto& row : livereplay::contract::CatalogDomains()) {
      nlohmann::json operations = nlohmann::json::array();
      for (const std::string& op : row.operations) {
        livereplay::contract::StringList paths =
            livereplay::contract::EvidenceFiles(row.domain, op, op != "query");
        nlohmann::json entry = {{"operation", op}, {"evidenceFiles", paths}};
        for (const std::string& field : livereplay::contract::RequiredEvidence(op)) entry[field] = "passed";
        for (const std::string& path : paths)
          t.files[path] = Artifact(project, row, op, livereplay::contract::ArtifactType(path), rows);
        operations.push_back(std::move(entry));
      }
      t.manifest["domains"].push_back({{"domain", row.domain}, {"operations", operations}});
    }
    return t;
  }

  // The tree as the evidence workspace lays it out: its identity in the manifest and in every file.
  void Stamp(const std::string& tree_id) {
    manifest["evidenceTreeId"] = tree_id;
    for (auto& [path, doc] : files) doc["evidenceTreeId"] = tree_id;
  }

  static std::string FilePath(std::string_view domain, std::string_view op, std::string_view type) {
    return std::string(livereplay::contract::kRoot) + "/" + std::string(domain) + "/" + std::string(op) +
           "/" + std::string(type) + ".json";
  }

  nlohmann::json& File(std::string_view domain, std::string_view op, std::string_view type) {
    return files.at(FilePath(domain, op, type));
  }

  nlohmann::json& Domain(std::string_view domain) {
    for (nlohmann::json& d : manifest["domains"])
      if (d["domain"] == domain) return d;
    throw std::out_of_range("no manifest domain " + std::string(domain));
  }

  nlohmann::json& Operation(std::string_view domain, std::string_view op) {
    for (nlohmann::json& o : Domain(domain)["operations"])
      if (o["operation"] == op) return o;
    throw std::out_of_range("no manifest operation " + std::string(op));
  }

  // The mutators: each breaks one thing of one artifact.
  void Pending(std::string_view d, std::string_view op, std::string_view type) {
    File(d, op, type)["status"] = "pending";
  }
  // Drops the first covered table of a snapshot or readback artifact.
  void DropTable(std::string_view d, std::string_view op, std::string_view type) {
    nlohmann::json& a = File(d, op, type);
    if (a.contains("tableSnapshots")) {
      a["tableSnapshots"].erase(a["tableSnapshots"].begin());
    } else {
      a["readbackTables"].erase(a["readbackTables"].begin());
    }
  }
  void DirtyCounter(std::string_view d, std::string_view op) {
    File(d, op, "normalized-diff")["summary"]["mismatchedValues"] = 2;
  }
  void FailedRelationship(std::string_view d, std::string_view op) {
    File(d, op, "query-readback")["relationships"].push_back({{"name", "broken"}, {"status", "failed"}});
  }
  void DatasourceNotReady(std::string_view d, std::string_view op) {
    File(d, op, "metadata-service")["metadataServiceDatasource"]["status"] = "configured";
  }
  void OtherProject(std::string_view d, std::string_view op, std::string_view type) {
    File(d, op, type)["project"] = "/elsewhere/other-project";
  }

  // The digests a normalized diff at `diff_path` records of its operation's snapshots, as their
  // files under `root` hold them now (a snapshot that is not there is left out).
  static nlohmann::json SnapshotDigests(const std::string& root, const std::string& diff_path) {
    const std::string folder = base::PathDir(diff_path);
    nlohmann::json digests = nlohmann::json::object();
    for (const char* type : {"metadata-service", "setup-svc"}) {
      const std::string path = base::JoinPaths(root, folder, std::string(type) + ".json");
      if (base::PathExists(path)) digests[type] = livereplay::verify::SnapshotDigest(base::ReadFile(path));
    }
    return digests;
  }

  // The verdict the diff stage gives the snapshots of the diff at `diff_path` as their files
  // under `root` hold them now, when they agree: the diff's "totals" and "tables" set to it, its
  // "status" left as the document says (so a diff a mutator marked dirty stays so). Unchanged
  // when a snapshot is not there, the domain is not in the catalog, or the snapshots differ (a
  // mutated snapshot, which the diff stage would not pass). A snapshot this tree holds is taken as
  // it holds it (Write has put exactly its text in its file) rather than read and parsed again.
  void PutVerdict(nlohmann::json& diff, const std::string& root, const std::string& diff_path) const {
    const std::string folder = base::PathDir(diff_path);
    std::map<std::string, nlohmann::json> read;
    std::map<std::string, const nlohmann::json*> snapshots;
    for (const char* type : {"metadata-service", "setup-svc"}) {
      const std::string rel = base::JoinPaths(folder, std::string(type) + ".json");
      if (auto it = files.find(rel); it != files.end()) {
        snapshots[type] = &it->second;
      } else {
        const std::string path = base::JoinPaths(root, rel);
        if (!base::PathExists(path)) return;
        snapshots[type] = &(read[type] = nlohmann::json::parse(base::ReadFile(path), nullptr, false));
      }
      if (!snapshots[type]->is_object()) return;
    }
    for (const auto& row : livereplay::contract::CatalogDomains()) {
      if (row.domain != diff.value("domain", "")) continue;
      const auto tables = livereplay::contract::RequiredTablesForOperation(diff.value("operation", ""), row);
      const livereplay::verify::SnapshotComparison verdict = livereplay::verify::CompareSnapshotTables(
          tables, livereplay::verify::ComparedSnapshotTables(*snapshots["setup-svc"], tables),
          livereplay::verify::ComparedSnapshotTables(*snapshots["metadata-service"], tables));
      if (verdict.status != "passed") return;
      diff["totals"] = nlohmann::json(livereplay::verify::ToJSON(verdict.totals));
      nlohmann::json listed = nullptr;
      if (verdict.tables) {
        listed = nlohmann::json::array();
        for (const auto& t : *verdict.tables) listed.push_back(nlohmann::json(livereplay::verify::ToJSON(t)));
      }
      diff["tables"] = listed;
      return;
    }
  }

  // Writes the manifest and every evidence file under `root` (the project folder). A file that
  // already holds exactly its document's bytes is left as it is, so rewriting the tree after a
  // change to one document writes that one file only. Each normalized diff is written bound to
  // its snapshots as they are written, with their verdict (PutVerdict), unless `bindDiffs` is
  // false.
  void Write(const std::string& root) const {
    std::set<std::string> made;  // folders already created: most hold several files
    auto put = [&](const std::string& rel, const nlohmann::json& doc) {
      std::string path = base::JoinPaths(root, rel);
      if (std::string dir = base::PathDir(path); !made.contains(dir)) {
        base::MakeDirs(dir);
        made.insert(std::move(dir));
      }
      std::string text = doc.dump();
      if (auto info = base::StatIfExists(path); info && info->IsRegular() &&
                                                info->size == static_cast<int64_t>(text.size()) &&
                                                base::ReadFile(path) == text)
        return;
      base::WriteFile(path, text);
    };
    put(std::string(livereplay::contract::kRoot) + "/manifest.json", manifest);
    // The diffs after every snapshot, so that they are bound to the snapshots' files as written.
    for (const bool diffs : {false, true}) {
      for (const auto& [rel, doc] : files) {
        const bool diff = livereplay::contract::ArtifactType(rel) == "normalized-diff";
        if (diff != diffs) continue;
        if (!diff || !bindDiffs) {
          put(rel, doc);
          continue;
        }
        nlohmann::json bound = doc;
        bound[std::string(livereplay::verify::kSnapshotDigestsKey)] = SnapshotDigests(root, rel);
        PutVerdict(bound, root, rel);
        put(rel, bound);
      }
    }
  }

  bool bindDiffs = true;
};

}  // namespace vellora::test
