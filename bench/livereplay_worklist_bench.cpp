// The worklist with default options over a 463-file evidence tree whose manifest lists every file:
// "empty" writes no evidence file, "half" writes every other file (passing) and leaves the rest
// missing. Reports the wall time of one worklist printed as the scan word prints it, the process's
// peak memory and the bytes of the printed JSON.
#include <benchmark/benchmark.h>

#include <ostream>
#include <streambuf>

#include "../tests/livereplay/verify_tree.h"
#include "base/files.h"
#include "livereplay/planning/worklist.h"
#include "support.h"

namespace {

// Counts the bytes written and keeps none.
class CountingBuf : public std::streambuf {
 public:
  size_t count = 0;

 protected:
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) ++count;
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char*, std::streamsize n) override {
    count += static_cast<size_t>(n);
    return n;
  }
};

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
    CountingBuf counted;
    std::ostream out(&counted);
    vellora::livereplay::PrintSetupSvcLiveReplayWorklist(out, project, "", {}, project);
    bytes = counted.count;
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
