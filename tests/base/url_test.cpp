#include "base/url.h"

#include <gtest/gtest.h>

#include "base/error.h"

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

TEST(UrlTest, ParseURL) {
  struct PCase {
    const char* in;
    URL want;
    std::string host_port;
  } cases[] = {
      {"HTTPS://user:pw@Example.com:8443/a%20b/c?x=1&y=%2F#frag%21",
       {"https", "user:pw", true, "Example.com", "8443", "/a b/c", "", "x=1&y=%2F", "frag!", ""},
       "Example.com:8443"},
      {"http://[::1]:8080/", {"http", "", true, "::1", "8080", "/", "", "", "", ""}, "[::1]:8080"},
      {"http://h/a%2Fb", {"http", "", true, "h", "", "/a/b", "/a%2Fb", "", "", ""}, "h"},
      {"http://host", {"http", "", true, "host", "", "", "", "", "", ""}, "host"},
      {"http://host:/p", {"http", "", true, "host", "", "/p", "", "", "", ""}, "host"},
      {"/relative/path?q", {"", "", false, "", "", "/relative/path", "", "q", "", ""}, ""},
      {"mailto:a@b.c", {"mailto", "", false, "", "", "", "", "", "", "a@b.c"}, ""},
      {"//cdn.example.com/x", {"", "", true, "cdn.example.com", "", "/x", "", "", "", ""}, "cdn.example.com"},
      {"http://a%20b:p%40ss@h/", {"http", "a%20b:p%40ss", true, "h", "", "/", "", "", "", ""}, "h"},
      {"http://%C3%A9.com/", {"http", "", true, "é.com", "", "/", "", "", "", ""}, "é.com"},
      {"http://[fe80::1%25en0]:8/",
       {"http", "", true, "fe80::1%en0", "8", "/", "", "", "", ""},
       "[fe80::1%en0]:8"},
      {"http://a%25%C3%A9/", {"http", "", true, "a%é", "", "/", "", "", "", ""}, "a%é"},
      {"http://[fe80::1%25a%20b]/",
       {"http", "", true, "fe80::1%a b", "", "/", "", "", "", ""},
       "[fe80::1%a b]"},
  };
  for (const auto& c : cases) {
    URL u = ParseURL(c.in);
    EXPECT_EQ(u.scheme, c.want.scheme) << c.in;
    EXPECT_EQ(u.user_info, c.want.user_info) << c.in;
    EXPECT_EQ(u.has_authority, c.want.has_authority) << c.in;
    EXPECT_EQ(u.host, c.want.host) << c.in;
    EXPECT_EQ(u.port, c.want.port) << c.in;
    EXPECT_EQ(u.path, c.want.path) << c.in;
    EXPECT_EQ(u.raw_path, c.want.raw_path) << c.in;
    EXPECT_EQ(u.raw_query, c.want.raw_query) << c.in;
    EXPECT_EQ(u.fragment, c.want.fragment) << c.in;
    EXPECT_EQ(u.opaque, c.want.opaque) << c.in;
    EXPECT_EQ(u.HostPort(), c.host_port) << c.in;
  }
}

TEST(UrlTest, ParseURLRefuses) {
  const Case cases[] = {
      {"missing scheme", ":foo", R"(parse ":foo": missing protocol scheme)"},
      {"unclosed bracket", "http://[::1", R"(parse "http://[::1": missing ']' in host)"},
      {"port not digits", "http://host:abc/", R"(parse "http://host:abc/": invalid port ":abc" after host)"},
      {"blank in host", "http://a b.com/", R"(parse "http://a b.com/": invalid character " " in host name)"},
      {"bad escape in path", "http://x/%zz", R"(parse "http://x/%zz": invalid URL escape "%zz")"},
      {"bad escape in fragment", "http://x/#%zz", R"(parse "http://x/#%zz": invalid URL escape "%zz")"},
      {"control character", "http://x/\n",
       R"(parse "http://x/\n": net/url: invalid control character in URL)"},
      {"colon in first segment", "1a:b", R"(parse "1a:b": first path segment in URL cannot contain colon)"},
      {"blank in user information", "http://a b@host/",
       R"(parse "http://a b@host/": net/url: invalid userinfo)"},
      {"bad escape in user name", "http://a%zz@host/",
       R"(parse "http://a%zz@host/": invalid URL escape "%zz")"},
      {"bad escape in password", "http://a:%g1@host/",
       R"(parse "http://a:%g1@host/": invalid URL escape "%g1")"},
      {"host checked before user information", "http://a b@h%2fx/",
       R"(parse "http://a b@h%2fx/": invalid URL escape "%2f")"},
      {"escaped slash in host", "http://a%2fb/", R"(parse "http://a%2fb/": invalid URL escape "%2f")"},
      {"escaped ASCII letter in host", "http://%41.com/",
       R"(parse "http://%41.com/": invalid URL escape "%41")"},
      {"escaped slash in IPv6 zone", "http://[fe80::1%25en%2f0]/",
       R"(parse "http://[fe80::1%25en%2f0]/": invalid URL escape "%2f")"},
  };
  for (const auto& c : cases) {
    try {
      ParseURL(c.in);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), c.want) << c.name;
    }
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

  URL assigned;
  assigned.path = "/a b";
  assigned.raw_path = "/a%2Fb";
  EXPECT_EQ(assigned.EscapedPath(), "/a%20b") << "a raw path that decodes to another path is ignored";
}

TEST(UrlTest, StringWritesTheUrlBack) {
  const char* cases[] = {"https://user@h.example.com:1/a%20b?x=1&y=%2F#f%20g",
                         "http://[::1]:8080/v1/x",
                         "mailto:a@b.c",
                         "/p/q?r",
                         "https://h",
                         "http://h/a%2Fb/(c)"};
  for (const char* in : cases) EXPECT_EQ(ParseURL(in).String(), in) << in;
}

}  // namespace
}  // namespace vellora::base
