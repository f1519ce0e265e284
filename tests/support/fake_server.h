// An in-process HTTP(S) server on 127.0.0.1 with an ephemeral port that plays a remote
// service in tests: it answers from a script and records every request it receives.
//
//   FakeServer server;
//   server.On("POST", "/oauth/token", FakeResponse::Json(R"({"access_token":"t"})"));
//   server.Enqueue("POST", "/api/x", FakeResponse::Json("{}", 401));  // first call
//   server.Enqueue("POST", "/api/x", FakeResponse::Json("{}", 200));  // second call
//   ... run the code under test against server.url() ...
//   ASSERT_EQ(server.request_count(), 3u);
//   EXPECT_EQ(server.request(0).Header("content-type"), "application/x-www-form-urlencoded");
//
// A proxy's CONNECT request is recorded and answered too, its path being the "host:port" asked for.
//
// How an answer is chosen for a request (method M, path P, matched exactly as sent):
//   1. the next queued answer of route (M, P), then of (M, "*"), (*, P), (*, *) — the first route
//      with a non-empty queue gives its oldest entry, which is used up;
//   2. otherwise the standing answer (On) of the first of those routes that has one;
//   3. otherwise 404 with the text "fake server: no answer for M P".
// The server starts in the constructor and stops in the destructor; every method is
// thread-safe and may be called while requests are served.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/fake_http.h"

namespace vellora::test {

class FakeServer {
 public:
  using Handler = std::function<FakeResponse(const RecordedRequest&)>;

  // A plain HTTP server; throws std::runtime_error when it cannot listen.
  FakeServer();
  // An HTTPS server whose certificate is signed by a throwaway certificate authority generated
  // for it; the authority's PEM is at ca_file(). The certificate names 127.0.0.1 and localhost,
  // or only `subject_alt_names` ("DNS:localhost", in OpenSSL's form) to test host-name checks.
  static FakeServer Tls(const std::string& subject_alt_names = "IP:127.0.0.1,DNS:localhost");

  FakeServer(FakeServer&&) noexcept;
  FakeServer& operator=(FakeServer&&) noexcept;
  ~FakeServer();

  // "http://127.0.0.1:PORT" or "https://127.0.0.1:PORT", without a trailing slash.
  std::string url() const;
  // The same origin spelled with the host "localhost" (another origin than url()).
  std::string localhost_url() const;
  int port() const;
  bool is_tls() const;
  // The PEM file of the certificate authority that signed the TLS certificate ("" for plain
  // HTTP). Lives as long as the server.
  std::string ca_file() const;

  // Standing answers: every request on the route gets `response` (or what `handler` returns),
  // replacing an earlier standing answer of the route. `method` and `path` may be "*".
  void On(const std::string& method, const std::string& path, FakeResponse response);
  void On(const std::string& method, const std::string& path, Handler handler);
  // Queued answers: used once each, in the order queued, before the standing answer.
  void Enqueue(const std::string& method, const std::string& path, FakeResponse response);
  void Enqueue(const std::string& method, const std::string& path, Handler handler);
  // Every route (standing and queued answers) is forgotten.
  void ClearRoutes();

  // Bodies are recorded up to `bytes` (default 64 MiB); body_size and body_sha256 still cover
  // the whole body, so large uploads can be checked without keeping them.
  void SetBodyRecordLimit(size_t bytes);

  // Every request received so far, in the order they were received (a request is recorded
  // once its body is read, before the answer is chosen).
  std::vector<RecordedRequest> requests() const;
  size_t request_count() const;
  // Request number `i` (from 0); fails the test and returns an empty record when out of range.
  RecordedRequest request(size_t i) const;
  // The last request; fails the test when there is none.
  RecordedRequest last_request() const;
  // The requests on method and path ("*" matches any).
  std::vector<RecordedRequest> RequestsTo(const std::string& method, const std::string& path) const;
  void ClearRequests();
  // Waits until at least `n` requests were recorded; false when `timeout` passed first.
  bool WaitForRequests(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  // Waits until the server has finished with every connection it took (a client's closed
  // connection is finished with a moment after the client has its answer); false when `timeout`
  // passed first. A test forks only then: the sanitizer's allocator takes no lock around a fork,
  // so a child forked while a worker allocates can wait for that lock for ever.
  bool WaitUntilIdle(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

  // Opaque; public so that the implementation's helpers can name it.
  struct Impl;

 private:
  FakeServer(bool tls, const std::string& subject_alt_names);
  std::unique_ptr<Impl> impl_;
};

// Scripts `from` to redirect every request on (method, path) to the same path and query on
// `to` (for instance another FakeServer's url()), with `status`.
void RedirectTo(FakeServer& from, const std::string& method, const std::string& path, const std::string& to,
                int status = 302);

}  // namespace vellora::test
