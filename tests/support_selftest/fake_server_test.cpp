// The fake server, exercised with libcurl: the client the system itself uses.
#include "support/fake_server.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/files.h"
#include "support/temp_dir.h"

namespace vellora::test {
namespace {

// What one request gave. `status` is 0 when no response arrived, so a failed transfer can be told
// from an HTTP error.
struct Reply {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string body;
  std::string headers;
};

// Serves as both body and header callback. libcurl may deliver the data in several pieces, hence
// the append; returning any other count than the one received would abort the transfer.
size_t Collect(char* data, size_t size, size_t n, void* sink) {
  static_cast<std::string*>(sink)->append(data, size * n);
  return size * n;
}

// One easy handle; kept between requests so that its connection may be reused.
class Client {
 public:
  Client() : curl_(curl_easy_init()) {}
  ~Client() {
    // The handle refers to the header list without copying it, so the list is freed after the
    // handle.
    curl_easy_cleanup(curl_);
    curl_slist_free_all(headers_);
  }
  CURL* get() { return curl_; }
  void Header(const std::string& line) { headers_ = curl_slist_append(headers_, line.c_str()); }

  // Sends one request with the options set through get() and the headers added so far. The
  // callback targets are set again on each call, because they point into the Reply of that call;
  // other options stay on the handle for the next request.
  Reply Perform(const std::string& url) {
    Reply r;
    curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers_);
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &r.body);
    curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, Collect);
    curl_easy_setopt(curl_, CURLOPT_HEADERDATA, &r.headers);
    // "*" turns proxies off for every host, so a proxy named in the environment cannot catch
    // requests meant for the local server.
    curl_easy_setopt(curl_, CURLOPT_NOPROXY, "*");
    r.code = curl_easy_perform(curl_);
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &r.status);
    return r;
  }

 private:
  CURL* curl_;
  curl_slist* headers_ = nullptr;
};

Reply Get(const std::string& url) {
  Client c;
  return c.Perform(url);
}

// The path is matched and recorded as sent, with "%20" still encoded, while QueryParam decodes:
// "a+b%26c" becomes "a b&c". The repeated "x" counts twice, which makes three parameters.
TEST(FakeServerTest, RecordsMethodPathQueryHeadersAndBody) {
  FakeServer server;
  server.On("POST", "/api/a%20b", FakeResponse::Json(R"({"ok":true})").WithHeader("X-Answer", "yes"));
  Client c;
  c.Header("accessToken: tok-1");
  c.Header("Content-Type: application/json");
  // libcurl keeps only the pointer, which is fine for a literal. The number is above 2^53, so a
  // body that had passed through a double would not compare equal below.
  curl_easy_setopt(c.get(), CURLOPT_POSTFIELDS, R"({"n":1234567890123456789})");
  Reply r = c.Perform(server.url() + "/api/a%20b?x=1&name=a+b%26c&x=2");

  ASSERT_EQ(r.code, CURLE_OK) << curl_easy_strerror(r.code);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, R"({"ok":true})");
  EXPECT_NE(r.headers.find("X-Answer: yes"), std::string::npos) << r.headers;
  EXPECT_NE(r.headers.find("Content-Type: application/json"), std::string::npos) << r.headers;

  ASSERT_EQ(server.request_count(), 1u);
  RecordedRequest q = server.request(0);
  EXPECT_EQ(q.method, "POST");
  EXPECT_EQ(q.path, "/api/a%20b");
  EXPECT_EQ(q.query, "x=1&name=a+b%26c&x=2");
  EXPECT_EQ(q.QueryParam("name"), "a b&c");
  EXPECT_EQ(q.QueryParams().size(), 3u);
  EXPECT_EQ(q.Header("ACCESSTOKEN"), "tok-1");
  EXPECT_EQ(q.Header("content-type"), "application/json");
  EXPECT_FALSE(q.headers.Has("REMOTE_ADDR")) << "the server's own annotations are not request headers";
  EXPECT_EQ(q.body, R"({"n":1234567890123456789})");
  EXPECT_EQ(q.body_size, q.body.size());
  EXPECT_FALSE(q.chunked);
}

// A streamed upload: multipart/form-data sent in chunks, as the HTTP helper's file upload does.
struct Source {
  std::string data;
  size_t at = 0;
};

// libcurl's read callback: hands out at most 7 bytes a call and moves `at` on. The 28 bytes of the
// file below take four full pieces; the 0 returned after them tells libcurl that the data has
// ended.
size_t ReadSource(char* buf, size_t size, size_t n, void* arg) {
  auto* s = static_cast<Source*>(arg);
  size_t k = std::min(size * n, std::min<size_t>(s->data.size() - s->at, 7));  // small pieces
  s->data.copy(buf, k, s->at);
  s->at += k;
  return k;
}

