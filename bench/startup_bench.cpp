// Start-up cost of the binary for an offline word (`vellora version`), against a trivial C
// program (trivial_main.c, one puts): both are spawned and waited for, their output going to
// /dev/null. The ratio counter of BM_StartupRatio (median binary time / median trivial time,
// interleaved runs) is the figure to watch; the aim is at most 1.25. On a loaded machine the wall
// times drift; the page faults of each program (median, from the kernel's account of the child) do
// not, and on a virtual machine, where each costs tens of microseconds, they are most of the gap.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support.h"

// The programs measured, as this build made them (a file the build generates).
extern const char kBenchVelloraBinary[];
extern const char kBenchTrivialBinary[];

namespace {

const char* const kVelloraArgs[] = {kBenchVelloraBinary, "version", nullptr};
const char* const kTrivialArgs[] = {kBenchTrivialBinary, nullptr};

using vellora::bench::ChildRun;
using vellora::bench::Median;
using vellora::bench::SpawnAndWait;

void Measure(benchmark::State& state, const char* const* argv) {
  for (auto _ : state) state.SetIterationTime(SpawnAndWait(argv).seconds);
}

void BM_VelloraStartup(benchmark::State& state) { Measure(state, kVelloraArgs); }
void BM_TrivialStartup(benchmark::State& state) { Measure(state, kTrivialArgs); }

// Both programs in alternation, so that the machine's drift touches them alike. Medians, as a
// few starts delayed by other work on the machine would pull a mean far off.
void BM_StartupRatio(benchmark::State& state) {
  std::vector<double> vellora, trivial, vellora_faults, trivial_faults;
  for (auto _ : state) {
    ChildRun v = SpawnAndWait(kVelloraArgs);
    ChildRun t = SpawnAndWait(kTrivialArgs);
    vellora.push_back(v.seconds);
    trivial.push_back(t.seconds);
    vellora_faults.push_back(v.faults);
    trivial_faults.push_back(t.faults);
    state.SetIterationTime(v.seconds + t.seconds);
  }
  double v = Median(vellora), t = Median(trivial);
  state.counters["vellora_us"] = v * 1e6;
  state.counters["trivial_us"] = t * 1e6;
  state.counters["ratio"] = t > 0 ? v / t : 0;
  state.counters["vellora_faults"] = Median(vellora_faults);
  state.counters["trivial_faults"] = Median(trivial_faults);
}

BENCHMARK(BM_VelloraStartup)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TrivialStartup)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StartupRatio)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace
