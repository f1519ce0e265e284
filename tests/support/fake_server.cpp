/*
 * Runs a scripted HTTP or HTTPS server inside the test process and keeps a record of the requests
 * it reads. Worker threads bring a request to Serve, which reads and hashes the body, stores the
 * record, picks a handler through Choose and then either fills in the library's response or writes
 * to the socket itself to imitate a broken connection. Routes, records, the body limit and the
 * stopping flag are shared between workers and the test thread under one mutex, while the count of
 * open connections has a mutex of its own. The constructor returns only once the server is
 * running, and Stop must join its thread before the server object or the state it uses goes away.
 */
#include "support/fake_server.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "base/files.h"
#include "support/test_cert.h"

namespace vellora::test {

// The script for one (method, path) key. Queue entries are used up from the front, while the
// standing handler is copied for each use. A route created by Enqueue alone has an empty standing
// function, which is why Choose tests it before returning it.
struct Route {
  std::deque<FakeServer::Handler> queue;
  FakeServer::Handler standing;
};

// How many connections the server has taken and not yet finished with, and a signal when that
// reaches zero.
struct ConnectionCount {
  std::mutex mu;
  std::condition_variable idle;
  size_t open = 0;
};

// Lives on the heap behind FakeServer's unique_ptr, so its address stays the same when a
// FakeServer is moved; the server's callbacks and thread rely on that because they hold a plain
// pointer to it.
struct FakeServer::Impl {
  bool tls = false;
  // Declared before the server, so it is destroyed after it: the pool's workers refer to this
  // count.
  ConnectionCount connections;
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  int port = 0;
  std::string ca_dir;
  std::string ca_file;

  // Guards the routes, records, body limit and stopping flag. The fields above are set up by the
  // constructor before the listening thread starts, and the workers read them without a lock.
  mutable std::mutex mu;
  mutable std::condition_variable cv;  // signalled when a request is recorded or the server stops
  std::map<std::pair<std::string, std::string>, Route> routes;
  std::vector<RecordedRequest> records;
  size_t body_limit = size_t{64} << 20;
  bool stopping = false;

  void Serve(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader* reader);
  std::optional<Handler> Choose(const RecordedRequest& rec);
  void Stop();
};

namespace {

constexpr int kStartWaitMs = 5000;

// The server's pool of workers, in place of cpp-httplib's own, counting the connections it serves:
// a worker counts one done only after it has dropped everything the connection held, so that a
// count of zero means no worker is inside the allocator (see FakeServer::WaitUntilIdle).
class CountingPool : public httplib::TaskQueue {
 public:
  // Starts at least 8 workers, because one that sleeps in a delayed answer or serves a kept-alive
  // connection is not free for another. With 4 hardware threads the pool has 8, with 16 it has 16,
  // and a hardware count reported as 0 still gives 8.
  explicit CountingPool(ConnectionCount& count) : count_(count) {
    const size_t workers = std::max<size_t>(8, std::thread::hardware_concurrency());
    for (size_t i = 0; i < workers; ++i) workers_.emplace_back([this] { Work(); });
  }

  void enqueue(std::function<void()> fn) override {
    {
      // The connection is counted before its job can be seen by a worker. The other order would
      // let a fast worker lower the unsigned count first, taking it below zero. It also means that
      // a connection still waiting in the queue counts as open.
      std::lock_guard<std::mutex> lock(count_.mu);
      ++count_.open;
    }
    std::lock_guard<std::mutex> lock(mu_);
    jobs_.push_back(std::move(fn));
    ready_.notify_one();
  }

  // Lets the workers finish the jobs already queued, then joins them. The flag is set under the
  // lock so that a worker cannot check it, miss the change and then sleep through the
  // notification.
  void shutdown() override {
    {
      std::lock_guard<std::mutex> lock(mu_);
      shutting_down_ = true;
    }
    ready_.notify_all();
    for (std::thread& t : workers_) t.join();
  }

 private:
  void Work() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock<std::mutex> lock(mu_);
        ready_.wait(lock, [this] { return shutting_down_ || !jobs_.empty(); });
        // An empty queue here means that shutdown was requested. While jobs remain they are still
        // run, so every counted connection is also counted down.
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
      // Releases whatever the closure captured now; leaving it to the end of the loop body would
      // do so only after the count had been lowered.
      job = nullptr;
      {
        std::lock_guard<std::mutex> lock(count_.mu);
        --count_.open;
      }
      count_.idle.notify_all();
    }
  }

