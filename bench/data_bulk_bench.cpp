// dataBulk at size. BM_StreamedNDJSON1GiB posts a 1 GiB NDJSON file through the MetadataService
// client's streamed file request to a loopback sink: the peak resident set size before and after
// should stay close (target: the upload adds well under 50 MiB). BM_CsvRows1M reads one million
// CSV rows and encodes them as the request bodies of a chunked submit (10,000 rows a chunk), as
// the submit command does: rows per second and the peak resident set size.
//
// BM_BulkSubmit1M runs `vellora submit dataBulk` (the build's own binary, which must be a vador
// build; another skips) against a loopback service whose inline limit is 10,000 records, with one
// million records of about 170 bytes, three ways taken in turn within each iteration: as a JSON
// list, as NDJSON submitted the default way (one streamed upload, sent unread), and as NDJSON in
// the same inline jobs as the list (--chunk-size 10000). BM_BulkSubmitJSONList runs the JSON list
// at 100,000 and at one million records. Median wall time and peak memory of the whole process.
// Aims: the JSON list within 1.5 times the NDJSON time and 2 times its memory, and its memory flat
// in the number of records.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/files.h"
#include "data/bulk_records.h"
#include "jsonx/writer.h"
#include "metadata/connection.h"
#include "support.h"

namespace {

using vellora::bench::PeakRssMiB;

void BM_StreamedNDJSON1GiB(benchmark::State& state) {
  std::string dir = vellora::base::MakeTempDir("", "data-bulk-bench-*");
  std::string file = dir + "/rows.ndjson";
  std::string block;
  for (int i = 0; block.size() < (1 << 20) - 128; ++i) {
    block += R"({"Name":"Account )" + std::to_string(i) + R"(","Amount":)" + std::to_string(i * 7) + "}\n";
  }
  vellora::base::WriteFile(file, [&](const vellora::base::ContentSink& write) {
    for (uint64_t written = 0; written < (uint64_t{1} << 30); written += block.size()) write(block);
  });
  const std::string path = "/metadata/v1/data/bulk-jobs/stream/ndjson?object=Account&operation=insert";
  const std::string answer = R"({"jobId":"J-1","status":"QUEUED","totalRecords":1})";
  vellora::metadata::Client conn;
  conn.token = "bench-token";
  {
    vellora::bench::Sink warm_up(answer);  // loads libcurl before the baseline is taken
    conn.baseURL = warm_up.base();
    conn.RequestJSONMap("GET", "/metadata/v1/data/bulk-jobs/J-1");
  }
  vellora::bench::MeasureUpload(state, PeakRssMiB(), [&] {
    vellora::bench::Sink sink(answer);
    conn.baseURL = sink.base();
    conn.RequestFileJSONMap("POST", path, {file, file}, "application/x-ndjson");
    return sink.received();
  });
  vellora::base::RemoveAll(dir);
}

void BM_CsvRows1M(benchmark::State& state) {
  constexpr int kRows = 1'000'000;
  constexpr size_t kChunk = 10'000;
  std::string csv = "Name,Amount,Note\n";
  for (int i = 0; i < kRows; ++i) {
    csv += "Account " + std::to_string(i) + "," + std::to_string(i * 7) + ",\"quoted, \"\"text\"\"\"\n";
  }
  double before = PeakRssMiB();
  size_t bytes = 0;
  double read_s = 0, encode_s = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    vellora::data::BulkRecords rows = vellora::data::BulkRecords::FromCSV(std::move(csv), "bench");
    auto read = std::chrono::steady_clock::now();
    for (size_t c = 0; c < rows.size(); c += kChunk) {
      nlohmann::json body = {
          {"object", "Account"}, {"operation", "insert"}, {"records", nlohmann::json::array()}};
      rows.AppendTo(body["records"], c, c + kChunk);
      bytes += vellora::jsonx::Marshal(body).size();
    }
    read_s += std::chrono::duration<double>(read - start).count();
    encode_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - read).count();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["read_ms"] = read_s * 1e3;
  state.counters["encode_ms"] = encode_s * 1e3;
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows);
  state.counters["rows_per_s"] =
      benchmark::Counter(static_cast<double>(kRows), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["peak_rss_before_MiB"] = before;
  state.counters["peak_rss_after_MiB"] = PeakRssMiB();
}

