// The normalized-diff dry run over the "fields" domain (four operations, eleven required tables
// each) whose setup-svc and MetadataService snapshots hold the benchmark's row count per table,
// one row in a hundred differing: wall time per run and the process's peak memory. The time per
// run must grow with the number of rows, not with its square.
#include <benchmark/benchmark.h>

#include "../tests/livereplay/verify_tree.h"
#include "base/files.h"
#include "livereplay/diff/normalized_diff.h"
#include "support.h"

namespace {

void BM_NormalizedDiffDryRun(benchmark::State& state) {
  const auto rows = static_cast<size_t>(state.range(0));
  std::string project = vellora::base::MakeTempDir("", "vellora-diff-bench-*");
  auto tree = vellora::test::EvidenceTree::Passing(project);
  nlohmann::json fields = tree.Domain("fields");
  tree.manifest["domains"] = nlohmann::json::array({fields});
  for (const auto& row : vellora::livereplay::setupSvcLiveReplayDomains()) {
    if (row.domain != "fields") continue;
    for (const std::string& op : row.operations) {
      for (const char* type : {"setup-svc", "metadata-service"})
        tree.File(row.domain, op, type) = vellora::test::EvidenceTree::Artifact(project, row, op, type, rows);
      for (auto& [table, snapshot] : tree.File(row.domain, op, "metadata-service")["tableSnapshots"].items())
        for (size_t i = 0; i < rows; i += 100) snapshot["rows"][i]["name"] = "changed";
    }
  }
  tree.Write(project);
  for (auto _ : state) {
    auto result = vellora::livereplay::buildSetupSvcLiveReplayNormalizedDiffApplyResult(project, "", false,
                                                                                        "", project);
    benchmark::DoNotOptimize(result);
  }
  auto result =
      vellora::livereplay::buildSetupSvcLiveReplayNormalizedDiffApplyResult(project, "", false, "", project);
  state.counters["dirtyOperations"] = static_cast<double>(result.totals.dirtyOperations);
  state.counters["peakRssMiB"] = vellora::bench::PeakRssMiB();
  vellora::base::RemoveAll(project);
}
BENCHMARK(BM_NormalizedDiffDryRun)->Arg(10)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
