// The completion audit over a manifest of N operations that the catalog does not know (each one a
// failed evidence line of its own), printed as the scan word prints it, against the evidence scan
// of the same manifest printed the same way: wall time per run and the process's peak memory. The
// audit gathers every failed line once, so it must cost a small multiple of the scan at any N,
// never grow with N squared.
#include <benchmark/benchmark.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

#include "base/files.h"
#include "base/paths.h"
#include "jsonx/writer.h"
#include "livereplay/completion/audit.h"
#include "livereplay/verify/evidence_scan.h"
#include "support.h"

namespace {

// Writes a manifest whose catalog domains share `operations` uniquely named unknown operations,
// and returns its path.
std::string WriteManifest(const std::string& project, int64_t operations) {
  const auto& domains = vellora::livereplay::contract::CatalogDomains();
  nlohmann::json list = nlohmann::json::array();
  for (const auto& row : domains)
    list.push_back({{"domain", row.domain}, {"operations", nlohmann::json::array()}});
  for (int64_t i = 0; i < operations; ++i) {
    list[static_cast<size_t>(i) % domains.size()]["operations"].push_back(
        {{"operation", "op-" + std::to_string(i)}});
  }
  const std::string path = vellora::base::JoinPaths(project, "manifest.json");
  std::ofstream(path) << nlohmann::json{{"domains", std::move(list)}}.dump();
  return path;
}

// Runs `print(out, project, manifest)` once per iteration and reports what it printed.
template <class Print>
void MeasurePrinted(benchmark::State& state, Print print) {
  const std::string project = vellora::base::MakeTempDir("", "vellora-completion-bench-*");
  const std::string manifest = WriteManifest(project, state.range(0));
  size_t bytes = 0;
  for (auto _ : state) {
    vellora::bench::CountingBuf counted;
    std::ostream out(&counted);
    print(out, project, manifest);
    bytes = counted.count;
  }
  state.counters["outputBytes"] = static_cast<double>(bytes);
  state.counters["peakRssMiB"] = vellora::bench::PeakRssMiB();
  vellora::base::RemoveAll(project);
}

void BM_CompletionAudit(benchmark::State& state) {
  MeasurePrinted(state, [](std::ostream& out, const std::string& project, const std::string& manifest) {
    vellora::livereplay::completion::PrintCompletionAudit(
        out, vellora::livereplay::completion::BuildCompletionAuditResult(project, manifest, project));
  });
}
BENCHMARK(BM_CompletionAudit)->Arg(25000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_CompletionEvidenceScan(benchmark::State& state) {
  MeasurePrinted(state, [](std::ostream& out, const std::string& project, const std::string& manifest) {
    vellora::jsonx::Print(
        out, ToJSON(vellora::livereplay::verify::BuildEvidenceResult(project, manifest, project)),
        vellora::jsonx::kIndented);
  });
}
BENCHMARK(BM_CompletionEvidenceScan)->Arg(25000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The scan word run as a user runs it, the built binary in a process of its own per run: median
// wall time and largest peak memory. Only a build whose execution mode is vador serves the word.
void ScanWordProcess(benchmark::State& state, const std::string& word) {
  const std::string project = vellora::base::MakeTempDir("", "vellora-completion-bench-*");
  vellora::bench::MeasureScanWord(state, project, {word, WriteManifest(project, state.range(0))});
  vellora::base::RemoveAll(project);
}

void BM_CompletionAuditProcess(benchmark::State& state) {
  ScanWordProcess(state, "setup-svc-live-replay-completion-audit");
}
void BM_CompletionEvidenceScanProcess(benchmark::State& state) {
  ScanWordProcess(state, "setup-svc-live-replay-evidence");
}
BENCHMARK(BM_CompletionAuditProcess)
    ->Arg(200000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(7);
BENCHMARK(BM_CompletionEvidenceScanProcess)
    ->Arg(200000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(7);

}  // namespace
