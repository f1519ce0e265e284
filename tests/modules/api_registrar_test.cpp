/*
 * Runs the apiRegistrar commands through the test fixture against a fake server, and calls the log
 * redaction functions directly. A reply is registered with fake_.On before Run, because the
 * command asks for it while it runs; afterwards the exit status, the output texts and the requests
 * recorded by fake_ are checked. Debug bodies come first, refused ones and then accepted ones,
 * followed by printed logs and error texts. The LogRedactionTest part needs no server and compares
 * redacted texts and JSON values with the expected ones.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fixture.h"
#include "support/vector_levels.h"
#include "modules/log_redaction.h"
#include "secrets/patterns.h"

namespace vellora::test {
namespace {

using nlohmann::json;

class ApiRegistrarTest : public ModulesTest {};

// A malformed debug body is refused locally: the message in order of the checks, exit status 1,
// nothing printed and nothing sent.
TEST_F(ApiRegistrarTest, DebugBodyIsCheckedBeforeAnyRequest) {
  const std::string p = project_.path();
  project_.Write("array.json", "[1]");
  struct Case {
    const char* name;
    std::string verb;
    std::string body;  // absent when "-"
    std::string error;
  };
  // Start of the messages for the debug verb. The message repeats the verb that was typed, so the
  // last case, run as test, spells out its own start.
  const std::string d = "vellora debug apiRegistrar: ";
  // The incomplete bodies show which check wins. {"apiCode":1} has neither method nor contentType,
  // yet the complaint is about apiCode; with method 1 the method is reported before the absent
  // contentType. XML with GET and no requestBody is faulted for its method, and the missing body
  // comes up once the method is POST. Changing the order of the checks changes these messages.
  const Case cases[] = {
      {"no body", "debug", "-", "vellora debug apiRegistrar <projectPath> <@debug.json|encodedBodyJson>"},
      {"blank body", "test", "  ", "vellora test apiRegistrar <projectPath> <@debug.json|encodedBodyJson>"},
      {"body that is no JSON", "debug", "nope",
       "debug apiRegistrar: encodedBodyJson is not valid JSON: invalid character 'o' in literal null "
       "(expecting "
       "'u')"},
      {"blank apiCode", "debug", R"({"apiCode":" ","method":"GET","contentType":"JSON"})",
       d + "apiCode must be a nonblank string"},
      {"numeric apiCode", "debug", R"({"apiCode":1})", d + "apiCode must be a nonblank string"},
      {"method no text", "debug", R"({"apiCode":"a","method":1})", d + "method must be GET or POST"},
      {"method PUT", "debug", R"({"apiCode":"a","method":"put","contentType":"JSON"})",
       d + "method must be GET or POST"},
      {"contentType no text", "debug", R"({"apiCode":"a","method":"GET","contentType":true})",
       d + "contentType must be JSON, FORM, MULTIPART, or XML"},
      {"contentType TEXT", "debug", R"({"apiCode":"a","method":"GET","contentType":"text"})",
       d + "contentType must be JSON, FORM, MULTIPART, or XML"},
      {"JSON body a number", "debug",
       R"({"apiCode":"a","method":"POST","contentType":"JSON","requestBody":5})",
       d + "JSON requestBody must be a string"},
      {"JSON body broken", "debug",
       R"({"apiCode":"a","method":"POST","contentType":"JSON","requestBody":"{x"})",
       d + "JSON requestBody must contain valid JSON"},
      {"JSON array with GET", "debug",
       R"({"apiCode":"a","method":"GET","contentType":"JSON","requestBody":"[1]"})",
       d + "JSON array or scalar requestBody only supports POST"},
      {"JSON null with GET", "debug",
       R"({"apiCode":"a","method":"GET","contentType":"JSON","requestBody":"null"})",
       d + "JSON array or scalar requestBody only supports POST"},
      {"XML with GET and no body", "debug", R"({"apiCode":"a","method":"get","contentType":"XML"})",
       d + "XML requests only support POST"},
      {"XML with POST and no body", "debug", R"({"apiCode":"a","method":"POST","contentType":"xml"})",
       d + "XML requestBody must be a nonblank raw XML string"},
      {"XML with a blank body", "test",
       R"({"apiCode":"a","method":"POST","contentType":"XML","requestBody":" "})",
       "vellora test apiRegistrar: XML requestBody must be a nonblank raw XML string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> words = {c.verb, "apiRegistrar", p};
    if (c.body != "-") words.push_back(c.body);
    CliResult r = Run(words);
    EXPECT_EQ(r.status, 1) << r;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, Routed(c.error));
  }
  EXPECT_EQ(fake_.request_count(), 0u);
}

TEST_F(ApiRegistrarTest, MeridaneIsRefusedBeforeTheBodyIsRead) {
  // The command line has no body. In DebugBodyIsCheckedBeforeAnyRequest that gives the usage line,
  // so getting the platform message here shows that the mode is checked first.
  Configure(Env({{"platformMode", "meridane"}}));
  CliResult r = Run({"debug", "api-register", project_.path()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, Routed("API registrar runtime action is not yet supported for platformMode=meridane; no "
                          "Solvane setup-svc/api-svc fallback is allowed"));
  EXPECT_EQ(fake_.request_count(), 0u);
}

TEST_F(ApiRegistrarTest, AcceptedDebugBodiesAreSentAsGiven) {
  fake_.On("POST", "/setup/api/register/debug", FakeResponse::Json(R"({"code":200})"));
  // Each body sits at the edge of a check: a method with spaces and in lower case, a JSON array
  // with POST, a blank JSON requestBody with GET, which does not count as a scalar, a number that
  // FORM lets through, and XML with POST and a nonblank text.
  const std::string bodies[] = {
      R"({"apiCode":"a","method":" get ","contentType":"json"})",
      R"({"apiCode":"a","method":"Post","contentType":"JSON","requestBody":"[1]"})",
      R"({"apiCode":"a","method":"GET","contentType":"JSON","requestBody":"  "})",
      R"({"apiCode":"a","method":"GET","contentType":"FORM","requestBody":7})",
      R"({"apiCode":"a","method":"POST","contentType":"XML","requestBody":"<a/>"})",
  };
  for (const std::string& body : bodies) {
    SCOPED_TRACE(body);
    CliResult r = Run({"test", "apiRegistrar", project_.path(), body});
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.out, "{\"code\":200}\n");
    // Compared as parsed JSON, so key order and spacing are free, but the values must arrive
    // untouched: " get " keeps its spaces and "Post" its letter case, although the checks accept
    // both. back() is the request of the current round, as the recorded list grows with each
    // command.
    EXPECT_EQ(json::parse(fake_.requests().back().body), json::parse(body));
  }
}

// The log views print one line in which every secret reads "<redacted>".
TEST_F(ApiRegistrarTest, LogsPrintEverySecretRedacted) {
  fake_.On("POST", "/setup/api/register/logs", FakeResponse::Json(R"({"code":200,"data":{"list":[{
      "id": 12345678901234567,
      "headers": {"Authorization": {"scheme": "Bearer", "v": "abc"}, "Author": "amy", "tokenType": "Bearer"},
      "X-Access-Token": null,
      "request": "Authorization: Bearer eyJ.abc\nAccept: a&b",
      "response": "{\"token\":\"t1\",\"b\":1}",
      "url": "https://x/y?token=abc&page=2"}]}})"));
  CliResult r = Run({"logs", "apiRegistrar", project_.path(), R"({"id":"1"})"});
  ASSERT_EQ(r.status, 0) << r;
  EXPECT_EQ(r.out, R"({"code":200,"data":{"list":[{"X-Access-Token":"<redacted>","headers":{"Author":"amy",)"
                   R"("Authorization":"<redacted>","tokenType":"<redacted>"},"id":12345678901234567,)"
                   R"("request":"Authorization: <redacted>\nAccept: a&b",)"
                   R"("response":"{\"b\":1,\"token\":\"\\u003credacted\\u003e\"}",)"
                   R"("url":"https://x/y?token=<redacted>&page=2"}]}})"
                   "\n");
  ASSERT_EQ(fake_.request_count(), 1u);
  EXPECT_EQ(fake_.request(0).body, R"({"id":"1"})");
}

// A failed log or debug call prints nothing, and its error, which echoes the answer, shows no
// secret of it.
TEST_F(ApiRegistrarTest, FailedLogPostPrintsNothing) {
  // Three secrets in three forms: a text under a sensitive key, a number one level down and a
  // cookie inside free text. A redaction that looked at strings alone would miss the number.
  const std::string answer =
      R"({"msg":"bad","password":"hunter22","pin":{"safetyMark":987654321},"log":"Cookie: sid=s3cr3t"})";
  fake_.On("POST", "/setup/api/register/logDetail", FakeResponse::Json(answer, 500));
  fake_.On("POST", "/setup/api/register/debug", FakeResponse::Json(answer, 500));
  // The debug body has to pass the local checks, otherwise the command would stop before the
  // server answers and there would be no answer to echo.
  const std::vector<std::vector<std::string>> commands = {
      {"log-detail", "apiRegistrar", project_.path(), R"({"id":"1"})"},
      {"debug", "apiRegistrar", project_.path(),
       R"({"apiCode":"a1","method":"GET","contentType":"FORM","params":{}})"},
  };
  for (const auto& words : commands) {
    CliResult r = Run(words);
    EXPECT_EQ(r.status, 1) << words[0];
    EXPECT_EQ(r.out, "") << words[0];
    for (const char* secret : {"hunter22", "987654321", "s3cr3t"}) {
      EXPECT_EQ(r.err.find(secret), std::string::npos) << words[0] << ": " << r.err;
    }
  }
}

// A server answer that echoes the caller's own token is not printed with it.
TEST_F(ApiRegistrarTest, AnEchoedTokenIsNotPrinted) {
  // The answers below carry this token in running prose, without a key, header or parameter name
  // before it, so it has to be recognised by its value. Configure must come before Run for the
  // command to know that value.
  Configure(Env({{"accessToken", "AT0-long-token-value"}}));
  fake_.On("POST", "/setup/api/register/logs",
           FakeResponse::Text("no access for AT0-long-token-value on this tenant", 500));
  // A command outside apiRegistrar gets the same answer, so the token must be kept out of its
  // error as well.
  fake_.On("POST", "/setup/api/usermange/viewUser",
           FakeResponse::Text("no access for AT0-long-token-value on this tenant", 500));
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"logs", "apiRegistrar", project_.path(), "{}"},
        std::vector<std::string>{"view", "user", project_.path(), "u1"}}) {
    CliResult r = Run(words);
    EXPECT_EQ(r.status, 1) << words[0];
    EXPECT_EQ(r.err.find("AT0-long-token-value"), std::string::npos) << r.err;
    // Without this an empty error text would pass the check above; the rest of the answer must
    // still reach the user.
    EXPECT_NE(r.err.find("no access for"), std::string::npos) << r.err;
  }
}

TEST(LogRedactionTest, TextsLoseTheirSecrets) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  };
  // Names, separators and quotes stay and the value alone is replaced, so where a value ends
  // matters: in a=1&token=abc&b=2 it stops at the "&", in a quoted form at the closing quote, and
  // in x\"y the escaped quote does not end it. A text that is a whole JSON document is parsed and
  // written anew: the number 1 under Secret becomes a string, keys are sorted and outer spaces
  // vanish. In "log {...}" the patterns work on plain text and put a bare <redacted> in place of a
  // number.
  const Case cases[] = {
      {"bearer header", "authorization: Bearer abc.def", "authorization: <redacted>"},
      {"equals form", "Authorization=xyz rest", "Authorization=<redacted> rest"},
      {"access token", "access_token = a1/b2 next", "access_token = <redacted> next"},
      {"refresh and id tokens", "refresh-token:r1 idToken=i1", "refresh-token:<redacted> idToken=<redacted>"},
      {"query parameters", "a=1&token=abc&b=2 secret=s password=p\"",
       "a=1&token=<redacted>&b=2 secret=<redacted> password=<redacted>\""},
      {"xml element across lines", "<ns:AccessToken a=\"1\">x\ny</ns:AccessToken><n>1</n>",
       "<ns:AccessToken a=\"1\"><redacted></ns:AccessToken><n>1</n>"},
      {"quoted assignment", "password=\"p w\" api_key='k'", "password=\"<redacted>\" api_key='<redacted>'"},
      {"json pairs in text", R"(log: {"password":"x\"y", "accessToken" : "t", "n":1)",
       R"(log: {"password":"<redacted>", "accessToken" : "<redacted>", "n":1)"},
      {"name: value", "password: hunter2, X-Api-Key: k1", "password: <redacted>, X-Api-Key: <redacted>"},
      // Every cookie's value; a Set-Cookie header's attributes stay.
      {"cookie lines", "Cookie: sid=1; token=2\r\nSet-Cookie: a=b; Path=/\nHost: h",
       "Cookie: sid=<redacted>; token=<redacted>\r\nSet-Cookie: a=<redacted>; Path=/\nHost: h"},
      {"json document", R"( {"b":"<i>","a":[{"Secret":1}]} )",
       R"({"a":[{"Secret":"\u003credacted\u003e"}],"b":"\u003ci\u003e"})"},
      {"broken json goes through the patterns", "{token=abc", "{token=<redacted>"},
      {"nothing secret", "Author: amy; tokens are fine", "Author: amy; tokens are fine"},
      {"cookie headers in mid-line", "sent Cookie: sid=1; x=2\nthen h Set-Cookie: a=b",
       "sent Cookie: sid=<redacted>; x=<redacted>\nthen h Set-Cookie: a=<redacted>"},
      {"basic and digest authorization", "Authorization: Basic dXNlcjpwYXNz, authorization=Digest abc",
       "Authorization: <redacted>, authorization=<redacted>"},
      {"more query keys", "/x?apikey=k1&passwd=p2&appkey=a3&safetyMark=s4&api_key=k5&n=1",
       "/x?apikey=<redacted>&passwd=<redacted>&appkey=<redacted>&safetyMark=<redacted>&api_key=<redacted>&n="
       "1"},
      {"quoted name: value", "password: \"hunter 2\" and secret: 'x y'",
       "password: \"<redacted>\" and secret: '<redacted>'"},
      {"numeric json secrets", R"(log {"password": 123456789, "safetyMark":-1.5e3, "n": 1})",
       R"(log {"password": <redacted>, "safetyMark":<redacted>, "n": 1})"},
      {"bearer anywhere", "sent Bearer abc.def-1 twice", "sent Bearer <redacted> twice"},
      // An address is shown without its user information, user and password as one value.
      {"user and password of an address", "GET https://u:pw@h/x?y=1 failed",
       "GET https://<redacted>@h/x?y=1 failed"},
      // Matches of several patterns on one line: each pattern sees what the earlier ones left.
      {"a bearer inside an authorization", "Authorization: Bearer abc.def and bearer xyz.9",
       "Authorization: <redacted> and bearer <redacted>"},
      // A name after another's separator: the value is after both.
      {"one name after another's separator", "token: authorization=abc&x=1",
       "token: authorization=<redacted>&x=1"},
      {"side by side", "access_token=abc123&token=def456", "access_token=<redacted>&token=<redacted>"},
      {"address, query and cookie on one line",
       "https://user:pw@host/x?secret=abc&ok=1 Cookie: a=b; c=d\nnext",
       "https://<redacted>@host/x?secret=<redacted>&ok=1 Cookie: a=<redacted>; c=<redacted>\nnext"},
      {"three forms in a row", "refresh_token: r1 id_token=i2 passwd=p3",
       "refresh_token: <redacted> id_token=<redacted> passwd=<redacted>"},
      {"names in capitals", "TOKEN=abc AUTHORIZATION=Basic zz set-COOKIE: a=b",
       "TOKEN=<redacted> AUTHORIZATION=<redacted> set-COOKIE: a=<redacted>"},
      // Letter case is ignored beyond ASCII: the long s is an "s", the Kelvin sign a "k".
      {"a long s in the name", "pa\xC5\xBFsword: hunter2 Authorization: Bearer q",
       "pa\xC5\xBFsword: <redacted> Authorization: <redacted>"},
      {"a Kelvin sign in the name",
       "to\xE2\x84\xAA"
       "en=abc&x",
       "to\xE2\x84\xAA"
       "en=<redacted>&x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(modules::RedactApiRegistrarLogString(c.in), c.out);
  }
  // The same on lines of their own inside longer texts, where the lead words are looked for many
  // places at a time, at every place of those steps and with every form of the search.
  ForEachVectorLevel([&] {
    for (const Case& c : cases) {
      if (json::accept(c.in)) continue;  // a whole document is printed anew
      // The counts lie around 64 and 128, plus one at the start and one further in. The newline
      // after the dots adds a byte, so 62 dots put the case at offset 63 and 63 dots at offset 64;
      // its first word thus starts before, on and after such a boundary.
      for (size_t before : {0, 1, 62, 63, 64, 65, 127, 128, 129, 200}) {
        SCOPED_TRACE(::testing::Message() << c.name << ", " << before << " bytes before");
        const std::string ahead(before, '.'), behind(150, '.');
        EXPECT_EQ(modules::RedactApiRegistrarLogString(ahead + "\n" + c.in + "\n" + behind),
                  ahead + "\n" + c.out + "\n" + behind);
      }
    }
  });
}

TEST(LogRedactionTest, ValuesAreCopiedWithSensitiveKeysReplaced) {
  // clientSecretHash merely contains a sensitive word, yet its array is replaced by one string; s
  // is a harmless key, but its text goes through the patterns; 2.5, null, true and "k" are taken
  // over with their types.
  const json in = json::parse(R"({"a":{"clientSecretHash":[1],"n":2.5,"s":"token=x"},"l":[null,true,"k"]})");
  const json copy = in;
  EXPECT_EQ(
      modules::RedactApiRegistrarLogValue(in),
      json::parse(
          R"({"a":{"clientSecretHash":"<redacted>","n":2.5,"s":"token=<redacted>"},"l":[null,true,"k"]})"));
  EXPECT_EQ(in, copy);
}

// Pathological texts are redacted whole: many opening secret tags and no closing one, and a query
// text with a lead word every few bytes. No limit stands in their way at any length, so they are
// kept short here; their speed (linear in the text) is measured by bench/log_redaction_bench.cpp.
TEST(LogRedactionTest, LargeTextsDenseWithLeadWords) {
  std::string tags;
  // 8000 pieces of 8 bytes give 64000 bytes. As no tag is closed, there is no element whose
  // content could be replaced, and the text must come back unchanged.
  for (int i = 0; i < 8000; ++i) tags += "<token>x";
  // A piece has 21 bytes, so the loop stops after 3121 of them, at 65541 bytes, the first length
  // not below 64 << 10 = 65536.
  std::string query;
  while (query.size() < (64u << 10)) query += "a=1&token=abcdef&b=2 ";
  EXPECT_EQ(modules::RedactApiRegistrarLogString(tags), tags);
  const std::string got = modules::RedactApiRegistrarLogString(query);
  EXPECT_EQ(got.find("abcdef"), std::string::npos);
}

}  // namespace
}  // namespace vellora::test