  ConnectionCount& count_;
  std::mutex mu_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  bool shutting_down_ = false;
  // Declared last, so the mutex, condition variable and queue exist before the constructor starts
  // the first thread that uses them.
  std::vector<std::thread> workers_;
};

// Headers that cpp-httplib adds to a request for the application; the client never sent them.
bool IsPseudoHeader(const std::string& name) {
  return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

// Gives the port in host byte order, or -1 for an address that is neither IPv4 nor IPv6, which
// matches no real port.
int PortOf(const sockaddr_storage& addr) {
  if (addr.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(addr).sin_port);
  if (addr.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(addr).sin6_port);
  return -1;
}

// Both markers are negative so that they cannot be mistaken for a port number.
constexpr int kAnyPeer = -1;
constexpr int kListening = -2;

// The descriptors of this process's TCP sockets whose local port is `local_port` and whose peer
// port is `peer_port`; kAnyPeer takes every connected one, kListening the unconnected ones.
// cpp-httplib hides the connection's socket from handlers, so the server finds it this way.
std::vector<int> FindSockets(int local_port, int peer_port) {
  std::vector<int> out;
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return out;
  while (dirent* e = ::readdir(dir)) {
    char* end = nullptr;
    long fd = std::strtol(e->d_name, &end, 10);
    // Skips "." and "..", which are not numbers, and the descriptor that this directory scan
    // itself has open.
    if (end == e->d_name || *end != '\0' || fd == ::dirfd(dir)) continue;
    sockaddr_storage local{}, peer{};
    socklen_t llen = sizeof local, plen = sizeof peer;
    // Fails for descriptors that are not sockets, such as files and pipes, and so filters them
    // out.
    if (::getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &llen) != 0) continue;
    if (PortOf(local) != local_port) continue;
    bool connected = ::getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &plen) == 0;
    // A client in the same process is not picked up by mistake, since its ports are the other way
    // round. With the server on 40000 and a client on 51000, the search (40000, 51000) finds the
    // accepted socket; the client's own socket has local port 51000 and was already skipped.
    if (peer_port == kListening ? connected
                                : !connected || (peer_port != kAnyPeer && PortOf(peer) != peer_port)) {
      continue;
    }
    out.push_back(static_cast<int>(fd));
  }
  ::closedir(dir);
  return out;
}

// Closes the client's connection without an answer. The descriptor stays valid (it now refers
// to /dev/null) because cpp-httplib still owns it: its final writes and close go nowhere and
// raise no SIGPIPE, and the number cannot be reused by another thread before cpp-httplib closes it.
bool DropConnection(const httplib::Request& req) {
  std::vector<int> fds = FindSockets(req.local_port, req.remote_port);
  // Acts only on an unambiguous match, because replacing the wrong descriptor would break an
  // unrelated connection.
  if (fds.size() != 1) return false;
  int devnull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (devnull < 0) return false;
  ::shutdown(fds[0], SHUT_RDWR);
  // The shutdown above has to come first: once dup2 succeeds, this number no longer refers to the
  // client's socket.
  bool ok = ::dup2(devnull, fds[0]) >= 0;
  ::close(devnull);
  return ok;
}

