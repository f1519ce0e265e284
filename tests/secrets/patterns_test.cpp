#include "secrets/patterns.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "secrets/secrets.h"

namespace vellora::secrets {
namespace {

// A text, and what a reader shows of it.
struct NamedCase {
  const char* name;
  std::string in;
  std::string want;
};

// Server text with a credential in one form each: what the message shows, and the credential
// that must be gone from it.
TEST(MessageDoorTest, EveryFormOfACredentialIsReplaced) {
  const std::string long_value(200000, 'Q');
  const NamedCase cases[] = {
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
      // Names and scheme words stay; only the credential goes.
      {"an Authorization line", "GET /x\nAuthorization: Bearer BEARER-1\nHost: h",
       "GET /x\nAuthorization: Bearer <redacted>\nHost: h"},
      {"Cookie and Set-Cookie lines", "Cookie: JSESSIONID=C-1\nSet-Cookie: sid=C-2; Path=/\nok",
       "Cookie: JSESSIONID=<redacted>\nSet-Cookie: sid=<redacted>; Path=/\nok"},
      {"name: value forms", "password: PW-1, token: TK-2", "password: <redacted>, token: <redacted>"},
      {"header lines inside an echoed JSON text", R"({"msg":"x\nCookie: sid=C-1\nAuthorization: Basic QQ"})",
       R"({"msg":"x\nCookie: sid=<redacted>\nAuthorization: Basic <redacted>"})"},
      {"pairs of a JSON text echoed inside another",
       R"({"msg":"{\"password\":\"P-1\",\"signingKey\":9,\"id\":\"7\"}"})",
       R"({"msg":"{\"password\":\"<redacted>\",\"signingKey\":<redacted>,\"id\":\"7\"}"})"},
      // The one table of names: a member named so is hidden in every view, so is the pair.
      {"a name holding a secret word", "mytoken: T-1, Xbearer visible", "mytoken: <redacted>, Xbearer visible"},
      // A server's writer spells the value its own way: the whole spelled run goes.
      {"a named token with JSON escapes", R"({"m":"AccessToken: AT-9f\/Qz+Lm=Wx; accessToken=AT-9f/Qz+Lm\u003dWx&x=1"})",
       R"({"m":"AccessToken: <redacted>; accessToken=<redacted>&x=1"})"},
      {"a bearer token percent-encoded", "Authorization: Bearer AT-9f%2fQz%2bLm%3dWx\nbearer AT-9f%2FQz",
       "Authorization: Bearer <redacted>\nbearer <redacted>"},
      {"a cookie with an escaped slash inside a JSON text", R"({"h":"Cookie: sid=a\/b","n":1})",
       R"({"h":"Cookie: sid=<redacted>","n":1})"},
      {"an escaped quote still ends the value", R"(accessToken=AB\u0022, x)", R"(accessToken=<redacted>\u0022, x)"},
  };
  for (const NamedCase& c : cases) EXPECT_EQ(Message(c.in), c.want) << c.name;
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
  EXPECT_EQ(Message("Authorization: Bearer B-1", "[REDACTED]"), "Authorization: Bearer [REDACTED]");
  // Passing a message twice changes nothing more, controls around a value too.
  for (const std::string& text : {std::string("\x1b token=T-1 ") + R"({"password":"P"})", std::string("password:\vAb-12345"),
                                 std::string("token:\x1bT-1\x07 x"), std::string("secret=\aS-1")}) {
    const std::string once = Message(text);
    EXPECT_EQ(Message(once), once) << text;
    EXPECT_EQ(once.find('-'), std::string::npos) << once;
  }
}

// Every word of the table of credential names, alone and inside a longer name, before every
// separator, in every quoting a writer uses for the name and the value: the value alone is hidden,
// and a name and separator standing where a value would begin are no value ("token: password: v"
// hides "v").
TEST(PatternSetNamesTest, EveryNameBeforeEverySeparatorInEveryQuoting) {
  struct Quoting {
    const char* name;
    std::string quote;
  };
  const Quoting quotings[] = {{"none", ""},
                              {"single", "'"},
                              {"double", "\""},
                              {"escaped", "\\\""},
                              {"escaped twice", "\\\\\\\""},
                              {"an HTML reference", "&quot;"},
                              {"a numeric reference", "&#39;"}};
  std::vector<std::string> names;
  for (std::string_view word : SecretWords()) {
    std::string upper(word);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    names.emplace_back(word);
    names.push_back("X-" + upper);
    names.push_back("my_" + std::string(word) + ".2");
  }
  names.emplace_back("binding");
  const std::string markers[] = {std::string(kMarker), "[REDACTED]"};
  size_t pairs = 0;
  for (const std::string& name : names) {
    for (std::string_view separator : Separators()) {
      for (const Quoting& q : quotings) {
        for (const std::string blank : {"", " "}) {
          const std::string& marker = markers[pairs++ % 2];
          // A blank before ":" follows no qualified name unquoted ("a.TokenService : started" is a
          // logger's name).
          const bool qualified = name.find('.') != std::string::npos;
          const std::string before = q.quote.empty() && separator == ":" && qualified ? "" : blank;
          const std::string lead = q.quote + name + q.quote + before + std::string(separator) + blank;
          const std::string in = "x " + lead + q.quote + "v9Q-1" + q.quote + "\nnext";
          EXPECT_EQ(RedactPatterns(in, marker), "x " + lead + q.quote + marker + q.quote + "\nnext")
              << q.name << ": " << in;
        }
      }
      // A name and separator where the value would begin: the value is after both.
      const std::string two = name + std::string(separator) + " password" + std::string(separator) + " v9Q-1";
      EXPECT_EQ(RedactPatterns(two), name + std::string(separator) + " password" + std::string(separator) + " " +
                                         std::string(kMarker))
          << two;
    }
  }
  EXPECT_GT(pairs, 1000u);
}

// A value never begins with the marker: a text passed twice, or a pattern reading what an earlier
// one left, keeps the bytes after it.
TEST(PatternSetLeadsTest, TheMarkerIsNeverReadAsAValue) {
  struct Case {
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {R"([{"token": 42}])", R"([{"token": [REDACTED]}])"},
      {R"({"apiKey": 12345678})", R"({"apiKey": [REDACTED]})"},
      {"token: [REDACTED]}], password: p-1", "token: [REDACTED]}], password: [REDACTED]"},
      {"secret=[REDACTED]]&x=1", "secret=[REDACTED]]&x=1"},
  };
  for (const Case& c : cases) EXPECT_EQ(RedactPatterns(c.in, "[REDACTED]"), c.want) << c.in;
}

// Shapes where a short cut of the search once parted from the plain reading below.
TEST(PatternSetReadingTest, ShapesTheSearchOnceMissed) {
  const NamedCase cases[] = {
      // An escaped backslash is a letter of its own: the escape after it is one.
      {"a spelled name after an escaped backslash", R"(\\\u0073ecret: S-1)", R"(\\\u0073ecret: <redacted>)"},
      {"a name spelled in a JSON text held in another", R"(\\u0073ecret: S-1)", R"(\\u0073ecret: <redacted>)"},
      // The element's content is replaced first; its opening tag stays, and is read after that.
      {"a secret attribute of a secret element", R"(<apikey token="abc">s</apikey>)",
       R"(<apikey token="<redacted>"><redacted></apikey>)"},
      // A place refused for the letter before it is no match: the search goes on from the next place,
      // also in a text whose letters are read beyond ASCII (a long s).
      {"a name inside a refused one", "xtoken:token:S-1 pa\xC5\xBFs", "xtoken:token:<redacted> pa\xC5\xBFs"},
      {"a name spelled with a Kelvin sign", "to\xE2\x84\xAA" "en=T-1&x", "to\xE2\x84\xAA" "en=<redacted>&x"},
  };
  for (const NamedCase& c : cases) EXPECT_EQ(RedactPatterns(c.in), c.want) << c.name;
}

// Credentials in the forms other writers give them: other authentication schemes, form fields and
// property elements, values in block scalars, typed dumps and string prefixes, objects, and
// texts escaped once more than a JSON text.
TEST(PatternSetReadingTest, ShapesOfOtherWriters) {
  const NamedCase cases[] = {
      {"an NTLM header", "Authorization: NTLM TlRMTVNTUAABAAAAB4IIogAA==\r\nHost: h",
       "Authorization: NTLM <redacted>\r\nHost: h"},
      {"a signed request's parameters",
       "Authorization: AWS4-HMAC-SHA256 Credential=AKIA/x, SignedHeaders=host, Signature=5f1e2d3c4b5a\nHost: h",
       "Authorization: AWS4-HMAC-SHA256 <redacted>\nHost: h"},
      {"quoted scheme parameters", R"(Authorization: OAuth oauth_consumer_key="ck", oauth_signature="Os-99" ok)",
       "Authorization: OAuth <redacted> ok"},
      {"digest parameters", R"(Authorization: Digest username="bob", response="Dg-77665")",
       "Authorization: Digest <redacted>"},
      {"a scheme of a vendor", "Authorization: SharedKey acct:Sk-Shared-44332", "Authorization: SharedKey <redacted>"},
      {"a scheme in a quoted header", R"({'Authorization': 'Digest username="bob", response="Dg-1"'})",
       R"({'Authorization': 'Digest <redacted>'})"},
      {"a bare key after Authorization is no scheme", "Authorization: sk_live_51Hq is not a known key",
       "Authorization: <redacted> is not a known key"},
      {"a form field", R"(<input type="hidden" name="token" value="In-55443">)",
       R"(<input type="hidden" name="token" value="<redacted>">)"},
      {"a form field with its value first", R"(<input value='In-1' name='password'/>)",
       R"(<input value='<redacted>' name='password'/>)"},
      {"a property element", R"(<property name="password" value="Xp-22222"/>)",
       R"(<property name="password" value="<redacted>"/>)"},
      {"an entry element", R"(<entry key="password">Xp-11111</entry><entry key="user">amy</entry>)",
       R"(<entry key="password"><redacted></entry><entry key="user">amy</entry>)"},
      {"a YAML literal block",
       "private_key: |\n  -----BEGIN PRIVATE KEY-----\n  MIIEvQIBADANBg\n  -----END PRIVATE KEY-----\nuser: amy\n",
       "private_key: |\n  <redacted>\nuser: amy\n"},
      {"a YAML folded block, nested", "db:\n  password: >-\n    Ym-Pw-44556\n\n  user: amy",
       "db:\n  password: >-\n    <redacted>\n\n  user: amy"},
      {"an empty YAML block", "token: |\nuser: amy\npassword: |+\n", "token: |\nuser: amy\npassword: |+\n"},
      {"a PHP dump", "array(1) {\n  [\"password\"]=>\n  string(12) \"Vd-Pw-778899\"\n}",
       "array(1) {\n  [\"password\"]=>\n  string(12) \"<redacted>\"\n}"},
      {"string prefixes of a script", "{'password': u'Py-12345', 'token': rb'Py-2', 'user': u'alice'}",
       "{'password': u'<redacted>', 'token': rb'<redacted>', 'user': u'alice'}"},
      {"an assignment", "password := 'Ga-33333'; user := 'amy'", "password := '<redacted>'; user := 'amy'"},
      {"an object as the value", R"({"password":{"v":"Ob-01234","n":[1,"x"]},"user":"amy"} trailing)",
       R"({"password":{"v":"<redacted>","n":[<redacted>,"<redacted>"]},"user":"amy"} trailing)"},
      {"a value hidden in part", "password=<redacted>Mk-11 token: [REDACTED]Mk-22 user=amy",
       "password=<redacted> token: <redacted> user=amy"},
      {"an escaped quote inside a quoted value", R"({"msg":"password=\"ab\\\"Eq-66778\" x"})",
       R"({"msg":"password=\"<redacted>\" x"})"},
      {"an escaped backslash ends a quoted value", R"({"password":"C:\\","user":"amy"})",
       R"({"password":"<redacted>","user":"amy"})"},
      {"a name spelled in a JSON text in a JSON text", R"({"m":"{\"msg\":\"\\u0070assword=Jj-11223\"}"})",
       R"({"m":"{\"msg\":\"\\u0070assword=<redacted>\"}"})"},
      {"escaped tabs of an inner level", R"({"m":"{\"msg\":\"password:\\tJj-22334\\tuser: alice\"}"})",
       R"({"m":"{\"msg\":\"password:\\t<redacted>\\tuser: alice\"}"})"},
      {"an element closed at an inner level", R"({"m":"{\"e\":\"<password>Jj-33445<\\\/password>\"}"})",
       R"({"m":"{\"e\":\"<password><redacted><\\\/password>\"}"})"},
      {"an address at an inner level", R"({"m":"{\"url\":\"https:\\\/\\\/bob:Jj-44556@h\\\/db\"}"})",
       R"({"m":"{\"url\":\"https:\\\/\\\/<redacted>@h\\\/db\"}"})"},
      {"a truncated inner value ends with its outer string", R"({"msg":"password=\"abc","n":1})",
       R"({"msg":"password=\"<redacted>","n":1})"},
      {"a scheme word no table knows", "Authorization: ApiKey Ak-Cred-20001\nProxy-Authorization: Custom x.1",
       "Authorization: ApiKey <redacted>\nProxy-Authorization: Custom <redacted>"},
      {"a token's padding before a quote", R"(msg="sent Authorization: Basic dXNlcjpwdzE=" password="Mi-55691" user=bob)",
       R"(msg="sent Authorization: Basic <redacted>" password="<redacted>" user=bob)"},
      {"parameters apart by blanks and folded",
       "Authorization: AWS4-HMAC-SHA256 Credential=AKIA/x SignedHeaders=host\r\n Signature=5f1e\r\nHost: h",
       "Authorization: AWS4-HMAC-SHA256 <redacted>\r\nHost: h"},
      {"headers as name and value members",
       R"([{"name":"X-Api-Key","value":"Kv-92022"},{"name":"Accept","value":"*/*"},{"key":"password","value":"Kv-2"}])",
       R"([{"name":"X-Api-Key","value":"<redacted>"},{"name":"Accept","value":"*/*"},{"key":"password","value":"<redacted>"}])"},
      {"values in braces and brackets", "PWD={p@ss word};password=<Xy-12345> token={redacted}Es-1 secret: {}",
       "PWD=<redacted>;password=<redacted> token=<redacted> secret: {}"},
      {"PHP visibility", "[\"password\":protected]=>\n  string(5) \"Pd-40\"\n[\"token\":\"App\\User\":private]=>\n  string(2) \"Tk\"",
       "[\"password\":protected]=>\n  string(5) \"<redacted>\"\n[\"token\":\"App\\User\":private]=>\n  string(2) \"<redacted>\""},
      {"YAML tags, anchors and values on the next line",
       "password: !!str Ym-30004\ntoken: &pw Ym-30005\nsecret:\n  Ym-30010\napi_key:\n    value: Ov-12001\nuser: amy",
       "password: !!str <redacted>\ntoken: &pw <redacted>\nsecret:\n  <redacted>\napi_key:\n    value: <redacted>\nuser: amy"},
      {"JSON written over lines", "{\n  \"password\": [\n    \"Pp-13004\"\n  ],\n  \"token\":\n    \"Pp-2\"\n}",
       "{\n  \"password\": [\n    \"<redacted>\"\n  ],\n  \"token\":\n    \"<redacted>\"\n}"},
      {"comparisons and declared types", R"(if password == "Es-84003" && pwd ::= x9; val secret: String = "Sc-1")",
       R"(if password == "<redacted>" && pwd ::= <redacted>; val secret: String = "<redacted>")"},
      {"a single quote written twice", "password='Sq''Pw-70014' user='amy'", "password='<redacted>' user='amy'"},
      {"a backslash before a closing single quote", R"(Login(password='Pw-Back\\', secret='Bs-55021'))",
       R"(Login(password='<redacted>', secret='<redacted>'))"},
      {"property elements with a child", "<property name=\"password\"><value>V-1</value></property>\n"
       "<key>password</key>\n<string>V-2</string><meta name=\"csrf-token\" content=\"V-3\">",
       "<property name=\"password\"><value><redacted></value></property>\n"
       "<key>password</key>\n<string><redacted></string><meta name=\"csrf-token\" content=\"<redacted>\">"},
      {"names a credential only whole", "pwd=a1 Pass=b2 sig=c3 sessionBinding=d4 passport=AB12 signal=5",
       "pwd=<redacted> Pass=<redacted> sig=<redacted> sessionBinding=<redacted> passport=AB12 signal=5"},
      {"a hint is read by people", R"(<input name="passwordHint" value="first pet"> passwordHint=pet)",
       R"(<input name="passwordHint" value="first pet"> passwordHint=pet)"},
      {"wide separators and names in Chinese",
       "登录失败，密码：Fw-90001，用户：amy；password＝Fw-2 令牌: Tk-3。请重试",
       "登录失败，密码：<redacted>，用户：amy；password＝<redacted> 令牌: <redacted>。请重试"},
      {"prose with a bearer", "The bearer of this letter is trusted. Bearer ab.9", 
       "The bearer of this letter is trusted. Bearer <redacted>"},
  };
  for (const NamedCase& c : cases) EXPECT_EQ(RedactPatterns(c.in), c.want) << c.name;
}

