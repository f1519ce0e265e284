// The evidence scan over a full passing evidence tree (every catalog domain and operation, ten
// snapshot rows per table), with the artifacts of one operation (objects/create, 18 tables)
// grown to the benchmark's row count: wall time per scan and the process's peak memory. The
// time per scan must grow with the size of the files, not with its square. The large artifacts are
// written straight to their files (streamed_artifact.h), so the peak is the scan's, not the fixture's.
#include <benchmark/benchmark.h>

#include "../tests/livereplay/verify_tree.h"
#include "base/files.h"
#include "livereplay/verify/evidence_scan.h"
#include "streamed_artifact.h"
#include "support.h"

namespace {

void BM_EvidenceScan(benchmark::State& state) {
  std::string project = vellora::base::MakeTempDir("", "vellora-verify-bench-*");
  auto tree = vellora::test::EvidenceTree::Passing(project, 10);
  tree.Write(project);
  for (const auto& row : vellora::livereplay::contract::CatalogDomains()) {
    if (row.domain != "objects") continue;
    for (const char* type : vellora::test::kEvidenceArtifactTypes)
      vellora::bench::WriteStreamedArtifact(
          vellora::base::JoinPaths(project,
                                   vellora::test::EvidenceTree::FilePath(row.domain, "create", type)),
          project, row, "create", type, static_cast<size_t>(state.range(0)));
    vellora::bench::BindStreamedDiff(project, row, "create");
  }
  for (auto _ : state) {
    auto result = vellora::livereplay::verify::BuildEvidenceResult(project, "", project);
    benchmark::DoNotOptimize(result);
  }
  auto result = vellora::livereplay::verify::BuildEvidenceResult(project, "", project);
  state.counters["verifiedOperations"] = static_cast<double>(result.totals.verifiedOperations);
  state.counters["peakRssMiB"] = vellora::bench::PeakRssMiB();
  vellora::base::RemoveAll(project);
}
BENCHMARK(BM_EvidenceScan)->Arg(10)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
