// The request layer: what each operation makes of an answer, and the one renewal of a rejected
// token followed by one repetition.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "base/files.h"
#include "config/credentials.h"
#include "metadata/connection.h"
#include "metadata/fixture.h"

namespace vellora::test {
namespace {

using nlohmann::json;

// Drives metadata::Client, directly and through the verb dispatcher, against fake servers and
// compares parsed values, error texts, request counts and the cache file. RequestsTest supplies
// the client and error helpers, RenewalTest adds a second fake that issues tokens, and
// MeridaneRenewalTest replaces the login with a scripted list of sessions. Answers given with
// Enqueue are used up one per request in order, while an On answer stands for every match, so a
// rejection and then a success are queued to watch one repetition. Whether a token is renewed
// depends on the answer and on the token's origin: login, configuration, environment or the user
// token.
constexpr const char* kRejected = R"({"code":401,"message":"access token has expired"})";

class RequestsTest : public MetadataTest {
 protected:
  // Builds a new client from the project as it stands at the call, so configuration files and
  // environment variables must be in place before it.
  metadata::Client Client() { return metadata::NewClient({project_.path()}, project_.path(), prompt_).first; }
  // An empty result means that f threw nothing, so comparing it with a message also fails when the
  // call succeeds. Exceptions other than Error pass through and fail the test.
  std::string ErrorOf(const std::function<void()>& f) {
    try {
      f();
    } catch (const Error& e) {
      return e.what();
    }
    return "";
  }
  std::ostringstream prompt_;
};

// One answer goes through four operations that differ in what they accept. For " [1, 2] " printing
// works and RequestJSONValue returns the list, while the two map operations refuse it, each with
// its own message. A blank answer counts as {} for the first three but is an error for the upload.
TEST_F(RequestsTest, WhatEachOperationMakesOfASuccessfulAnswer) {
  struct Case {
    std::string name, answer, printed, value, map, file;  // value/map/file: dump, or "!" + error
  };
  const std::string not_object = "!metadata service response is not a JSON object";
  const std::vector<Case> cases = {
      {"blank answer", " \n", "{}\n", "{}", "{}", "!unexpected end of JSON input"},
      // The upload is a write: an answer it cannot read leaves it unknown.
      {"plain text", "hello", "hello\n", "!invalid character 'h' looking for beginning of value",
       "!invalid character 'h' looking for beginning of value",
       "!invalid character 'h' looking for beginning of value\nsent with its outcome unknown: POST /metadata/v1/x"},
      {"array", " [1, 2] ", "[\n  1,\n  2\n] \n", "[1,2]", not_object,
       "!expected a JSON object, found an array"},
      {"object kept as received", R"({"b":1.50,"a":{}})", "{\n  \"b\": 1.50,\n  \"a\": {}\n}\n",
       R"({"a":{},"b":1.5})", R"({"a":{},"b":1.5})", R"({"a":{},"b":1.5})"},
  };
  std::string file = project_.Write("body.ndjson", "{\"r\":1}\n");
  for (const Case& c : cases) {
    // Registering the same pattern again replaces the answer of the previous row.
    mds_.On("*", "*", FakeResponse::Text(c.answer));
    metadata::Client client = Client();
    std::ostringstream out;
    client.WriteJSON(out, "GET", "/metadata/v1/x");
    EXPECT_EQ(out.str(), c.printed) << c.name;
    // Folds a thrown error into the same string as a value, marked by "!", so one column covers
    // both outcomes. dump() writes members in name order and numbers in shortest form, which is
    // why 1.50 is expected as 1.5 here although the printed column keeps 1.50.
    auto check = [&](const std::string& want, const std::function<json()>& f, const char* op) {
      std::string got;
      try {
        got = f().dump();
      } catch (const Error& e) {
        got = std::string("!") + e.what();
      }
      EXPECT_EQ(got, want) << c.name << ": " << op;
    };
    check(
        c.value, [&] { return client.RequestJSONValue("GET", "/metadata/v1/x"); }, "requestJSONValue");
    check(
        c.map, [&] { return client.RequestJSONMap("GET", "/metadata/v1/x"); }, "requestJSONMap");
    check(
        c.file,
        [&] {
          // The pair holds the name as typed, used in messages, and the path to open; here they
          // are the same.
          return client.RequestFileJSONMap("POST", "/metadata/v1/x", {file, file}, "application/x-ndjson");
        },
        "requestFileJSONMap");
  }
  // The upload comes last in each round, so this is the request of the final row. The body must be
  // the file's bytes, with the content type the caller passed.
  RecordedRequest upload = mds_.last_request();
  EXPECT_EQ(upload.body, "{\"r\":1}\n");
  EXPECT_EQ(upload.Header("Content-Type"), "application/x-ndjson");
}

// Renewal needs both a 401 and a message about the token. The rows each break that pair: a 401
// about something else, a 403 with the token message, and a 500 with neither.
TEST_F(RequestsTest, FailedAnswersAreNotRenewedUnlessTheTokenWasRejected) {
  const std::vector<std::pair<int, std::string>> cases = {
      {401, R"({"message":"no entry"})"}, {403, kRejected}, {500, "boom"}};
  for (const auto& [status, answer] : cases) {
    mds_.ClearRequests();
    mds_.On("*", "*", FakeResponse::Json(answer, status));
    metadata::Client client = Client();
    EXPECT_EQ(ErrorOf([&] { client.RequestJSONValue("GET", "/metadata/v1/x"); }),
              "metadata service http " + std::to_string(status) + ": " + answer);
    EXPECT_EQ(mds_.request_count(), 1u) << status;
  }
  // A failed answer is shown without its secrets.
  mds_.On("*", "*", FakeResponse::Json(R"({"msg":"no","password":"p1","seen":"Bearer abc.def"})", 500));
  metadata::Client client = Client();
  EXPECT_EQ(ErrorOf([&] { client.RequestJSONValue("GET", "/metadata/v1/x"); }),
            R"(metadata service http 500: {"msg":"no","password":"<redacted>","seen":"Bearer <redacted>"})");
  // The file is named as typed, not as opened.
  EXPECT_EQ(ErrorOf([&] {
              client.DoFile("POST", "/metadata/v1/x", {"none", project_.Path("none")}, "");
            }),
            "open none: no such file or directory");
}

// A message nested in data.detail counts as well as one at the top level, and an answer that is
// not JSON is searched as plain text. An empty answer is no token rejection.
TEST(InvalidTokenResponse, SearchesMembersThenTheText) {
  EXPECT_TRUE(metadata::IsInvalidTokenResponse(kRejected));
  EXPECT_TRUE(metadata::IsInvalidTokenResponse(R"({"data":{"detail":"token expired"}})"));
  EXPECT_TRUE(metadata::IsInvalidTokenResponse("upstream says: invalid_token"));
  EXPECT_FALSE(metadata::IsInvalidTokenResponse(R"({"message":"forbidden"})"));
  EXPECT_FALSE(metadata::IsInvalidTokenResponse(""));
}

// A solvane tenant whose token service (the developer API) hands out "AT2" on renewal.
class RenewalTest : public RequestsTest {
 protected:
  // The metadataService entry has an address but no token, so the user token "OLD" is sent to the
  // service too, and that is the token it rejects. The secret key and plugin token calls are
  // answered as well as the token call.
  RenewalTest() {
    dev_.On("POST", "/apisvc/api/cauth/token",
            FakeResponse::Json(R"({"result":true,"data":{"accessToken":"AT2"}})"));
    dev_.On("POST", "/sysconfig/auth/secretkey/get", FakeResponse::Json(R"({"data":{"secretKey":"SK"}})"));
    dev_.On("POST", "/sysconfig/auth/pc/1.0/post/tokenInfo",
            FakeResponse::Json(R"({"code":200,"returnCode":"200","data":{"accessToken":"PT"}})"));
    Configure({{"baseUrl", dev_.url()},
               {"username", "amy"},
               {"safetyMark", "SM"},
               {"clientId", "CID"},
               {"openSecretKey", "OSK"},
               {"orgId", 42},
               {"accessToken", "OLD"},
               {"metadataService", {{"url", mds_.url()}}}});
    // Entries are keyed by the safetyMark, so "SM" belongs to this project. "other" stands for a
    // different tenant whose entry must outlive renewals and removals.
    project_.Write(".vellora-cache.json", R"({"SM":{"accessToken":"OLD"},"other":{}})", 0600);
  }
  // Parses the file afresh on each call, so it shows what the last command left behind.
  json Cache() const { return json::parse(project_.Read(".vellora-cache.json")); }