// Writes `bytes` straight to the client's socket and closes the connection.
bool SendRawAndClose(const httplib::Request& req, const std::string& bytes) {
  std::vector<int> fds = FindSockets(req.local_port, req.remote_port);
  if (fds.size() != 1) return false;
  // One send may take only part of the bytes, so the loop goes on from where the last one stopped.
  // MSG_NOSIGNAL turns a client that has already gone into an error return instead of a SIGPIPE
  // that would end the test process. Empty input sends nothing and just closes.
  for (size_t sent = 0; sent < bytes.size();) {
    ssize_t n = ::send(fds[0], bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return DropConnection(req);
}

// Writes the head of `answer` announcing its announced_length, then its body, and closes the
// connection: the client sees an answer cut short.
bool SendCutShort(const httplib::Request& req, const FakeResponse& answer) {
  std::string bytes = "HTTP/1.1 " + std::to_string(answer.status) + " Status\r\n";
  for (const auto& [name, value] : answer.headers.entries()) bytes += name + ": " + value + "\r\n";
  if (!answer.headers.Has("Content-Type") && !answer.content_type.empty())
    bytes += "Content-Type: " + answer.content_type + "\r\n";
  // With an announced length of 100 and a body of 10 bytes, the client reads the 10, expects 90
  // more and meets the end of the connection instead.
  bytes += "Content-Length: " + std::to_string(answer.announced_length) + "\r\n\r\n" + answer.body;
  return SendRawAndClose(req, bytes);
}

// Hashes a body piece by piece, so that its digest does not depend on how much of it is kept. Hex
// finishes the digest, so it is called once, after the last Add.
struct Sha256 {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  Sha256() { EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr); }
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  ~Sha256() { EVP_MD_CTX_free(ctx); }
  void Add(const char* data, size_t n) { EVP_DigestUpdate(ctx, data, n); }
  std::string Hex() {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx, md, &len);
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < len; ++i) {
      // The high four bits come first, so the byte 0xa7 becomes "a7".
      out += kHex[md[i] >> 4];
      out += kHex[md[i] & 15];
    }
    return out;
  }
};

// Fills in what is known before the body is read. It splits the raw target rather than using the
// library's decoded path, and only at the first "?": "/a%20b?x=1?y" gives the path "/a%20b" and
// the query "x=1?y". Without a "?" the whole target is the path, which is how a CONNECT keeps its
// "host:port".
RecordedRequest Begin(const httplib::Request& req) {
  RecordedRequest rec;
  rec.method = req.method;
  size_t q = req.target.find('?');
  rec.path = req.target.substr(0, q);
  if (q != std::string::npos) rec.query = req.target.substr(q + 1);
  for (const auto& [name, value] : req.headers) {
    if (!IsPseudoHeader(name)) rec.headers.Add(name, value);
  }
  rec.chunked = rec.Header("Transfer-Encoding").find("chunked") != std::string::npos;
  return rec;
}

// Hands an ordinary answer to the library to send. Repeated header names are all kept, as several
// Set-Cookie fields need. The default content type is added only when there is a body, so an empty
// 204 does not claim to be JSON.
void Apply(const FakeResponse& answer, httplib::Response& res) {
  res.status = answer.status;
  for (const auto& [name, value] : answer.headers.entries()) res.headers.emplace(name, value);
  if (!answer.body.empty() && !answer.headers.Has("Content-Type") && !answer.content_type.empty()) {
    res.set_header("Content-Type", answer.content_type);
  }
  res.body = answer.body;
}

// Wraps a fixed response as a handler, so that routes hold just one kind of entry. Each call
// returns a copy, which lets a standing response answer any number of requests.
FakeServer::Handler Fixed(FakeResponse response) {
  return [response = std::move(response)](const RecordedRequest&) { return response; };
}

}  // namespace

// Goes through all four keys for queued answers before looking at any standing one, so an answer
// queued for ("*", "*") is used ahead of a standing one for ("GET", "/a"). The handler is returned
// rather than called here because the mutex is not recursive: a handler run under it would
// deadlock on calling a FakeServer method that locks it.
std::optional<FakeServer::Handler> FakeServer::Impl::Choose(const RecordedRequest& rec) {
  const std::pair<std::string, std::string> keys[] = {
      {rec.method, rec.path}, {rec.method, "*"}, {"*", rec.path}, {"*", "*"}};
  std::lock_guard<std::mutex> lock(mu);
  for (const auto& key : keys) {
    auto it = routes.find(key);
    if (it != routes.end() && !it->second.queue.empty()) {
      Handler h = std::move(it->second.queue.front());
      it->second.queue.pop_front();
      return h;
    }
  }
  for (const auto& key : keys) {
    auto it = routes.find(key);
    if (it != routes.end() && it->second.standing) return it->second.standing;
  }
  return std::nullopt;
}

