// Parity files for live replay tests: a parity matrix and a replay test evidence file that match
// the built-in catalog, and Java parity test sources declaring every method the evidence names.
// Tests take a matching fixture, break what they test through the documents (Entry, Evidence,
// sources) and write it where the search should find it.
#pragma once

#include <cctype>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "livereplay/contract/catalog.h"
#include "support/temp_dir.h"

namespace vellora::test {

inline constexpr std::string_view kParityMatrixRel =
    "src/test/resources/parity/vador-setup-svc-parity-matrix.json";
inline constexpr std::string_view kParityEvidenceRel =
    "src/test/resources/parity/vador-parity-test-evidence.json";
inline constexpr std::string_view kParitySourceRel = "src/test/java/com/vellora/metadata/parity";

// "physical-purge" -> "PhysicalPurge".
inline std::string ParityCamel(std::string_view words) {
  std::string out;
  bool upper = true;
  for (char c : words) {
    if (c == '-' || c == '_') {
      upper = true;
      continue;
    }
    out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    upper = false;
  }
  return out;
}

struct ParityFixture {
  nlohmann::json matrix;    // {"domains": [one entry per catalog domain, status "covered"]}
  nlohmann::json evidence;  // {"domains": [one entry per catalog domain, one test per operation]}
  std::map<std::string, std::string> sources;  // class path (no ".java") -> Java text

  // Every catalog domain covered; the test of objects/create is ObjectsParityReplayTest.createObjects.
  static ParityFixture Matching() {
    ParityFixture f;
    f.matrix = {{"domains", nlohmann::json::array()}};
    f.evidence = {{"domains", nlohmann::json::array()}};
    for (const auto& row : livereplay::contract::CatalogDomains()) {
      f.matrix["domains"].push_back(
          {{"domain", row.domain},
           {"status", "covered"},
           {"operations", row.operations},
           {"requiredTables", row.requiredTables},
           {"runtimeEffects", row.runtimeEffects},
           {"queryReadbackExpectations", row.queryReadbackExpectations},
           {"setupSvcReferences", {"SetupSvc" + ParityCamel(row.domain) + "Controller"}},
           {"queryIncluded", true}});
      std::string test_class = ParityCamel(row.domain) + "ParityReplayTest";
      std::string java = "package com.vellora.metadata.parity;\n\nclass " + test_class + " {\n";
      nlohmann::json tests = nlohmann::json::array();
      for (const std::string& op : row.operations) {
        std::string method = ParityCamel(op) + ParityCamel(row.domain);
        method[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(method[0])));
        tests.push_back({{"operation", op}, {"testClass", test_class}, {"testMethod", method}});
        java += "  @Test\n  public void " + method + "() {}\n";
      }
      f.evidence["domains"].push_back({{"domain", row.domain}, {"operationEvidence", tests}});
      f.sources[test_class] = java + "}\n";
    }
    return f;
  }

  // The matrix entry, or the evidence entry, of a catalog domain.
  nlohmann::json& Entry(std::string_view domain) { return Find(matrix, domain); }
  nlohmann::json& Evidence(std::string_view domain) { return Find(evidence, domain); }

  // Writes the files under `dir` at the standard places of a source tree.
  void WriteMatrix(const TempDir& dir, std::string_view rel = kParityMatrixRel) const {
    dir.Write(rel, matrix.dump(2));
  }
  void WriteEvidence(const TempDir& dir, std::string_view rel = kParityEvidenceRel) const {
    dir.Write(rel, evidence.dump(2));
  }
  void WriteSources(const TempDir& dir, std::string_view rel = kParitySourceRel) const {
    for (const auto& [cls, text] : sources) dir.Write(std::string(rel) + "/" + cls + ".java", text);
  }
  // Matrix, evidence and sources under `prefix` ("" or for example "vl-metadata-service/").
  void WriteAll(const TempDir& dir, std::string_view prefix = "") const {
    WriteMatrix(dir, std::string(prefix) + std::string(kParityMatrixRel));
    WriteEvidence(dir, std::string(prefix) + std::string(kParityEvidenceRel));
    WriteSources(dir, std::string(prefix) + std::string(kParitySourceRel));
  }

 private:
  static nlohmann::json& Find(nlohmann::json& doc, std::string_view domain) {
    for (nlohmann::json& entry : doc["domains"]) {
      if (entry.value("domain", "") == domain) return entry;
    }
    throw std::out_of_range("no parity fixture entry for " + std::string(domain));
  }
};

}  // namespace vellora::test