TEST(FakeServerTest, RecordsChunkedMultipartRawAndByPart) {
  FakeServer server;
  server.On("POST", "/upload", FakeResponse::Json("{}"));
  // File bytes that look like a boundary and hold a NUL must come through unchanged.
  using namespace std::string_literals;
  // The `s` suffix keeps the whole literal; as a plain C string it would end at the NUL and lose
  // "end".
  Source file{"PK\x03\x04\r\n--not-a-boundary\r\n\0end"s};
  Client c;
  curl_mime* mime = curl_mime_init(c.get());
  curl_mimepart* field = curl_mime_addpart(mime);
  curl_mime_name(field, "projectName");
  curl_mime_data(field, "demo", CURL_ZERO_TERMINATED);
  curl_mimepart* part = curl_mime_addpart(mime);
  curl_mime_name(part, "file");
  curl_mime_filename(part, "bundle.zip");
  curl_mime_type(part, "application/octet-stream");
  // No seek and no free callback are given: libcurl cannot rewind the source, and `file` stays the
  // test's own, so it must outlive the transfer.
  curl_mime_data_cb(part, -1, ReadSource, nullptr, nullptr, &file);  // unknown size: chunked
  curl_easy_setopt(c.get(), CURLOPT_MIMEPOST, mime);
  Reply r = c.Perform(server.url() + "/upload");
  // The handle uses the form during the transfer, so it is freed only after Perform.
  curl_mime_free(mime);
  ASSERT_EQ(r.code, CURLE_OK) << curl_easy_strerror(r.code);

  RecordedRequest q = server.last_request();
  EXPECT_TRUE(q.chunked);
  EXPECT_TRUE(q.body_complete);
  // libcurl picks the boundary itself, so only the start of the value can be compared; rfind with
  // position 0 is a "starts with" test.
  EXPECT_EQ(q.Header("Content-Type").rfind("multipart/form-data; boundary=", 0), 0u)
      << q.Header("Content-Type");
  EXPECT_NE(q.body.find(file.data), std::string::npos) << "raw body keeps the file bytes";
  EXPECT_EQ(q.body_size, q.body.size());
  ASSERT_EQ(q.multipart_error, "");
  ASSERT_EQ(q.parts.size(), 2u);
  EXPECT_EQ(q.parts[0].name, "projectName");
  EXPECT_EQ(q.parts[0].filename, std::nullopt);
  EXPECT_EQ(q.parts[0].content, "demo");
  const MultipartPart* f = q.Part("file");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->filename, "bundle.zip");
  EXPECT_EQ(f->content_type, "application/octet-stream");
  EXPECT_EQ(f->content, file.data);
}

TEST(FakeServerTest, LargeBodyIsCountedAndHashedBeyondTheRecordLimit) {
  FakeServer server;
  // Limits only what is kept of a body: the first 10 bytes are recorded, while the size and the
  // hash are expected to cover all 100000.
  server.SetBodyRecordLimit(10);
  std::string body(100000, 'x');
  Client c;
  curl_easy_setopt(c.get(), CURLOPT_POSTFIELDS, body.c_str());
  ASSERT_EQ(c.Perform(server.url() + "/big").code, CURLE_OK);
  RecordedRequest q = server.last_request();
  EXPECT_EQ(q.body, std::string(10, 'x'));
  EXPECT_EQ(q.body_size, 100000u);
  EXPECT_EQ(q.body_sha256, "d69e68988157833272305aaf21f453c800346e8a3640db6578e260215542e5d4");
}