// Handles one request on a worker thread, so several calls may run at once. The mutex is taken
// only for short accesses to shared state and not while the body is read or the handler runs. A
// null reader means that the body, if any, is already in the request object.
void FakeServer::Impl::Serve(const httplib::Request& req, httplib::Response& res,
                             const httplib::ContentReader* reader) {
  RecordedRequest rec = Begin(req);
  // Copied once, so a limit changed while this body arrives applies from the next request on.
  size_t limit;
  {
    std::lock_guard<std::mutex> lock(mu);
    limit = body_limit;
  }
  Sha256 sha;
  // The digest and the size cover every byte, while the kept body stops at the limit. With a limit
  // of 10 and pieces of 6 and 7 bytes, the body takes 6 and then 4, and body_size becomes 13.
  // Returning true tells the library to go on reading.
  auto receive = [&](const char* data, size_t n) {
    sha.Add(data, n);
    if (rec.body.size() < limit) rec.body.append(data, std::min(n, limit - rec.body.size()));
    rec.body_size += n;
    return true;
  };
  if (reader != nullptr) {
    // cpp-httplib splits multipart bodies itself and would hand over only the parts' contents;
    // the tests check the raw body, so the request is shown to it as not multipart while the
    // body is read. The request object is the server's own, not a constant.
    auto& headers = const_cast<httplib::Request&>(req).headers;
    auto content_type = headers.find("Content-Type");
    std::string saved;
    if (req.is_multipart_form_data()) {
      saved = content_type->second;
      content_type->second = "application/octet-stream";
    }
    rec.body_complete = (*reader)(receive);
    // Puts the real type back once the body is read. The record is not affected by the swap, since
    // Begin copied the headers beforehand.
    if (!saved.empty()) content_type->second = saved;
  } else {
    receive(req.body.data(), req.body.size());
  }
  rec.body_sha256 = sha.Hex();
  std::string type = rec.Header("Content-Type");
  if (type.rfind("multipart/form-data", 0) == 0) {
    // A larger count than the kept bytes means that the body was cut at the limit. Its closing
    // boundary may be missing, so it is not parsed at all.
    if (rec.body_size > rec.body.size()) {
      rec.multipart_error = "body longer than the record limit";
    } else {
      rec.multipart_error = ParseMultipart(rec.body, MultipartBoundary(type), rec.parts);
    }
  }
  {
    // Stored before an answer is chosen, so a client that has its answer can count on the request
    // being in the records. A copy is stored because the handler and the failure messages below
    // still use rec.
    std::lock_guard<std::mutex> lock(mu);
    records.push_back(rec);
  }
  cv.notify_all();
  // A request whose body broke off is recorded but does not reach Choose, so it uses up no queued
  // answer.
  if (!rec.body_complete) {
    res.status = 400;
    return;
  }

  FakeResponse answer;
  std::optional<Handler> handler = Choose(rec);
  if (!handler) {
    answer = FakeResponse::Text("fake server: no answer for " + rec.method + " " + rec.path, 404);
  } else {
    try {
      answer = (*handler)(rec);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "fake server: the handler of " << rec.Summary() << " threw: " << e.what();
      answer = FakeResponse::Text(std::string("fake server: handler threw: ") + e.what(), 500);
    }
  }
  // The delay comes before every kind of answer, including a dropped connection. The condition
  // variable is also signalled for each recorded request, so the predicate keeps such wake-ups
  // from ending the delay early; only Stop does that.
  if (answer.delay_ms > 0) {
    std::unique_lock<std::mutex> lock(mu);
    cv.wait_for(lock, std::chrono::milliseconds(answer.delay_ms), [&] { return stopping; });
  }
  // If a response sets several of the special fields, drop wins over raw, and raw over
  // announced_length.
  if (answer.drop) {
    if (!DropConnection(req))
      ADD_FAILURE() << "fake server: could not drop the connection of " << rec.Summary();
    // Set for the library, which still finishes its own handling of the request. After a
    // successful drop its output goes to /dev/null, so the client does not see this status.
    res.status = 500;
    return;
  }
  if (answer.raw) {
    // Raw bytes go straight to the socket, beneath the TLS layer, where a TLS client could not
    // read them as HTTP. Over TLS this is therefore reported as a test failure.
    if (tls || !SendRawAndClose(req, *answer.raw))
      ADD_FAILURE() << "fake server: could not send the raw answer to " << rec.Summary();
    res.status = 500;
    return;
  }
  if (answer.announced_length > 0) {
    if (tls || !SendCutShort(req, answer))
      ADD_FAILURE() << "fake server: could not cut short the answer to " << rec.Summary();
    res.status = 500;
    return;
  }
  Apply(answer, res);
}

