/*
 * Checks the record verbs against a fake API service: the JSON body and headers they send, the
 * text they print, and the input they refuse before sending anything. A test registers an answer
 * for the common path, runs a command through Run or RunCli, and then reads the recorded request
 * or the captured output. Registering the path again replaces the earlier answer, which lets a
 * table give each case its own. Request counts add up over a whole test unless the log is cleared,
 * and the refusal test relies on that by expecting zero after its last case.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "base/error.h"
#include "cli/invocation.h"
#include "fixture.h"
#include "jsonx/jsonx.h"
#include "openapi/openapi.h"
#include "support/golden.h"

namespace vellora::test {
namespace {

using nlohmann::json;

// The record verbs all post to this one path, so serviceName in the body is what tells the
// operations apart.
constexpr const char* kCommon = "/apisvc/openApi/common";

// Gives the service a standing success answer, so that tests interested in the request alone need
// not register one.
class OpenApiRecordTest : public OpenApiTest {
 protected:
  OpenApiRecordTest() {
    api_.On("POST", kCommon, FakeResponse::Json(R"({"result":true,"data":[{"id":1}]})"));
  }
};

// What each verb sends: the table's service name, the user's keys, and `data` as text.
TEST_F(OpenApiRecordTest, BodiesCarryTheServiceNameAndDataAsText) {
  struct Case {
    const char* name;
    std::string verb;
    std::string object;
    json body;  // expected, decoded
  };
  // For a write, data is turned into the text of a list: an object, a scalar or a null is wrapped,
  // 5 becoming "[5]", and a list is encoded as it stands. Data that is already text is sent
  // unchanged, so the delete case posts {"id":"9"} without brackets. A read does not wrap. Whole
  // numbers must come out digit for digit: 12345678901234567 does not fit a double, and 1000000
  // must not turn into an exponent form. The percent-encoded argument has no data key, and none is
  // added to its body.
  const Case cases[] = {
      {"create wraps an object",
       "create",
       R"({"data":{"name":"A"}})",
       {{"serviceName", "insertWithRoleRight"}, {"data", R"([{"name":"A"}])"}}},
      {"query keeps the object",
       "query",
       R"({"data":{"name":"A"}})",
       {{"serviceName", "cqueryWithRoleRight"}, {"data", R"({"name":"A"})"}}},
      {"create keeps a list as its text",
       "create",
       R"({"data":[{"a":1},{"b":2}]})",
       {{"serviceName", "insertWithRoleRight"}, {"data", R"([{"a":1},{"b":2}])"}}},
      {"a data text goes unchanged, also for writes",
       "delete",
       R"({"data":"{\"id\":\"9\"}"})",
       {{"serviceName", "deleteWithRoleRight"}, {"data", R"({"id":"9"})"}}},
      {"data wins over Data",
       "update",
       R"({"Data":{"x":1},"data":{"y":2}})",
       {{"serviceName", "updateWithRoleRight"}, {"data", R"([{"y":2}])"}}},
      {"Data alone becomes data",
       "upsert",
       R"({"Data":{"x":1}})",
       {{"serviceName", "upsertWithRoleRight"}, {"data", R"([{"x":1}])"}}},
      {"scalars are wrapped for writes",
       "upsert",
       R"({"data":5})",
       {{"serviceName", "upsertWithRoleRight"}, {"data", "[5]"}}},
      {"null is wrapped for writes",
       "create",
       R"({"data":null})",
       {{"serviceName", "insertWithRoleRight"}, {"data", "[null]"}}},
      {"whole numbers keep their digits, other keys pass through",
       "pageQuery",
       R"({"objectApiKey":"account","pageNo":1,"data":{"id":12345678901234567,"amount":1000000}})",
       {{"serviceName", "pageQueryWithRoleRight"},
        {"objectApiKey", "account"},
        {"pageNo", 1},
        {"data", R"({"amount":1000000,"id":12345678901234567})"}}},
      {"the user's serviceName replaces the table's",
       "query",
       R"({"serviceName":"cquery","data":"x"})",
       {{"serviceName", "cquery"}, {"data", "x"}}},
      {"percent-encoded argument",
       "query",
       "%7B%22expressions%22%3A%22a%3D1%22%7D",
       {{"serviceName", "cqueryWithRoleRight"}, {"expressions", "a=1"}}},
  };
  for (const Case& c : cases) {
    api_.ClearRequests();
    CliResult r = Run(c.verb, {c.object});
    ASSERT_EQ(r.status, 0) << c.name << "\n" << r;
    // Fatal, because request(0) below needs a recorded request; the log was cleared at the top of
    // the loop, so the count belongs to this case alone.
    ASSERT_EQ(api_.request_count(), 1u) << c.name;
    RecordedRequest req = api_.request(0);
    EXPECT_EQ(req.method + " " + req.path, std::string("POST ") + kCommon) << c.name;
    EXPECT_EQ(req.Header("accessToken"), kToken)
        << c.name << ": the configured token, never VELLORA_ACCESS_TOKEN";
    EXPECT_EQ(req.Header("Content-Type"), "application/json; charset=utf-8") << c.name;
    // Comparing parsed values leaves the order of the outer keys open. The value of data is itself
    // a string, so its inner text is still compared character by character, sorted keys included.
    EXPECT_EQ(jsonx::Parse(req.body), c.body) << c.name << "\n" << req.body;
  }
}

TEST_F(OpenApiRecordTest, DataTextIsExactAndEscaped) {
  // The id has 21 digits and exceeds even the unsigned 64-bit range, so it survives only if its
  // digits are carried along as written.
  ASSERT_EQ(Run("create", {R"({"data":{"n":"<a&b>","id":123456789012345678901}})"}).status, 0);
  EXPECT_EQ(api_.last_request().body,
            R"({"data":"[{\"id\":123456789012345678901,\"n\":\"\\u003ca\\u0026b\\u003e\"}]",)"
            R"("serviceName":"insertWithRoleRight"})");
}

// Where the answer and the success line go, and when nothing is printed.
TEST_F(OpenApiRecordTest, PrintsTheAnswerAndTheWriteSuccessLine) {
  struct Case {
    const char* name;
    std::string verb;
    std::vector<std::string> extra;  // after the argument object
    std::string answer;
    std::string out;
    std::string err;
  };
  const std::string line = "{\"data\":\"\\u003cok\\u003e\",\"result\":true}\n";
  // Success is a result of boolean true or a returnCode of 1, as number or text, and returnCode 1
  // outweighs a false result. The silent flag must be exactly "true" or "1"; "TRUE" and " true"
  // are ignored and the answer is printed. The success line goes to the error stream, which keeps
  // standard output pure JSON for callers that parse it.
  const Case cases[] = {
      {"create",
       "create",
       {},
       R"({"result":true,"data":"<ok>"})",
       line,
       "\nSuccess! OpenAPI create completed.\n\n"},
      {"update",
       "update",
       {},
       R"({"result":true,"data":"<ok>"})",
       line,
       "\nSuccess! OpenAPI update completed.\n\n"},
      {"delete",
       "delete",
       {},
       R"({"result":true,"data":"<ok>"})",
       line,
       "\nSuccess! OpenAPI delete completed.\n\n"},
      {"upsert",
       "upsert",
       {},
       R"({"result":true,"data":"<ok>"})",
       line,
       "\nSuccess! OpenAPI upsert completed.\n\n"},
      {"reads print no label", "query", {}, R"({"result":true,"data":"<ok>"})", line, ""},
      {"silent true", "create", {"true"}, R"({"result":true})", "", ""},
      {"silent 1", "pageQuery", {"1"}, R"({"result":true})", "", ""},
      {"TRUE is not the flag", "query", {"TRUE"}, R"({"result":true})", "{\"result\":true}\n", ""},
      {"the flag is compared untrimmed", "query", {" true"}, R"({"result":true})", "{\"result\":true}\n", ""},
      {"returnCode 1 is success whatever result says",
       "query",
       {},
       R"({"result":false,"returnCode":1})",
       "{\"result\":false,\"returnCode\":1}\n",
       ""},
      {"returnCode text 1", "query", {}, R"({"returnCode":"1"})", "{\"returnCode\":\"1\"}\n", ""},
  };
  for (const Case& c : cases) {
    api_.On("POST", kCommon, FakeResponse::Json(c.answer));
    // The record carries an id because the table also runs delete, which refuses a record without
    // one.
    std::vector<std::string> args = {R"({"data":{"id":"1"}})"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    CliResult r = Run(c.verb, args);
    EXPECT_EQ(r.status, 0) << c.name << "\n" << r;
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
  }
}

TEST_F(OpenApiRecordTest, CreateOutputIsByteExact) {
  // The 20-digit id lies beyond the signed 64-bit range, the name holds an ampersand and the keys
  // arrive unsorted, so one comparison covers digits, escaping and key order.
  api_.On("POST", kCommon,
          FakeResponse::Json(
              R"({"returnCode":"1","result":true,"data":{"ids":[12345678901234567890],"name":"A&B"}})"));
  CliResult r = Run("create", {R"({"data":{"name":"A"}})"});
  ASSERT_EQ(r.status, 0) << r;
  ExpectGolden(r.out, "tests/openapi/testdata/create.out");
  ExpectGolden(r.err, "tests/openapi/testdata/create.err");
}

TEST_F(OpenApiRecordTest, BusinessAndTransportFailures) {
  struct Case {
    const char* name;
    std::string verb;
    FakeResponse answer;
    std::string message;
  };
  // The message is taken from returnInfo, then message, then "Unknown error", and a value of
  // spaces counts as missing. Unlike the meridane reads, these failures leave the code out:
  // returnCode 500 with "dup" prints just "dup". A JSON null is handled as an answer without any
  // message, whereas a list is a decoding error.
  const Case cases[] = {
      {"result as text is no success", "query", FakeResponse::Json(R"({"result":"true"})"),
       "Query OpenAPI Failed: Unknown error"},
      {"returnInfo, no code shown", "create",
       FakeResponse::Json(R"({"result":false,"returnCode":500,"returnInfo":"dup"})"),
       "Create OpenAPI Failed: dup"},
      {"blank returnInfo passes to message", "update",
       FakeResponse::Json(R"({"returnInfo":"  ","message":"no right"})"), "Update OpenAPI Failed: no right"},
      {"JSON null answer", "delete", FakeResponse::Json("null"), "Delete OpenAPI Failed: Unknown error"},
      {"status outside 2xx", "pageQuery", FakeResponse::Text("down", 503), "http 503: down"},
      {"a rejected token is not renewed", "query", FakeResponse::Json(R"({"message":"token expired"})", 401),
       R"(http 401: {"message":"token expired"})"},
      {"answer that is not an object", "query", FakeResponse::Json("[1]"),
       "cannot decode answer: expected a JSON object, found array"},
  };
  for (const Case& c : cases) {
    api_.ClearRequests();
    api_.On("POST", kCommon, c.answer);
    CliResult r = Run(c.verb, {R"({"data":{"id":"1"}})"});
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_EQ(r.err, Routed(c.message)) << c.name;
    EXPECT_EQ(api_.request_count(), 1u) << c.name << ": sent once, never retried";
  }
}

TEST_F(OpenApiRecordTest, RefusesBadInputBeforeAnyRequest) {
  const std::string k_no_record = "Delete OpenAPI: the JSON body names no record to delete (give \"data\")";
  struct Case {
    const char* name;
    nlohmann::json env;  // null: the fixture's
    std::string verb;
    std::vector<std::string> args;
    std::string message;
  };
  // A delete needs a nonblank id in each record, and one bad entry refuses the whole list:
  // [{"id":"1"},{"id":" "}] sends nothing, not even for record 1. Data given as text is looked
  // into as well, so "[]" is refused. A filled Data does not help when data is present but empty.
  // In the settings, an address of slashes counts as missing, and so do a token of spaces and the
  // text "<nil>".
  const Case cases[] = {
      {"no argument object", nullptr, "pageQuery", {}, "Page Query OpenAPI: encodedBodyJson is required"},
      {"empty argument object", nullptr, "create", {""}, "Create OpenAPI: encodedBodyJson is required"},
      {"null argument", nullptr, "query", {"null"}, "Query OpenAPI: request body must be a JSON object"},
      {"verbs compare case-sensitively", nullptr, "Query", {"{}"}, "unsupported openapi action: Query"},
      // A delete that names no record would be reported as done.
      {"delete without data", nullptr, "delete", {"{}"}, k_no_record},
      {"delete of an empty record", nullptr, "delete", {R"({"data":{}})"}, k_no_record},
      {"delete of an empty list", nullptr, "delete", {R"({"Data":[{"id":"1"}],"data":[{}]})"}, k_no_record},
      {"delete of an empty text list", nullptr, "delete", {R"({"data":"[]"})"}, k_no_record},
      {"delete of null", nullptr, "delete", {R"({"data":null})"}, k_no_record},
      {"delete of a record with an empty id", nullptr, "delete", {R"({"data":[{"id":""}]})"}, k_no_record},
      {"delete of a record without an id", nullptr, "delete", {R"({"data":{"name":"A"}})"}, k_no_record},
      {"one record of the list names none",
       nullptr,
       "delete",
       {R"({"data":[{"id":"1"},{"id":" "}]})"},
       k_no_record},
      {"no apiSvc",
       {{"accessToken", "AT"}},
       "query",
       {"{}"},
       "OpenAPI Failed: apiSvc or accessToken is missing in resolved config"},
      {"apiSvc of slashes only",
       {{"apiSvc", "//"}, {"accessToken", "AT"}},
       "query",
       {"{}"},
       "OpenAPI Failed: apiSvc or accessToken is missing in resolved config"},
      {"blank token",
       {{"apisvc", "http://127.0.0.1:1"}, {"accessToken", " "}, {"token", "<nil>"}},
       "create",
       {"{}"},
       "OpenAPI Failed: apiSvc or accessToken is missing in resolved config"},
  };
  for (const Case& c : cases) {
    // The settings are written again for each case, so an incomplete environment does not carry
    // over into the next one.
    Configure(c.env.is_null() ? Env() : c.env);
    CliResult r = Run(c.verb, c.args);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.err, Routed(c.message)) << c.name;
  }
  EXPECT_EQ(api_.request_count(), 0u);
}

TEST_F(OpenApiRecordTest, FallbackKeysServeTheEndpointAndTheProjectDefaultsToTheWorkingDirectory) {
  // The keys apisvc and token are used when apiSvc and accessToken are absent.
  Configure({{"apisvc", api_.url() + "/apisvc"}, {"token", "TK"}});
  // The project argument is empty, so the settings can be found only through the working directory
  // passed as the second argument.
  CliResult r = RunCli({"query", "openapi", "", "{}"}, project_.path());
  ASSERT_EQ(r.status, 0) << r;
  // The configured address ends in /apisvc and the client appends /openApi/common, which together
  // give kCommon.
  EXPECT_EQ(api_.last_request().path, kCommon);
  EXPECT_EQ(api_.last_request().Header("accessToken"), "TK");
}

TEST_F(OpenApiRecordTest, DocStaysWithTheOfflineDocumentation) {
  // The documentation route answers first (whatever the documentation holds), so the package's
  // own refusal is never what the user sees.
  CliResult routed = RunCli({"doc", "openapi"}, project_.path());
  EXPECT_EQ(routed.err.find("use vellora doc platform/openapi"), std::string::npos) << routed;

  std::ostringstream out, err;
  // Calling the handler directly goes past the documentation route and reaches the refusal that
  // the command line does not show.
  auto inv = cli::Invocation::From({"doc", "openapi"}, out, err, project_.path());
  try {
    openapi::Handle(inv);
    ADD_FAILURE() << "doc should be refused";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "use vellora doc platform/openapi introduction|devguide");
  }
  EXPECT_EQ(api_.request_count(), 0u);
}

}  // namespace
}  // namespace vellora::test