// Queued answers go first, each used once, then the standing answer, then the wildcards, and a 404
// when nothing fits. The cases share one server and use up its queue, so their order matters.
TEST(FakeServerTest, ScriptedAnswersInOrderOfPrecedence) {
  FakeServer server;
  server.Enqueue("POST", "/token", FakeResponse::Json(R"({"code":401})", 401));
  // Built when the request arrives: the second case sends "X-Try: 2", so the answer holds "2".
  server.Enqueue("POST", "/token", [](const RecordedRequest& q) {
    return FakeResponse::Json(R"({"echo":")" + q.Header("X-Try") + R"("})");
  });
  server.On("POST", "/token", FakeResponse::Json("standing"));
  server.On("GET", "*", FakeResponse::Text("any get"));
  server.On("*", "/both", FakeResponse::Text("any method"));

  struct Case {
    std::string name, method, path;
    long status;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"first queued", "POST", "/token", 401, R"({"code":401})"},
      {"second queued, from a callback", "POST", "/token", 200, R"({"echo":"2"})"},
      {"standing once the queue is used up", "POST", "/token", 200, "standing"},
      {"standing again", "POST", "/token", 200, "standing"},
      {"method with any path", "GET", "/whatever", 200, "any get"},
      {"path with any method", "PUT", "/both", 200, "any method"},
      {"nothing scripted", "DELETE", "/none", 404, "fake server: no answer for DELETE /none"},
  };
  int n = 0;
  for (const Case& k : cases) {
    Client c;
    c.Header("X-Try: " + std::to_string(++n));
    // Changes only the method word; the body comes from POSTFIELDS in the next line.
    curl_easy_setopt(c.get(), CURLOPT_CUSTOMREQUEST, k.method.c_str());
    if (k.method == "POST" || k.method == "PUT") curl_easy_setopt(c.get(), CURLOPT_POSTFIELDS, "{}");
    Reply r = c.Perform(server.url() + k.path);
    ASSERT_EQ(r.code, CURLE_OK) << k.name;
    EXPECT_EQ(r.status, k.status) << k.name;
    EXPECT_EQ(r.body, k.body) << k.name;
  }
  // Four of the seven cases post to /token. "*" matches any method and path, so the request
  // answered with 404 is counted too.
  EXPECT_EQ(server.RequestsTo("POST", "/token").size(), 4u);
  EXPECT_EQ(server.RequestsTo("*", "*").size(), cases.size());
}

TEST(FakeServerTest, DelayedAnswerOutlastsAShortTimeLimit) {
  FakeServer server;
  // Used by the first request only: its 400 ms exceed the client's limit of 100 ms. The second
  // request falls through to the standing answer.
  server.Enqueue("GET", "/slow", FakeResponse::Json("{}").WithDelay(400));
  server.On("GET", "/slow", FakeResponse::Json("{}"));
  Client c;
  curl_easy_setopt(c.get(), CURLOPT_TIMEOUT_MS, 100L);
  EXPECT_EQ(c.Perform(server.url() + "/slow").code, CURLE_OPERATION_TIMEDOUT);
  // 0 removes the limit, so a slow machine cannot fail the second request.
  curl_easy_setopt(c.get(), CURLOPT_TIMEOUT_MS, 0L);
  EXPECT_EQ(c.Perform(server.url() + "/slow").code, CURLE_OK) << "the next answer is not delayed";
}

TEST(FakeServerTest, DroppedConnectionGetsNoAnswer) {
  for (bool tls : {false, true}) {
    // Either branch creates the server directly in place, so no copy or move of a FakeServer is
    // involved.
    FakeServer server = tls ? FakeServer::Tls() : FakeServer();
    server.Enqueue("POST", "/drop", FakeResponse::Drop());
    server.On("POST", "/drop", FakeResponse::Json("{}"));
    Client c;
    curl_easy_setopt(c.get(), CURLOPT_CAINFO, server.ca_file().c_str());
    curl_easy_setopt(c.get(), CURLOPT_POSTFIELDS, "a=1");
    // The first request of a new handle goes over a fresh connection. libcurl resends by itself
    // only when a reused connection turns out dead, so the server sees this request once.
    Reply r = c.Perform(server.url() + "/drop");
    EXPECT_NE(r.code, CURLE_OK) << (tls ? "https" : "http");
    EXPECT_EQ(r.status, 0) << (tls ? "https" : "http");
    EXPECT_EQ(server.request_count(), 1u) << "a dropped request is still recorded";
    // The drop was queued for one request, so this one gets the standing answer over a new
    // connection.
    Reply again = c.Perform(server.url() + "/drop");
    EXPECT_EQ(again.code, CURLE_OK) << (tls ? "https" : "http") << ": " << curl_easy_strerror(again.code);
    EXPECT_EQ(again.status, 200);
  }
}

TEST(FakeServerTest, TlsCertificateVerifiesOnlyAgainstItsAuthority) {
  FakeServer server = FakeServer::Tls();
  server.On("GET", "/x", FakeResponse::Text("secure"));
  ASSERT_EQ(server.url().rfind("https://127.0.0.1:", 0), 0u) << server.url();
  ASSERT_TRUE(base::IsRegularFile(server.ca_file()));

  TempDir other;
  // The path is copied before the temporary server ends with this statement.
  std::string gone = FakeServer::Tls().ca_file();  // its server is already destroyed
  struct Case {
    std::string name, url, ca;
    bool ok;
  };
  FakeServer second = FakeServer::Tls();
  std::string wrong_ca = other.Write("wrong.pem", base::ReadFile(second.ca_file()));
  const std::vector<Case> cases = {
      {"own authority, IP address", server.url() + "/x", server.ca_file(), true},
      {"own authority, host name", server.localhost_url() + "/x", server.ca_file(), true},
      {"another authority", server.url() + "/x", wrong_ca, false},
      {"system authorities only", server.url() + "/x", "", false},
  };
  for (const Case& k : cases) {
    Client c;
    // Without this option libcurl uses its default authorities, which do not include the test's.
    if (!k.ca.empty()) curl_easy_setopt(c.get(), CURLOPT_CAINFO, k.ca.c_str());
    Reply r = c.Perform(k.url);
    if (k.ok) {
      EXPECT_EQ(r.code, CURLE_OK) << k.name << ": " << curl_easy_strerror(r.code);
      EXPECT_EQ(r.body, "secure") << k.name;
    } else {
      // The exact code matters: a refused connection or a time-out would also fail, but would say
      // nothing about the certificate.
      EXPECT_EQ(r.code, CURLE_PEER_FAILED_VERIFICATION) << k.name << ": " << curl_easy_strerror(r.code);
    }
  }
  EXPECT_FALSE(base::PathExists(gone)) << "the authority file goes with its server";
}

