// The snapshot-from-changes dry run of one menus/create record whose change list holds the
// benchmark's row count for a required table (no request: the changes travel in the record), and
// the operation-id map over a result folder of that many files: wall time per run and the
// process's peak memory. Both must grow with the input, not with its square.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "base/files.h"
#include "base/paths.h"
#include "livereplay/capture/snapshot_from_changes.h"
#include "livereplay/capture/snapshot_operation_ids.h"
#include "metadata/connection.h"
#include "support.h"

namespace {

using nlohmann::json;

void BM_SnapshotFromChangesDryRun(benchmark::State& state) {
  const auto rows = static_cast<size_t>(state.range(0));
  std::string project = vellora::base::MakeTempDir("", "vellora-capture-bench-*");
  json changes = json::array();
  for (const char* table : {"tp_sys_tab", "tp_sys_app_tab", "tp_sys_multi_lang"}) {
    changes.push_back({{"tableName", table}, {"mutationType", "insert"}, {"after", {{"id", 1}}}});
  }
  json bulk = json::array();
  for (size_t i = 0; i < rows; ++i) bulk.push_back({{"id", i}, {"profile", "p"}, {"visible", i % 2 == 0}});
  changes.push_back({{"tableName", "tp_sys_profile_infoset"}, {"mutationType", "insert"}, {"rows", bulk}});
  json packet = {{"artifacts",
                  {{{"domain", "menus"},
                    {"operation", "create"},
                    {"artifactType", "setup-svc"},
                    {"changes", changes}}}}};
  vellora::metadata::Client c;
  c.projectPath = project;
  c.cwd = project;
  for (auto _ : state) {
    auto result = vellora::livereplay::capture::BuildSnapshotFromChangesApplyResult(c, packet, false, "");
    benchmark::DoNotOptimize(result);
  }
  state.counters["peakRssMiB"] = vellora::bench::PeakRssMiB();
  vellora::base::RemoveAll(project);
}
BENCHMARK(BM_SnapshotFromChangesDryRun)->Arg(10)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_OperationIDFolderWalk(benchmark::State& state) {
  const auto files = static_cast<size_t>(state.range(0));
  std::string project = vellora::base::MakeTempDir("", "vellora-capture-bench-*");
  for (size_t i = 0; i < files; ++i) {
    std::string dir = vellora::base::JoinPaths(project, "results", "d" + std::to_string(i % 10));
    std::filesystem::create_directories(dir);
    json result = {{"domain", "objects"}, {"operation", "op" + std::to_string(i)}, {"operationId", i}};
    vellora::base::WriteFile(vellora::base::JoinPaths(dir, std::to_string(i) + ".json"), result.dump(), 0644);
  }
  json packet = {{"applyResultsDir", "results"}};
  for (auto _ : state) {
    auto map = vellora::livereplay::capture::SnapshotFromChangesOperationIDs(project, packet, project);
    benchmark::DoNotOptimize(map);
  }
  state.counters["peakRssMiB"] = vellora::bench::PeakRssMiB();
  vellora::base::RemoveAll(project);
}
BENCHMARK(BM_OperationIDFolderWalk)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
