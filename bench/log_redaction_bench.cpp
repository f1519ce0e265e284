// Redaction of the API registrar's call logs: a 16 MB log of request lines, headers and bodies,
// one line in four carrying a secret, through RedactApiRegistrarLogString (MB/s). The redaction
// is linear in the text; the rate must not fall as the log grows.
#include <benchmark/benchmark.h>

#include <string>

#include "modules/log_redaction.h"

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

}  // namespace
}  // namespace vellora::bench
