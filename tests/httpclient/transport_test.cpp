/*
 * Drives Transport against local fake servers and checks which requests leave, what they carry,
 * and how failures are told apart. A test sets up routes, fills a Request, calls Do and then
 * compares the response or error with what the servers recorded. Much of it turns on two
 * questions: whether a redirect may be followed with the credentials and body at hand, and whether
 * a failed write may already have taken effect. The rest covers certificates, proxies, cookies,
 * time limits, streaming in both directions and the removal of known credentials from text. Tests
 * that register secrets forget them again at the end, since the registry is not tied to any
 * fixture.
 */
#include "httpclient/transport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/error.h"
#include "secrets/secrets.h"
#include "support/env_guard.h"
#include "support/fake_server.h"

namespace vellora::httpclient {
namespace {

using test::EnvGuard;
using test::FakeResponse;
using test::FakeServer;

// No proxy or trust settings of the machine running the tests leak in.
class TransportTest : public ::testing::Test {
 protected:
  EnvGuard env_{{"HTTP_PROXY", std::nullopt},    {"http_proxy", std::nullopt},  {"HTTPS_PROXY", std::nullopt},
                {"https_proxy", std::nullopt},   {"NO_PROXY", std::nullopt},    {"no_proxy", std::nullopt},
                {"SSL_CERT_FILE", std::nullopt}, {"SSL_CERT_DIR", std::nullopt}};
};

// Four headers that carry credentials and one, X-Trace, that does not. The harmless one lets a
// test tell the removal of credentials from the loss of all headers.
Request WithCredentials(std::string method, std::string url) {
  Request r;
  r.method = std::move(method);
  r.url = std::move(url);
  SetHeader(r.headers, "Authorization", "Bearer secret");
  SetHeader(r.headers, "accessToken", "tok");
  SetHeader(r.headers, "X-Vellora-User-AccessToken", "user-tok");
  SetHeader(r.headers, "Cookie", "sid=1");
  SetHeader(r.headers, "X-Trace", "keep");
  return r;
}

// Gives an empty text whenever Do returns, whatever the HTTP status, since an error status is an
// ordinary response at this level.
std::string ErrorOf(const Transport& t, const Request& r) {
  try {
    t.Do(r);
  } catch (const Error& e) {
    return e.what();
  }
  return "";
}

TEST_F(TransportTest, CertificatesAreVerified) {
  struct Case {
    const char* name;
    bool trusted;         // SSL_CERT_FILE names the fake's authority
    bool by_localhost;    // reached as localhost, else as 127.0.0.1
    std::string refusal;  // part of the error; "" when the request must succeed
  };
  // The certificate carries only the name localhost. The last case keeps the trusted authority and
  // changes just the address, so its failure can come only from the name check.
  const Case cases[] = {
      {"unknown authority", false, true, "certificate"},
      {"trusted, reached by a name it carries", true, true, ""},
      {"trusted, reached by an address it does not carry", true, false, "127.0.0.1"},
  };
  for (const Case& c : cases) {
    FakeServer server = FakeServer::Tls("DNS:localhost");
    server.On("GET", "/ping", FakeResponse::Json(R"({"ok":true})"));
    // Has to be set before the Transport below is made and used, and lasts for one turn of the
    // loop. Without a value the variable stays unset and the fake's authority is unknown.
    EnvGuard trust{
        {"SSL_CERT_FILE", c.trusted ? std::optional<std::string>(server.ca_file()) : std::nullopt}};
    Request r;
    r.url = (c.by_localhost ? server.localhost_url() : server.url()) + "/ping";
    if (c.refusal.empty()) {
      Response ok = Transport().Do(r);
      EXPECT_EQ(ok.status, 200) << c.name;
      EXPECT_EQ(ok.body, R"({"ok":true})") << c.name;
      continue;
    }
    std::string refused = ErrorOf(Transport(), r);
    // The method was left at its default, which the error shows as Get, followed by the quoted
    // address.
    EXPECT_EQ(refused.rfind("Get \"" + r.url + "\": ", 0), 0u) << c.name << ": " << refused;
    EXPECT_NE(refused.find(c.refusal), std::string::npos) << c.name << ": " << refused;
    // The handshake comes before the request, so a refused certificate must leave the server with
    // nothing recorded.
    EXPECT_EQ(server.request_count(), 0u) << c.name;
  }
}

TEST_F(TransportTest, CrossOriginRedirectCarriesNoCredentials) {
  FakeServer a, b;
  a.On("POST", "/start", FakeResponse::Redirect(b.url() + "/next?x=1", 302));
  b.On("GET", "/next", FakeResponse::Json("{}"));
  Request r = WithCredentials("POST", a.url() + "/start");
  r.body = R"({"password":"pw"})";
  r.effect = Effect::kReads;  // a read over POST: a write is never turned into a GET
  Response resp = Transport().Do(r);
  EXPECT_EQ(resp.status, 200);
  // The response carries the address that finally answered, not the one asked for.
  EXPECT_EQ(resp.url, b.url() + "/next?x=1");
  ASSERT_EQ(b.request_count(), 1u);
  auto hop = b.request(0);
  EXPECT_EQ(hop.method, "GET") << "302 turns POST into GET";
  EXPECT_EQ(hop.body, "");
  for (const char* h : {"Authorization", "accessToken", "X-Vellora-User-AccessToken", "Cookie"}) {
    EXPECT_FALSE(hop.headers.Has(h)) << h << " sent to another origin";
  }
  EXPECT_EQ(hop.Header("X-Trace"), "keep");
  // The first hop did get the token, so its absence at the second server is the redirect's doing.
  EXPECT_EQ(a.request(0).Header("accessToken"), "tok");
}

TEST_F(TransportTest, SameOriginRedirectKeepsCredentials) {
  FakeServer a;
  // The location is relative and has to be resolved against the address just asked, which keeps
  // the origin the same.
  a.On("GET", "/start", FakeResponse::Redirect("/next", 301));
  a.On("GET", "/next", FakeResponse::Json("{}"));
  Transport().Do(WithCredentials("GET", a.url() + "/start"));
  // Stops the test if the redirect was not followed, since the lines below read the second
  // request.
  ASSERT_EQ(a.request_count(), 2u);
  EXPECT_EQ(a.request(1).path, "/next");
  EXPECT_EQ(a.request(1).Header("Authorization"), "Bearer secret");
  EXPECT_EQ(a.request(1).Header("accessToken"), "tok");
}

TEST_F(TransportTest, MethodAndBodyOnRedirect) {
  struct Case {
    const char* name;
    int status;
    bool cross;
    bool secret;
    // Empty together with an empty want_error means that the redirect itself is returned; empty
    // with a want_error means that Do throws.
    std::string want_method;  // "" when the redirect must not be followed
    std::string want_error;   // part of the error, when refused
  };
  // 302 and 303 would turn the POST into a GET, which is accepted for a read only. 307 and 308
  // repeat the same method and body, so even a write may follow them. Across origins that repeat
  // depends on the body: a plain one is sent on, one marked as secret is refused.
  const std::vector<Case> cases = {
      {"303 same origin, a read", 303, false, true, "GET", ""},
      {"303 same origin, a write", 303, false, true, "", ""},
      {"302 same origin, a write", 302, false, true, "", ""},
      {"307 same origin keeps the body", 307, false, true, "POST", ""},
      {"308 to another origin, plain body", 308, true, false, "POST", ""},
      {"307 to another origin with a secret body", 307, true, true, "", "refused to resend credentials"},
  };
  for (const Case& c : cases) {
    FakeServer a, b;
    std::string target = (c.cross ? b.url() : a.url()) + "/to";
    a.On("POST", "/from", FakeResponse::Redirect(target, c.status));
    // Both servers answer any method on the target path, so a hop with the wrong method is still
    // recorded and shows up in the checks.
    a.On("*", "/to", FakeResponse::Json("{}"));
    b.On("*", "/to", FakeResponse::Json("{}"));
    Request r = WithCredentials("POST", a.url() + "/from");
    r.body = "payload";
    r.body_holds_secret = c.secret;
    // The effect is taken from the end of the case's name, so rewording a name can change what the
    // case tests. The other cases keep the default, under which a POST counts as a write.
    if (std::string(c.name).ends_with("a read")) r.effect = Effect::kReads;
    std::string err = ErrorOf(Transport(), r);
    FakeServer& dest = c.cross ? b : a;
    auto hops = dest.RequestsTo("*", "/to");
    if (c.want_method.empty() && c.want_error.empty()) {
      // A write's redirect comes back as it is, for its caller to leave it unknown.
      EXPECT_EQ(err, "") << c.name;
      EXPECT_TRUE(hops.empty()) << c.name;
      continue;
    }
    if (!c.want_error.empty()) {
      EXPECT_NE(err.find(c.want_error), std::string::npos) << c.name << ": " << err;
      EXPECT_TRUE(hops.empty()) << c.name;
      continue;
    }
    EXPECT_EQ(err, "") << c.name;
    ASSERT_EQ(hops.size(), 1u) << c.name;
    EXPECT_EQ(hops[0].method, c.want_method) << c.name;
    // A hop turned into GET must arrive without the payload, while a repeated POST carries it
    // unchanged.
    EXPECT_EQ(hops[0].body, c.want_method == "POST" ? "payload" : "") << c.name;
  }
}

TEST_F(TransportTest, StreamedBodyIsNotResentOnRedirect) {
  FakeServer a;
  a.On("POST", "/from", FakeResponse::Redirect(a.url() + "/to", 307));
  Request r;
  r.method = "POST";
  r.url = a.url() + "/from";
  bool sent = false;
  // Hands out a single byte and then 0, which ends the body. Such a reader cannot be rewound, so a
  // 307 that would need the body again comes back as the response. With no length known
  // beforehand, the body goes out chunked.
  r.reader = [&sent](char* buf, size_t) -> size_t {
    if (sent) return 0;
    sent = true;
    buf[0] = 'x';
    return 1;
  };
  Response resp = Transport().Do(r);
  EXPECT_EQ(resp.status, 307);
  EXPECT_EQ(a.request_count(), 1u);
  EXPECT_TRUE(a.request(0).chunked);
  EXPECT_EQ(a.request(0).body, "x");
}

// A redirect to an address that cannot be reached: the failure names the target, which is the
// server's text, through the message door; a token in its query is not shown in any spelling.
TEST_F(TransportTest, AFailureNamingARedirectTargetShowsNoToken) {
  // Starts from an empty registry, so that only the token registered next can cause a redaction.
  secrets::Forget();
  secrets::Register("AT-9f/Qz+Lm=Wx", secrets::Kind::kIssued);
  FakeServer a;
  // The same token in two spellings: percent-encoded, where %2F, %2B and %3D stand for the slash,
  // plus and equals signs, and literal in the next route. Masking must recognise both.
  a.On("GET", "/encoded", FakeResponse::Redirect("http://127.0.0.1:9/x?t=AT-9f%2FQz%2BLm%3DWx"));
  a.On("GET", "/literal", FakeResponse::Redirect("http://127.0.0.1:9/x?t=AT-9f/Qz+Lm=Wx"));
  for (const char* path : {"/encoded", "/literal"}) {
    Request r;
    r.url = a.url() + path;
    const std::string err = ErrorOf(Transport(), r);
    // The address up to the token has to survive, so blanking the whole message would not pass.
    EXPECT_NE(err.find("127.0.0.1:9/x?t="), std::string::npos) << err;
    EXPECT_EQ(err.find("AT-9f"), std::string::npos) << err;
  }
  secrets::Forget();
}

TEST_F(TransportTest, RedirectLimit) {
  FakeServer a;
  // Routes r0 to r10 each point to the next and r11 answers. Starting at r1 takes ten redirects to
  // reach r11; starting at r0 takes eleven, and the error names r11 as the hop that was not made.
  for (int i = 0; i < 11; ++i) {
    a.On("GET", "/r" + std::to_string(i), FakeResponse::Redirect("/r" + std::to_string(i + 1)));
  }
  a.On("GET", "/r11", FakeResponse::Json("{}"));
  Request ten;
  ten.url = a.url() + "/r1";
  EXPECT_EQ(Transport().Do(ten).status, 200) << "ten redirects are followed";
  Request eleven;
  eleven.url = a.url() + "/r0";
  EXPECT_EQ(ErrorOf(Transport(), eleven), "Get \"" + a.url() + "/r11\": stopped after 10 redirects");

  Options no_follow;
  no_follow.follow_redirects = false;
  Response first = Transport(no_follow).Do(eleven);
  EXPECT_EQ(first.status, 302);
  // With following switched off the Location comes back as sent, still relative, and is found
  // although the name is asked for in lower case.
  EXPECT_EQ(HeaderValue(first.headers, "location"), "/r1");
}

TEST_F(TransportTest, CookiesStayInMemoryAndWithTheirOrigin) {
  // Both on 127.0.0.1: cookies do not tell ports apart, so only the transport keeps the jar
  // away from the other origin.
  FakeServer a, b;
  a.On("GET", "/login", FakeResponse::Json("{}").WithHeader("Set-Cookie", "sid=abc; Path=/"));
  a.On("GET", "/me", FakeResponse::Json("{}"));
  RedirectTo(a, "GET", "/away", b.url());
  b.On("GET", "/away", FakeResponse::Json("{}").WithHeader("Set-Cookie", "planted=1; Path=/"));

  Options with_jar;
  with_jar.cookies = true;
  Transport jar(with_jar);
  Request login, me, away;
  login.url = a.url() + "/login";
  me.url = a.url() + "/me";
  away.url = a.url() + "/away";
  // The order matters: login fills the jar, the next call shows that it is sent, the redirect
  // tries to leak and to poison it, and the last call shows it unchanged.
  jar.Do(login);
  jar.WithTimeout(std::chrono::seconds(5)).Do(me);  // copies share the store
  EXPECT_EQ(a.last_request().Header("Cookie"), "sid=abc");
  jar.Do(away);
  EXPECT_FALSE(b.last_request().headers.Has("Cookie")) << "the jar was sent to another origin";
  jar.Do(me);
  // The comparison is exact, so a planted cookie sent along with sid would fail it too.
  EXPECT_EQ(a.last_request().Header("Cookie"), "sid=abc") << "the jar was filled by another origin";

  Transport().Do(login);
  Transport().Do(me);
  EXPECT_FALSE(a.last_request().headers.Has("Cookie")) << "a client without a store keeps no cookies";
}

// A failure once the answer's head has come is a failure to read the answer, which callers
// report apart from a request that never got one.
TEST_F(TransportTest, AnAnswerCutShortIsAReadError) {
  FakeServer a;
  a.On("POST", "/short", FakeResponse::CutShort(R"({"result":)", 100));
  a.On("POST", "/dropped", FakeResponse::Drop());
  Request r;
  r.method = "POST";
  r.url = a.url() + "/short";
  try {
    Transport().Do(r);
    ADD_FAILURE() << "an answer cut short was taken whole";
  } catch (const ReadError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Post \"" + r.url + "\": ", 0), 0u) << e.what();
  }
  r.url = a.url() + "/dropped";
  try {
    Transport().Do(r);
    ADD_FAILURE() << "a dropped connection gave an answer";
  } catch (const ReadError& e) {
    ADD_FAILURE() << "no answer came, yet: " << e.what();
  } catch (const Error&) {
  }
}

