#include "base/url.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "base/gotext.h"

namespace vellora::base {
namespace {

struct Case {
  const char* name;
  std::string in;
  std::string want;
};

TEST(UrlTest, QueryEscape) {
  const Case cases[] = {
      {"mixed", "a b&c=d/é", "a+b%26c%3Dd%2F%C3%A9"},
      {"empty", "", ""},
      {"unreserved kept", "AZaz09-_.~", "AZaz09-_.~"},
      {"reserved escaped", "!*'();:@&=+$,/?#[]", "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%23%5B%5D"},
      {"percent", "100%", "100%25"},
      {"controls and high bytes", std::string("\n\x7f\xff", 3), "%0A%7F%FF"},
      {"every punctuation", " ?&=#+%!<>#\"{}|\\^[]`☺\t:/@$'()*,;",
       "+%3F%26%3D%23%2B%25%21%3C%3E%23%22%7B%7D%7C%5C%5E%5B%5D%60%E2%98%BA%09%3A%2F%40%24%27%28%29%2A%2C%"
       "3B"},
  };
  for (const auto& c : cases) EXPECT_EQ(QueryEscape(c.in), c.want) << c.name;
}

TEST(UrlTest, PathEscape) {
  const Case cases[] = {
      {"segment separators escaped", "a b/c;d,e?f", "a%20b%2Fc%3Bd%2Ce%3Ff"},
      {"sub-delimiters kept", "$&+:=@", "$&+:=@"},
      {"unreserved kept", "AZaz09-_.~", "AZaz09-_.~"},
      {"others escaped", "!*'()#[]%\"<>", "%21%2A%27%28%29%23%5B%5D%25%22%3C%3E"},
      {"non-ASCII", "é", "%C3%A9"},
      {"every punctuation", " ?&=#+%!<>#\"{}|\\^[]`☺\t:/@$'()*,;",
       "%20%3F&=%23+%25%21%3C%3E%23%22%7B%7D%7C%5C%5E%5B%5D%60%E2%98%BA%09:%2F@$%27%28%29%2A%2C%3B"},
  };
  for (const auto& c : cases) EXPECT_EQ(PathEscape(c.in), c.want) << c.name;
}

TEST(UrlTest, Unescape) {
  struct UCase {
    const char* name;
    std::string in;
    std::string path;   // PathUnescape result or error
    std::string query;  // QueryUnescape result or error
  } cases[] = {
      {"plus", "a+b%20c", "a+b c", "a b c"},
      {"either case of hex", "%2f%2F%c3%A9", "//é", "//é"},
      {"escaped plus", "%2B", "+", "+"},
      {"bad digits", "a%zzb", R"(invalid URL escape "%zz")", R"(invalid URL escape "%zz")"},
      {"percent at end", "abc%", R"(invalid URL escape "%")", R"(invalid URL escape "%")"},
      {"one digit at end", "%4", R"(invalid URL escape "%4")", R"(invalid URL escape "%4")"},
      {"second digit bad", "%4g5", R"(invalid URL escape "%4g")", R"(invalid URL escape "%4g")"},
      {"non-ASCII after percent", "%é", R"(invalid URL escape "%é")", R"(invalid URL escape "%é")"},
      {"cut multi-byte after percent", "%\xc3", R"(invalid URL escape "%\xc3")",
       R"(invalid URL escape "%\xc3")"},
  };
  auto run = [](auto f, const std::string& in) -> std::string {
    try {
      return f(in);
    } catch (const Error& e) {
      return e.what();
    }
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(PathUnescape, c.in), c.path) << c.name;
    EXPECT_EQ(run(QueryUnescape, c.in), c.query) << c.name;
  }
}

TEST(UrlTest, TrimTrailingSlashes) {
  const Case cases[] = {
      {"one", "https://h/api/", "https://h/api"}, {"several", "https://h/api///", "https://h/api"},
      {"none", "https://h/api", "https://h/api"}, {"only slashes", "//", ""},
      {"inner slashes kept", "a//b", "a//b"},     {"empty", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TrimTrailingSlashes(c.in), c.want) << c.name;
}

TEST(UrlTest, EncodeForm) {
  EXPECT_EQ(EncodeForm({{"b", {"2", "1"}}, {"a b", {"x&y"}}, {"empty", {}}, {"c", {""}}, {"B", {"é"}}}),
            "B=%C3%A9&a+b=x%26y&b=2&b=1&c=");
  EXPECT_EQ(EncodeForm({}), "");
}

Userinfo User(std::string name) { return {std::move(name), "", false}; }
Userinfo UserPassword(std::string name, std::string password) {
  return {std::move(name), std::move(password), true};
}

// Every field, for a readable difference when a parse goes wrong.
std::string Fields(const URL& u) {
  std::string user =
      u.user ? Quote(u.user->username) + (u.user->password_set ? ":" + Quote(u.user->password) : "")
             : "<nil>";
  return "scheme=" + Quote(u.scheme) + " opaque=" + Quote(u.opaque) + " user=" + user +
         " host=" + Quote(u.host) + " path=" + Quote(u.path) + " raw_path=" + Quote(u.raw_path) +
         " omit_host=" + std::to_string(u.omit_host) + " force_query=" + std::to_string(u.force_query) +
         " raw_query=" + Quote(u.raw_query) + " fragment=" + Quote(u.fragment) +
         " raw_fragment=" + Quote(u.raw_fragment);
}

// The parse table: each input, the URL ParseURL makes of it, and what its String gives ("" when
// that is the input again); the cases after "Further forms" are more forms by the same rules.
TEST(UrlTest, ParseTable) {
  struct PCase {
    std::string in;
    URL want;
    std::string string;
  };
  const PCase cases[] = {
      {"http://www.google.com", {.scheme = "http", .host = "www.google.com"}, ""},
      {"http://www.google.com/", {.scheme = "http", .host = "www.google.com", .path = "/"}, ""},
      {"http://www.google.com/file%20one%26two",
       {.scheme = "http", .host = "www.google.com", .path = "/file one&two", .raw_path = "/file%20one%26two"},
       ""},
      {"http://www.google.com/#file%20one%26two",
       {.scheme = "http",
        .host = "www.google.com",
        .path = "/",
        .fragment = "file one&two",
        .raw_fragment = "file%20one%26two"},
       ""},
      {"ftp://webmaster@www.google.com/",
       {.scheme = "ftp", .user = User("webmaster"), .host = "www.google.com", .path = "/"},
       ""},
      {"ftp://john%20doe@www.google.com/",
       {.scheme = "ftp", .user = User("john doe"), .host = "www.google.com", .path = "/"},
       "ftp://john%20doe@www.google.com/"},
      {"http://www.google.com/?",
       {.scheme = "http", .host = "www.google.com", .path = "/", .force_query = true},
       ""},
      {"http://www.google.com/?foo=bar?",
       {.scheme = "http", .host = "www.google.com", .path = "/", .raw_query = "foo=bar?"},
       ""},
      {"http://www.google.com/?q=go+language",
       {.scheme = "http", .host = "www.google.com", .path = "/", .raw_query = "q=go+language"},
       ""},
      {"http://www.google.com/?q=go%20language",
       {.scheme = "http", .host = "www.google.com", .path = "/", .raw_query = "q=go%20language"},
       ""},
      {"http://www.google.com/a%20b?q=c+d",
       {.scheme = "http", .host = "www.google.com", .path = "/a b", .raw_query = "q=c+d"},
       ""},
      {"http:www.google.com/?q=go+language",
       {.scheme = "http", .opaque = "www.google.com/", .raw_query = "q=go+language"},
       "http:www.google.com/?q=go+language"},
      {"http:%2f%2fwww.google.com/?q=go+language",
       {.scheme = "http", .opaque = "%2f%2fwww.google.com/", .raw_query = "q=go+language"},
       "http:%2f%2fwww.google.com/?q=go+language"},
      {"mailto:/webmaster@golang.org",
       {.scheme = "mailto", .path = "/webmaster@golang.org", .omit_host = true},
       ""},
      {"mailto:webmaster@golang.org", {.scheme = "mailto", .opaque = "webmaster@golang.org"}, ""},
      {"/foo?query=http://bad", {.path = "/foo", .raw_query = "query=http://bad"}, ""},
      {"//foo", {.host = "foo"}, ""},
      {"//user@foo/path?a=b", {.user = User("user"), .host = "foo", .path = "/path", .raw_query = "a=b"}, ""},
      {"///threeslashes", {.path = "///threeslashes"}, ""},
      {"http://user:password@google.com",
       {.scheme = "http", .user = UserPassword("user", "password"), .host = "google.com"},
       "http://user:password@google.com"},
      {"http://j@ne:password@google.com",
       {.scheme = "http", .user = UserPassword("j@ne", "password"), .host = "google.com"},
       "http://j%40ne:password@google.com"},
      {"http://jane:p@ssword@google.com",
       {.scheme = "http", .user = UserPassword("jane", "p@ssword"), .host = "google.com"},
       "http://jane:p%40ssword@google.com"},
      {"http://j@ne:password@google.com/p@th?q=@go",
       {.scheme = "http",
        .user = UserPassword("j@ne", "password"),
        .host = "google.com",
        .path = "/p@th",
        .raw_query = "q=@go"},
       "http://j%40ne:password@google.com/p@th?q=@go"},
      {"http://www.google.com/?q=go+language#foo",
       {.scheme = "http",
        .host = "www.google.com",
        .path = "/",
        .raw_query = "q=go+language",
        .fragment = "foo"},
       ""},
      {"http://www.google.com/?q=go+language#foo&bar",
       {.scheme = "http",
        .host = "www.google.com",
        .path = "/",
        .raw_query = "q=go+language",
        .fragment = "foo&bar"},
       "http://www.google.com/?q=go+language#foo&bar"},
      {"http://www.google.com/?q=go+language#foo%26bar",
       {.scheme = "http",
        .host = "www.google.com",
        .path = "/",
        .raw_query = "q=go+language",
        .fragment = "foo&bar",
        .raw_fragment = "foo%26bar"},
       "http://www.google.com/?q=go+language#foo%26bar"},
      {"file:///home/adg/rabbits",
       {.scheme = "file", .path = "/home/adg/rabbits"},
       "file:///home/adg/rabbits"},
      {"file:///C:/FooBar/Baz.txt",
       {.scheme = "file", .path = "/C:/FooBar/Baz.txt"},
       "file:///C:/FooBar/Baz.txt"},
      {"MaIlTo:webmaster@golang.org",
       {.scheme = "mailto", .opaque = "webmaster@golang.org"},
       "mailto:webmaster@golang.org"},
      {"a/b/c", {.path = "a/b/c"}, "a/b/c"},
      {"http://%3Fam:pa%3Fsword@google.com",
       {.scheme = "http", .user = UserPassword("?am", "pa?sword"), .host = "google.com"},
       ""},
      {"http://192.168.0.1/", {.scheme = "http", .host = "192.168.0.1", .path = "/"}, ""},
      {"http://192.168.0.1:8080/", {.scheme = "http", .host = "192.168.0.1:8080", .path = "/"}, ""},
      {"http://[fe80::1]/", {.scheme = "http", .host = "[fe80::1]", .path = "/"}, ""},
      {"http://[fe80::1]:8080/", {.scheme = "http", .host = "[fe80::1]:8080", .path = "/"}, ""},
      {"http://[fe80::1%25en0]/", {.scheme = "http", .host = "[fe80::1%en0]", .path = "/"}, ""},
      {"http://[fe80::1%25en0]:8080/", {.scheme = "http", .host = "[fe80::1%en0]:8080", .path = "/"}, ""},
      {"http://[fe80::1%25%65%6e%301-._~]/",
       {.scheme = "http", .host = "[fe80::1%en01-._~]", .path = "/"},
       "http://[fe80::1%25en01-._~]/"},
      {"http://[fe80::1%25%65%6e%301-._~]:8080/",
       {.scheme = "http", .host = "[fe80::1%en01-._~]:8080", .path = "/"},
       "http://[fe80::1%25en01-._~]:8080/"},
      {"http://rest.rsc.io/foo%2fbar/baz%2Fquux?alt=media",
       {.scheme = "http",
        .host = "rest.rsc.io",
        .path = "/foo/bar/baz/quux",
        .raw_path = "/foo%2fbar/baz%2Fquux",
        .raw_query = "alt=media"},
       ""},
      {"mysql://a,b,c/bar", {.scheme = "mysql", .host = "a,b,c", .path = "/bar"}, ""},
      {"scheme://!$&'()*+,;=hello!:1/path",
       {.scheme = "scheme", .host = "!$&'()*+,;=hello!:1", .path = "/path"},
       ""},
      {"http://host/!$&'()*+,;=:@[hello]",
       {.scheme = "http",
        .host = "host",
        .path = "/!$&'()*+,;=:@[hello]",
        .raw_path = "/!$&'()*+,;=:@[hello]"},
       ""},
      {"http://example.com/oid/[order_id]",
       {.scheme = "http", .host = "example.com", .path = "/oid/[order_id]", .raw_path = "/oid/[order_id]"},
       ""},
      {"http://192.168.0.2:8080/foo", {.scheme = "http", .host = "192.168.0.2:8080", .path = "/foo"}, ""},
      {"http://192.168.0.2:/foo", {.scheme = "http", .host = "192.168.0.2:", .path = "/foo"}, ""},
      {"http://2b01:e34:ef40:7730:8e70:5aff:fefe:edac:8080/foo",
       {.scheme = "http", .host = "2b01:e34:ef40:7730:8e70:5aff:fefe:edac:8080", .path = "/foo"},
       ""},
      {"http://2b01:e34:ef40:7730:8e70:5aff:fefe:edac:/foo",
       {.scheme = "http", .host = "2b01:e34:ef40:7730:8e70:5aff:fefe:edac:", .path = "/foo"},
       ""},
      {"http://[2b01:e34:ef40:7730:8e70:5aff:fefe:edac]:8080/foo",
       {.scheme = "http", .host = "[2b01:e34:ef40:7730:8e70:5aff:fefe:edac]:8080", .path = "/foo"},
       ""},
      {"http://[2b01:e34:ef40:7730:8e70:5aff:fefe:edac]:/foo",
       {.scheme = "http", .host = "[2b01:e34:ef40:7730:8e70:5aff:fefe:edac]:", .path = "/foo"},
       ""},
      {"http://hello.世界.com/foo",
       {.scheme = "http", .host = "hello.世界.com", .path = "/foo"},
       "http://hello.%E4%B8%96%E7%95%8C.com/foo"},
      {"http://hello.%e4%b8%96%e7%95%8c.com/foo",
       {.scheme = "http", .host = "hello.世界.com", .path = "/foo"},
       "http://hello.%E4%B8%96%E7%95%8C.com/foo"},
      {"http://hello.%E4%B8%96%E7%95%8C.com/foo",
       {.scheme = "http", .host = "hello.世界.com", .path = "/foo"},
       ""},
      {"http://example.com//foo", {.scheme = "http", .host = "example.com", .path = "//foo"}, ""},
      {"myscheme://authority<\"hi\">/foo",
       {.scheme = "myscheme", .host = "authority<\"hi\">", .path = "/foo"},
       ""},
      {"tcp://[2020::2020:20:2020:2020%25Windows%20Loves%20Spaces]:2020",
       {.scheme = "tcp", .host = "[2020::2020:20:2020:2020%Windows Loves Spaces]:2020"},
       ""},
      {"magnet:?xt=urn:btih:c12fe1c06bba254a9dc9f519b335aa7c1367a88a&dn",
       {.scheme = "magnet", .raw_query = "xt=urn:btih:c12fe1c06bba254a9dc9f519b335aa7c1367a88a&dn"},
       "magnet:?xt=urn:btih:c12fe1c06bba254a9dc9f519b335aa7c1367a88a&dn"},
      {"mailto:?subject=hi", {.scheme = "mailto", .raw_query = "subject=hi"}, "mailto:?subject=hi"},

      // Further forms.
      {"HTTPS://user:pw@Example.com:8443/a%20b/c?x=1&y=%2F#frag%21",
       {.scheme = "https",
        .user = UserPassword("user", "pw"),
        .host = "Example.com:8443",
        .path = "/a b/c",
        .raw_query = "x=1&y=%2F",
        .fragment = "frag!",
        .raw_fragment = "frag%21"},
       "https://user:pw@Example.com:8443/a%20b/c?x=1&y=%2F#frag%21"},
      {"http://a%20b:p%40ss:w@h/",
       {.scheme = "http", .user = UserPassword("a b", "p@ss:w"), .host = "h", .path = "/"},
       "http://a%20b:p%40ss%3Aw@h/"},
      {"http://u:@h/", {.scheme = "http", .user = UserPassword("u", ""), .host = "h", .path = "/"}, ""},
      {"http://@h/", {.scheme = "http", .user = User(""), .host = "h", .path = "/"}, ""},
      {"http://a%25%C3%A9/", {.scheme = "http", .host = "a%é", .path = "/"}, "http://a%25%C3%A9/"},
      {"http://host:/p", {.scheme = "http", .host = "host:", .path = "/p"}, ""},
      {"http://[::1]:/", {.scheme = "http", .host = "[::1]:", .path = "/"}, ""},
      {"http://", {.scheme = "http"}, "http:"},
      {"http:///x", {.scheme = "http", .path = "/x"}, ""},
      {"http://h/a%2Fb/(c)",
       {.scheme = "http", .host = "h", .path = "/a/b/(c)", .raw_path = "/a%2Fb/(c)"},
       ""},
      {"http://h/#", {.scheme = "http", .host = "h", .path = "/"}, "http://h/"},
      {"?", {.force_query = true}, ""},
      {"*", {.path = "*"}, ""},
  };
  for (const auto& c : cases) {
    URL got;
    try {
      got = ParseURL(c.in);
    } catch (const Error& e) {
      ADD_FAILURE() << c.in << ": " << e.what();
      continue;
    }
    EXPECT_EQ(Fields(got), Fields(c.want)) << c.in;
    EXPECT_EQ(got.String(), c.string.empty() ? c.in : c.string) << c.in;
  }
}

// String of URLs built by hand: a "/" before a rootless path after a host, and "./" before a
// relative path whose first segment would read as a scheme.
TEST(UrlTest, StringOfBuiltURLs) {
  struct SCase {
    URL url;
    const char* want;
  };
  const SCase cases[] = {
      {{.scheme = "http", .host = "www.google.com", .path = "search"}, "http://www.google.com/search"},
      {{.path = "this:that"}, "./this:that"},
      {{.path = "here/this:that"}, "here/this:that"},
      {{.scheme = "http", .host = "www.google.com", .path = "this:that"}, "http://www.google.com/this:that"},
      {{.scheme = "http", .path = "/p"}, "http:///p"},
      {{.scheme = "http", .path = "/p", .omit_host = true}, "http:/p"},
      {{.host = "h", .path = "/a b", .raw_path = "/a%2Fb"}, "//h/a%20b"},
      {{.path = "/", .fragment = "a b", .raw_fragment = "x"}, "/#a%20b"},
      {{.user = UserPassword("a/b?", "c:d@e"), .host = "h"}, "//a%2Fb%3F:c%3Ad%40e@h"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.url.String(), c.want) << c.want;
}

TEST(UrlTest, HostnameAndPort) {
  struct HCase {
    const char* host;
    const char* hostname;
    const char* port;
  };
  const HCase cases[] = {
      {"foo.com:80", "foo.com", "80"},
      {"foo.com", "foo.com", ""},
      {"foo.com:", "foo.com", ""},
      {"FOO.COM", "FOO.COM", ""},
      {"1.2.3.4", "1.2.3.4", ""},
      {"1.2.3.4:80", "1.2.3.4", "80"},
      {"[1:2:3:4]", "1:2:3:4", ""},
      {"[1:2:3:4]:80", "1:2:3:4", "80"},
      {"[::1]:80", "::1", "80"},
      {"[::1]", "::1", ""},
      {"[::1]:", "::1", ""},
      {"localhost", "localhost", ""},
      {"localhost:443", "localhost", "443"},
      {"some.super.long.domain.example.org:8080", "some.super.long.domain.example.org", "8080"},
      {"[2001:0db8:85a3:0000:0000:8a2e:0370:7334]:17000", "2001:0db8:85a3:0000:0000:8a2e:0370:7334", "17000"},
      {"[2001:0db8:85a3:0000:0000:8a2e:0370:7334]", "2001:0db8:85a3:0000:0000:8a2e:0370:7334", ""},
      {"[google.com]:80", "google.com", "80"},
      {"google.com]:80", "google.com]", "80"},
      {"google.com:80_invalid_port", "google.com:80_invalid_port", ""},
      {"[::1]extra]:80", "::1]extra", "80"},
      {"google.com]extra:extra", "google.com]extra:extra", ""},
      {"2b01:e34:ef40:7730:8e70:5aff:fefe:edac:8080", "2b01:e34:ef40:7730:8e70:5aff:fefe:edac", "8080"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    URL u;
    u.host = c.host;
    EXPECT_EQ(u.Hostname(), c.hostname) << c.host;
    EXPECT_EQ(u.Port(), c.port) << c.host;
  }
}

// The parse-error table (an empty `want` is a text ParseURL accepts), with the messages it gives.
TEST(UrlTest, ParseRefusals) {
  const Case cases[] = {
      {"bracketed host", "http://[::1]", ""},
      {"bracketed host and port", "http://[::1]:80", ""},
      {"named port after brackets", "http://[::1]:namedport",
       R"(parse "http://[::1]:namedport": invalid port ":namedport" after host)"},
      {"named port", "http://x:namedport",
       R"(parse "http://x:namedport": invalid port ":namedport" after host)"},
      {"bracketed host and path", "http://[::1]/", ""},
      {"text after brackets", "http://[::1]a", R"(parse "http://[::1]a": invalid port "a" after host)"},
      {"escape after brackets", "http://[::1]%23",
       R"(parse "http://[::1]%23": invalid port "%23" after host)"},
      {"zone", "http://[::1%25en0]", ""},
      {"empty port after brackets", "http://[::1]:", ""},
      {"empty port", "http://x:", ""},
      {"escaped port after brackets", "http://[::1]:%38%30",
       R"(parse "http://[::1]:%38%30": invalid port ":%38%30" after host)"},
      {"escaped port", "http://x:%38%30", R"(parse "http://x:%38%30": invalid port ":%38%30" after host)"},
      {"over-escaped zone", "http://[::1%25%41]", ""},
      {"escape in IP address", "http://[%10::1]", R"(parse "http://[%10::1]": invalid URL escape "%10")"},
      {"escape in path", "http://[::1]/%48", ""},
      {"escaped ASCII in host", "http://%41:8080/", R"(parse "http://%41:8080/": invalid URL escape "%41")"},
      {"parenthesised host", "mysql://x@y(z:123)/foo",
       R"x(parse "mysql://x@y(z:123)/foo": invalid port ":123)" after host)x"},
      {"parenthesised address", "mysql://x@y(1.2.3.4:123)/foo",
       R"x(parse "mysql://x@y(1.2.3.4:123)/foo": invalid port ":123)" after host)x"},
      {"blank before scheme", " http://foo.com",
       R"(parse " http://foo.com": first path segment in URL cannot contain colon)"},
      {"blank in scheme", "ht tp://foo.com",
       R"(parse "ht tp://foo.com": first path segment in URL cannot contain colon)"},
      {"letter after digits in scheme", "ahttp://foo.com", ""},
      {"digit first in scheme", "1http://foo.com",
       R"(parse "1http://foo.com": first path segment in URL cannot contain colon)"},
      {"request smuggled into the port",
       "http://[]%20%48%54%54%50%2f%31%2e%31%0a%4d%79%48%65%61%64%65%72%3a%20%31%32%33%0a%0a/",
       R"(parse "http://[]%20%48%54%54%50%2f%31%2e%31%0a%4d%79%48%65%61%64%65%72%3a%20%31%32%33%0a%0a/": )"
       R"(invalid port "%20%48%54%54%50%2f%31%2e%31%0a%4d%79%48%65%61%64%65%72%3a%20%31%32%33%0a%0a" after host)"},
      {"blank in host", "http://a b.com/", R"(parse "http://a b.com/": invalid character " " in host name)"},
      {"underscore in scheme", "cache_object://foo",
       R"(parse "cache_object://foo": first path segment in URL cannot contain colon)"},
      {"underscore in opaque scheme", "cache_object:foo",
       R"(parse "cache_object:foo": first path segment in URL cannot contain colon)"},
      {"underscore in scheme with path", "cache_object:foo/bar",
       R"(parse "cache_object:foo/bar": first path segment in URL cannot contain colon)"},
      {"colon after first segment", "cache_object/:foo/bar", ""},
      {"caret in user information", "http://user^:passwo^rd@foo.com/",
       R"(parse "http://user^:passwo^rd@foo.com/": net/url: invalid userinfo)"},
      {"control character in query", "http://foo.com/?foo\nbar",
       R"(parse "http://foo.com/?foo\nbar": net/url: invalid control character in URL)"},
      {"control character in scheme", "http\r://foo.com/",
       R"(parse "http\r://foo.com/": net/url: invalid control character in URL)"},
      {"delete in host", "http://foo\x7f.com/",
       R"(parse "http://foo\x7f.com/": net/url: invalid control character in URL)"},

      // Further refusals.
      {"missing scheme", ":foo", R"(parse ":foo": missing protocol scheme)"},
      {"unclosed bracket", "http://[::1", R"(parse "http://[::1": missing ']' in host)"},
      {"bad escape in path", "http://x/%zz", R"(parse "http://x/%zz": invalid URL escape "%zz")"},
      {"bad escape in fragment", "http://x/#%zz", R"(parse "http://x/#%zz": invalid URL escape "%zz")"},
      {"blank in user information", "http://a b@host/",
       R"(parse "http://a b@host/": net/url: invalid userinfo)"},
      {"bad escape in user name", "http://a%zz@host/",
       R"(parse "http://a%zz@host/": invalid URL escape "%zz")"},
      {"bad escape in password", "http://a:%g1@host/",
       R"(parse "http://a:%g1@host/": invalid URL escape "%g1")"},
      {"host checked before user information", "http://a b@h%2fx/",
       R"(parse "http://a b@h%2fx/": invalid URL escape "%2f")"},
      {"escaped slash in host", "http://a%2fb/", R"(parse "http://a%2fb/": invalid URL escape "%2f")"},
      {"escaped slash in IPv6 zone", "http://[fe80::1%25en%2f0]/",
       R"(parse "http://[fe80::1%25en%2f0]/": invalid URL escape "%2f")"},
      {"escaped byte beyond ASCII in zone", "http://[fe80::1%25%C3%A9]/",
       R"(parse "http://[fe80::1%25%C3%A9]/": invalid URL escape "%C3")"},
      {"blank written out in zone", "http://[fe80::1%25a b]/",
       R"(parse "http://[fe80::1%25a b]/": invalid character " " in host name)"},
      {"first fault named", "http://%41 b/", R"(parse "http://%41 b/": invalid URL escape "%41")"},
  };
  for (const auto& c : cases) {
    std::string got;
    try {
      ParseURL(c.in);
    } catch (const Error& e) {
      got = e.what();
    }
    EXPECT_EQ(got, c.want) << c.name;
  }
}

TEST(UrlTest, EscapedPath) {
  const Case cases[] = {
      {"valid escaping kept", "http://h/a/b%20c/(x)", "/a/b%20c/(x)"},
      {"escaped slash kept", "http://h/a%2Fb", "/a%2Fb"},
      {"lower-case escapes kept", "http://h/%c3%a9", "/%c3%a9"},
      {"blank escaped", "http://h/a b", "/a%20b"},
      {"non-ASCII escaped", "http://h/é", "/%C3%A9"},
      {"invalid byte escapes the whole path afresh", "http://h/a%2Fb c", "/a/b%20c"},
      {"no path", "http://h", ""},
      {"asterisk", "*", "*"},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseURL(c.in).EscapedPath(), c.want) << c.name;
}

}  // namespace
}  // namespace vellora::base