// The target is created first because the redirect needs its URL. The client asks for "id=7" at
// the origin only, so finding it at the target shows that the redirect carried the query over.
TEST(FakeServerTest, RedirectToAnotherServerKeepsPathAndQuery) {
  FakeServer target;
  target.On("GET", "/v1/item", FakeResponse::Text("moved here"));
  FakeServer origin;
  RedirectTo(origin, "GET", "/v1/item", target.url(), 307);
  Client c;
  // Without this libcurl would return the 307 itself as the result.
  curl_easy_setopt(c.get(), CURLOPT_FOLLOWLOCATION, 1L);
  Reply r = c.Perform(origin.url() + "/v1/item?id=7");
  ASSERT_EQ(r.code, CURLE_OK);
  EXPECT_EQ(r.body, "moved here");
  EXPECT_EQ(origin.request_count(), 1u);
  ASSERT_EQ(target.request_count(), 1u);
  EXPECT_EQ(target.request(0).query, "id=7");
}

TEST(FakeServerTest, StopsPromptlyWhileAClientKeepsItsConnectionOpen) {
  Client c;  // outlives the server: its idle connection stays open
  // On the heap, so that it can be destroyed while `c` is still alive.
  auto server = std::make_unique<FakeServer>();
  server->On("GET", "/", FakeResponse::Text("hi"));
  ASSERT_EQ(c.Perform(server->url() + "/").code, CURLE_OK);
  // A server that waited for the idle connection would hang here (the test's time limit ends it);
  // how soon it stops is measured by BM_FakeServerStopWithOpenConnection.
  server.reset();
}

TEST(FakeServerTest, WaitForRequestsSeesRequestsFromAnotherThread) {
  FakeServer server;
  std::thread t([&] { Get(server.url() + "/async"); });
  // EXPECT rather than ASSERT: returning here would destroy a thread not yet joined, which ends
  // the whole program. No answer is scripted for the path; the request is recorded all the same.
  EXPECT_TRUE(server.WaitForRequests(1, std::chrono::seconds(5)));
  t.join();
  EXPECT_EQ(server.last_request().path, "/async");
}

// An empty error text means success. A part counts only once a boundary follows it, so the
// unclosed body gives an error and no parts, while text before the first boundary is ignored.
TEST(FakeHttpTest, MultipartParsing) {
  struct Case {
    std::string name, body, error;
    size_t parts;
  };
  const std::vector<Case> cases = {
      {"two parts",
       "--b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--b\r\n"
       "Content-Disposition: form-data; name=\"f\"; filename=\"x\\\"y.zip\"\r\n\r\n\r\n--b--\r\n",
       "", 2},
      {"preamble", "junk\r\n--b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nv\r\n--b--", "", 1},
      {"no closing boundary", "--b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nv",
       "part without closing boundary", 0},
      {"no boundary at all", "hello", "no opening boundary", 0},
  };
  for (const Case& k : cases) {
    std::vector<MultipartPart> parts;
    EXPECT_EQ(ParseMultipart(k.body, "b", parts), k.error) << k.name;
    EXPECT_EQ(parts.size(), k.parts) << k.name;
  }
  std::vector<MultipartPart> parts;
  // The boundary is quoted in the header, and the quotes must not become part of it: the body uses
  // plain "--b".
  ASSERT_EQ(ParseMultipart(cases[0].body, MultipartBoundary("multipart/form-data; boundary=\"b\""), parts),
            "");
  // The backslash before the inner quote is removed. The content is empty because the boundary's
  // own line break follows the blank line directly.
  EXPECT_EQ(parts[1].filename, "x\"y.zip");
  EXPECT_EQ(parts[1].content, "");
}

}  // namespace
}  // namespace vellora::test
