// Peak memory and throughput of `vellora uploadAttachment openapi` with a 1 GiB sparse file: the
// whole command runs in-process against a loopback API service that reads and discards the
// streamed upload, then accepts the bind. With the file streamed from disk the peak resident set
// size after the upload stays close to the one before it, whatever the file's size.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "app/command.h"
#include "base/files.h"
#include "support.h"

namespace {

constexpr off_t kFileSize = off_t{1} << 30;

// Serves `connections` requests, one per connection: a chunked body is read to its last chunk
// and counted, any other body by its Content-Length; the upload is answered with two ids and
// everything else with a plain success.
class ApiService {
 public:
  explicit ApiService(int connections) {
    fd_ = vellora::bench::ListenLoopback(4, port_);
    thread_ = std::thread([this, connections] {
      for (int i = 0; i < connections; ++i) ServeOne();
    });
  }
  ~ApiService() {
    thread_.join();
    ::close(fd_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  uint64_t uploaded() const { return uploaded_; }

 private:
  void ServeOne() {
    int conn = ::accept(fd_, nullptr, nullptr);
    if (conn < 0) return;
    char buf[1 << 16];
    std::string head;
    std::string rest;
    while (head.empty()) {
      ssize_t n = ::read(conn, buf, sizeof buf);
      if (n <= 0) break;
      rest.append(buf, static_cast<size_t>(n));
      size_t end = rest.find("\r\n\r\n");
      if (end != std::string::npos) {
        head = rest.substr(0, end + 4);
        rest.erase(0, end + 4);
      }
    }
    bool upload = head.find("/api/file/upload") != std::string::npos;
    if (head.find("chunked") != std::string::npos) {
      static const char kEnd[] = "\r\n0\r\n\r\n";  // last chunk and empty trailer
      uploaded_ += rest.size();
      std::string tail = rest.size() > 16 ? rest.substr(rest.size() - 16) : rest;
      while (tail.size() < 7 || tail.compare(tail.size() - 7, 7, kEnd) != 0) {
        ssize_t n = ::read(conn, buf, sizeof buf);
        if (n <= 0) break;
        uploaded_ += static_cast<uint64_t>(n);
        tail.append(buf, static_cast<size_t>(n));
        if (tail.size() > 16) tail.erase(0, tail.size() - 16);
      }
    } else {
      size_t at = head.find("Content-Length: ");
      size_t want = at == std::string::npos ? 0 : std::stoul(head.substr(at + 16));
      while (rest.size() < want) {
        ssize_t n = ::read(conn, buf, sizeof buf);
        if (n <= 0) break;
        rest.append(buf, static_cast<size_t>(n));
      }
    }
    std::string body = upload ? R"({"result":true,"data":{"fileContentId":"FC","fileinfoid":"FI"}})"
                              : R"({"result":true,"data":{}})";
    std::string answer =
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
        "Content-Length: " +
        std::to_string(body.size()) + "\r\n\r\n" + body;
    (void)!::write(conn, answer.data(), answer.size());
    ::close(conn);
  }

  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  uint64_t uploaded_ = 0;
};

int UploadAttachment(const std::string& project, const std::string& file) {
  std::ostringstream out, err;
  int status = vellora::app::Run({"uploadAttachment", "openapi", project, "rec1", file}, out, err, project);
  if (status != 0) throw std::runtime_error("upload failed: " + err.str());
  return status;
}

void BM_UploadAttachment1GiB(benchmark::State& state) {
  std::string dir = vellora::base::MakeTempDir("", "openapi-upload-bench-*");
  std::string file = dir + "/big.bin";
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0 || ::ftruncate(fd, kFileSize) != 0) throw std::runtime_error("cannot create the upload file");
  ::close(fd);
  std::string small = dir + "/small.bin";
  vellora::base::WriteFile(small, std::string(1 << 20, 'x'));
  auto configure = [&](const ApiService& api) {
    vellora::base::WriteFile(
        dir + "/vellora-cli.config.json",
        R"({"use":"dev","dev":{"apiSvc":")" + api.url() + R"(","accessToken":"token"}})");
  };
  {
    ApiService warm_up(2);  // loads libcurl and the configuration code before the baseline is taken
    configure(warm_up);
    UploadAttachment(dir, small);
  }
  vellora::bench::MeasureUpload(state, vellora::bench::PeakRssMiB(), [&] {
    ApiService api(2);
    configure(api);
    UploadAttachment(dir, file);
    return api.uploaded();
  });
  vellora::base::RemoveAll(dir);
}

BENCHMARK(BM_UploadAttachment1GiB)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
