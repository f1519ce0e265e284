// The worklist with default options over a 463-file evidence tree whose manifest lists every file:
// "empty" writes no evidence file, "half" writes every other file (passing) and leaves the rest
// missing. Reports the wall time of one worklist printed as the scan word prints it, the process's
// peak memory and the bytes of the printed JSON. BM_WorklistFileOpens counts the files one
// worklist opens, through the C library's open calls replaced in this program.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>

#include "../tests/livereplay/verify_tree.h"
#include "base/files.h"
#include "secrets/secrets.h"
#include "console/guarded.h"
#include "livereplay/planning/worklist.h"
#include "support.h"

namespace {

// The paths opened while `counting` is set, each with its number of open calls and of those that
// succeeded (a missing file is tried and fails). The core library opens files through the C
// library directly and offers no hook: the definitions below take the place of the C library's
// for the whole program and forward to it.
std::atomic<bool> counting{false};
std::mutex opened_mutex;
struct Opens {
  size_t calls = 0;
  size_t succeeded = 0;
};
std::map<std::string, Opens> opened;

void NoteOpen(int dirfd, const char* path, bool succeeded) {
  if (!counting.load(std::memory_order_relaxed) || path == nullptr) return;
  // The caller reads errno after a failed open; the bookkeeping must not change it.
  const int saved_errno = errno;
  std::string key = dirfd == AT_FDCWD || path[0] == '/' ? path : "fd" + std::to_string(dirfd) + ":" + path;
  std::lock_guard<std::mutex> lock(opened_mutex);
  Opens& opens = opened[key];
  ++opens.calls;
  if (succeeded) ++opens.succeeded;
  errno = saved_errno;
}

// The next definition of `name` after this program's: the C library's (or a sanitizer's).
template <class Fn>
Fn Next(const char* name) {
  return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

// The mode argument exists only when the flags create a file.
mode_t ModeOf(int flags, va_list args) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(args, int))
                                                                    : 0;
}

// On a 64-bit system the C library's 64-bit variants are the same functions under other names.
static_assert(sizeof(off_t) == 8, "open64 and friends differ from open here");

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  static const auto kNext = Next<int (*)(const char*, int, ...)>("open");
  va_list args;
  va_start(args, flags);
  const int fd = kNext(path, flags, ModeOf(flags, args));
  va_end(args);
  NoteOpen(AT_FDCWD, path, fd >= 0);
  return fd;
}

int openat(int dirfd, const char* path, int flags, ...) {
  static const auto kNext = Next<int (*)(int, const char*, int, ...)>("openat");
  va_list args;
  va_start(args, flags);
  const int fd = kNext(dirfd, path, flags, ModeOf(flags, args));
  va_end(args);
  NoteOpen(dirfd, path, fd >= 0);
  return fd;
}

FILE* fopen(const char* path, const char* how) {
  static const auto kNext = Next<FILE* (*)(const char*, const char*)>("fopen");
  FILE* file = kNext(path, how);
  NoteOpen(AT_FDCWD, path, file != nullptr);
  return file;
}

int open64(const char* path, int flags, ...) __attribute__((alias("open")));
int openat64(int dirfd, const char* path, int flags, ...) __attribute__((alias("openat")));
FILE* fopen64(const char* path, const char* how) __attribute__((alias("fopen")));

}  // extern "C"

namespace {

using vellora::bench::CountingBuf;

// Counts the bytes written and keeps none, buffering as the program's standard output does: small
// writes are copied into a 64 KiB buffer, larger ones pass straight through. The worklist
// benchmarks print into it, so that what they measure is what the scan word pays.
class StdoutLikeBuf : public std::streambuf {
 public:
  StdoutLikeBuf() { setp(buffer_.get(), buffer_.get() + kSize); }
  size_t Count() {
    sync();
    return count_;
  }

 protected:
  int_type overflow(int_type c) override {
    sync();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (n < epptr() - pbase()) return std::streambuf::xsputn(s, n);
    sync();
    benchmark::DoNotOptimize(s);
    count_ += static_cast<size_t>(n);
    return n;
  }
  int sync() override {
    count_ += static_cast<size_t>(pptr() - pbase());
    setp(buffer_.get(), buffer_.get() + kSize);
    return 0;
  }

