#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>

#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "meridaneaction/client.h"

namespace vellora::meridaneaction {
namespace {

// A temporary file beside the target that receives the body and is removed unless it was moved
// into place. Created on the first byte of a successful answer, so a failed request leaves the
// file system as it was.
class TempDownload {
 public:
  explicit TempDownload(std::string target) : target_(std::move(target)) {}
  ~TempDownload() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  TempDownload(const TempDownload&) = delete;
  TempDownload& operator=(const TempDownload&) = delete;

  // The bytes received.
  size_t size() const { return size_; }

  // The pieces have passed the transport's server-text door: no credential the process knows
  // is in them.
  void Append(std::string_view piece) {
    size_ += piece.size();
    WriteOut(piece);
  }

  // Closes the file and moves it to the target, which must not exist.
  void Commit() {
    Open();  // an empty body still gives a file
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) throw base::PathError("close", path_, errno);
    if (base::LstatIfExists(target_)) Refuse();
    // A plain rename would replace a file that appeared after the look above.
    if (!base::MoveNoReplace(path_, target_)) Refuse();
    path_.clear();
  }

 private:
  void WriteOut(std::string_view piece) {
    Open();
    while (!piece.empty()) {
      ssize_t n = ::write(fd_, piece.data(), piece.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        throw base::PathError("write", path_, errno);
      }
      piece.remove_prefix(static_cast<size_t>(n));
    }
  }

  void Open() {
    if (fd_ >= 0) return;
    std::string dir = base::PathDir(target_);
    base::MakeDirs(dir, 0755);
    path_ = base::MakeTempFile(dir, ".vellora-static-resource-*");  // 0600
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) throw base::PathError("open", path_, errno);
  }

  [[noreturn]] void Refuse() const {
    throw Error(fmt::format("refusing to overwrite existing staticResource output {}", target_));
  }

  std::string target_;
  std::string path_;  // "" until created, and after the move
  int fd_ = -1;
  size_t size_ = 0;
};

bool Succeeded(int status) { return status >= 200 && status <= 399; }

}  // namespace

Receipt Client::Download(const std::string& project_path, const config::Config& settings,
                         const std::string& resource, const Values& query, const std::string& operation,
                         const std::string& action_path, const std::string& output_path) const {
  std::string binding = session_.AcquireActionSession(project_path, settings).binding;
  httpclient::Request request;
  request.method = "GET";
  request.url = ActionURL(action_path, binding, query);
  httpclient::SetHeader(request.headers, "Referer", base_url_ + "/");
  request.max_body_bytes = kMaxDownloadBytes + 1;

  const std::string target = base::AbsPath(output_path, base::CurrentDir());
  TempDownload file(target);
  request.sink = [&file](int status, std::string_view piece) {
    if (Succeeded(status)) file.Append(piece);
  };
  httpclient::Response response;
  try {
    response = http_.Do(request);
  } catch (const base::PathError&) {
    throw;  // the file system's failure, not the transfer's
  } catch (const Error&) {
    RequestFailed(resource, operation);
  }
  if (!Succeeded(response.status)) {
    throw Error(fmt::format("meridane {} {} Action returned HTTP {}", resource, operation, response.status));
  }
  if (file.size() > kMaxDownloadBytes) throw Error("meridane staticResource download exceeds 5 MiB");
  file.Commit();

  Receipt receipt;
  receipt.Status = "received";
  receipt.Operation = operation;
  receipt.Resource = resource;
  receipt.HTTPStatus = response.status;
  receipt.OutputPath = target;
  return receipt;
}

}  // namespace vellora::meridaneaction
