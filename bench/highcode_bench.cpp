// `vellora format highcode <project> --check` over a project of 5,000 Java classes, in-process
// through app::Run: wall time of one check, the process's peak memory and the bytes of the
// printed record. The check reads and formats each file once; time must grow with the number of
// files, not with its square.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/command.h"
#include "base/files.h"
#include "support.h"

namespace vellora::bench {
namespace {

constexpr int kClasses = 5000;

void BM_FormatHighcodeCheck(benchmark::State& state) {
  std::string project = base::MakeTempDir("", "vellora-bench-format-*");
  for (int i = 0; i < kClasses; ++i) {
    std::string dir = project + "/backend/classes/demo/p" + std::to_string(i % 50);
    base::MakeDirs(dir);
    // Every tenth class is laid out badly, so the record carries issues as well.
    std::string indent = i % 10 == 0 ? "  " : "    ";
    base::WriteFile(dir + "/Class" + std::to_string(i) + ".java",
                    "package demo.p" + std::to_string(i % 50) + ";\n\npublic class Class" +
                        std::to_string(i) + " {\n" + indent + "public int value() {\n" + indent + indent +
                        "return " + std::to_string(i) + ";\n" + indent + "}\n}\n");
  }
  size_t printed = 0;
  for (auto _ : state) {
    std::ostringstream out, err;
    app::Run({"format", "highcode", project, "--check"}, out, err, project);
    printed = out.str().size();
  }
  base::RemoveAll(project);
  state.counters["files"] = kClasses;
  state.counters["printed_MB"] = static_cast<double>(printed) / 1e6;
  state.counters["peak_rss_MiB"] = PeakRssMiB();
}

BENCHMARK(BM_FormatHighcodeCheck)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace vellora::bench
