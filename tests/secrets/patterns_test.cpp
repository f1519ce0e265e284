#include "secrets/secrets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vellora::secrets {
namespace {

// Server text with a credential in one form each: what the message shows, and the credential
// that must be gone from it.
TEST(MessageDoorTest, EveryFormOfACredentialIsReplaced) {
  struct Case {
    const char* name;
    std::string in;
    std::string want;
  };
  const std::string long_value(200000, 'Q');
  const Case cases[] = {
      {"query form of a token", "rejected token=XYZ-LONG-TOKEN-1 at gate",
       "rejected token=<redacted> at gate"},
      {"several query pairs", "accessToken=AT-1 password=PW-2&x=1",
       "accessToken=<redacted> password=<redacted>&x=1"},
      {"a binding in a query", "login refused: binding=BND-SECRET-1&u=amy",
       "login refused: binding=<redacted>&u=amy"},
      {"a binding as a JSON member", R"({"binding":"BND-SECRET-1","user":"amy"})",
       R"({"binding":"<redacted>","user":"amy"})"},
      {"a binding after a colon", "binding: BND-SECRET-1", "binding: <redacted>"},
      {"a secret key in a query", "secretKey=SK-1&privateKey=PK-2",
       "secretKey=<redacted>&privateKey=<redacted>"},
      {"members whose names end in key", R"({"privateKey":"PK-1","signingKey":"SG-2","primaryKey":"id"})",
       R"({"privateKey":"<redacted>","signingKey":"<redacted>","primaryKey":"id"})"},
      {"a key member holding a number", R"({"signing_key": 12345678})", R"({"signing_key": <redacted>})"},
      {"password and refresh token members", R"({"password":"PW-1","refreshToken":"RT-2","name":"n"})",
       R"({"password":"<redacted>","refreshToken":"<redacted>","name":"n"})"},
      {"a member with a long value", R"({"token":")" + long_value + R"(","id":"1"})",
       R"({"token":"<redacted>","id":"1"})"},
      {"an Authorization line", "GET /x\nAuthorization: Bearer BEARER-1\nHost: h",
       "GET /x\nAuthorization: <redacted>\nHost: h"},
      {"Cookie and Set-Cookie lines", "Cookie: JSESSIONID=C-1\nSet-Cookie: sid=C-2; Path=/\nok",
       "Cookie: <redacted>\nSet-Cookie: <redacted>\nok"},
      {"name: value forms", "password: PW-1, token: TK-2", "password: <redacted>, token: <redacted>"},
      {"header lines inside an echoed JSON text", R"({"msg":"x\nCookie: sid=C-1\nAuthorization: Basic QQ"})",
       R"({"msg":"x\nCookie: <redacted>\nAuthorization: <redacted>"})"},
      {"pairs of a JSON text echoed inside another",
       R"({"msg":"{\"password\":\"P-1\",\"signingKey\":9,\"id\":\"7\"}"})",
       R"({"msg":"{\"password\":\"<redacted>\",\"signingKey\":<redacted>,\"id\":\"7\"}"})"},
      {"a word that merely ends in a secret name", "mytoken: visible, Xbearer visible",
       "mytoken: visible, Xbearer visible"},
      // A server's writer spells the value its own way: the whole spelled run goes.
      {"a named token with JSON escapes", R"({"m":"AccessToken: AT-9f\/Qz+Lm=Wx; accessToken=AT-9f/Qz+Lm\u003dWx&x=1"})",
       R"({"m":"AccessToken: <redacted>; accessToken=<redacted>&x=1"})"},
      {"a bearer token percent-encoded", "Authorization: Bearer AT-9f%2fQz%2bLm%3dWx\nbearer AT-9f%2FQz",
       "Authorization: <redacted>\nbearer <redacted>"},
      {"a cookie with an escaped slash inside a JSON text", R"({"h":"Cookie: sid=a\/b","n":1})",
       R"({"h":"Cookie: <redacted>","n":1})"},
      {"an escaped quote still ends the value", R"(accessToken=AB\u0022, x)", R"(accessToken=<redacted>\u0022, x)"},
  };
  for (const Case& c : cases) EXPECT_EQ(Message(c.in), c.want) << c.name;
}

TEST(MessageDoorTest, OtherTextStaysAndControlsAreShownEscaped) {
  const std::vector<std::string> plain = {"", "unknown error", "monkey business with keys and a keyboard",
                                          R"({"key":"k1","sortKey":"s","objectKey":"o"})",
                                          "Author: amy\tline\nnext"};
  for (const std::string& text : plain) EXPECT_EQ(Message(text), text) << text;
  EXPECT_EQ(Message("\x1b]0;owned\x07 token=T-1\r"), "\\x1b]0;owned\\a token=<redacted>\\r");
  EXPECT_EQ(Message("x\xc2\x9b"
                              "31m"),
            "x\\u009b31m");
  // A receipt's content keeps its own mark.
  EXPECT_EQ(Message("Authorization: Bearer B-1", "[REDACTED]"), "Authorization: [REDACTED]");
  // Passing a message twice changes nothing more.
  const std::string once = Message(
      "\x1b token=T-1 "
      R"({"password":"P"})");
  EXPECT_EQ(Message(once), once);
}

}  // namespace
}  // namespace vellora::secrets
