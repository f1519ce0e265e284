/*
 * Runs the record verbs of a project in meridane mode against a fake app server and checks the
 * posted form, the printed answer and the number of posts. Script queues the answers to the record
 * posts and Run executes one command; RecordPosts, Services and CachedBinding then show what was
 * sent and which binding the session cache holds. Return code -2 makes a read log in again and
 * repeat once, while a write fails without a replay.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "base/error.h"
#include "cli/invocation.h"
#include "fixture.h"
#include "openapi/openapi.h"

namespace vellora::test {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;
using ::testing::StartsWith;

// 12345678901234567 is above 2^53, so a pass through a double would turn its last digit into 8.
// The null shows that such a key is sent as text rather than dropped.
constexpr const char* kArgs =
    R"({"objectApiKey":"account","pageNo":2,"ids":[12345678901234567],"x":null,"data":{"name":"A"}})";

TEST_F(MeridaneOpenApiTest, RecordFormCarriesTheBindingAndEveryKey) {
  struct Case {
    const char* name;
    std::string verb;
    std::string object;
    std::vector<std::pair<std::string, std::string>> form;  // in ascending name order
  };
  // An object under data becomes a one-element list for a write, {"name":"A"} to [{"name":"A"}],
  // and stays bare for a read. data and Data both end up in the field data, with data preferred,
  // and the verb's serviceName is filled in where the user gave none.
  const Case cases[] = {
      {"write wraps data, other values as compact JSON",
       "create",
       kArgs,
       {{"binding", "B1"},
        {"data", R"([{"name":"A"}])"},
        {"ids", "[12345678901234567]"},
        {"objectApiKey", "account"},
        {"pageNo", "2"},
        {"serviceName", "insertWithRoleRight"},
        {"x", "null"}}},
      {"read keeps data; data wins over Data; the user's serviceName wins",
       "query",
       R"({"Data":[1],"data":{"n":"<b>"},"serviceName":"custom"})",
       {{"binding", "B1"}, {"data", R"({"n":"\u003cb\u003e"})"}, {"serviceName", "custom"}}},
      {"Data alone",
       "delete",
       R"({"Data":{"id":"1"}})",
       {{"binding", "B1"}, {"data", R"([{"id":"1"}])"}, {"serviceName", "deleteWithRoleRight"}}},
  };
  for (const Case& c : cases) {
    app_.ClearRequests();
    Script({FakeResponse::Json(R"({"result":true,"data":{"id":"9"}})")});
    CliResult r = Run(c.verb, {c.object});
    ASSERT_EQ(r.status, 0) << c.name << "\n" << r;
    std::vector<RecordedRequest> posts = RecordPosts();
    ASSERT_EQ(posts.size(), 1u) << c.name;
    EXPECT_EQ(posts[0].path, kDistributor) << c.name;
    EXPECT_EQ(posts[0].FormParams(), c.form) << c.name;
    // The answer is printed re-encoded with sorted keys: data comes first here although the
    // scripted text starts with result.
    EXPECT_EQ(r.out, "{\"data\":{\"id\":\"9\"},\"result\":true}\n") << c.name;
  }
  EXPECT_EQ(api_.request_count(), 0u) << "meridane projects never reach the API service";
}

TEST_F(MeridaneOpenApiTest, WriteSuccessPrintsLikeSolvane) {
  Script({FakeResponse::Json(R"({"returnCode":1})")});
  CliResult r = Run("upsert", {R"({"data":{}})"});
  ASSERT_EQ(r.status, 0) << r;
  EXPECT_EQ(r.out, "{\"returnCode\":1}\n");
  EXPECT_EQ(r.err, "\nSuccess! OpenAPI upsert completed.\n\n");

  Script({FakeResponse::Json(R"({"result":true})")});
  // The trailing "true" silences both the answer and the success line.
  r = Run("update", {R"({"data":{}})", "true"});
  EXPECT_EQ(r.status, 0) << r;
  EXPECT_EQ(r.out + r.err, "") << "silent";
}

TEST_F(MeridaneOpenApiTest, ReadLogsInAgainOnceAfterALostSession) {
  Script({FakeResponse::Json(R"({"result":false,"returnCode":-2})"),
          FakeResponse::Json(R"({"result":true,"n":1})")});
  CliResult r = Run("query", {R"({"data":{}})"});
  ASSERT_EQ(r.status, 0) << r;
  EXPECT_EQ(r.out, "{\"n\":1,\"result\":true}\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(Services(),
            (std::vector<std::string>{"clogin", "cqueryWithRoleRight", "clogin", "cqueryWithRoleRight"}))
      << "the dropped cache entry forces a login, not a binding check";
  std::vector<RecordedRequest> posts = RecordPosts();
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(Field(posts[0], "binding"), "B1");
  // The second login hands out a new binding, so the repeated post has to be built again with B2;
  // resending the first form would carry the lost B1.
  EXPECT_EQ(Field(posts[1], "binding"), "B2");
  EXPECT_EQ(Field(posts[1], "data"), "{}");
  EXPECT_EQ(CachedBinding(), "B2");
}

TEST_F(MeridaneOpenApiTest, ReadRetriesOnlyOnce) {
  // A return code given as text, "-2", is taken like the number. The second -2 is reported as a
  // plain failure instead of leading to a third post.
  Script({FakeResponse::Json(R"({"returnCode":"-2"})"), FakeResponse::Json(R"({"returnCode":"-2"})")});
  CliResult r = Run("pageQuery", {"{}"});
  EXPECT_EQ(r.err, Routed("Page Query OpenAPI Failed [-2]: meridane pageQuery failed"));
  EXPECT_EQ(RecordPosts().size(), 2u);
}

TEST_F(MeridaneOpenApiTest, ACacheThatCannotBeClearedStopsTheRetry) {
  Script({FakeResponse::Json(R"({"returnCode":-2})")});
  // The hook spoils the cache when the record post arrives, which is after the login and before
  // the read tries to drop its session.
  on_record_post_ = [this] { project_.Write(".vellora-cache.json", "not json", 0600); };
  CliResult r = Run("query", {"{}"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, StartsWith(RoutedPrefix("AUTH_BINDING_EXPIRED: cannot clear meridane session cache: ")));
  EXPECT_EQ(RecordPosts().size(), 1u);
  EXPECT_EQ(logins_, 1);
}

TEST_F(MeridaneOpenApiTest, WritesAreNeverSentTwice) {
  struct Case {
    const char* name;
    std::string verb;
    FakeResponse answer;
    std::string message_start;
  };
  const std::string inconclusive =
      "OpenAPI did not receive a conclusive response; the write was not replayed. "
      "Verify the record before retrying: meridane distributor request failed: ";
  // The time-out case delays its answer by 3000 ms, twice the request limit set below. The client
  // gives up on a delete that the server answers with success, which is why the message speaks of
  // an ambiguous result and not of a failed one.
  const Case cases[] = {
      {"lost session", "update", FakeResponse::Json(R"({"result":false,"returnCode":-2})"),
       "WRITE_RESULT_AMBIGUOUS: Update OpenAPI lost its meridane session; the write was not replayed. Verify "
       "the "
       "record before retrying\n"},
      {"dropped connection", "create", FakeResponse::Drop(),
       "WRITE_RESULT_AMBIGUOUS: Create " + inconclusive},
      {"time-out", "delete", FakeResponse::Json(R"({"result":true})").WithDelay(3000),
       "WRITE_RESULT_AMBIGUOUS: Delete " + inconclusive},
  };
  // The limit is short only for the delayed answer's sake; the other exchanges must fit in it on a
  // loaded machine too.
  openapi::ScopedTimeLimitsForTesting limits({.request = milliseconds(1500), .upload = milliseconds(1500)});
  for (const Case& c : cases) {
    app_.ClearRequests();
    config::SaveMeridaneSession(project_.path(), "CACHED", "T", json::object());
    // The success queued second is what a replay would receive, so a repeated write would show as
    // status 0 as well as a second post.
    Script({c.answer, FakeResponse::Json(R"({"result":true})")});
    CliResult r = Run(c.verb, {R"({"data":{"id":"1"}})"});
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_THAT(r.err, StartsWith(RoutedPrefix(c.message_start))) << c.name;
    EXPECT_EQ(RecordPosts().size(), 1u) << c.name;
    EXPECT_EQ(CachedBinding(), "CACHED") << c.name << ": the session cache is left alone";
  }
}

TEST_F(MeridaneOpenApiTest, AnInconclusiveWriteKeepsItsCause) {
  openapi::ScopedTimeLimitsForTesting limits({.request = milliseconds(1500), .upload = milliseconds(1500)});
  Script({FakeResponse::Json(R"({"result":true})").WithDelay(3000)});
  std::ostringstream out, err;
  // The handler is called directly because the nested cause lives on the exception, and Run gives
  // back just the status and the printed text.
  auto inv = cli::Invocation::From({"delete", "openapi", project_.path(), R"({"data":{"id":"1"}})"}, out, err,
                                   project_.path());
  try {
    openapi::Handle(inv);
    ADD_FAILURE() << "the delete should fail";
  } catch (const Error& e) {
    // std::rethrow_exception must not be given a null pointer, so a missing cause has to end the
    // test here.
    ASSERT_TRUE(e.cause());
    try {
      std::rethrow_exception(e.cause());
    } catch (const std::exception& cause) {
      EXPECT_THAT(cause.what(), StartsWith("meridane distributor request failed: "));
      EXPECT_THAT(e.what(), ::testing::EndsWith(cause.what()));
    }
  }
}

TEST_F(MeridaneOpenApiTest, ReadFailures) {
  struct Case {
    const char* name;
    std::string verb;
    FakeResponse answer;
    std::string message;
  };
  // The code in brackets comes from returnCode or else code, and the text from returnInfo or else
  // message, with a default that names the verb. An HTTP failure gets neither prefix nor code.
  const Case cases[] = {
      {"code and returnInfo", "pageQuery", FakeResponse::Json(R"({"returnCode":500,"returnInfo":"x"})"),
       "Page Query OpenAPI Failed [500]: x"},
      {"code only", "pageQuery", FakeResponse::Json(R"({"returnCode":"500"})"),
       "Page Query OpenAPI Failed [500]: meridane pageQuery failed"},
      {"code from code, message from message", "query", FakeResponse::Json(R"({"code":"E1","message":"m"})"),
       "Query OpenAPI Failed [E1]: m"},
      {"a failed read post is returned unchanged", "query", FakeResponse::Json("{}", 502),
       "meridane distributor returned HTTP 502"},
  };
  for (const Case& c : cases) {
    app_.ClearRequests();
    Script({c.answer});
    CliResult r = Run(c.verb, {"{}"});
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.err, Routed(c.message)) << c.name;
    EXPECT_EQ(RecordPosts().size(), 1u) << c.name;
  }
}

TEST_F(MeridaneOpenApiTest, LoginFailuresComeFirst) {
  Configure({{"platformMode", "meridane"}, {"mainAppUrl", app_.url()}, {"auth", {{"username", "amy"}}}});
  CliResult r = Run("create", {"{}"});
  EXPECT_EQ(r.err, Routed("meridane login requires auth.username and auth.password"));
  // The password is still missing, yet the message is about the address: mainAppUrl is checked
  // before the credentials.
  Configure({{"platformMode", "meridane"}, {"mainAppUrl", "ftp://x"}, {"auth", {{"username", "amy"}}}});
  r = Run("create", {"{}"});
  EXPECT_EQ(r.err, Routed("invalid meridane mainAppUrl \"ftp://x\""));
  EXPECT_EQ(app_.request_count(), 0u);
}

}  // namespace
}  // namespace vellora::test
