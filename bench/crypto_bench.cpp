// SHA-256 of a 500 MB file through Sha256File against `openssl dgst -sha256` on the same file,
// interleaved in one run (the aim: at least 0.9 of openssl's rate), and the digest of in-memory
// data on each compression this CPU can run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>

#include "base/crypto.h"
#include "base/files.h"

// Handed to posix_spawnp below, so openssl runs with this process's own environment.
extern char** environ;

namespace vellora::bench {
namespace {

constexpr int64_t kFileBytes = 500'000'000;

// The 500 MB file, written once per process and read back from the page cache by both sides.
class HashedFile {
 public:
  // path_ is built from dir_, so dir_ must stay declared first: members are initialised in
  // declaration order.
  HashedFile() : dir_(base::MakeTempDir("", "vellora-bench-sha-*")), path_(dir_ + "/data.bin") {
    std::string block(1 << 20, '\0');
    // The product is taken in size_t, then shifted, and the cast keeps its low byte: i = 1 gives
    // 2654435761 >> 13 = 324027, stored as 0xBB.
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 2654435761u >> 13);
    int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // 500,000,000 bytes take 476 full 1 MiB blocks and a last one of 877,824 bytes.
    for (int64_t left = kFileBytes; left > 0;) {
      auto n = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(block.size())));
      // A short write counts as a failure too, and a failed open also ends here, since writing to
      // descriptor -1 returns -1.
      if (::write(fd, block.data(), n) != static_cast<ssize_t>(n)) throw std::runtime_error("write");
      left -= static_cast<int64_t>(n);
    }
    ::close(fd);
  }
  ~HashedFile() { base::RemoveAll(dir_); }
  const std::string& path() const { return path_; }

 private:
  std::string dir_, path_;
};

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double OpensslSeconds(const std::string& path) {
  const char* argv[] = {"openssl", "dgst", "-sha256", path.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Drops the printed digest, which would otherwise land in the benchmark's own output.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // Started before the spawn, so openssl's time includes starting and ending its process.
  auto start = std::chrono::steady_clock::now();
  pid_t pid;
  int rc = posix_spawnp(&pid, "openssl", &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns its error number directly; a command that starts and then fails is caught
  // by the exit status below.
  if (rc != 0) throw std::runtime_error("spawn openssl");
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("openssl failed");
  return Seconds(start);
}

void BM_Sha256FileAgainstOpenssl(benchmark::State& state) {
  HashedFile file;
  base::Sha256File(file.path());  // into the page cache
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(base::Sha256File(file.path()));
    double took = Seconds(start);
    ours += took;
    // Under UseManualTime the reported time is this one alone; openssl's run shows only in the
    // counters.
    state.SetIterationTime(took);
    try {
      theirs += OpensslSeconds(file.path());
    } catch (const std::exception& e) {
      state.SkipWithError(e.what());
      return;
    }
  }
  auto n = static_cast<double>(state.iterations());
  state.counters["MB_per_s"] = static_cast<double>(kFileBytes) * n / ours / 1e6;
  state.counters["openssl_MB_per_s"] = static_cast<double>(kFileBytes) * n / theirs / 1e6;
  // Both sides hash the same bytes, so the inverse ratio of times is the ratio of rates: 0.25 s
  // against openssl's 0.20 s gives 0.8, short of the 0.9 aim.
  state.counters["ratio"] = theirs / ours;
}

void MeasureBlocks(benchmark::State& state, base::sha256_blocks::BlockFunction blocks) {
  // A null function means this CPU cannot run that compression, so the benchmark is skipped with a
  // message.
  if (blocks == nullptr) {
    state.SkipWithError("this CPU has no SHA extensions");
    return;
  }
  std::string data(1 << 20, 'x');
  for (auto _ : state) {
    // A fresh hasher each time, so every iteration digests exactly the 1 MiB in data.
    base::Sha256 h(blocks);
    h.Update(data);
    benchmark::DoNotOptimize(h.Digest());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}

void BM_Sha256Portable(benchmark::State& state) { MeasureBlocks(state, base::sha256_blocks::Portable()); }
void BM_Sha256Extensions(benchmark::State& state) { MeasureBlocks(state, base::sha256_blocks::Extensions()); }

BENCHMARK(BM_Sha256FileAgainstOpenssl)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Sha256Portable);
BENCHMARK(BM_Sha256Extensions);

}  // namespace
}  // namespace vellora::bench
