// The local class workflow's own costs: verifying a 300 MB stand-in compiler bundle against its
// manifest (MB/s), the whole "doctor classes" command on that bundle in-process (wall time; its
// version check runs the installed java), and the class source policy on a 1 MB body full of
// "for (" and ";" (ms).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "app/command.h"
#include "base/crypto.h"
#include "base/env.h"
#include "base/files.h"
#include "base/paths.h"
#include "highcode/classdev/compile_manifest.h"
#include "highcode/classdev/validate.h"

namespace {

namespace base = vellora::base;

constexpr size_t kArchives = 6;
constexpr size_t kArchiveBytes = 50u << 20;  // 6 x 50 MB

// A bundle of kArchives archives of pseudo-random bytes, listed with their real digests, plus the
// classes root and a vleg.jar (an empty zip). Removed when the program ends.
class StandInBundle {
 public:
  StandInBundle() {
    home_ = base::MakeTempDir("", "vellora-bench-bundle-*");
    base::MakeDirs(base::JoinPaths(home_, "WEB-INF", "classes"));
    std::string zip = "PK\x05\x06";
    zip.append(18, '\0');
    base::MakeDirs(base::JoinPaths(home_, "WEB-INF", "lib"));
    base::WriteFile(base::JoinPaths(home_, "WEB-INF", "lib", "vleg.jar"), zip);
    std::string manifest = R"({"formatVersion":1,"compiler":"bench","javaTarget":21,"artifactCount":)" +
                           std::to_string(kArchives + 1) + R"(,"artifacts":[)";
    manifest += Entry("WEB-INF/lib/vleg.jar", zip) + ",";
    std::string bytes(kArchiveBytes, '\0');
    uint64_t state = 0x9e3779b97f4a7c15u;
    for (size_t i = 0; i < kArchives; ++i) {
      for (char& c : bytes) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        c = static_cast<char>(state >> 56);
      }
      const std::string rel = "WEB-INF/lib/dep" + std::to_string(i) + ".jar";
      base::WriteFile(base::JoinPaths(home_, rel), bytes);
      manifest += Entry(rel, bytes) + (i + 1 < kArchives ? "," : "");
    }
    base::WriteFile(base::JoinPaths(home_, "manifest.json"), manifest + "]}");
  }
  ~StandInBundle() { base::RemoveAll(home_); }

  const std::string& home() const { return home_; }
  static double MegaBytes() { return static_cast<double>(kArchives * kArchiveBytes) / 1e6; }

 private:
  static std::string Entry(const std::string& rel, const std::string& bytes) {
    return R"({"path":")" + rel + R"(","size":)" + std::to_string(bytes.size()) + R"(,"sha256":")" +
           base::Sha256Hex(bytes) + R"("})";
  }

  std::string home_;
};

const StandInBundle& Bundle() {
  static const StandInBundle kBundle;
  return kBundle;
}

void BM_VerifyBundle(benchmark::State& state) {
  const std::string& home = Bundle().home();
  double seconds = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    auto result = vellora::highcode::VerifyClassCompilerBundle(home);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!result.problems.empty()) state.SkipWithError(result.problems.front().c_str());
  }
  state.counters["MB_per_s"] = seconds > 0 ? StandInBundle::MegaBytes() * state.iterations() / seconds : 0;
}
BENCHMARK(BM_VerifyBundle)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DoctorClasses(benchmark::State& state) {
  base::SetEnv("VELLORA_CLASS_COMPILER_HOME", Bundle().home());
  const std::string project = base::MakeTempDir("", "vellora-bench-project-*");
  for (auto _ : state) {
    std::ostringstream out, err;
    vellora::app::Run({"doctor", "classes", project}, out, err, project);
    benchmark::DoNotOptimize(out.str());
  }
  base::RemoveAll(project);
  base::SetEnv("VELLORA_CLASS_COMPILER_HOME", std::nullopt);
}
BENCHMARK(BM_DoctorClasses)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SourcePolicy(benchmark::State& state) {
  std::string body = "public class Foo {\n";
  while (body.size() < (1u << 20)) body += "    for (int i = 0; i < n; i++) { x += i; y(); }\n";
  body += "}\n";
  for (auto _ : state) {
    benchmark::DoNotOptimize(vellora::highcode::ClassSourcePolicyViolations(body));
  }
}
BENCHMARK(BM_SourcePolicy)->Unit(benchmark::kMillisecond);

}  // namespace
