// Start-up cost of the binary for an offline word (`vellora version`), against a trivial C
// program (trivial_main.c, one puts): both are spawned and waited for, their output going to
// /dev/null. The ratio counter of BM_StartupRatio (median binary time / median trivial time,
// interleaved runs) is the figure to watch; the aim is at most 1.25. On a loaded machine the wall
// times drift; the page faults of each program (median, from the kernel's account of the child) do
// not, and on a virtual machine, where each costs tens of microseconds, they are most of the gap.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

// The programs measured, as this build made them (a file the build generates).
extern const char kBenchVelloraBinary[];
extern const char kBenchTrivialBinary[];

namespace {

const char* const kVelloraArgs[] = {kBenchVelloraBinary, "version", nullptr};
const char* const kTrivialArgs[] = {kBenchTrivialBinary, nullptr};

struct Run {
  double seconds = 0;  // wall time
  double faults = 0;   // page faults (minor and major) of the program
};

// Runs the program to its end.
Run SpawnAndWait(const char* const* argv) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  auto start = std::chrono::steady_clock::now();
  pid_t pid;
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error(std::string("spawn ") + argv[0]);
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) throw std::runtime_error("wait4");
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return {took.count(), static_cast<double>(usage.ru_minflt + usage.ru_majflt)};
}

void Measure(benchmark::State& state, const char* const* argv) {
  for (auto _ : state) state.SetIterationTime(SpawnAndWait(argv).seconds);
}

void BM_VelloraStartup(benchmark::State& state) { Measure(state, kVelloraArgs); }
void BM_TrivialStartup(benchmark::State& state) { Measure(state, kTrivialArgs); }

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
  std::nth_element(v.begin(), mid, v.end());
  return *mid;
}

// Both programs in alternation, so that the machine's drift touches them alike. Medians, as a
// few starts delayed by other work on the machine would pull a mean far off.
void BM_StartupRatio(benchmark::State& state) {
  std::vector<double> vellora, trivial, vellora_faults, trivial_faults;
  for (auto _ : state) {
    Run v = SpawnAndWait(kVelloraArgs);
    Run t = SpawnAndWait(kTrivialArgs);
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
