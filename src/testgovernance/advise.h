// Advisory test scope for a change set (`advise testing`) and the readers of the project's two
// test catalogs, test-assets/catalog/impact-map.json and test-assets/catalog/scenario-index.json.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "testgovernance/records.h"

namespace vellora::testgovernance {

// What a catalog reader gives: the schema identifier read (the expected one for a missing file),
// the entries, and whether the file was there.
template <class Entry>
struct Catalog {
  std::string schemaVersion;
  std::vector<Entry> entries;
  bool present = false;
};

// Reads an impact map. A missing file is an empty catalog with `present` false. Throws the read
// error of any other failure unchanged, "invalid impact map: <decoder message>" for bad JSON, and
// "impact map schemaVersion must be vellora-test-impact-map/v1" for another identifier.
Catalog<ImpactEntry> LoadImpactMap(const std::string& path);

// As LoadImpactMap for a scenario index ("invalid scenario index: ...", "scenario index
// schemaVersion must be vellora-test-scenario-index/v1").
Catalog<ScenarioEntry> LoadScenarioIndex(const std::string& path);

// The advisory recommendation for `request` in the project at `project_path` (absolute, or
// relative to `cwd`). Writes nothing. Throws vellora::Error with the first broken rule of the
// request, or a catalog's error.
Recommendation Advise(const std::string& project_path, const ChangeRequest& request, const std::string& cwd);

// The rules Advise is made of.
std::string PhaseFloor(std::string_view phase);
std::string NormalizeKind(std::string_view kind);

struct ResourceDefault {
  std::string scope;
  std::vector<std::string> reasons;
  std::vector<std::string> riskTags;
};
ResourceDefault DefaultResourceRecommendation(const ResourceChange& resource);

std::string RiskLevel(std::string_view scope, const StringList& tags);

}  // namespace vellora::testgovernance
