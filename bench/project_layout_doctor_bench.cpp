// `doctor project-layout` of a Git-rooted project whose registry names five local-only entries,
// all present: wall time per doctor, the process's peak memory, and the git processes one doctor
// starts, counted by a wrapper put first on PATH that notes each start and runs the real git.
// Expect three: the top level, the index, and one question about every local entry's ignore rule.
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "base/files.h"
#include "base/paths.h"
#include "base/process.h"
#include "projectlayout/doctor.h"
#include "support.h"

namespace {

void Write(const std::string& path, const std::string& text) {
  vellora::base::MakeDirs(vellora::base::PathDir(path));
  std::ofstream(path) << text;
}

void RunGit(const std::string& dir, std::vector<std::string> args) {
  vellora::base::ProcessOptions options;
  options.argv = {"git", "-c", "user.name=Bench", "-c", "user.email=bench@example.com", "-C", dir};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  vellora::base::RunProcess(options);
}

void BM_DoctorProjectLayout(benchmark::State& state) {
  const std::string project = vellora::base::MakeTempDir("", "vellora-layout-bench-*");
  const std::string bin = vellora::base::MakeTempDir("", "vellora-layout-bench-bin-*");
  std::string entries =
      R"({"name": "references", "kind": "directory", "role": "sources", "tracking": "tracked"},
         {"name": "docs", "kind": "directory", "role": "d", "tracking": "tracked"},
         {"name": ".gitignore", "kind": "file", "role": "entry", "tracking": "tracked"})";
  std::string ignore;
  for (int i = 0; i < 5; ++i) {
    const std::string name = "local" + std::to_string(i);
    entries += R"(, {"name": ")" + name + R"(", "kind": "directory", "role": "w", "tracking": "local"})";
    Write(vellora::base::JoinPaths(project, name + "/file"), "x\n");
    ignore += name + "/\n";
  }
  Write(vellora::base::JoinPaths(project, "docs/project-layout.json"),
        R"({"schemaVersion": "vellora-project-layout/v2", "referenceMaterials": "references", "rootEntries": [)" +
            entries + "]}");
  Write(vellora::base::JoinPaths(project, "references/README.md"), "sources\n");
  Write(vellora::base::JoinPaths(project, ".gitignore"), ignore);
  RunGit(project, {"init", "-q", "-b", "main"});
  RunGit(project, {"add", "."});
  RunGit(project, {"commit", "-q", "-m", "start"});

  const std::string log = vellora::base::JoinPaths(bin, "starts");
  const std::string git = vellora::base::JoinPaths(bin, "git");
  Write(git, "#!/bin/sh\necho >> " + log + "\nexec /usr/bin/git \"$@\"\n");
  ::chmod(git.c_str(), 0755);
  const std::string path = std::getenv("PATH") == nullptr ? "" : std::getenv("PATH");
  ::setenv("PATH", (bin + ":" + path).c_str(), 1);

  size_t errors = 0;
  for (auto _ : state) {
    auto report = vellora::projectlayout::Doctor(project);
    errors = report.errors.size();
    benchmark::DoNotOptimize(report);
  }
  ::setenv("PATH", path.c_str(), 1);
  std::ifstream in(log);
  const auto starts = static_cast<double>(std::count(std::istreambuf_iterator<char>(in), {}, '\n'));
  state.counters["gitProcesses"] = starts / static_cast<double>(state.iterations());
  state.counters["errors"] = static_cast<double>(errors);
  state.counters["peakRssMiB"] = vellora::bench::PeakRssMiB();
  vellora::base::RemoveAll(project);
  vellora::base::RemoveAll(bin);
}
BENCHMARK(BM_DoctorProjectLayout)->Unit(benchmark::kMillisecond);

}  // namespace
