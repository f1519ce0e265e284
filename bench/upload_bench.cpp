// Peak memory of a streamed multipart upload: a 1 GiB sparse file is posted through
// httpclient::Client to a loopback sink that reads and discards the body. The counters give
// the peak resident set size of the whole process before and after the upload; with the file
// streamed from disk the two stay close whatever the file's size.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include "base/files.h"
#include "httpclient/client.h"

namespace {

constexpr off_t kFileSize = off_t{1} << 30;

double PeakRssMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB on Linux
}

// Accepts one connection, reads a chunked request body to its end, answers 200 "{}".
class Sink {
 public:
  Sink() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd_, 1) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      throw std::runtime_error("sink: cannot listen");
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~Sink() {
    thread_.join();
    ::close(fd_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/upload"; }
  uint64_t received() const { return received_; }

 private:
  void Serve() {
    int conn = ::accept(fd_, nullptr, nullptr);
    if (conn < 0) return;
    static const char kEnd[] = "\r\n0\r\n\r\n";  // last chunk and empty trailer
    char buf[1 << 16];
    std::string tail;
    for (;;) {
      ssize_t n = ::read(conn, buf, sizeof buf);
      if (n <= 0) break;
      received_ += static_cast<uint64_t>(n);
      tail.append(buf, static_cast<size_t>(n));
      if (tail.size() > 16) tail.erase(0, tail.size() - 16);
      if (tail.size() >= 7 && tail.compare(tail.size() - 7, 7, kEnd) == 0) break;
    }
    const char kAnswer[] = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}";
    (void)!::write(conn, kAnswer, sizeof kAnswer - 1);
    ::close(conn);
  }

  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  uint64_t received_ = 0;
};

void BM_MultipartUpload1GiB(benchmark::State& state) {
  std::string dir = vellora::base::MakeTempDir("", "upload-bench-*");
  std::string file = dir + "/big.bin";
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0 || ::ftruncate(fd, kFileSize) != 0) throw std::runtime_error("cannot create the upload file");
  ::close(fd);
  std::string small = dir + "/small.bin";
  vellora::base::WriteFile(small, std::string(1 << 20, 'x'));
  vellora::httpclient::Client client{vellora::httpclient::Transport()};
  {
    Sink warm_up;  // loads libcurl and its TLS stack before the baseline is taken
    client.PostMultipartFile(warm_up.url(), small, "small.bin", {}, "token", nullptr);
  }
  double before = PeakRssMiB();
  uint64_t sent = 0;
  double seconds = 0;
  for (auto _ : state) {
    Sink sink;
    auto start = std::chrono::steady_clock::now();
    client.PostMultipartFile(sink.url(), file, "big.bin", {{"kind", "bench"}}, "token", nullptr);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    sent += sink.received();
  }
  vellora::base::RemoveAll(dir);
  state.counters["peak_rss_before_MiB"] = before;
  state.counters["peak_rss_after_MiB"] = PeakRssMiB();
  state.counters["MiB_per_s"] = seconds > 0 ? static_cast<double>(sent) / (1 << 20) / seconds : 0;
}

BENCHMARK(BM_MultipartUpload1GiB)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