// A folder with a JSON list and an NDJSON file of `records` records each, and a project whose
// MetadataService is `url`.
struct BulkFiles {
  std::string dir = vellora::base::MakeTempDir("", "data-bulk-submit-bench-*");
  BulkFiles(int records, const std::string& url) {
    std::ofstream list(dir + "/rows.json"), lines(dir + "/rows.ndjson");
    list << "[\n";
    for (int i = 0; i < records; ++i) {
      const std::string record = R"({"Name":"Account )" + std::to_string(i) + R"(","Amount":)" +
                                 std::to_string(i * 7) +
                                 R"(,"Industry":"Manufacturing","Phone":"+86 21 5555 0123","City":"Shanghai",)"
                                 R"("Active":true,"Note":"quoted, \"text\" and more"})";
      list << (i == 0 ? "  " : ",\n  ") << record;
      lines << record << '\n';
    }
    list << "\n]\n";
    std::ofstream(dir + "/vellora-cli.config.json")
        << R"({"use":"dev","dev":{"executionMode":"vador","metadataService":{"url":")" << url
        << R"(","accessToken":"AT0-bench-token"}}})";
  }
  ~BulkFiles() { vellora::base::RemoveAll(dir); }
};

// Every job is accepted and finished at once; the write schema allows 10,000 records a job.
constexpr const char* kBulkAnswer =
    R"({"jobId":"J-1","status":"SUCCEEDED","totalRecords":10000,"successfulRecords":10000,)"
    R"("failedRecords":0,"maxInlineRecords":10000})";

// `vellora submit dataBulk <dir> Account insert <input...>`, an "@name" word naming a file of `files`.
std::vector<std::string> SubmitWords(const BulkFiles& files, const std::vector<std::string>& input) {
  std::vector<std::string> words = {kBenchVelloraBinary, "submit", "dataBulk", files.dir, "Account", "insert"};
  words.insert(words.end(), input.begin(), input.end());
  for (std::string& word : words) {
    if (word.starts_with('@')) word = "@" + files.dir + "/" + word.substr(1);
  }
  return words;
}

void MeasureSubmit(benchmark::State& state, int records, const std::vector<std::string>& input) {
  vellora::bench::LoopbackService service(kBulkAnswer);
  BulkFiles files(records, service.url());
  const vellora::bench::ProcessFigures figures = vellora::bench::MeasureProcesses(
      state, SubmitWords(files, input), files.dir + "/.peak",
      "the command failed (a build whose mode is not vador?), or /usr/bin/time is missing");
  state.counters["median_s"] = figures.median_seconds;
  state.counters["peak_MiB"] = figures.peak_mib;
}

// The three ways in turn within each iteration, the first way of each round moving on by one, so
// that a machine whose load drifts weighs on each alike: list_*, stream_* and inline_* are the
// median wall time (s) and the largest peak memory (MiB) of each, and the list's ratios to the
// streamed NDJSON run (the default way of the same records) and to the NDJSON in inline jobs.
void BM_BulkSubmit1M(benchmark::State& state) {
  static const std::vector<std::string> kInputs[] = {
      {"@rows.json"},
      {"@rows.ndjson", "--format", "ndjson"},
      {"@rows.ndjson", "--format", "ndjson", "--chunk-size", "10000"},
  };
  static const char* const kNames[] = {"list", "stream", "inline"};
  vellora::bench::LoopbackService service(kBulkAnswer);
  BulkFiles files(1'000'000, service.url());
  std::vector<double> seconds[3];
  double peak[3] = {0, 0, 0};
  size_t round = 0;
  for (auto _ : state) {
    double total = 0;
    for (size_t k = 0; k < 3; ++k) {
      const size_t way = (round + k) % 3;
      const vellora::bench::ChildRun run = vellora::bench::SpawnAndWait(SubmitWords(files, kInputs[way]));
      if (run.status != 0) {
        state.SkipWithError("the command failed (a build whose mode is not vador?)");
        return;
      }
      seconds[way].push_back(run.seconds);
      peak[way] = std::max(peak[way], run.peak_mib);
      total += run.seconds;
    }
    state.SetIterationTime(total);
    ++round;
  }
  double median[3];
  for (size_t way = 0; way < 3; ++way) {
    median[way] = vellora::bench::Median(seconds[way]);
    state.counters[std::string(kNames[way]) + "_s"] = median[way];
    state.counters[std::string(kNames[way]) + "_MiB"] = peak[way];
  }
  state.counters["list_to_stream_time"] = median[1] > 0 ? median[0] / median[1] : 0;
  state.counters["list_to_stream_MiB"] = peak[1] > 0 ? peak[0] / peak[1] : 0;
  state.counters["list_to_inline_time"] = median[2] > 0 ? median[0] / median[2] : 0;
}

void BM_BulkSubmitJSONList(benchmark::State& state) {
  MeasureSubmit(state, static_cast<int>(state.range(0)), {"@rows.json"});
}

BENCHMARK(BM_BulkSubmit1M)->Iterations(5)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_BulkSubmitJSONList)->Arg(100'000)->Arg(1'000'000)->Iterations(2)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_StreamedNDJSON1GiB)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_CsvRows1M)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
