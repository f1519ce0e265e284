// Matching list pages of the main application: ExactMatches over a page of `rows` dataRow rows
// padded to 8 KiB each (2000 rows make a page of about 16 MiB, the most an answer may hold),
// and the searchable text of a detail page of the same size. Time per byte must stay flat as
// the page grows: the page is read by linear-time automata only.
#include <benchmark/benchmark.h>

#include <string>

#include "meridaneaction/html.h"
#include "meridaneaction/publish.h"

namespace {

constexpr size_t kRowBytes = 8192;

std::string Page(int rows) {
  std::string page = "<html><body><table>\n";
  for (int i = 0; i < rows; ++i) {
    std::string row = "<tr class=\"dataRow\"><td><a class=\"xxx\" id=\"T" + std::to_string(i) +
                      "\" href=\"/trigger.action?m=detail&amp;id=T" + std::to_string(i) + "\">Edit</a></td>" +
                      "<td> Trigger " + std::to_string(i) + " </td><td>Api_" + std::to_string(i) +
                      "</td><td title=\"note\">";
    while (row.size() + 20 < kRowBytes) row += "lorem &amp; ipsum <b>dolor</b> ";
    page += row + "</td></tr>\n";
  }
  return page + "</table></body></html>";
}

void BM_ExactMatches(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  const std::string page = Page(rows);
  const vellora::meridaneaction::PublishIdentity identity{"Trigger 1999", "Api_1999", "", ""};
  for (auto _ : state) {
    auto ids = vellora::meridaneaction::ExactMatches("trigger", page, identity);
    benchmark::DoNotOptimize(ids);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.size()));
  state.counters["page_MiB"] = static_cast<double>(page.size()) / (1 << 20);
}
BENCHMARK(BM_ExactMatches)->Arg(250)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_NormalizedText(benchmark::State& state) {
  const std::string page = Page(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(vellora::meridaneaction::NormalizedText(page));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.size()));
}
BENCHMARK(BM_NormalizedText)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