// Ends the server in a fixed order: stop accepting, wake delayed answers, end the reads of open
// connections, join, and only then destroy the server that the thread was using. The early return
// makes a second call harmless.
void FakeServer::Impl::Stop() {
  if (!server) return;
  server->stop();
  {
    std::lock_guard<std::mutex> lock(mu);
    // Set under the mutex so that a worker about to wait out a delay either sees the flag or
    // receives the notification that follows.
    stopping = true;
  }
  cv.notify_all();
  // A connection kept alive by a client would hold its worker (and this join) until the
  // keep-alive time-out; ending its reads lets the worker finish now.
  for (int fd : FindSockets(port, kAnyPeer)) ::shutdown(fd, SHUT_RD);
  if (thread.joinable()) thread.join();
  server.reset();
  if (!ca_dir.empty()) {
    ::unlink(ca_file.c_str());
    ::rmdir(ca_dir.c_str());
  }
}

FakeServer::FakeServer() : FakeServer(false, "") {}

FakeServer FakeServer::Tls(const std::string& subject_alt_names) {
  return FakeServer(true, subject_alt_names);
}

FakeServer::FakeServer(bool tls, const std::string& subject_alt_names) : impl_(std::make_unique<Impl>()) {
  Impl& impl = *impl_;
  impl.tls = tls;
  if (tls) {
    TestCertificates certs = MakeTestCertificates(subject_alt_names);
    impl.ca_dir = base::MakeTempDir("", "vellora-fake-ca-*");
    impl.ca_file = impl.ca_dir + "/ca.pem";
    base::WriteFile(impl.ca_file, certs.ca_pem, 0644);
    impl.server = std::make_unique<httplib::SSLServer>(certs.server_cert.get(), certs.server_key.get());
  } else {
    impl.server = std::make_unique<httplib::Server>();
  }
  if (!impl.server->is_valid()) throw std::runtime_error("fake server: invalid server setup");

  // The callbacks capture the Impl and not the FakeServer, because the FakeServer may be moved
  // while they are in use.
  Impl* self = &impl;
  auto plain = [self](const httplib::Request& req, httplib::Response& res) {
    self->Serve(req, res, nullptr);
  };
  auto with_body = [self](const httplib::Request& req, httplib::Response& res,
                          const httplib::ContentReader& reader) { self->Serve(req, res, &reader); };
  const std::string any = ".*";
  // The library sends HEAD requests through the GET handlers as well. They are recorded with the
  // method "HEAD", so a route for "GET" does not answer them.
  impl.server->Get(any, plain);
  impl.server->Options(any, plain);
  // The second form gives Serve a reader, so a large upload can be hashed in pieces without being
  // held whole in memory.
  impl.server->Post(any, plain).Post(any, with_body);
  impl.server->Put(any, plain).Put(any, with_body);
  impl.server->Patch(any, plain).Patch(any, with_body);
  impl.server->Delete(any, plain).Delete(any, with_body);
  // cpp-httplib routes no CONNECT; a test of the client's proxy settings needs to see it.
  impl.server->set_pre_routing_handler([self](const httplib::Request& req, httplib::Response& res) {
    if (req.method != "CONNECT") return httplib::Server::HandlerResponse::Unhandled;
    self->Serve(req, res, nullptr);
    return httplib::Server::HandlerResponse::Handled;
  });

  // The library takes ownership of the pool returned here and deletes it when listening ends.
  impl.server->new_task_queue = [self] { return new CountingPool(self->connections); };
  // Binding happens before the thread starts, so the port is already known here and a failure can
  // be thrown to the caller.
  impl.port = impl.server->bind_to_any_port("127.0.0.1");
  if (impl.port <= 0) throw std::runtime_error("fake server: cannot listen on 127.0.0.1");
  // Child processes that a test starts (the binary, for one) must not keep the port open.
  for (int fd : FindSockets(impl.port, kListening)) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  impl.thread = std::thread([self] { self->server->listen_after_bind(); });
  // stop() does nothing until the server runs, so the constructor waits for that.
  for (int waited = 0; !impl.server->is_running(); ++waited) {
    if (waited >= kStartWaitMs) {
      impl.server->stop();
      impl.thread.detach();
      throw std::runtime_error("fake server: did not start");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

FakeServer::FakeServer(FakeServer&&) noexcept = default;

// The server held so far is stopped first, since destroying an Impl whose thread is still joinable
// would end the process. The moved-from object has no Impl left and can only be destroyed or
// assigned to.
FakeServer& FakeServer::operator=(FakeServer&& other) noexcept {
  if (this != &other) {
    if (impl_) impl_->Stop();
    impl_ = std::move(other.impl_);
  }
  return *this;
}

FakeServer::~FakeServer() {
  // The pointer is null after a move, and there is then nothing to stop.
  if (impl_) impl_->Stop();
}

std::string FakeServer::url() const {
  return std::string(impl_->tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(impl_->port);
}

std::string FakeServer::localhost_url() const {
  return std::string(impl_->tls ? "https" : "http") + "://localhost:" + std::to_string(impl_->port);
}

int FakeServer::port() const { return impl_->port; }

bool FakeServer::is_tls() const { return impl_->tls; }

std::string FakeServer::ca_file() const { return impl_->ca_file; }

void FakeServer::On(const std::string& method, const std::string& path, FakeResponse response) {
  On(method, path, Fixed(std::move(response)));
}

void FakeServer::On(const std::string& method, const std::string& path, Handler handler) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  // Replaces only the standing handler; answers queued on the same route stay and are still used
  // first.
  impl_->routes[{method, path}].standing = std::move(handler);
}

void FakeServer::Enqueue(const std::string& method, const std::string& path, FakeResponse response) {
  Enqueue(method, path, Fixed(std::move(response)));
}

void FakeServer::Enqueue(const std::string& method, const std::string& path, Handler handler) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->routes[{method, path}].queue.push_back(std::move(handler));
}

// A connection kept alive by a client counts as open until it ends, so a client that holds one
// makes this time out. If no connection has been taken yet, it returns true at once.
bool FakeServer::WaitUntilIdle(std::chrono::milliseconds timeout) const {
  ConnectionCount& count = impl_->connections;
  std::unique_lock<std::mutex> lock(count.mu);
  return count.idle.wait_for(lock, timeout, [&] { return count.open == 0; });
}

void FakeServer::ClearRoutes() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  // A request that has already chosen its handler holds its own copy and still gets that answer.
  impl_->routes.clear();
}

void FakeServer::SetBodyRecordLimit(size_t bytes) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->body_limit = bytes;
}

