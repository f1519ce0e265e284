// What the benchmarks share: the process's peak memory, and loopback HTTP peers.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <strings.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "secrets/secrets.h"

extern char** environ;

// The binary this build made (a file the build generates).
extern const char kBenchVelloraBinary[];

namespace vellora::bench {

// Registers `count` distinct random token-like credentials (24 to 40 letters, digits, "-" and "_",
// the same ones on every run).
inline void RegisterRandomSecrets(size_t count) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  uint64_t state = 0x9E3779B97F4A7C15u;
  auto next = [&] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  for (size_t i = 0; i < count; ++i) {
    std::string value;
    const size_t length = 24 + next() % 17;
    for (size_t k = 0; k < length; ++k) value.push_back(kAlphabet[next() % 64]);
    vellora::secrets::Register(value, vellora::secrets::Kind::kIssued);
  }
}

// A stream buffer that counts the bytes written and keeps none, so a benchmark that prints a large
// report measures the printing without holding the text.
class CountingBuf : public std::streambuf {
 public:
  size_t count = 0;

 protected:
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) ++count;
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char*, std::streamsize n) override {
    count += static_cast<size_t>(n);
    return n;
  }
};

// The peak resident set size of the process so far.
inline double PeakRssMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB on Linux
}

// The median of `v` (0 for none): a few runs delayed by other work on the machine would pull a
// mean far off.
inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
  std::nth_element(v.begin(), mid, v.end());
  return *mid;
}

// What the kernel accounts of one finished child program.
struct ChildRun {
  double seconds = 0;   // wall time, from the start to the end of the wait
  double faults = 0;    // page faults, minor and major
  double peak_mib = 0;  // peak resident set size
  int status = 0;       // as wait4 reports it
};

// Runs the program `argv` (a null-terminated list, argv[0] its path) to its end, with /dev/null as
// its three standard streams.
inline ChildRun SpawnAndWait(const char* const* argv) {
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
  ChildRun run;
  rusage usage{};
  if (wait4(pid, &run.status, 0, &usage) != pid) throw std::runtime_error("wait4");
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.faults = static_cast<double>(usage.ru_minflt + usage.ru_majflt);
  run.peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;  // KiB on Linux
  return run;
}

inline ChildRun SpawnAndWait(const std::vector<std::string>& words) {
  std::vector<const char*> argv;
  for (const std::string& word : words) argv.push_back(word.c_str());
  argv.push_back(nullptr);
  return SpawnAndWait(argv.data());
}

// What `run.seconds` and `peak_mib` say of the program `words` (words[0] its path), started
// through GNU time (/usr/bin/time) so that its peak memory is its own: a child started from a
// benchmark is accounted the benchmark's peak too. `peak_file` is a scratch file. status is not
// 0 when the program failed or GNU time is missing.
inline ChildRun SpawnMeasured(const std::vector<std::string>& words, const std::string& peak_file) {
  std::vector<std::string> timed = {"/usr/bin/time", "-f", "%M", "-o", peak_file};
  timed.insert(timed.end(), words.begin(), words.end());
  ChildRun run = SpawnAndWait(timed);
  if (run.status != 0) return run;
  FILE* f = std::fopen(peak_file.c_str(), "r");
  double kib = 0;
  if (f == nullptr || std::fscanf(f, "%lf", &kib) != 1) run.status = -1;
  if (f != nullptr) std::fclose(f);
  run.peak_mib = kib / 1024.0;
  return run;
}

// What MeasureProcesses reports: the median wall time of the runs and the largest peak memory.
struct ProcessFigures {
  double median_seconds = 0;
  double peak_mib = 0;
};

