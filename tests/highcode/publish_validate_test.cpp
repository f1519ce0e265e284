/*
 * Checks what a publish relies on around remote validation: how the answer's valid flag is read,
 * which version text is chosen, and how the validation request deals with a rejected token. The
 * first two are tables over plain functions. The last runs against a fake service, where the
 * number of requests sent matters as much as the error text.
 */
#include "highcode/publish_validate.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "base/error.h"
#include "jsonx/jsonx.h"
#include "modules/fixture.h"

namespace vellora::test {
namespace {

using nlohmann::json;

// A missing flag counts as valid, whether data is absent, a text or an empty object. Once the
// member is there, only true or the text "true" passes, trimmed and in either case: "TRUE " is
// valid, while 1 and null are not.
TEST(RemoteValidationDataValidTest, ValidFlag) {
  struct Case {
    const char* answer;
    bool valid;
  };
  const Case cases[] = {
      {R"({"success":true})", true},
      {R"({"data":"x"})", true},
      {R"({"data":{}})", true},
      {R"({"data":{"valid":true}})", true},
      {R"({"data":{"valid":false}})", false},
      {R"({"data":{"valid":"TRUE "}})", true},
      {R"({"data":{"valid":" false"}})", false},
      {R"({"data":{"valid":1}})", false},
      {R"({"data":{"valid":0}})", false},
      {R"({"data":{"valid":null}})", false},
      {"null", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(highcode::RemoteValidationDataValid(jsonx::Parse(c.answer)), c.valid) << c.answer;
  }
}

// A new record gets "3" whatever the config and the detail say. For an existing one a detail that
// was read decides alone: without a version it gives "2", even with "9" in the config. Only with
// no detail does the local config count, where a blank version falls through to Version and " 5 "
// becomes "5".
TEST(HighCodePublishVersionTest, VersionRule) {
  struct Case {
    const char* name;
    const char* config;
    const char* detail;  // nullptr: no detail read
    bool exists;
    std::string version;
  };
  const Case cases[] = {
      {"new record", R"({"version":"9"})", R"({"data":{"version":"8"}})", false, "3"},
      {"detail version", "{}", R"({"data":{"record":{"version":7}}})", true, "7"},
      {"detail without version", R"({"version":"9"})", R"({"data":{}})", true, "2"},
      {"local version", R"({"version":" ","Version":" 5 "})", nullptr, true, "5"},
      {"local <nil>", R"({"version":"<nil>"})", nullptr, true, ""},
      {"nothing", "{}", nullptr, true, ""},
  };
  for (const Case& c : cases) {
    // A null pointer means that no detail was read, which differs from a detail without a version.
    // The value is a local so that it outlives the call that gets its address.
    json detail = c.detail != nullptr ? jsonx::Parse(c.detail) : json();
    EXPECT_EQ(highcode::HighCodePublishVersion(jsonx::Parse(c.config),
                                               c.detail != nullptr ? &detail : nullptr, c.exists),
              c.version)
        << c.name;
  }
}

class RemoteValidationTest : public ModulesTest {};

// Meridane projects are refused before any request; a rejected token is renewed once, unless
// the token comes from the environment.
TEST_F(RemoteValidationTest, SetupServiceValidation) {
  const json body = {{"name", "T"}};
  json answer;
  try {
    highcode::ValidateRemoteCustomCode(project_.path(), config::Config(json{{"platformMode", "meridane"}}),
                                       "timer", "/v", body, answer);
    // Without this a call that throws nothing would pass unnoticed.
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(),
                 "remote timer validation is not yet supported for platformMode=meridane; no Solvane "
                 "setup-svc/api-svc fallback is allowed");
  }
  EXPECT_EQ(fake_.request_count(), 0u);

  // The base ends with a slash and the path begins with one; the request must still arrive at
  // /setup/v.
  const config::Config cfg(json{{"setupSvc", fake_.url() + "/setup/"}, {"accessToken", "AT0"}});
  fake_.On("POST", "/setup/v", FakeResponse::Json(R"({"code":401,"msg":"token expired"})"));
  EnvGuard env{{"VELLORA_ACCESS_TOKEN", "ENV"}};
  try {
    highcode::ValidateRemoteCustomCode(project_.path(), cfg, "timer", "/v", body, answer);
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    // rfind with position 0 can match only at the start, so this tests a prefix and leaves the
    // rest of the message open.
    EXPECT_EQ(std::string(e.what()).rfind("Vellora accessToken was rejected by the target service, but "
                                          "VELLORA_ACCESS_TOKEN is explicitly set",
                                          0),
              0u)
        << e.what();
  }
  // The answer is handed back even though the call throws.
  EXPECT_EQ(answer, jsonx::Parse(R"({"code":401,"msg":"token expired"})"));
  EXPECT_EQ(ServiceRequests().size(), 1u);
  EXPECT_EQ(TokenRequests(), 0u);
}

// A rejection counts in a successful answer's status and message members: renewed once and sent
// once more with the new token. Token text that only stands in the answer's content (an echoed
// source) is a validation failure like any other, and nothing is sent twice.
TEST_F(RemoteValidationTest, RenewsOnlyForARejectionInTheStatusMembers) {
  struct Case {
    const char* name;
    const char* first;  // the first answer; the second one, if any, is a pass
    size_t sent;
    size_t renewals;
    const char* error;  // "" when the validation passes
  };
  const Case cases[] = {
      {"rejection in msg", R"({"code":401,"msg":"token expired"})", 2, 1, ""},
      {"token text in the echoed source", R"({"code":500,"msg":"bad","data":{"source":"// token expired"}})",
       1, 0,
       "Remote timer validation failed: bad; responseBody="
       "{\"code\":500,\"data\":{\"source\":\"// token expired\"},\"msg\":\"bad\"}"},
  };
  const config::Config cfg(json{{"setupSvc", fake_.url() + "/setup/"}, {"accessToken", "AT0"}});
  for (const Case& c : cases) {
    // The counts below are for one case only.
    fake_.ClearRequests();
    // The queued answer serves the first request and the standing route the next. A wrong second
    // send would therefore pass, and show as an empty error.
    fake_.Enqueue("POST", "/setup/v", FakeResponse::Json(c.first));
    fake_.On("POST", "/setup/v", FakeResponse::Json(R"({"code":200,"data":{"valid":true}})"));
    json answer;
    std::string error;
    try {
      highcode::ValidateRemoteCustomCode(project_.path(), cfg, "timer", "/v", {{"name", "T"}}, answer);
    } catch (const Error& e) {
      error = e.what();
    }
    // The text stays empty when nothing was thrown, which is how a pass is told.
    EXPECT_EQ(error, c.error) << c.name;
    const std::vector<RecordedRequest> sent = ServiceRequests();
    // This has to stop the test on a mismatch, because sent[1] is read below.
    ASSERT_EQ(sent.size(), c.sent) << c.name;
    EXPECT_EQ(TokenRequests(), c.renewals) << c.name;
    if (c.sent == 2) {
      // The repeat must carry the renewed token, not the AT0 of the config.
      EXPECT_EQ(sent[1].headers.Get("accessToken"), "AT1") << c.name;
    }
  }
}

}  // namespace
}  // namespace vellora::test