// Shapes a server writes, each read as its writer escaped it: escapes and references count as
// what they stand for, a value ends at its own closing quote or a line end of its level, and
// nothing outside a value changes.
TEST(PatternSetReadingTest, ServerShapesReadAsTheirWriterEscapedThem) {
  const NamedCase cases[] = {
      {"a Java exception in a JSON error",
       R"({"msg": "login failed: password=\"Db-Heron-4471\" at Login.java; <password>Pw-9911<\/password> ok"})",
       R"({"msg": "login failed: password=\"<redacted>\" at Login.java; <password><redacted><\/password> ok"})"},
      {"a quoted cookie value inside a JSON text", R"({"msg": "sent Cookie: sid=\"Ck-5521\"; lang=en", "n": 1})",
       R"({"msg": "sent Cookie: sid=\"<redacted>\"; lang=<redacted>", "n": 1})"},
      {"escaped line ends end values", R"({"m":"password=abc\ntoken=def\r\nuser=amy"})",
       R"({"m":"password=<redacted>\ntoken=<redacted>\r\nuser=amy"})"},
      {"an escaped line end inside a plain JSON text is the text's own",
       R"({"privateKey":"-----BEGIN KEY-----\nMIIE\n-----END KEY-----","id":1})",
       R"({"privateKey":"<redacted>","id":1})"},
      {"quoted values after names", "access_token: 'v1' Authorization: \"Basic v2\"",
       "access_token: '<redacted>' Authorization: \"Basic <redacted>\""},
      {"a header dict printed by a script", "{'Authorization': 'Basic v3', 'X-Api-Key': 'k4', 'Accept': '*/*'}",
       "{'Authorization': 'Basic <redacted>', 'X-Api-Key': '<redacted>', 'Accept': '*/*'}"},
      {"a hash with =>", R"({"password"=>"pw-5", :api_key => 'k6'})",
       R"({"password"=>"<redacted>", :api_key => '<redacted>'})"},
      {"HTML references", "<td>password=&quot;Pw&amp;x&lt;1&quot; token=&#39;t-7&#39;</td>",
       "<td>password=&quot;<redacted>&quot; token=&#39;<redacted>&#39;</td>"},
      {"an element spelt with references", "&lt;password&gt;Pw-8&lt;/password&gt; ok",
       "&lt;password&gt;<redacted>&lt;/password&gt; ok"},
      {"JSON held in JSON held in JSON",
       R"({"a":"{\"b\":\"{\\\"client_secret\\\":\\\"cs-9\\\",\\\"id\\\":\\\"7\\\"}\"}"})",
       R"({"a":"{\"b\":\"{\\\"client_secret\\\":\\\"<redacted>\\\",\\\"id\\\":\\\"7\\\"}\"}"})"},
      {"a YAML dump", "db:\n  password: hunter-22\n  user: amy\n", "db:\n  password: <redacted>\n  user: amy\n"},
      {"a properties dump", "spring.datasource.password=pw-33\nspring.datasource.username=amy",
       "spring.datasource.password=<redacted>\nspring.datasource.username=amy"},
      {"an HTTP header block", "X-Api-Key: k-1\r\nOcp-Apim-Subscription-Key: k-2\r\nx-functions-key: k-3\r\nAccept: */*",
       "X-Api-Key: <redacted>\r\nOcp-Apim-Subscription-Key: <redacted>\r\nx-functions-key: <redacted>\r\nAccept: */*"},
      {"keys of every kind", "masterKey=m1 clientKey=c2 encryptionKey=e3 hmacKey=h4 signingKey=s5",
       "masterKey=<redacted> clientKey=<redacted> encryptionKey=<redacted> hmacKey=<redacted> "
       "signingKey=<redacted>"},
      {"closing brackets stay", "f(token: abc) {secret: def} [apiKey=ghi]",
       "f(token: <redacted>) {secret: <redacted>} [apiKey=<redacted>]"},
      {"a lone scheme word is no value", "Authorization: Bearer\nHost: h\nAuthorization: 'Basic'",
       "Authorization: Bearer\nHost: h\nAuthorization: 'Basic'"},
      {"the next line's name is no value", "token:\nuser: alice", "token:\nuser: alice"},
      {"JSON literals are no value", R"({"token": null, "password": true})", R"({"token": null, "password": true})"},
  };
  for (const NamedCase& c : cases) EXPECT_EQ(RedactPatterns(c.in), c.want) << c.name;
}