 private:
  static constexpr size_t kSize = 1 << 16;
  std::unique_ptr<char[]> buffer_{new char[kSize]};
  size_t count_ = 0;
};

// Writes the 463-artifact tree under a new project folder, keeping no evidence file (`fill` 0),
// every other one (1) or all of them (2).
vellora::test::EvidenceTree WriteTree(const std::string& project, int64_t fill) {
  auto tree = vellora::test::EvidenceTree::Passing(project);
  size_t index = 0;
  for (auto it = tree.files.begin(); it != tree.files.end();) {
    const bool keep = fill == 2 || (fill == 1 && index++ % 2 == 0);
    it = keep ? std::next(it) : tree.files.erase(it);
  }
  tree.Write(project);
  return tree;
}

void BM_Worklist(benchmark::State& state) {
  std::string project = vellora::base::MakeTempDir("", "vellora-worklist-bench-*");
  auto tree = WriteTree(project, state.range(0));
  size_t bytes = 0;
  for (auto _ : state) {
    StdoutLikeBuf counted;
    std::ostream out(&counted);
    vellora::livereplay::planning::PrintWorklist(out, project, "", {}, project);
    bytes = counted.Count();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["evidenceFiles"] = static_cast<double>(tree.files.size());
  state.counters["outputBytes"] = static_cast<double>(bytes);
  state.counters["peakRssMiB"] = vellora::bench::PeakRssMiB();
  vellora::base::RemoveAll(project);
}
// 0: no evidence file written; 1: every other file written.
BENCHMARK(BM_Worklist)->ArgName("halfFilled")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// BM_Worklist as a command prints it: through the output stream that replaces the project's
// credentials (three of them registered, as a configured project has, or those three and 100,000
// more, as an answer full of secret-named values would have made before look-ups learned only the
// members they use), the cost of which is the difference to BM_Worklist in the same run. The search
// is one automaton over all values: 100,000 of them must cost at most 1.5 times three.
void BM_WorklistGuarded(benchmark::State& state) {
  std::string project = vellora::base::MakeTempDir("", "vellora-worklist-bench-*");
  auto tree = WriteTree(project, state.range(0));
  vellora::secrets::Forget();
  for (std::string_view secret :
       {"eyJhbGciOiJIUzI1NiJ9.access-token-of-the-bench", "secret-key-of-the-bench", "safety-mark-42"})
    vellora::secrets::Register(secret, vellora::secrets::Kind::kIssued);
  vellora::bench::RegisterRandomSecrets(static_cast<size_t>(state.range(1)));
  {
    // The automaton is built on the first write after a registration, outside the timing.
    vellora::secrets::ServerTextFilter warm([](std::string_view) {});
    warm.Write("x");
    warm.Finish();
  }
  size_t bytes = 0;
  for (auto _ : state) {
    StdoutLikeBuf counted;
    std::ostream target(&counted);
    vellora::console::GuardedStream out(target, {});
    vellora::livereplay::planning::PrintWorklist(out, project, "", {}, project);
    out.Finish();
    bytes = counted.Count();
    benchmark::DoNotOptimize(bytes);
  }
  vellora::secrets::Forget();
  state.counters["outputBytes"] = static_cast<double>(bytes);
  state.counters["peakRssMiB"] = vellora::bench::PeakRssMiB();
  vellora::base::RemoveAll(project);
}
BENCHMARK(BM_WorklistGuarded)
    ->ArgNames({"halfFilled", "extraCredentials"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 100000})
    ->Args({1, 100000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The opens of one worklist: every open call (`file_opens`, failed ones included), those that
// opened a file (`files_opened`), the distinct paths tried, and the paths opened more than once.
// Expect about one open per evidence file present plus the manifest and the like.
void BM_WorklistFileOpens(benchmark::State& state) {
  std::string project = vellora::base::MakeTempDir("", "vellora-worklist-bench-*");
  auto tree = WriteTree(project, state.range(0));
  for (auto _ : state) {
    CountingBuf counted;
    std::ostream out(&counted);
    {
      std::lock_guard<std::mutex> lock(opened_mutex);
      opened.clear();
    }
    counting = true;
    vellora::livereplay::planning::PrintWorklist(out, project, "", {}, project);
    counting = false;
    benchmark::DoNotOptimize(counted.count);
  }
  size_t calls = 0;
  size_t succeeded = 0;
  size_t reopened = 0;
  for (const auto& [path, opens] : opened) {
    calls += opens.calls;
    succeeded += opens.succeeded;
    if (opens.succeeded > 1) reopened += 1;
  }
  state.counters["evidenceFiles"] = static_cast<double>(tree.files.size());
  state.counters["file_opens"] = static_cast<double>(calls);
  state.counters["files_opened"] = static_cast<double>(succeeded);
  state.counters["distinct_paths"] = static_cast<double>(opened.size());
  state.counters["paths_opened_again"] = static_cast<double>(reopened);
  vellora::base::RemoveAll(project);
}
// 0: no evidence file written; 1: every other file; 2: every file.
BENCHMARK(BM_WorklistFileOpens)
    ->ArgName("filled")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
