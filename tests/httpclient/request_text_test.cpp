// The last check before a request leaves: an address that is not valid UTF-8, or any part that
// carries the bad bytes of a command-line word, is refused and nothing reaches the server. Text
// that only a file brought in goes out as it is.
#include "httpclient/request_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/error.h"
#include "base/words.h"
#include "httpclient/client.h"
#include "httpclient/transport.h"
#include "support/env_guard.h"
#include "support/fake_server.h"

namespace vellora::httpclient {
namespace {

using test::FakeResponse;
using test::FakeServer;

class RequestTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.On("*", "*", FakeResponse::Json("{}"));
    base::LearnCommandWords({"delete", "user", ".", "Se\xffings"});
  }
  void TearDown() override { base::LearnCommandWords({}); }

  // The error of sending `request`, or "" when it was sent.
  std::string Refusal(Request request) const {
    try {
      Transport().Do(request);
    } catch (const Error& e) {
      return e.what();
    }
    return "";
  }

  test::EnvGuard env_{{"HTTP_PROXY", std::nullopt}, {"http_proxy", std::nullopt}};
  FakeServer server_;
};

TEST_F(RequestTextTest, RefusesWordsAndBrokenAddressesBeforeSending) {
  struct Case {
    const char* name;
    std::string method;
    std::string path;  // after the server's address
    std::string body;
    std::string refusal;  // "" when the request goes out
  };
  const Case cases[] = {
      {"word in the path, escaped", "GET", "/users/Se%FFings", "", "vellora delete user: \"Se\\xffings\" is not valid UTF-8"},
      {"word in the query, raw", "GET", "/users?id=Se\xffings", "", "vellora delete user: \"Se\\xffings\" is not valid UTF-8"},
      {"word in a form body", "POST", "/users", "id=Se%FFings", "vellora delete user: \"Se\\xffings\" is not valid UTF-8"},
      {"word in a raw body", "POST", "/users", "{\"id\":\"Se\xffings\"}", "vellora delete user: \"Se\\xffings\" is not valid UTF-8"},
      {"address no word made", "GET", "/users/%C3", "",
       "Get \"" + server_.url() + "/users/%C3\": refused to send an address that is not valid UTF-8"},
      {"a file's own bytes", "POST", "/upload", "GBK \xd6\xd0", ""},
      {"UTF-8 escaped in the path", "GET", "/users/%C3%A9", "", ""},
  };
  for (const Case& c : cases) {
    const size_t before = server_.request_count();
    Request request;
    request.method = c.method;
    request.url = server_.url() + c.path;
    request.body = c.body;
    EXPECT_EQ(Refusal(request), c.refusal) << c.name;
    EXPECT_EQ(server_.request_count(), before + (c.refusal.empty() ? 1 : 0)) << c.name;
  }
}

TEST_F(RequestTextTest, JSONBodiesAndUploadNamesCarryNoWord) {
  Client client{Transport()};
  EXPECT_THROW(client.PostJSON(server_.url() + "/save", {{"dataJson", {{"id", "Se\xffings"}}}}, {}, nullptr, false),
               Error);
  EXPECT_THROW(client.PostMultipartFile(server_.url() + "/upload", "/dev/null", "Se\xffings.png", {}, "tok", nullptr),
               Error);
  EXPECT_EQ(server_.request_count(), 0u);
}

}  // namespace
}  // namespace vellora::httpclient
