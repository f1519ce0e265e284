// Peak memory of a streamed multipart upload: a 1 GiB sparse file is posted through
// httpclient::Client to a loopback sink that reads and discards the body. The counters give
// the peak resident set size of the whole process before and after the upload; with the file
// streamed from disk the two stay close whatever the file's size.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>

#include "base/files.h"
#include "httpclient/client.h"
#include "support.h"

namespace {

constexpr off_t kFileSize = off_t{1} << 30;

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
    vellora::bench::Sink warm_up;  // loads libcurl and its TLS stack before the baseline is taken
    client.PostMultipartFile(warm_up.base() + "/upload", small, "small.bin", {}, "token", nullptr);
  }
  vellora::bench::MeasureUpload(state, vellora::bench::PeakRssMiB(), [&] {
    vellora::bench::Sink sink;
    client.PostMultipartFile(sink.base() + "/upload", file, "big.bin", {{"kind", "bench"}}, "token", nullptr);
    return sink.received();
  });
  vellora::base::RemoveAll(dir);
}

BENCHMARK(BM_MultipartUpload1GiB)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