  FakeServer dev_;
  // Must stay below dev_: members are built in declaration order, and this initialiser reads the
  // address of dev_.
  config::ScopedDeveloperAPIBaseForTesting base_{dev_.url()};
};

// The repetition carries the new token in both service headers, while the user header still holds
// the token read at the start. The body has to be identical, or the service would get a different
// plan from the one it rejected.
TEST_F(RenewalTest, RejectedTokenIsRenewedOnceAndTheRequestRepeated) {
  mds_.Enqueue("POST", "/metadata/v1/plans", FakeResponse::Json(kRejected, 401));
  mds_.Enqueue("POST", "/metadata/v1/plans", FakeResponse::Json(R"({"id": "P"})"));
  CliResult r = Handle("plan", {"objects", "{}"});
  ASSERT_EQ(r.status, 0) << r;
  EXPECT_EQ(r.out, "{\n  \"id\": \"P\"\n}\n");
  ASSERT_EQ(mds_.request_count(), 2u);
  EXPECT_EQ(mds_.request(0).Header("accessToken"), "OLD");
  EXPECT_EQ(mds_.request(1).Header("accessToken"), "AT2");
  EXPECT_EQ(mds_.request(1).Header("Authorization"), "Bearer AT2");
  EXPECT_EQ(mds_.request(1).Header("X-Vellora-User-AccessToken"), "OLD") << "the user token is kept";
  EXPECT_EQ(mds_.request(1).body, mds_.request(0).body);
  EXPECT_EQ(dev_.RequestsTo("POST", "/apisvc/api/cauth/token").size(), 1u);
  EXPECT_EQ(Cache()["SM"]["accessToken"], "AT2") << "the renewal caches the new credentials";
  EXPECT_TRUE(Cache().contains("other"));
}

// The reported text is that of the second answer, not the first. The renewal stores its token
// under "SM", as the test before shows, so the entry has to go once that token is rejected too;
// otherwise the next command would start from it.
TEST_F(RenewalTest, SecondRejectionFailsWithTheSecondAnswerAndDropsTheEntry) {
  mds_.Enqueue("GET", "/metadata/v1/operations/op", FakeResponse::Json(kRejected, 401));
  mds_.Enqueue("GET", "/metadata/v1/operations/op",
               FakeResponse::Json(R"({"msg":"token expired again"})", 401));
  CliResult r = Handle("get", {"op"});
  EXPECT_EQ(r.err, R"(metadata service http 401: {"msg":"token expired again"})");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(mds_.request_count(), 2u);
  EXPECT_EQ(dev_.RequestsTo("POST", "/apisvc/api/cauth/token").size(), 1u) << "renewed once only";
  EXPECT_FALSE(Cache().contains("SM"));
  EXPECT_TRUE(Cache().contains("other"));
}

// A stream that the first attempt has read to its end would give the second an empty body, so both
// recorded bodies must hold the whole file.
TEST_F(RenewalTest, FileBodyIsOpenedAgainForTheRepetition) {
  mds_.Enqueue("POST", "/metadata/v1/data/upload", FakeResponse::Json(kRejected, 401));
  mds_.Enqueue("POST", "/metadata/v1/data/upload", FakeResponse::Json(R"({"jobId":"J"})"));
  std::string file = project_.Write("rows.csv", "a,b\n1,2\n");
  metadata::Client client = Client();
  EXPECT_EQ(client.RequestFileJSONMap("POST", "/metadata/v1/data/upload", {file, file}, "text/csv"),
            json({{"jobId", "J"}}));
  ASSERT_EQ(mds_.request_count(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(mds_.request(i).body, "a,b\n1,2\n") << i;
    EXPECT_EQ(mds_.request(i).Header("Content-Type"), "text/csv") << i;
  }
}

TEST_F(RenewalTest, TokenFromTheEnvironmentIsNeverRenewed) {
  env_.Set("VELLORA_METADATA_SERVICE_ACCESS_TOKEN", "ENV");
  // Kept as raw text, so even a rewrite with equal JSON but other spacing would show.
  std::string before = project_.Read(".vellora-cache.json");
  mds_.On("*", "*", FakeResponse::Json(kRejected, 401));
  CliResult r = Handle("capabilities", {});
  EXPECT_EQ(r.err, std::string("metadata service http 401: ") + kRejected);
  EXPECT_EQ(mds_.request_count(), 1u);
  EXPECT_EQ(dev_.request_count(), 0u);
  EXPECT_EQ(project_.Read(".vellora-cache.json"), before);
}

TEST_F(RenewalTest, FailingRenewalIsReported) {
  // Replaces the successful answer that the constructor registered for this endpoint. Without a
  // new token there is nothing to repeat with, so the service sees one request.
  dev_.On("POST", "/apisvc/api/cauth/token", FakeResponse::Json("down", 503));
  mds_.On("*", "*", FakeResponse::Json(kRejected, 401));
  CliResult r = Handle("capabilities", {});
  EXPECT_TRUE(r.err.starts_with(
      "metadata service rejected the cached accessToken, and Vellora accessToken refresh failed: "))
      << r.err;
  EXPECT_EQ(mds_.request_count(), 1u);
}

TEST_F(RenewalTest, EnsureVelloraAccessTokenFillsABlankToken) {
  metadata::Client client = Client();
  client.EnsureVelloraAccessToken();
  EXPECT_EQ(client.token, "OLD") << "a token that is there is left alone";
  // A single blank counts as no token. Filling it sets both token members, unlike the renewal
  // after a rejection, which leaves the user token as it was.
  client.token = " ";
  client.EnsureVelloraAccessToken();
  EXPECT_EQ(client.token, "AT2");
  EXPECT_EQ(client.velloraUserToken, "AT2");
}

// Meridane: only a token that came from the main-app login is renewed, through a new login.
class MeridaneRenewalTest : public RequestsTest {
 protected:
  // Hides the base Configure. Without the flag there is no token in the configuration, so the
  // login supplies both the service token and the user token; with it, "CFG" goes to the service
  // and the login serves the user token alone.
  void Configure(bool token_in_configuration) {
    json env = {{"platformMode", "meridane"},
                {"mainAppUrl", "https://main.example.test"},
                {"metadataService", {{"url", mds_.url()}}}};
    if (token_in_configuration) env["metadataService"]["accessToken"] = "CFG";
    MetadataTest::Configure(env);
    project_.Write(".vellora-cache.json", R"({"x":{}})", 0600);
  }
  std::vector<std::string> sessions_ = {"S1", "S2"};
  size_t logins_ = 0;
  // Hands out "S1", then "S2"; at() throws on a third login, so an unexpected extra renewal cannot
  // pass unseen. The list and the counter are declared first because the callback reads them
  // through this.
  metadata::ScopedMeridaneSessionForTesting session_{
      [this](const std::string&, const config::Config&) { return sessions_.at(logins_++); }};
};

TEST_F(MeridaneRenewalTest, LoginTokenIsRenewedByANewLogin) {
  Configure(false);
  mds_.Enqueue("*", "*", FakeResponse::Json(kRejected, 401));
  mds_.Enqueue("*", "*", FakeResponse::Json("{}"));
  CliResult r = Handle("capabilities", {});
  ASSERT_EQ(r.status, 0) << r;
  ASSERT_EQ(mds_.request_count(), 2u);
  EXPECT_EQ(mds_.request(0).Header("accessToken"), "S1");
  EXPECT_EQ(mds_.request(1).Header("accessToken"), "S2");
  // Both headers change here, because the one login session had filled both.
  EXPECT_EQ(mds_.request(1).Header("X-Vellora-User-AccessToken"), "S2");
}

TEST_F(MeridaneRenewalTest, ConfiguredTokenIsNotRenewedButTheCacheIsCleared) {
  Configure(true);
  std::string before = project_.Read(".vellora-cache.json");
  mds_.On("*", "*", FakeResponse::Json(kRejected, 401));
  CliResult r = Handle("capabilities", {});
  EXPECT_EQ(r.err, std::string("metadata service http 401: ") + kRejected);
  EXPECT_EQ(mds_.request_count(), 1u);
  EXPECT_EQ(logins_, 1u) << "one login for the user token only";
  // Holds when the file is gone and when it was rewritten; it fails only if the old text is still
  // there.
  EXPECT_FALSE(project_.Exists(".vellora-cache.json") && project_.Read(".vellora-cache.json") == before);
}

}  // namespace
}  // namespace vellora::test
