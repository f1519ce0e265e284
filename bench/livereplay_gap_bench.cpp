// The gap report over a full passing evidence tree (463 artifact files) whose every file is padded
// to about the benchmark's size in KB: wall time of one report with its collection plan, and the
// process's peak memory. Each listed file is read once per report.
#include <benchmark/benchmark.h>

#include "../tests/livereplay/verify_tree.h"
#include "base/files.h"
#include "livereplay/planning/gap_report.h"
#include "support.h"

namespace {

void BM_GapReport(benchmark::State& state) {
  std::string project = vellora::base::MakeTempDir("", "vellora-gap-bench-*");
  auto tree = vellora::test::EvidenceTree::Passing(project);
  for (auto& [path, artifact] : tree.files) {
    artifact["captureLog"] = std::string(static_cast<size_t>(state.range(0)) * 1024, 'x');
  }
  tree.Write(project);
  for (auto _ : state) {
    auto result = vellora::livereplay::planning::BuildGapResult(project, "", {}, project);
    benchmark::DoNotOptimize(result);
  }
  auto result = vellora::livereplay::planning::BuildGapResult(project, "", {}, project);
  state.counters["artifacts"] = static_cast<double>(result.collectionPlan.totalArtifacts);
  state.counters["peakRssMiB"] = vellora::bench::PeakRssMiB();
  vellora::base::RemoveAll(project);
}
BENCHMARK(BM_GapReport)->Arg(1)->Arg(50)->Unit(benchmark::kMillisecond);

}  // namespace
