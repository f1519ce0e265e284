// The normalized-diff dry run over the "fields" domain (four operations, eleven required tables
// each) whose setup-svc and MetadataService snapshots hold the benchmark's row count per table,
// one row in a hundred differing: wall time per run and the process's peak memory. The time per
// run must grow with the number of rows, not with its square. The large snapshots are written
// straight to their files (streamed_artifact.h), so the peak is the stage's, not the fixture's.
#include <benchmark/benchmark.h>

#include "../tests/livereplay/verify_tree.h"
#include "base/files.h"
#include "livereplay/diff/normalized_diff.h"
#include "streamed_artifact.h"
#include "support.h"

namespace {

void BM_NormalizedDiffDryRun(benchmark::State& state) {
  const auto rows = static_cast<size_t>(state.range(0));
  std::string project = vellora::base::MakeTempDir("", "vellora-diff-bench-*");
  auto tree = vellora::test::EvidenceTree::Passing(project);
  nlohmann::json fields = tree.Domain("fields");
  tree.manifest["domains"] = nlohmann::json::array({fields});
  tree.Write(project);
  for (const auto& row : vellora::livereplay::contract::CatalogDomains()) {
    if (row.domain != "fields") continue;
    for (const std::string& op : row.operations) {
      for (const char* type : {"setup-svc", "metadata-service"})
        vellora::bench::WriteStreamedArtifact(
            vellora::base::JoinPaths(project, vellora::test::EvidenceTree::FilePath(row.domain, op, type)),
            project, row, op, type, rows, std::string_view(type) == "metadata-service" ? 100 : 0);
    }
  }
  for (auto _ : state) {
    auto result = vellora::livereplay::diff::BuildNormalizedDiffApplyResult(project, "", false, "", project);
    benchmark::DoNotOptimize(result);
  }
  auto result = vellora::livereplay::diff::BuildNormalizedDiffApplyResult(project, "", false, "", project);
  state.counters["dirtyOperations"] = static_cast<double>(result.totals.dirtyOperations);
  state.counters["peakRssMiB"] = vellora::bench::PeakRssMiB();
  vellora::base::RemoveAll(project);
}
BENCHMARK(BM_NormalizedDiffDryRun)->Arg(10)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
