// Server text that reaches a message (a business failure, a status body, a refusal, a receipt, an
// echoed responseBody) never shows a credential the server wrote into it, in any of the forms the
// pattern set knows, even one the process never learned.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "config/credentials.h"
#include "highcode/result_rules.h"
#include "highcode/triggers/request.h"
#include "meridane/remote_error.h"
#include "meridaneaction/client.h"
#include "pages/custom_page_wire.h"
#include "scan/online.h"
#include "support/cli.h"
#include "support/env_guard.h"
#include "support/fake_server.h"
#include "support/temp_dir.h"

namespace vellora::test {
namespace {

using nlohmann::json;

// Unregistered credentials, each written in one form into every answer.
const std::vector<std::string> kServerSecrets = {"XYZ-LONG-TOKEN-1", "AT-SECRET-2",     "PW-SECRET-3",
                                                 "BND-SECRET-4",     "BEARER-SECRET-5", "RT-SECRET-6",
                                                 "PK-SECRET-7",      "CK-SECRET-8"};

const std::string kSecretText =
    "rejected token=XYZ-LONG-TOKEN-1 accessToken=AT-SECRET-2 password=PW-SECRET-3 binding=BND-SECRET-4\n"
    "Authorization: Bearer BEARER-SECRET-5\nCookie: JSESSIONID=CK-SECRET-8\n"
    R"({"refreshToken":"RT-SECRET-6","privateKey":"PK-SECRET-7"})";

// A failure in the shape every family reads, with the secrets in its message members and in
// members beside them (which an echoed responseBody shows).
std::string FailureAnswer() {
  return json({{"result", false},
               {"success", false},
               {"code", "500"},
               {"returnCode", "9"},
               {"returnInfo", kSecretText},
               {"msg", kSecretText},
               {"message", kSecretText},
               {"echo", {{"password", "PW-SECRET-3"}, {"refreshToken", "RT-SECRET-6"}}}})
      .dump();
}

class ServerTextMessagesTest : public ::testing::Test {
 protected:
  void Solvane(const std::string& token) const {
    project_.WriteConfig(json({{"use", "dev"},
                               {"dev",
                                {{"setupSvc", fake_.url() + "/setup"},
                                 {"apiSvc", fake_.url() + "/apisvc"},
                                 {"baseUrl", fake_.url()},
                                 {"accessToken", token},
                                 {"username", "amy"},
                                 {"safetyMark", "SM"},
                                 {"clientId", "CID"},
                                 {"openSecretKey", "OSK"},
                                 {"orgId", 7}}}})
                             .dump());
  }

  void Meridane() const {
    project_.WriteConfig(json({{"use", "dev"},
                               {"dev",
                                {{"platformMode", "meridane"},
                                 {"mainAppUrl", fake_.url()},
                                 {"auth", {{"username", "amy"}, {"password", "pw"}}}}}})
                             .dump());
  }

  std::vector<std::string> Shown(const CliResult& r) const {
    std::vector<std::string> found;
    for (const std::string& s : kServerSecrets) {
      if ((r.out + r.err).find(s) != std::string::npos) found.push_back(s);
    }
    return found;
  }

  EnvGuard env_ = ServiceVariablesUnset();
  FakeServer fake_;
  config::ScopedDeveloperAPIBaseForTesting default_base_{fake_.url()};
  TempProject project_;
};

TEST_F(ServerTextMessagesTest, NoFamilyShowsACredentialFromServerText) {
  struct Case {
    const char* name;
    bool meridane;
    std::string token;  // the solvane access token; "" asks the token service
    int status;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"token service refusal, platform doctor", false, "", 401, {"doctor", "platform", "."}},
      {"token service refusal, provider doctor", false, "", 200, {"doctor", "provider", "."}},
      {"status body of a module command", false, "AT", 500, {"get", "role", "."}},
      {"openapi query failure",
       false,
       "AT",
       200,
       {"query", "openapi", ".", R"({"objectApiName":"Account"})"}},
      {"trigger list failure", false, "AT", 200, {"get", "trigger", "."}},
      {"echoed responseBody of a custom page",
       false,
       "AT",
       200,
       {"create", "customPage", ".", R"({"pageApi":"p","pageLabel":"L"})"}},
      {"meridane login refusal", true, "", 200, {"doctor", "platform", "."}},
  };
  for (const Case& c : cases) {
    fake_.ClearRoutes();
    fake_.On("*", "*", FakeResponse::Json(FailureAnswer(), c.status));
    if (c.meridane) {
      Meridane();
    } else {
      Solvane(c.token);
    }
    std::vector<std::string> words = c.words;
    words[2] = project_.path();
    CliResult r = RunCli(words, project_.path());
    EXPECT_NE(fake_.request_count(), 0u) << c.name;
    EXPECT_EQ(Shown(r), std::vector<std::string>{}) << c.name << "\n" << r;
    // Standard output writes the "<" and ">" of its JSON as \u003c and \u003e.
    EXPECT_NE((r.out + r.err).find("redacted"), std::string::npos) << c.name << ": the text was shown\n" << r;
  }
}

// The message builders of the families whose failures take more than one request to reach:
// the class save and timer validation failures, the trigger list failure, a custom page's
// echoed responseBody, the meridane refusals, the online scan's business failure, a receipt.
TEST(ServerTextMessageBuildersTest, NoneShowsACredential) {
  const json answer = json::parse(FailureAnswer());
  const json trigger_answer = {{"code", "E"}, {"token", "XYZ-LONG-TOKEN-1"}, {"msg", kSecretText}};
  struct Case {
    const char* name;
    std::string message;
  };
  const Case cases[] = {
      {"class save failure", highcode::VelloraResponseFailure(answer)},
      {"timer validation failure",
       highcode::ResponseFailureError("Vellora timer save failed", answer).what()},
      {"trigger list failure", highcode::TriggerFailure("List Trigger Failed", trigger_answer).what()},
      {"custom page failure",
       pages::VelloraFailure("Create CustomPage Failed", answer, answer["msg"]).what()},
      {"meridane refusal", meridane::RemoteError("login", "9 token=XYZ-LONG-TOKEN-1", kSecretText).what()},
      {"online scan failure", scan::OnlineHighCodeResponseError(answer)},
      {"receipt content", meridaneaction::SanitizeResponseContent(kSecretText)},
  };
  for (const Case& c : cases) {
    for (const std::string& secret : kServerSecrets)
      EXPECT_EQ(c.message.find(secret), std::string::npos) << c.name << " shows " << secret << ":\n"
                                                           << c.message;
    EXPECT_TRUE(c.message.find("<redacted>") != std::string::npos ||
                c.message.find("[REDACTED]") != std::string::npos)
        << c.name << ": " << c.message;
  }
}

TEST_F(ServerTextMessagesTest, AReceiptShowsNoCredentialFromTheAnswer) {
  Meridane();
  fake_.On("POST", "/distributor.action",
           FakeResponse::Json(R"({"result":true,"returnCode":"1","binding":"session-binding-10"})"));
  fake_.On("POST", "/staticResource.action", FakeResponse::Text(kSecretText));
  CliResult r = RunCli({"get", "staticResource", project_.path()}, project_.path());
  EXPECT_EQ(r.status, 0) << r;
  EXPECT_EQ(Shown(r), std::vector<std::string>{}) << r;
  EXPECT_NE(r.out.find("Authorization: Bearer [REDACTED]"), std::string::npos) << r;
}

}  // namespace
}  // namespace vellora::test
