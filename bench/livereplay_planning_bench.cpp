// The planning stages as their scan words print them, each run once, with wall time, the bytes
// printed and the process's peak memory:
// - over the passing tree of every catalog operation with N snapshot rows in every table of every
//   artifact (about 0.047 MB per row of N: 5,200 rows make a 256 MB tree), the worklist and the
//   source checklist against the evidence scan of the same tree. Their peak must stay near the
//   scan's whatever the tree's size, and their time grow with it, not faster;
// - in a fresh project (no manifest, no evidence), the three source stages, which print the
//   checklist of every catalog artifact.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "base/files.h"
#include "jsonx/writer.h"
#include "livereplay/planning/source_checklist.h"
#include "livereplay/planning/source_execution_packet.h"
#include "livereplay/planning/source_health.h"
#include "livereplay/planning/worklist.h"
#include "livereplay/verify/evidence_scan.h"
#include "streamed_artifact.h"
#include "support.h"

namespace {

using vellora::bench::CountingBuf;

// Runs `print` once per iteration against `project` and reports what it printed.
template <class Print>
void MeasurePrinted(benchmark::State& state, const std::string& project, Print print) {
  size_t bytes = 0;
  for (auto _ : state) {
    CountingBuf counted;
    std::ostream out(&counted);
    print(out, project);
    bytes = counted.count;
  }
  state.counters["outputBytes"] = static_cast<double>(bytes);
  state.counters["peakRssMiB"] = vellora::bench::PeakRssMiB();
}

// The stage over a grown tree of state.range(0) rows, written before the clock starts.
template <class Print>
void OverGrownTree(benchmark::State& state, Print print) {
  const std::string project = vellora::base::MakeTempDir("", "vellora-planning-bench-*");
  const uint64_t tree_bytes =
      vellora::bench::WritePassingTreeStreamed(project, static_cast<size_t>(state.range(0)));
  MeasurePrinted(state, project, print);
  state.counters["treeMB"] = static_cast<double>(tree_bytes) / 1e6;
  vellora::base::RemoveAll(project);
}

template <class Print>
void InFreshProject(benchmark::State& state, Print print) {
  const std::string project = vellora::base::MakeTempDir("", "vellora-planning-bench-*");
  MeasurePrinted(state, project, print);
  vellora::base::RemoveAll(project);
}

void PrintWorklist(std::ostream& out, const std::string& project) {
  vellora::livereplay::planning::PrintWorklist(out, project, "", {}, project);
}

void PrintSourceChecklist(std::ostream& out, const std::string& project) {
  vellora::livereplay::planning::PrintSourceChecklist(
      out, vellora::livereplay::planning::BuildSourceChecklistResult(project, "", {}, project));
}

void BM_WorklistGrownTree(benchmark::State& state) { OverGrownTree(state, PrintWorklist); }
void BM_SourceChecklistGrownTree(benchmark::State& state) { OverGrownTree(state, PrintSourceChecklist); }
void BM_EvidenceScanGrownTree(benchmark::State& state) {
  OverGrownTree(state, [](std::ostream& out, const std::string& project) {
    vellora::jsonx::Print(out, ToJSON(vellora::livereplay::verify::BuildEvidenceResult(project, "", project)),
                          vellora::jsonx::kIndented);
  });
}
BENCHMARK(BM_WorklistGrownTree)->Arg(100)->Arg(1000)->Arg(5200)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SourceChecklistGrownTree)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(5200)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_EvidenceScanGrownTree)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(5200)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_SourceChecklistFresh(benchmark::State& state) { InFreshProject(state, PrintSourceChecklist); }
void BM_SourceHealthFresh(benchmark::State& state) {
  InFreshProject(state, [](std::ostream& out, const std::string& project) {
    vellora::jsonx::Print(
        out, ToJSON(vellora::livereplay::planning::BuildSourceHealthResult(project, "", {}, project)),
        vellora::jsonx::kIndented);
  });
}
void BM_SourceExecutionPacketFresh(benchmark::State& state) {
  InFreshProject(state, [](std::ostream& out, const std::string& project) {
    vellora::livereplay::planning::PrintSourceExecutionPacket(
        out, vellora::livereplay::planning::BuildSourceExecutionPacketResult(project, "", {}, project));
  });
}
BENCHMARK(BM_SourceChecklistFresh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SourceHealthFresh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SourceExecutionPacketFresh)->Unit(benchmark::kMillisecond);

// The scan word run as a user runs it, the built binary in a process of its own per run (start-up,
// reading and printing included, into /dev/null): median wall time and largest peak memory. Only
// a build whose execution mode is vador serves the word; another skips.
void SourceStageProcess(benchmark::State& state, const std::string& word) {
  const std::string project = vellora::base::MakeTempDir("", "vellora-planning-bench-*");
  vellora::bench::MeasureScanWord(state, project, {word});
  vellora::base::RemoveAll(project);
}

void BM_SourceChecklistProcess(benchmark::State& state) {
  SourceStageProcess(state, "setup-svc-live-replay-source-checklist");
}
void BM_SourceHealthProcess(benchmark::State& state) {
  SourceStageProcess(state, "setup-svc-live-replay-source-health");
}
void BM_SourceExecutionPacketProcess(benchmark::State& state) {
  SourceStageProcess(state, "setup-svc-live-replay-source-execution-packet");
}
BENCHMARK(BM_SourceChecklistProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(21);
BENCHMARK(BM_SourceHealthProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(21);
BENCHMARK(BM_SourceExecutionPacketProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(21);

}  // namespace
