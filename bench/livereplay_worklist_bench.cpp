// The worklist with default options over a 463-file evidence tree whose manifest lists every file:
// "empty" writes no evidence file, "half" writes every other file (passing) and leaves the rest
// missing. Reports the wall time of one worklist, the process's peak memory and the bytes of the
// printed JSON. The worklist runs one gap report per batch, so repeated reads dominate.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "../tests/livereplay/verify_tree.h"
#include "base/files.h"
#include "livereplay/planning/worklist.h"
#include "support.h"

namespace {

void BM_Worklist(benchmark::State& state) {
  std::string project = vellora::base::MakeTempDir("", "vellora-worklist-bench-*");
  auto tree = vellora::test::EvidenceTree::Passing(project);
  size_t index = 0;
  for (auto it = tree.files.begin(); it != tree.files.end();) {
    const bool keep = state.range(0) == 1 && index++ % 2 == 0;
    it = keep ? std::next(it) : tree.files.erase(it);
  }
  tree.Write(project);
  size_t bytes = 0;
  for (auto _ : state) {
    auto result = vellora::livereplay::buildSetupSvcLiveReplayWorklistResult(project, "", {}, project);
    bytes = toJSON(result).dump(2).size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["evidenceFiles"] = static_cast<double>(tree.files.size());
  state.counters["outputBytes"] = static_cast<double>(bytes);
  state.counters["peakRssMiB"] = vellora::bench::PeakRssMiB();
  vellora::base::RemoveAll(project);
}
// 0: no evidence file written; 1: every other file written.
BENCHMARK(BM_Worklist)->ArgName("halfFilled")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