// A connection closed inside the header block left an answer that never was: libcurl would hand
// it over as an empty success. An answer whose head ended is whole, even with nothing after it.
TEST_F(TransportTest, AnAnswerClosedInsideItsHeaderBlockIsATransportFailure) {
  struct Case {
    std::string name;
    std::string bytes;
    bool whole;
  };
  // The blank line that ends the header block decides. A 100 Continue has a blank line of its own,
  // which must not count for the final answer that follows it. Once the block has ended, an empty
  // body is complete, with or without an announced length.
  const std::vector<Case> cases = {
      {"status line and one header", "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n", false},
      {"status line only", "HTTP/1.1 200 OK\r\n", false},
      {"a header line cut off", "HTTP/1.1 200 OK\r\nContent-Ty", false},
      {"after a 100 Continue", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nX-A: 1\r\n", false},
      {"head ended, no body announced", "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n", true},
      {"head ended, empty body", "HTTP/1.1 204 No Content\r\n\r\n", true},
  };
  FakeServer a;
  for (const Case& c : cases) {
    // The body can be collected or handed to a sink; a cut header block must be noticed on both
    // paths.
    for (bool with_sink : {false, true}) {
      a.ClearRoutes();
      a.On("POST", "/x", FakeResponse::Raw(c.bytes));
      Request r;
      r.method = "POST";
      r.url = a.url() + "/x";
      r.body = "{}";
      std::string sunk;
      if (with_sink) r.sink = [&](int, std::string_view piece) { sunk += piece; };
      SCOPED_TRACE(c.name + (with_sink ? " (sink)" : ""));
      try {
        Response got = Transport().Do(r);
        EXPECT_TRUE(c.whole) << "taken as an answer with status " << got.status;
        EXPECT_EQ(got.body + sunk, "");
      } catch (const ReadError& e) {
        ADD_FAILURE() << "reported as a body read: " << e.what();
      } catch (const OutcomeUnknownError& e) {
        EXPECT_FALSE(c.whole) << e.what();
        // No find-out command is in scope in this test, so the note ends with the line that names
        // the write.
        EXPECT_EQ(std::string(e.what()),
                  "Post \"" + r.url + "\": connection closed before the end of the answer's header block\n"
                  "sent with its outcome unknown: POST /x");
      }
    }
  }
}

// Whether the service may have acted decides what a failure says: once the request went out, a
// lost answer leaves a write's outcome unknown, named with its note; before that (nothing listens,
// the name does not resolve, the TLS handshake fails) it is a plain failure that names nothing.
TEST_F(TransportTest, AnAnswerLostAfterTheRequestWentOutLeavesAWriteOutcomeUnknown) {
  FakeServer plain;
  plain.On("POST", "/drop", FakeResponse::Drop());
  plain.On("POST", "/late", FakeResponse::Json("{}").WithDelay(2000));
  plain.On("POST", "/cut", FakeResponse::CutShort("{\"id\"", 100));
  plain.On("GET", "/drop", FakeResponse::Drop());
  FakeServer tls = FakeServer::Tls();
  // Takes the address of a server that is destroyed at the end of the block, which leaves a port
  // where nothing listens.
  std::string closed_url;
  {
    FakeServer gone;
    closed_url = gone.url();
  }
  struct Case {
    std::string name;
    std::string method;
    std::string url;
    Effect effect;
    bool unknown;  // the error is an OutcomeUnknownError
    bool named;    // and it names the write
  };
  // The two flags differ for reads: a dropped POST marked as a read and a dropped GET both raise
  // OutcomeUnknownError, yet neither gets the note, since repeating a read does no harm. The last
  // three cases fail before the request goes out, so even a declared write is a plain failure.
  const std::vector<Case> cases = {
      {"dropped after reading the request", "POST", plain.url() + "/drop", Effect::kByMethod, true, true},
      {"time limit while waiting for the answer", "POST", plain.url() + "/late", Effect::kByMethod, true, true},
      {"answer cut short", "POST", plain.url() + "/cut", Effect::kWrites, true, true},
      {"a read over POST", "POST", plain.url() + "/drop", Effect::kReads, true, false},
      {"a GET", "GET", plain.url() + "/drop", Effect::kByMethod, true, false},
      {"nothing listens", "POST", closed_url + "/drop", Effect::kWrites, false, false},
      {"a name that does not resolve", "POST", "http://no-such-host.invalid/x", Effect::kWrites, false, false},
      {"the TLS handshake fails", "POST", tls.url() + "/x", Effect::kWrites, false, false},
  };
  ScopedFindOut find_out([] { return std::string("vellora get thing ."); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Request r;
    r.method = c.method;
    r.url = c.url;
    r.body = c.method == "GET" ? "" : "{}";
    r.effect = c.effect;
    try {
      // The limit of 500 ms lies well below the 2000 ms delay of the late route, so that case ends
      // by the limit and not by an answer.
      Transport(Options{.timeout = std::chrono::milliseconds(500)}).Do(r);
      ADD_FAILURE() << "no failure";
    } catch (const OutcomeUnknownError& e) {
      EXPECT_TRUE(c.unknown) << e.what();
      const std::string path = c.url.substr(c.url.find('/', std::string("http://").size()));
      const std::string note = "\nsent with its outcome unknown: " + c.method + " " + path +
                               "\nfind out with: vellora get thing .";
      EXPECT_EQ(std::string(e.what()).find(note) != std::string::npos, c.named) << e.what();
      if (c.named) {
        // The note has to close the message, after the transport's own account of the failure.
        EXPECT_TRUE(std::string(e.what()).ends_with(note)) << e.what();
      }
    } catch (const Error& e) {
      EXPECT_FALSE(c.unknown) << e.what();
      EXPECT_EQ(std::string(e.what()).find("outcome unknown"), std::string::npos) << e.what();
    }
  }
}

TEST_F(TransportTest, TimeLimit) {
  FakeServer a;
  a.On("GET", "/slow", FakeResponse::Json("{}").WithDelay(2000));
  Options quick;
  quick.timeout = std::chrono::milliseconds(200);
  Request r;
  r.url = a.url() + "/slow";
  // The answer would have come, so an error proves the limit cut the exchange off.
  std::string err = ErrorOf(Transport(quick), r);
  EXPECT_EQ(err.rfind("Get \"" + r.url + "\": ", 0), 0u) << err;
  // The first letter is left out so that both Timed out and timed out match.
  EXPECT_NE(err.find("imed out"), std::string::npos) << err;
}

TEST_F(TransportTest, ProxyFromEnvironmentButNeverForLoopback) {
  FakeServer proxy, direct;
  proxy.On("*", "*", FakeResponse::Json(R"({"via":"proxy"})"));
  direct.On("GET", "/x", FakeResponse::Json("{}"));
  // Set on top of the fixture's guard, which had removed the variable; this one puts the fake
  // proxy in its place for the test.
  EnvGuard env{{"http_proxy", proxy.url()}};

  Request remote;
  // The .invalid domain is reserved and does not resolve, so an answer can only have come through
  // the proxy.
  remote.url = "http://api.example.invalid/x";
  EXPECT_EQ(Transport().Do(remote).body, R"({"via":"proxy"})");
  ASSERT_EQ(proxy.request_count(), 1u);

  Request loopback;
  loopback.url = direct.url() + "/x";
  EXPECT_EQ(Transport().Do(loopback).status, 200);
  EXPECT_EQ(proxy.request_count(), 1u) << "loopback went through the proxy";
}

TEST_F(TransportTest, HttpsProxyFromEnvironment) {
  for (const char* name : {"HTTPS_PROXY", "https_proxy"}) {
    FakeServer proxy;
    proxy.On("CONNECT", "*", FakeResponse::Text("no tunnel", 403));
    // http_proxy points to a port meant to be dead, so a transport that chose it for an https
    // address would fail and leave the fake proxy's count at zero.
    EnvGuard env{{name, proxy.url()}, {"http_proxy", "http://127.0.0.1:9"}};
    Request remote;
    remote.url = "https://api.example.invalid/x";
    std::string err = ErrorOf(Transport(), remote);
    ASSERT_EQ(proxy.request_count(), 1u) << name << " was not used: " << err;
    EXPECT_EQ(proxy.request(0).method, "CONNECT") << name;
    // An https address is reached by asking the proxy for a tunnel to host and port, with the
    // default 443 filled in. The proxy refuses it, so the test needs no TLS server behind it.
    EXPECT_EQ(proxy.request(0).path, "api.example.invalid:443") << name;
    EXPECT_NE(err.find("403"), std::string::npos) << name << ": " << err;
  }
}

// The library names a proxy it cannot parse as it was given: the message shows it without its
// user and password.
TEST_F(TransportTest, AnUnparsableProxyIsShownWithoutUserInformation) {
  // The space in the password is what makes the address unparsable. The checks want host and port
  // kept in the message, and user and password gone.
  EnvGuard env{{"http_proxy", "http://proxyuser:pass word-01@127.0.0.1:9"}};
  Request remote;
  remote.url = "http://api.example.invalid/x";
  const std::string err = ErrorOf(Transport(), remote);
  EXPECT_NE(err.find("127.0.0.1:9"), std::string::npos) << err;
  EXPECT_EQ(err.find("pass word-01"), std::string::npos) << err;
  EXPECT_EQ(err.find("proxyuser"), std::string::npos) << err;
}

TEST_F(TransportTest, StreamedBodyAndReaderFailure) {
  FakeServer a;
  a.On("POST", "/up", FakeResponse::Json("{}"));
  Request r;
  r.method = "POST";
  r.url = a.url() + "/up";
  int calls = 0;
  // The first three calls give up to 1000 bytes each and the fourth ends the body, so 3000 bytes
  // arrive. The count is capped by the buffer's size, which a reader must not overrun.
  r.reader = [&calls](char* buf, size_t size) -> size_t {
    if (++calls > 3) return 0;
    std::fill(buf, buf + std::min<size_t>(size, 1000), 'a');
    return std::min<size_t>(size, 1000);
  };
  EXPECT_EQ(Transport().Do(r).status, 200);
  EXPECT_EQ(a.last_request().body, std::string(3000, 'a'));

  // A reader's exception must come out of Do with its own text, without the method and address put
  // before other failures.
  r.reader = [](char*, size_t) -> size_t { throw Error("read disk: input/output error"); };
  EXPECT_EQ(ErrorOf(Transport(), r), "read disk: input/output error");
}

// Answers are server text: the issued credentials the process knows are gone from their bodies,
// streamed or whole, and from their header values, while a chosen password that may be a word
// of the data stays. Only a transport for credential answers hands them back as received.
TEST_F(TransportTest, AnswersComeThroughTheServerTextDoor) {
  secrets::Forget();
  secrets::Register("AT-9f/Qz+Lm=Wx", secrets::Kind::kIssued);
  secrets::Register("password", secrets::Kind::kChosen);
  // The token stands here with its slash escaped as JSON allows, so it differs from the registered
  // spelling and must still be found. The word password appears as key and value and has to stay,
  // because it was registered as chosen, not issued.
  const std::string answer = R"({"token":"AT-9f\/Qz+Lm=Wx","password":"password","n":1})";
  FakeServer a;
  FakeResponse echo = FakeResponse::Json(answer);
  echo.headers.Add("X-Echo", "AT-9f/Qz+Lm=Wx");
  a.On("GET", "/x", echo);
  Request r;
  r.url = a.url() + "/x";
  const std::string cleaned = R"({"token":"<redacted>","password":"password","n":1})";
  Response whole = Transport().Do(r);
  EXPECT_EQ(whole.body, cleaned);
  EXPECT_EQ(HeaderValue(whole.headers, "X-Echo"), "<redacted>");

  std::string streamed;
  // The pieces are joined before comparing, as the sink may be called several times; the result
  // must equal the body cleaned as a whole.
  r.sink = [&streamed](int, std::string_view piece) { streamed.append(piece); };
  Transport().Do(r);
  EXPECT_EQ(streamed, cleaned);

  // Without this reset the raw answer would go to the sink and the response body would stay empty.
  r.sink = nullptr;
  Response raw = Transport().ForCredentialAnswers().Do(r);
  EXPECT_EQ(raw.body, answer);
  EXPECT_EQ(HeaderValue(raw.headers, "X-Echo"), "AT-9f/Qz+Lm=Wx");
  secrets::Forget();
}

TEST_F(TransportTest, UnsupportedSchemesAreRefused) {
  Request r;
  // libcurl can read file addresses itself, so the refusal has to come from a check of the scheme
  // made by the transport.
  r.url = "file:///etc/passwd";
  EXPECT_EQ(ErrorOf(Transport(), r), "Get \"file:///etc/passwd\": unsupported protocol scheme \"file\"");
  r.url = "api.example/x";  // never guessed as http://
  EXPECT_EQ(ErrorOf(Transport(), r), "Get \"api.example/x\": unsupported protocol scheme \"\"");
}

// A dot segment would be resolved away (by libcurl or by the server), and the request would reach
// the collection or a parent of the resource named; such a path is never sent.
TEST_F(TransportTest, PathsWithDotSegmentsAreRefused) {
  FakeServer server;
  server.On("*", "*", FakeResponse::Text("ok"));
  struct Case {
    const char* name;
    std::string path;
    bool refused;
  };
  // Segments are judged after decoding, so %2E counts as a dot. Only a segment made of exactly one
  // or two dots is refused: /a/../plans would resolve to /plans and delete something else, while
  // ..b, c. and three dots are ordinary names. The query is not looked at.
  const Case cases[] = {
      {"a trailing .", "/drafts/.", true},
      {"a trailing ..", "/drafts/..", true},
      {".. in the middle", "/a/../plans?object=x", true},
      {". in the middle", "/a/./b", true},
      {"percent-encoded dots", "/a/%2E%2e/b", true},
      {"half encoded", "/a/.%2e", true},
      {"dots inside a segment", "/a/..b/c.", false},
      {"three dots", "/a/.../b", false},
      {"dots in the query only", "/a?x=/../", false},
  };
  for (const Case& c : cases) {
    server.ClearRequests();
    Request r;
    r.method = "DELETE";
    r.url = server.url() + c.path;
    std::string error = ErrorOf(Transport(), r);
    if (c.refused) {
      EXPECT_EQ(error, "Delete \"" + r.url + "\": refused to send a path with a \".\" or \"..\" segment")
          << c.name;
      EXPECT_EQ(server.request_count(), 0u) << c.name;
    } else {
      EXPECT_EQ(error, "") << c.name;
      ASSERT_EQ(server.request_count(), 1u) << c.name;
      // The recorded path has no query, so the expected one is cut at the question mark; without
      // one, the whole path is compared.
      EXPECT_EQ(server.request(0).path, c.path.substr(0, c.path.find('?'))) << c.name;
    }
  }
}

TEST_F(TransportTest, BodySinkReceivesTheAnswerWithinTheCap) {
  FakeServer server;
  server.On("GET", "/big", FakeResponse::Text(std::string(300'000, 'a') + "tail"));
  FakeResponse moved = FakeResponse::Redirect("/big");
  // Gives the redirect a body that starts with other letters than the final answer, so a leak into
  // the sink would show in the first three bytes as well as in the length.
  moved.body = "the redirect's own page";
  server.On("GET", "/moved", moved);
  struct Case {
    const char* name;
    std::string path;
    size_t cap;
    size_t want;
  };
  // The full answer is 300000 + 4 bytes. A cap of 0 means no limit; a cap of 1000 ends the body
  // there and still counts as success.
  const Case cases[] = {
      {"whole", "/big", 0, 300'004},
      {"capped", "/big", 1000, 1000},
      {"redirect body dropped", "/moved", 0, 300'004},
  };
  for (const Case& c : cases) {
    Request r;
    r.url = server.url() + c.path;
    r.max_body_bytes = c.cap;
    std::string got;
    std::vector<int> statuses;
    r.sink = [&](int status, std::string_view piece) {
      got.append(piece);
      statuses.push_back(status);
    };
    Response response = Transport().Do(r);
    EXPECT_EQ(response.body, "") << c.name;
    EXPECT_EQ(got.size(), c.want) << c.name;
    EXPECT_EQ(got.substr(0, 3), "aaa") << c.name;
    // Each call of the sink must carry status 200, so nothing was delivered under the redirect's
    // 302.
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200), static_cast<long>(statuses.size()))
        << c.name;
  }

  Request r;
  r.url = server.url() + "/big";
  // An exception thrown by the sink has to leave Do with its type and text intact. The inner
  // handler checks the text and throws again, so that the outer check can see the type.
  r.sink = [](int, std::string_view) { throw std::runtime_error("disk full"); };
  EXPECT_THROW(
      {
        try {
          Transport().Do(r);
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "disk full");
          throw;
        }
      },
      std::runtime_error);
}

TEST_F(TransportTest, SendsOnlyTheAcceptHeaderItIsGiven) {
  FakeServer server;
  server.On("GET", "/x", FakeResponse::Text("ok"));
  Request r;
  r.url = server.url() + "/x";
  // libcurl sends an Accept header of its own unless told not to. The first request sets none and
  // must arrive without one; the second carries exactly the value given.
  Transport().Do(r);
  SetHeader(r.headers, "Accept", "text/html");
  Transport().Do(r);
  EXPECT_FALSE(server.request(0).headers.Has("Accept"));
  EXPECT_EQ(server.request(1).Header("Accept"), "text/html");
}

}  // namespace
}  // namespace vellora::httpclient
