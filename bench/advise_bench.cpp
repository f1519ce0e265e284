// `advise testing` for a change of N resources against an impact map of N entries (and a
// scenario index of N scenarios) over eight kinds: each resource meets its own named entry, and
// every hundredth entry names no resource and so meets every resource of its kind. Wall time per
// advice and the process's peak memory; the time must grow with the matches, not with N squared.
#include <benchmark/benchmark.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "base/files.h"
#include "base/paths.h"
#include "testgovernance/advise.h"
#include "support.h"

namespace {

constexpr const char* kKinds[] = {"field", "object", "class", "view", "role", "layout", "report", "trigger"};

void BM_AdviseTesting(benchmark::State& state) {
  const auto n = static_cast<size_t>(state.range(0));
  const std::string project = vellora::base::MakeTempDir("", "vellora-advise-bench-*");
  nlohmann::json entries = nlohmann::json::array();
  nlohmann::json scenarios = nlohmann::json::array();
  vellora::testgovernance::ChangeRequest change;
  change.schemaVersion = vellora::testgovernance::kChangeSchema;
  change.changeSetId = "bench";
  change.phase = "sit";
  change.resources.emplace();
  for (size_t i = 0; i < n; ++i) {
    const std::string kind = kKinds[i % std::size(kKinds)];
    const std::string name = "Resource_" + std::to_string(i);
    const std::string scenario = "S-" + std::to_string(i);
    // Every hundredth entry names no resource: it meets every change of its kind.
    nlohmann::json entry = {{"kind", kind}, {"scenarioIds", {scenario}}, {"reason", "covers " + name}};
    if (i % 100 != 0) entry["name"] = " " + name + " ";
    entries.push_back(std::move(entry));
    scenarios.push_back({{"scenarioId", scenario}, {"estimatedMinutes", 1}});
    change.resources->push_back({kind, "resource_" + std::to_string(i), "sales", {}, false, {}});
  }
  const std::string catalog = vellora::base::JoinPaths(project, "test-assets/catalog");
  vellora::base::MakeDirs(catalog);
  std::ofstream(vellora::base::JoinPaths(catalog, "impact-map.json"))
      << nlohmann::json{{"schemaVersion", "vellora-test-impact-map/v1"}, {"resources", entries}}.dump();
  std::ofstream(vellora::base::JoinPaths(catalog, "scenario-index.json"))
      << nlohmann::json{{"schemaVersion", "vellora-test-scenario-index/v1"}, {"scenarios", scenarios}}.dump();
  size_t matched = 0;
  for (auto _ : state) {
    auto advice = vellora::testgovernance::Advise(project, change, project);
    matched = advice.scenarioIds ? advice.scenarioIds->size() : 0;
    benchmark::DoNotOptimize(advice);
  }
  state.counters["scenarioIds"] = static_cast<double>(matched);
  state.counters["peakRssMiB"] = vellora::bench::PeakRssMiB();
  vellora::base::RemoveAll(project);
}
BENCHMARK(BM_AdviseTesting)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
