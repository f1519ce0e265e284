// What the upload benchmarks share: the process's peak memory, and a loopback HTTP peer.
#pragma once

#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <thread>

namespace vellora::bench {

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

}  // namespace vellora::bench