// Runs `words` once per iteration, each run's wall time the iteration's (manual) time, and every
// other run through SpawnMeasured for its peak memory (GNU time's own start is then in that run's
// time too, so those runs are timed apart and left out of the median). A failed run skips the
// benchmark with `failure`.
inline ProcessFigures MeasureProcesses(benchmark::State& state, const std::vector<std::string>& words,
                                       const std::string& peak_file, const char* failure) {
  std::vector<double> seconds;
  ProcessFigures figures;
  bool measured = false;
  for (auto _ : state) {
    const ChildRun run = measured ? SpawnAndWait(words) : SpawnMeasured(words, peak_file);
    if (run.status != 0) {
      state.SkipWithError(failure);
      break;
    }
    state.SetIterationTime(run.seconds);
    if (measured) seconds.push_back(run.seconds);
    if (!measured) figures.peak_mib = std::max(figures.peak_mib, run.peak_mib);
    measured = !measured;
  }
  figures.median_seconds = Median(seconds);
  return figures;
}

// Runs `vellora scan vador <project> <words...>` (the build's own binary) through
// MeasureProcesses in `project`, which gets a configuration naming a MetadataService address
// (never called), and reports median_ms and peak_MiB. Only a build whose execution mode is vador
// serves these words; another skips.
inline void MeasureScanWord(benchmark::State& state, const std::string& project,
                            const std::vector<std::string>& words) {
  std::ofstream(project + "/vellora-cli.config.json")
      << R"({"use":"dev","dev":{"metadataService":{"url":"http://127.0.0.1:9"}}})";
  std::vector<std::string> command = {kBenchVelloraBinary, "scan", "vador", project};
  command.insert(command.end(), words.begin(), words.end());
  const ProcessFigures figures =
      MeasureProcesses(state, command, project + "/.peak",
                       "the word failed (a build whose mode is not vador?), or /usr/bin/time is missing");
  state.counters["median_ms"] = figures.median_seconds * 1e3;
  state.counters["peak_MiB"] = figures.peak_mib;
}

// A socket listening on 127.0.0.1 at a port of the system's choice, stored in `port`.
inline int ListenLoopback(int backlog, int& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd, backlog) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    throw std::runtime_error("loopback: cannot listen");
  }
  port = ntohs(addr.sin_port);
  return fd;
}

// Runs `upload` once per iteration (it returns the bytes its peer received) and reports the peak
// resident set size before (`before`, taken after a warm-up) and after, and the rate in MiB/s.
template <class Upload>
void MeasureUpload(benchmark::State& state, double before, Upload upload) {
  uint64_t sent = 0;
  double seconds = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    uint64_t received = upload();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    sent += received;
  }
  state.counters["peak_rss_before_MiB"] = before;
  state.counters["peak_rss_after_MiB"] = PeakRssMiB();
  state.counters["MiB_per_s"] = seconds > 0 ? static_cast<double>(sent) / (1 << 20) / seconds : 0;
}

// Accepts one connection, reads one request to the end of its body (Content-Length or chunked),
// discards it and answers 200 with `answer`. Nothing of the body is kept, so the process's peak
// memory is the client's.
class Sink {
 public:
  explicit Sink(std::string answer = "{}") : answer_(std::move(answer)) {
    fd_ = ListenLoopback(1, port_);
    thread_ = std::thread([this] { Serve(); });
  }
  ~Sink() {
    thread_.join();
    ::close(fd_);
  }
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;

  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  uint64_t received() const { return received_; }

 private:
  void Serve() {
    int conn = ::accept(fd_, nullptr, nullptr);
    if (conn < 0) return;
    char buf[1 << 16];
    std::string head;  // the request head, then the last bytes read (for the chunked end)
    size_t body_start = std::string::npos;
    uint64_t length = 0;
    bool chunked = false;
    uint64_t body = 0;
    for (;;) {
      ssize_t n = ::read(conn, buf, sizeof buf);
      if (n <= 0) break;
      received_ += static_cast<uint64_t>(n);
      if (body_start == std::string::npos) {
        head.append(buf, static_cast<size_t>(n));
        size_t end = head.find("\r\n\r\n");
        if (end == std::string::npos) continue;
        body_start = end + 4;
        chunked = Header(head, "transfer-encoding").find("chunked") != std::string::npos;
        length = std::strtoull(Header(head, "content-length").c_str(), nullptr, 10);
        body = head.size() - body_start;
        head.erase(0, body_start);
      } else {
        body += static_cast<uint64_t>(n);
        head.append(buf, static_cast<size_t>(n));
      }
      if (head.size() > 16) head.erase(0, head.size() - 16);
      if (chunked ? head.ends_with("\r\n0\r\n\r\n") || head == "0\r\n\r\n" : body >= length) break;
    }
    std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                        std::to_string(answer_.size()) + "\r\nConnection: close\r\n\r\n" + answer_;
    (void)!::write(conn, reply.data(), reply.size());
    ::close(conn);
  }