std::vector<RecordedRequest> FakeServer::requests() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  // Returns a copy, so the caller can go through it while workers add further records.
  return impl_->records;
}

size_t FakeServer::request_count() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->records.size();
}

RecordedRequest FakeServer::request(size_t i) const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  if (i >= impl_->records.size()) {
    ADD_FAILURE() << "fake server: no request " << i << " (" << impl_->records.size() << " received)";
    return {};
  }
  return impl_->records[i];
}

RecordedRequest FakeServer::last_request() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  if (impl_->records.empty()) {
    ADD_FAILURE() << "fake server: no request received";
    return {};
  }
  return impl_->records.back();
}

std::vector<RecordedRequest> FakeServer::RequestsTo(const std::string& method,
                                                    const std::string& path) const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  std::vector<RecordedRequest> out;
  for (const auto& r : impl_->records) {
    // A "*" argument is a wildcard here, and r.path has no query, so "/a" also finds a request for
    // "/a?x=1".
    if ((method == "*" || r.method == method) && (path == "*" || r.path == path)) out.push_back(r);
  }
  return out;
}

void FakeServer::ClearRequests() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  // Indexes start again from 0, and WaitForRequests then counts only what arrives after this.
  impl_->records.clear();
}

bool FakeServer::WaitForRequests(size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(impl_->mu);
  // Counts the records currently held, not arrivals since the call: with 2 already recorded,
  // waiting for 2 returns at once.
  return impl_->cv.wait_for(lock, timeout, [&] { return impl_->records.size() >= n; });
}

void RedirectTo(FakeServer& from, const std::string& method, const std::string& path, const std::string& to,
                int status) {
  from.On(method, path, [to, status](const RecordedRequest& r) {
    return FakeResponse::Redirect(to + r.path + (r.query.empty() ? "" : "?" + r.query), status);
  });
}

}  // namespace vellora::test
