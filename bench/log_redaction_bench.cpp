// Redaction of the API registrar's call logs: a 16 MB log of request lines, headers and bodies,
// one line in four carrying a secret, through RedactApiRegistrarLogString (MB/s). The redaction
// is linear in the text; the rate must not fall as the log grows.
#include <benchmark/benchmark.h>

#include <string>

#include "secrets/secrets.h"
#include "modules/log_redaction.h"
#include "support.h"

namespace vellora::bench {
namespace {

std::string MakeLog(size_t bytes) {
  std::string log;
  for (int i = 0; log.size() < bytes; ++i) {
    log += "2026-01-01T00:00:00Z POST /api/v1/objects/account/records?page=" + std::to_string(i) + "\n";
    log += "Content-Type: application/json; charset=utf-8\n";
    if (i % 4 == 0) {
      log += "Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.payload" + std::to_string(i) + ".signature\n";
    } else if (i % 4 == 1) {
      log += "body: name=Acme&password=hunter" + std::to_string(i) + "&city=Springfield\n";
    } else {
      log += "response: 200 OK, 12 records, elapsed " + std::to_string(i % 97) + " ms\n";
    }
  }
  return log;
}

void BM_LogRedaction(benchmark::State& state) {
  const std::string log = MakeLog(16u << 20);
  for (auto _ : state) benchmark::DoNotOptimize(modules::RedactApiRegistrarLogString(log));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(log.size()));
}

BENCHMARK(BM_LogRedaction)->Unit(benchmark::kMillisecond);

// Texts dense with lead words, the shapes a rescan after every match would make quadratic: tags
// that look like a secret's start and end nothing, and query strings with a token every few bytes.
// The rate must hold from 1 MB to 16 MB.
void BM_LogRedactionDenseLeadWords(benchmark::State& state) {
  const size_t bytes = static_cast<size_t>(state.range(0)) << 20;
  std::string text;
  while (text.size() < bytes / 2) text += "<token>x";
  while (text.size() < bytes) text += "a=1&token=abcdef&b=2 ";
  for (auto _ : state) benchmark::DoNotOptimize(modules::RedactApiRegistrarLogString(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

BENCHMARK(BM_LogRedactionDenseLeadWords)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

// A 16 MB text shaped like what commands print (JSON records with ids, numbers, paths and words)
// through the server-text door's stream filter (secrets::ServerTextFilter) in 64 KiB writes, with
// three credentials registered or with those three and 10,000 or 100,000 more (MB/s), and the
// process's peak memory: the search is one automaton, so the rate must not fall as values are
// added (three are nearly free: places where none can begin are skipped many at a time).
void BM_ServerTextFilter(benchmark::State& state) {
  std::string text;
  for (int i = 0; text.size() < (16u << 20); ++i) {
    text += "{\"id\":\"" + std::to_string(1234567 + i) + "\",\"count\":" + std::to_string(i * 7) +
            ",\"path\":\"outputs/setup-svc-live-replay/captures/domain-" + std::to_string(i % 97) +
            "/operation.json\",\"status\":\"passed\",\"note\":\"evidence of the operation, 12 rows\"},\n";
  }
  secrets::Forget();
  for (std::string_view secret :
       {"eyJhbGciOiJIUzI1NiJ9.access-token-of-the-bench", "secret-key-of-the-bench", "safety-mark-42"})
    secrets::Register(secret, secrets::Kind::kIssued);
  RegisterRandomSecrets(static_cast<size_t>(state.range(0)));
  size_t out = 0;
  auto sink = [&](std::string_view piece) { out += piece.size(); };
  {
    secrets::ServerTextFilter warm(sink);  // builds the automaton outside the timing
    warm.Write("x");
    warm.Finish();
  }
  for (auto _ : state) {
    secrets::ServerTextFilter filter(sink);
    for (size_t at = 0; at < text.size(); at += 1u << 16) filter.Write(std::string_view(text).substr(at, 1u << 16));
    filter.Finish();
  }
  benchmark::DoNotOptimize(out);
  secrets::Forget();
  state.counters["peakRssMiB"] = PeakRssMiB();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

BENCHMARK(BM_ServerTextFilter)->ArgName("extraCredentials")->Arg(0)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vellora::bench