  // The value of header `name` (lower case) in `head`; "" when absent.
  static std::string Header(const std::string& head, const std::string& name) {
    for (size_t at = head.find("\r\n"); at != std::string::npos && at + 2 < head.size();) {
      size_t end = head.find("\r\n", at + 2);
      std::string line = head.substr(at + 2, end - at - 2);
      size_t colon = line.find(':');
      if (colon == name.size() && ::strncasecmp(line.c_str(), name.c_str(), colon) == 0) {
        size_t v = line.find_first_not_of(' ', colon + 1);
        return v == std::string::npos ? "" : line.substr(v);
      }
      at = end;
    }
    return "";
  }

  std::string answer_;
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  uint64_t received_ = 0;
};

// Answers every request on 127.0.0.1, one connection at a time, with the answer named by the
// request's path in `answers`, or `fallback`, as 200 application/json.
class LoopbackService {
 public:
  explicit LoopbackService(std::string fallback, std::map<std::string, std::string> answers = {})
      : fallback_(std::move(fallback)), answers_(std::move(answers)) {
    fd_ = ListenLoopback(16, port_);
    thread_ = std::thread([this] { Serve(); });
  }
  ~LoopbackService() {
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    ::close(fd_);
  }
  LoopbackService(const LoopbackService&) = delete;
  LoopbackService& operator=(const LoopbackService&) = delete;

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  void Serve() {
    while (!stop_) {
      int conn = ::accept(fd_, nullptr, nullptr);
      if (conn < 0) return;
      Answer(conn);
      ::close(conn);
    }
  }

  void Answer(int conn) const {
    std::string request;
    char buf[1 << 16];
    size_t body_at = std::string::npos;
    size_t want = 0;
    bool chunked = false;
    for (;;) {
      ssize_t n = ::read(conn, buf, sizeof buf);
      if (n <= 0) return;
      request.append(buf, static_cast<size_t>(n));
      if (body_at == std::string::npos && (body_at = request.find("\r\n\r\n")) != std::string::npos) {
        body_at += 4;
        std::string head = request.substr(0, body_at);
        std::transform(head.begin(), head.end(), head.begin(), ::tolower);
        size_t at = head.find("content-length:");
        if (at != std::string::npos) want = std::stoul(head.substr(at + 15));
        chunked = head.find("transfer-encoding: chunked") != std::string::npos;
      }
      if (body_at == std::string::npos) continue;
      if (!chunked && request.size() >= body_at + want) break;
      // A streamed upload (no length given) ends with its last, empty chunk; only the head and
      // the last bytes are kept, so a large upload costs this service nothing.
      if (chunked && request.size() - body_at >= 5 && request.ends_with("0\r\n\r\n")) break;
      if (chunked && request.size() > body_at + 4096) request.erase(body_at, request.size() - body_at - 16);
    }
    const size_t path_at = request.find(' ') + 1;
    auto found = answers_.find(request.substr(path_at, request.find(' ', path_at) - path_at));
    const std::string& answer = found == answers_.end() ? fallback_ : found->second;
    std::string head =
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
        std::to_string(answer.size()) + "\r\n\r\n";
    if (WriteAll(conn, head)) WriteAll(conn, answer);
  }

  static bool WriteAll(int conn, std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t n = ::write(conn, bytes.data(), bytes.size());
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }

  std::string fallback_;
  std::map<std::string, std::string> answers_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace vellora::bench
