// Throughput of the house JSON writer and of the re-indenter on a generated ~50 MB document,
// and the memory that writing it to a file costs: the peak_* counters are resident set sizes in
// MiB (VmHWM, reset before the timed loop), doc_rss the process's size with the document built.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "base/files.h"
#include "jsonx/scanner.h"
#include "jsonx/writer.h"

namespace {

constexpr size_t kTargetBytes = 50u << 20;

nlohmann::json MakeRecord(uint64_t i) {
  nlohmann::json r;
  r["id"] = 1000000000000 + i;
  r["name"] = "Account " + std::to_string(i) + " <Zürich & Co.> \"quoted\"";
  r["score"] = static_cast<double>(i % 1000) / 7.0;
  r["ratio"] = 1e-9 * static_cast<double>(i + 1);
  r["active"] = i % 3 == 0;
  r["owner"] = nullptr;
  r["tags"] = nlohmann::json::array({"alpha", "beta\ttab", "客户", std::to_string(i * 31)});
  r["address"] = {{"street", "Main Street " + std::to_string(i % 500)},
                  {"city", "Springfield"},
                  {"zip", std::to_string(10000 + i % 90000)},
                  {"lines", nlohmann::json::array()}};
  r["description"] =
      "A longer free text with line breaks\nand a URL https://example.com/x?y=1&z=2 that needs no "
      "escaping for most of its length, like typical record descriptions do.";
  return r;
}

// Built on first use: no work happens before main.
const nlohmann::json& Document() {
  static const nlohmann::json kDoc = [] {
    nlohmann::json records = nlohmann::json::array();
    size_t one = vellora::jsonx::Marshal(MakeRecord(1)).size() + 1;
    for (uint64_t i = 0; i < kTargetBytes / one; ++i) records.push_back(MakeRecord(i));
    return nlohmann::json{{"records", std::move(records)}, {"total", kTargetBytes / one}};
  }();
  return kDoc;
}

const std::string& CompactText() {
  static const std::string kText = vellora::jsonx::Marshal(Document());
  return kText;
}

const std::string& IndentedText() {
  static const std::string kText = vellora::jsonx::MarshalIndent(Document());
  return kText;
}

void BM_MarshalCompact(benchmark::State& state) {
  const auto& doc = Document();
  size_t bytes = 0;
  for (auto _ : state) {
    std::string s = vellora::jsonx::Marshal(doc);
    bytes = s.size();
    benchmark::DoNotOptimize(s.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_MarshalIndent(benchmark::State& state) {
  const auto& doc = Document();
  size_t bytes = 0;
  for (auto _ : state) {
    std::string s = vellora::jsonx::MarshalIndent(doc);
    bytes = s.size();
    benchmark::DoNotOptimize(s.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// Into one output string kept across iterations: the writer's own speed, without the cost of
// fresh memory pages that a new 50 MB string pays.
void BM_AppendCompactReused(benchmark::State& state) {
  const auto& doc = Document();
  std::string s;
  vellora::jsonx::AppendJson(s, doc);  // sizes the buffer outside the timing
  for (auto _ : state) {
    s.clear();
    vellora::jsonx::AppendJson(s, doc);
    benchmark::DoNotOptimize(s.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.size()));
}

// nlohmann's own dump of the same document, for scale.
void BM_NlohmannDumpCompact(benchmark::State& state) {
  const auto& doc = Document();
  size_t bytes = 0;
  for (auto _ : state) {
    std::string s = doc.dump();
    bytes = s.size();
    benchmark::DoNotOptimize(s.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_ReindentCompactToIndented(benchmark::State& state) {
  const std::string& in = CompactText();
  for (auto _ : state) {
    std::string s = vellora::jsonx::Reindent(in, 2);
    benchmark::DoNotOptimize(s.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

// The re-indenting scanner into one output string kept across iterations.
void BM_RelayoutCompactToIndentedReused(benchmark::State& state) {
  const std::string& in = CompactText();
  std::string out;
  vellora::jsonx::Relayout(in, 2, out);
  for (auto _ : state) {
    out.clear();
    vellora::jsonx::Relayout(in, 2, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void BM_ReindentIndentedToCompact(benchmark::State& state) {
  const std::string& in = IndentedText();
  for (auto _ : state) {
    std::string s = vellora::jsonx::Reindent(in, 0);
    benchmark::DoNotOptimize(s.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

// A line of /proc/self/status ("VmRSS", "VmHWM") in MiB.
double StatusMiB(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(key + ":")) return std::stod(line.substr(key.size() + 1)) / 1024.0;  // kB
  }
  return -1;
}

// Runs `write` (which writes the document to `path`) and reports the peak resident size it
// reached, next to the size with the document alone and the file's size.
template <class Write>
void MeasureFileWrite(benchmark::State& state, Write write) {
  const auto& doc = Document();
  std::string dir = vellora::base::MakeTempDir("", "json-bench-*");
  std::string path = dir + "/doc.json";
  write(path, doc);  // the first run pays for the page cache, outside the measure
  double doc_rss = StatusMiB("VmRSS");
  std::ofstream("/proc/self/clear_refs") << "5";  // resets VmHWM to the current size
  for (auto _ : state) write(path, doc);
  state.counters["doc_rss"] = doc_rss;
  state.counters["peak_rss"] = StatusMiB("VmHWM");
  state.counters["peak_over_doc"] = StatusMiB("VmHWM") - doc_rss;
  state.counters["file_MiB"] = static_cast<double>(vellora::base::Stat(path).size) / (1 << 20);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * vellora::base::Stat(path).size));
  vellora::base::RemoveAll(dir);
}

// The one output path: streamed through a fixed buffer into an atomically replaced file.
void BM_WriteFileStreamed(benchmark::State& state) {
  MeasureFileWrite(state, [](const std::string& path, const nlohmann::json& doc) {
    vellora::jsonx::WriteFile(path, doc);
  });
}

// The same file built as one string first, for scale: the text is held whole once more.
void BM_WriteFileFromString(benchmark::State& state) {
  MeasureFileWrite(state, [](const std::string& path, const nlohmann::json& doc) {
    vellora::base::WriteFileAtomic(path, vellora::jsonx::MarshalIndent(doc), 0644, false);
  });
}

BENCHMARK(BM_WriteFileStreamed)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_WriteFileFromString)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MarshalCompact)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_MarshalIndent)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_AppendCompactReused)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_NlohmannDumpCompact)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReindentCompactToIndented)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RelayoutCompactToIndentedReused)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReindentIndentedToCompact)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
