/*
 * Drives the meridane client against a local fake HTTP server and checks the requests it sends,
 * the values it returns and the errors it raises. Login, IsValid and Post all send a form to one
 * distributor path, and the serviceName field tells the calls apart. A test first scripts the
 * server's answers, with Enqueue for a sequence or On for a standing route, then makes the call
 * and compares the result with what the server recorded. Error texts are compared word for word or
 * by their opening, so rewording a message in the client means changing it here too.
 */
#include "meridane/client.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/error.h"
#include "httpclient/transport.h"
#include "meridane/remote_error.h"
#include "support/env_guard.h"
#include "support/fake_server.h"

namespace vellora::test {
namespace {

// Joined straight onto the base address, so the base address has to end without a slash.
constexpr const char* kDistributor = "/distributor.action";
using Pairs = std::vector<std::pair<std::string, std::string>>;

// A main application whose distributor is played by a fake; no proxy of the machine leaks in.
class MeridaneClientTest : public ::testing::Test {
 protected:
  // Builds a new client per call. A test about state carried from one request to the next, such as
  // the login cookie, keeps one client in a variable instead.
  meridane::Client Client() const { return meridane::NewWithHTTPClient(app_.url()); }

  // Returns the text of the exception f throws, or "" when it returns normally. The result of f is
  // dropped, so a caller that needs it assigns it inside the lambda.
  template <class F>
  static std::string ErrorOf(F f) {
    try {
      f();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }

  // Members are built in order of declaration, so the proxy variables are dealt with before the
  // fake server exists and before a test makes a client.
  EnvGuard env_{{"HTTP_PROXY", std::nullopt}, {"http_proxy", std::nullopt}};
  FakeServer app_;
};

TEST_F(MeridaneClientTest, AddressIsTrimmedAndChecked) {
  // All four spellings must give one base address: outer blanks and one or three trailing slashes
  // are dropped.
  for (const std::string& address :
       {app_.url(), "  " + app_.url() + " ", app_.url() + "/", app_.url() + "///"}) {
    meridane::Client c = meridane::NewWithHTTPClient(address);
    EXPECT_EQ(c.BaseURL(), app_.url()) << address;
    EXPECT_EQ(c.DistributorURL(), app_.url() + kDistributor) << address;
  }
  struct Case {
    std::string address;
    std::string error;
  };
  const std::vector<Case> refused = {
      {"ftp://main.example.test", R"(invalid meridane mainAppUrl "ftp://main.example.test")"},
      {" http:// ", R"(invalid meridane mainAppUrl " http:// ")"},
      {"main.example.test", R"(invalid meridane mainAppUrl "main.example.test")"},
      {"http://main.example.test:abc", R"(invalid meridane mainAppUrl "http://main.example.test:abc")"},
      {"", R"(invalid meridane mainAppUrl "")"},
  };
  for (const Case& c : refused) {
    EXPECT_EQ(ErrorOf([&] { meridane::NewWithHTTPClient(c.address); }), c.error) << c.address;
  }
}

TEST_F(MeridaneClientTest, LoginPostsTheFormAndKeepsTheCookie) {
  // The binding comes with blanks and the return code as a number: the session must hold "B1" and
  // the text "1", while userInfo is passed on whole, unknown keys included.
  app_.Enqueue("POST", kDistributor,
               FakeResponse::Json(R"({"result":true,"returnCode":1,"binding":" B1 ","token":"T1",)"
                                  R"("userInfo":{"userId":1234567,"orgId":"O1","extra":true}})")
                   .WithHeader("Set-Cookie", "JSESSIONID=abc; Path=/"));
  app_.Enqueue("POST", kDistributor, FakeResponse::Json(R"({"result":true,"data":{"isValid":true}})"));
  meridane::Client client = Client();
  // The arguments are user name, password and language. A password of two spaces counts as given,
  // since blanks may belong to it.
  meridane::Session s = client.Login(" amy ", "  ", " ");
  EXPECT_EQ(s.binding, "B1");
  EXPECT_EQ(s.token, "T1");
  EXPECT_EQ(s.return_code, "1");
  EXPECT_EQ(s.user_info, nlohmann::json::parse(R"({"userId":1234567,"orgId":"O1","extra":true})"));
  EXPECT_TRUE(client.IsValid("B1"));

  ASSERT_EQ(app_.request_count(), 2u);
  RecordedRequest login = app_.request(0);
  EXPECT_EQ(login.method, "POST");
  EXPECT_EQ(login.path, kDistributor);
  EXPECT_EQ(login.Header("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");
  EXPECT_EQ(login.Header("Accept"), "application/json");
  // Fields are sent sorted by name. The blank language became zh and the user name was trimmed,
  // but the password went out untouched: its two spaces are form-encoded as "++".
  EXPECT_EQ(login.body, "language=zh&password=++&serviceName=clogin&userName=amy");
  RecordedRequest valid = app_.request(1);
  EXPECT_EQ(valid.FormParams(), (Pairs{{"binding", "B1"}, {"serviceName", "isValidWithBinding"}}));
  // Just the name and value go back to the server; the Path attribute stays with the client.
  EXPECT_EQ(valid.Header("Cookie"), "JSESSIONID=abc");
}

TEST_F(MeridaneClientTest, LoginLanguageAndMissingCredentials) {
  app_.On("POST", kDistributor, FakeResponse::Json(R"({"result":true,"binding":"B"})"));
  Client().Login("amy", "pw", " en ");
  // A language that is not blank is sent as typed, spaces included. Index 0 holds it because
  // "language" sorts before the other field names.
  EXPECT_EQ(app_.last_request().FormParams()[0], (std::pair<std::string, std::string>{"language", " en "}));

  app_.ClearRequests();
  const std::string missing = "meridane login requires auth.username and auth.password";
  // A user name of blanks counts as missing, while a password is missing when it is empty. Both
  // are refused before anything is sent, which the request count of 0 confirms.
  EXPECT_EQ(ErrorOf([&] { Client().Login(" \t", "pw", ""); }), missing);
  EXPECT_EQ(ErrorOf([&] { Client().Login("amy", "", ""); }), missing);
  EXPECT_EQ(app_.request_count(), 0u);
}

TEST_F(MeridaneClientTest, LoginAnswers) {
  struct Case {
    std::string name;
    std::string answer;
    std::string error;  // "" when the login succeeds
    std::string klass;  // RemoteError class, "" when the error is no RemoteError
  };
  // A boolean result decides by itself; without one, return code 1 accepts. For the text,
  // returnInfo goes before message, and both null and "<nil>" are passed over, so the encrypted
  // login row ends at msg. The code follows the class after a slash and is left out when the
  // answer has none. An accepted answer still fails if its binding is blank.
  const std::vector<Case> cases = {
      {"result true alone", R"({"result":true,"binding":"B"})", "", ""},
      {"numeric return code 1", R"({"returnCode":1,"binding":"B"})", "", ""},
      {"result false beats return code 1", R"({"result":false,"returnCode":"1","binding":"B"})",
       "meridane login failed [ACTION_VALIDATION_FAILED/1]: login rejected", "ACTION_VALIDATION_FAILED"},
      {"result as text is no boolean", R"({"result":"true","binding":"B"})",
       "meridane login failed [ACTION_VALIDATION_FAILED]: login rejected", "ACTION_VALIDATION_FAILED"},
      {"expired binding", R"({"returnCode":-2,"msg":"binding expired"})",
       "meridane login failed [AUTH_BINDING_EXPIRED/-2]: binding expired", "AUTH_BINDING_EXPIRED"},
      {"second factor", R"({"result":false,"returnCode":"10054","returnInfo":"mfa","message":"m"})",
       "meridane login failed [AUTH_MFA_REQUIRED/10054]: mfa", "AUTH_MFA_REQUIRED"},
      {"encrypted login", R"({"returnCode":10060,"returnInfo":null,"message":"<nil>","msg":"encrypt"})",
       "meridane login failed [AUTH_ENCRYPTION_REQUIRED/10060]: encrypt", "AUTH_ENCRYPTION_REQUIRED"},
      {"neither code nor message", R"({})",
       "meridane login failed [ACTION_VALIDATION_FAILED]: login rejected", "ACTION_VALIDATION_FAILED"},
      {"JSON null is a rejection", "null", "meridane login failed [ACTION_VALIDATION_FAILED]: login rejected",
       "ACTION_VALIDATION_FAILED"},
      {"accepted without binding", R"({"result":true,"returnCode":"1","binding":"  "})",
       "meridane login failed [ACTION_VALIDATION_FAILED/1]: response did not include binding",
       "ACTION_VALIDATION_FAILED"},
  };
  for (const Case& c : cases) {
    app_.On("POST", kDistributor, FakeResponse::Json(c.answer));
    std::string error;
    std::string klass;
    // RemoteError is caught first, since the general handler would take it too and leave klass
    // empty. An error of another type thus shows up as a class mismatch.
    try {
      Client().Login("amy", "pw", "");
    } catch (const meridane::RemoteError& e) {
      error = e.what();
      klass = e.Class();
      EXPECT_EQ(e.Operation(), "login") << c.name;
    } catch (const std::exception& e) {
      error = e.what();
    }
    EXPECT_EQ(error, c.error) << c.name;
    EXPECT_EQ(klass, c.klass) << c.name;
  }
  // The class comes from the trimmed code; the message shows the code as stored.
  EXPECT_STREQ(meridane::RemoteError("login", " -2 ", "x").what(),
               "meridane login failed [AUTH_BINDING_EXPIRED/ -2 ]: x");
}

TEST_F(MeridaneClientTest, ValidityAnswers) {
  struct Case {
    std::string name;
    std::string answer;
    bool valid;
    std::string error;
  };
  // An isValid that is missing or is text reads as false without an error. An error is raised when
  // the answer as a whole is a rejection.
  const std::vector<Case> cases = {
      {"valid", R"({"result":true,"data":{"isValid":true}})", true, ""},
      {"not valid", R"({"returnCode":"1","data":{"isValid":false}})", false, ""},
      {"isValid as text", R"({"result":true,"data":{"isValid":"true"}})", false, ""},
      {"no data", R"({"result":true})", false, ""},
      {"rejected", R"({"result":false,"returnCode":-2})", false,
       "meridane binding validation failed [AUTH_BINDING_EXPIRED/-2]: validation rejected"},
  };
  for (const Case& c : cases) {
    app_.On("POST", kDistributor, FakeResponse::Json(c.answer));
    bool valid = false;
    // When IsValid throws, the assignment does not happen and valid keeps its false, which is what
    // the rejected row expects.
    EXPECT_EQ(ErrorOf([&] { valid = Client().IsValid("B"); }), c.error) << c.name;
    EXPECT_EQ(valid, c.valid) << c.name;
  }
  app_.ClearRequests();
  EXPECT_FALSE(Client().IsValid(" \n"));
  EXPECT_EQ(app_.request_count(), 0u) << "a blank binding needs no request";
}

TEST_F(MeridaneClientTest, PostFailures) {
  // The cap is written out as a number, 16 * 1024 * 1024, so changing it means changing this text.
  const std::string exceeds = "meridane distributor response exceeds 16777216 bytes";
  // One brace, the cap less two spaces, and one brace make exactly the cap in bytes. Blanks
  // between braces are legal JSON, so this is an empty object and must be accepted.
  const std::string json_page = "{" + std::string(meridane::kMaxAnswerBytes - 2, ' ') + "}";
  struct Case {
    std::string name;
    FakeResponse answer;
    std::string error;  // "" when the answer is accepted
  };
  // A list is valid JSON but is still reported as non-JSON, because the fields are read from an
  // object. JSON null does get through Post: LoginAnswers expects it to end as a rejected login.
  const std::vector<Case> cases = {
      {"login page with status 200", FakeResponse::Text("<html><form action=\"login\"></form></html>"),
       "ACTION_REDIRECT_LOGIN: meridane distributor returned non-JSON response"},
      {"JSON list", FakeResponse::Json("[1]"),
       "ACTION_REDIRECT_LOGIN: meridane distributor returned non-JSON response"},
      {"server error, body not shown", FakeResponse::Json(R"({"secret":"s"})", 500),
       "meridane distributor returned HTTP 500"},
      {"answer of exactly the cap", FakeResponse::Json(json_page), ""},
      // One byte over the cap: refused before the status is looked at.
      {"size before status", FakeResponse::Text(std::string(meridane::kMaxAnswerBytes + 1, 'x'), 502),
       exceeds},
  };
  for (const Case& c : cases) {
    app_.On("POST", kDistributor, c.answer);
    // With kReads the message stands alone. The same failures posted with kWrites get the outcome
    // text that AWritePostIsUnknownUnlessRefused looks for.
    EXPECT_EQ(ErrorOf([&] { Client().Post({{"serviceName", {"x"}}}, httpclient::Effect::kReads); }), c.error)
        << c.name;
  }

  app_.On("POST", kDistributor, FakeResponse::Drop());
  // Just the opening is compared, because what follows is the transport's own wording.
  std::string dropped = ErrorOf([&] { Client().Post({}, httpclient::Effect::kReads); });
  EXPECT_TRUE(dropped.starts_with("meridane distributor request failed: Post \"" + app_.url() + kDistributor +
                                  "\": "))
      << dropped;

  // Headers came, the body did not: the answer could not be read, whatever its status.
  for (int status : {200, 500}) {
    // Status 500 must not give "returned HTTP 500" here: the body is read before the status is
    // judged, the same order as in the size case above.
    app_.On("POST", kDistributor, FakeResponse::CutShort(R"({"result":)", 100, status));
    std::string cut = ErrorOf([&] { Client().Post({}, httpclient::Effect::kReads); });
    EXPECT_TRUE(cut.starts_with("meridane distributor response read failed: Post \"" + app_.url() +
                                kDistributor + "\": "))
        << cut;
  }
}

// A record post that writes: only an answer the distributor reads as a refusal is a plain failure;
// a 5xx, a page that is no JSON and a lost answer leave it unknown, the message as it is and then
// the write named.
TEST_F(MeridaneClientTest, AWritePostIsUnknownUnlessRefused) {
  struct Case {
    std::string name;
    FakeResponse answer;
    std::string error;
    bool unknown;
  };
  const std::vector<Case> cases = {
      {"gateway 504", FakeResponse::Text("Gateway Timeout", 504), "meridane distributor returned HTTP 504", true},
      {"login page", FakeResponse::Text("<html></html>"),
       "ACTION_REDIRECT_LOGIN: meridane distributor returned non-JSON response", true},
      {"dropped", FakeResponse::Drop(), "meridane distributor request failed: Post", true},
      {"refused 403", FakeResponse::Text("no", 403), "meridane distributor returned HTTP 403", false},
  };
  // Has to stay alive for the whole loop, as its text is what the error prints after "find out
  // with: ".
  const httpclient::ScopedFindOut find_out([] { return std::string("vellora query openapi . '{}'"); });
  for (const Case& c : cases) {
    app_.On("POST", kDistributor, c.answer);
    std::string text;
    bool unknown = false;
    // The type of the exception is under test as well as its text: unknown becomes true in the
    // first handler alone, so that handler has to come before the one for Error.
    try {
      Client().Post({{"serviceName", {"insertWithRoleRight"}}}, httpclient::Effect::kWrites);
    } catch (const httpclient::OutcomeUnknownError& e) {
      text = e.what();
      unknown = true;
    } catch (const Error& e) {
      text = e.what();
    }
    EXPECT_TRUE(text.starts_with(c.error)) << c.name << ": " << text;
    EXPECT_EQ(unknown, c.unknown) << c.name << ": " << text;
    // One comparison covers both directions: the added lines must be there when the outcome is
    // unknown and absent when the write was refused. They name the method and path without the
    // host.
    EXPECT_EQ(text.find("\nsent with its outcome unknown: POST /distributor.action\nfind out with: vellora query "
                        "openapi . '{}'") != std::string::npos,
              c.unknown)
        << c.name << ": " << text;
  }
}

TEST_F(MeridaneClientTest, Redirects) {
  FakeServer elsewhere;
  // Answers every request with a good login, so a password that did get here would show as the
  // binding "stolen" and not as some unrelated failure.
  elsewhere.On("*", "*", FakeResponse::Json(R"({"result":true,"binding":"stolen"})"));

  // A password is never posted again to another origin.
  app_.On("POST", kDistributor, FakeResponse::Redirect(elsewhere.url() + kDistributor, 307));
  // A 307 asks for the same method and body again, so following it would hand the password to the
  // other server. The client reports a failed request instead.
  std::string refused = ErrorOf([&] { Client().Login("amy", "pw", ""); });
  EXPECT_TRUE(refused.starts_with("meridane distributor request failed: ")) << refused;
  EXPECT_EQ(elsewhere.request_count(), 0u);

  // The same origin keeps method and form on 307/308.
  app_.ClearRoutes();
  app_.On("POST", kDistributor, FakeResponse::Redirect(app_.url() + "/v2" + kDistributor, 308));
  app_.On("POST", std::string("/v2") + kDistributor, FakeResponse::Json(R"({"result":true,"binding":"B2"})"));
  EXPECT_EQ(Client().Login("amy", "pw", "").binding, "B2");
  // The last request is the one that arrived at /v2, and its form is the same as in a direct
  // login.
  EXPECT_EQ(app_.last_request().body, "language=zh&password=pw&serviceName=clogin&userName=amy");

  // A 302 turns into a GET; a login page at its end is the redirect-to-login error.
  app_.ClearRoutes();
  // This redirect also leaves the origin, yet it is followed: the GET carries no form, so no
  // password travels with it.
  app_.On("POST", kDistributor, FakeResponse::Redirect(elsewhere.url() + "/login.jsp", 302));
  // Must win over the catch-all route set above, whose JSON would let the login succeed.
  elsewhere.On("GET", "/login.jsp", FakeResponse::Text("<html>login</html>"));
  EXPECT_EQ(ErrorOf([&] { Client().Login("amy", "pw", ""); }),
            "ACTION_REDIRECT_LOGIN: meridane distributor returned non-JSON response");
  // The count was not cleared since the 307 step, so 1 also confirms that nothing arrived then.
  ASSERT_EQ(elsewhere.request_count(), 1u);
  EXPECT_EQ(elsewhere.request(0).method, "GET");
  EXPECT_EQ(elsewhere.request(0).body, "");
}

}  // namespace
}  // namespace vellora::test