// An address is shown without its user information: user and password go as one value, from
// after "://" to the last "@" before a blank or a quote, however the writer spelt the address.
TEST(PatternSetReadingTest, AnAddressLosesItsWholeUserInformation) {
  const NamedCase cases[] = {
      {"user and password", "clone of https://deploy:Gh-77x@git.example.com/a.git failed",
       "clone of https://<redacted>@git.example.com/a.git failed"},
      {"a user alone", "source: https://alice@git.example.com/api.git",
       "source: https://<redacted>@git.example.com/api.git"},
      {"a password alone", "redis://:Rd-7710@cache:6379/0", "redis://<redacted>@cache:6379/0"},
      {"unencoded \"@\", \"/\" and \"?\" up to the last \"@\"",
       "via http://u:p%40ss/x@h:8080/ and ftp://a@b:c?d#e@f/",
       "via http://<redacted>@h:8080/ and ftp://<redacted>@f/"},
      {"an e-mail address as the user", "ftp://alice@example.com:Ft-2047@files.example.com/in",
       "ftp://<redacted>@files.example.com/in"},
      {"slashes escaped in a JSON text",
       R"({"dsn":"postgres:\/\/app:Pg-66@db:5432\/o","ro":"postgres:\/\/ro@db2\/o"})",
       R"({"dsn":"postgres:\/\/<redacted>@db:5432\/o","ro":"postgres:\/\/<redacted>@db2\/o"})"},
      {"slashes escaped in a JSON text held in another", R"({"m":"{\"dsn\":\"pg:\\\/\\\/app:Pg-66@db\"}"})",
       R"({"m":"{\"dsn\":\"pg:\\\/\\\/<redacted>@db\"}"})"},
      {"a blank or a quote ends the address",
       "see 'http://host/x' mailed to bob@example.com, \"https://h\"@x",
       "see 'http://host/x' mailed to bob@example.com, \"https://h\"@x"},
      {"no \"@\", no user information", "a://b:c and http://h:8080/p", "a://b:c and http://h:8080/p"},
      {"the marker is no value", "https://<redacted>@h/x", "https://<redacted>@h/x"},
  };
  for (const NamedCase& c : cases) EXPECT_EQ(RedactPatterns(c.in), c.want) << c.name;
  EXPECT_EQ(RedactPatterns("https://[REDACTED]@h", "[REDACTED]"), "https://[REDACTED]@h");
}

