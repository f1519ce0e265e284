/*
 * Table-driven checks of how an absolute address is split into host, port and origin, which hosts
 * count as loopback, and how header names are normalised and replaced. The tests share no state,
 * so they can run in any order.
 */
#include "httpclient/urlparts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "httpclient/transport.h"

namespace vellora::httpclient {
namespace {

TEST(URLPartsTest, ParseAbsoluteAddress) {
  struct Case {
    const char* in;
    bool ok;
    const char* host;
    const char* port;
    const char* origin;
  };
  const std::vector<Case> cases = {
      {"https://api.example/a/b?x=1#f", true, "api.example", "", "https://api.example:443"},
      {"HTTP://User:pw@Host.Example:8080", true, "Host.Example", "8080", "http://host.example:8080"},
      {"http://[::1]:9000/x", true, "::1", "9000", "http://[::1]:9000"},
      {"http://h/a b", true, "h", "", "http://h:80"},
      {"http://H:/", true, "H", "", "http://h:80"},
      {"http://2b01:e34::edac:8080/", true, "2b01:e34::edac", "8080", "http://[2b01:e34::edac]:8080"},
      {"http://[fe80::1%25en0]:/", true, "fe80::1%en0", "", "http://[fe80::1%en0]:80"},
      {"api.example/path", false, "", "", ""},
      {"/relative", false, "", "", ""},
      {"//h/no-scheme", false, "", "", ""},
      {"mailto:a@b.example", false, "", "", ""},
      {"https://", false, "", "", ""},
      {"https://:443/", false, "", "", ""},
      {"https://h:port/", false, "", "", ""},
      {"https://a b/", false, "", "", ""},
      {"https://h\n/", false, "", "", ""},
      {"https://h/%zz", false, "", "", ""},
      {"1http://h/", false, "", "", ""},
  };
  for (const Case& c : cases) {
    auto u = ParseAbsoluteAddress(c.in);
    ASSERT_EQ(u.has_value(), c.ok) << c.in;
    // Refused rows end here, as there is no value to read; their other columns are not compared.
    if (!u) continue;
    EXPECT_EQ(u->Hostname(), c.host) << c.in;
    EXPECT_EQ(u->Port(), c.port) << c.in;
    EXPECT_EQ(Origin(*u), c.origin) << c.in;
  }
}

TEST(URLPartsTest, Loopback) {
  for (const char* h : {"localhost", "LOCALHOST", "api.localhost", "127.0.0.1", "127.255.3.4", "::1"}) {
    EXPECT_TRUE(IsLoopbackHost(h)) << h;
  }
  for (const char* h : {"127.0.0", "127.0.0.256", "128.0.0.1", "localhost.example", "10.0.0.1", ""}) {
    EXPECT_FALSE(IsLoopbackHost(h)) << h;
  }
}

TEST(HeadersTest, CanonicalNamesAndReplacement) {
  EXPECT_EQ(CanonicalHeaderKey("accessToken"), "Accesstoken");
  EXPECT_EQ(CanonicalHeaderKey("x-vellora-user-accesstoken"), "X-Vellora-User-Accesstoken");
  EXPECT_EQ(CanonicalHeaderKey("CONTENT-TYPE"), "Content-Type");
  // A space is not allowed in a header name, so the text comes back unchanged instead of being
  // capitalised.
  EXPECT_EQ(CanonicalHeaderKey("bad name"), "bad name");

  Headers h;
  SetHeader(h, "content-type", "a");
  SetHeader(h, "X-One", "1");
  SetHeader(h, "CONTENT-TYPE", "b");
  // Names match without regard to case, so the second value replaces "a" instead of adding a third
  // header.
  EXPECT_EQ(h, (Headers{{"X-One", "1"}, {"Content-Type", "b"}}));
  EXPECT_EQ(HeaderValue(h, "content-type"), "b");
  EXPECT_EQ(HeaderValue(h, "missing"), "");
}

}  // namespace
}  // namespace vellora::httpclient