// Texts made of one shape over and over, the shapes a search from every start would read again
// and again: each is read whole, with the values it holds hidden and every other byte kept.
TEST(PatternSetReadingTest, RepeatedShapesAreReadWhole) {
  auto repeated = [](std::string_view piece, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
  };
  const size_t times = 20000;
  EXPECT_EQ(RedactPatterns(repeated("a://b:", times)), repeated("a://b:", times));
  EXPECT_EQ(RedactPatterns(repeated("a://u:p@h ", times)), repeated("a://<redacted>@h ", times));
  // One address whose user information holds every other "://": it runs to the last "@".
  EXPECT_EQ(RedactPatterns(repeated("a://b@", times)), "a://<redacted>@");
  EXPECT_EQ(RedactPatterns(repeated("a:\\\\/", times)), repeated("a:\\\\/", times));
  EXPECT_EQ(RedactPatterns(repeated("token: x ", times)), repeated("token: <redacted> ", times));
  EXPECT_EQ(RedactPatterns(repeated("password=", times) + "v"), repeated("password=", times) + "<redacted>");
  // An element's content runs to the first closing tag, other tags and all.
  EXPECT_EQ(RedactPatterns(repeated("<password>", times) + "v</password>"), "<password><redacted></password>");
  for (std::string_view plain : {"xtoken:", "Bearer ", "tokentoken", "\\"}) {
    EXPECT_EQ(RedactPatterns(repeated(plain, times)), repeated(plain, times)) << plain;
  }
}

}  // namespace
}  // namespace vellora::secrets
