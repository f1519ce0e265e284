// Credentials never leave the process: whole commands against a server that echoes every request
// it receives (its address, headers and body) in its answer, in a project whose every credential
// is a distinct value and whose addresses carry a user and a password.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/files.h"
#include "config/credentials.h"
#include "support/cli.h"
#include "support/env_guard.h"
#include "support/fake_server.h"
#include "support/temp_dir.h"

namespace vellora::test {
namespace {

using nlohmann::json;

const std::vector<std::string> kCredentials = {"access-token-0001", "secret-key-0002",  "plugin-token-0003",
                                               "safety-mark-0004",  "open-secret-0005", "auth-password-06",
                                               "url-password-0007", "env-token-0008",   "answer-token-0009"};

// The request as the echoing server saw it, as JSON text.
std::string Echo(const RecordedRequest& r) {
  json headers = json::object();
  for (const auto& [name, value] : r.headers.entries()) headers[name] = value;
  return json({{"path", r.path}, {"query", r.query}, {"headers", headers}, {"body", r.body}}).dump();
}

class CredentialLeakTest : public ::testing::Test {
 protected:
  void SetUp() override { Echoing(500); }

  // Every request is answered with its echo and `status`; the token service grants
  // "answer-token-0009" together with the echo of its request.
  void Echoing(int status) {
    fake_.ClearRoutes();
    fake_.On("*", "*", [status](const RecordedRequest& r) {
      if (r.path == "/apisvc/api/cauth/token")
        return FakeResponse::Json(R"({"result":true,"data":{"accessToken":"answer-token-0009"},"echo":)" +
                                  Echo(r) + "}");
      return FakeResponse::Json(R"({"code":500,"msg":)" + json(Echo(r)).dump() + ",\"echo\":" + Echo(r) + "}",
                                status);
    });
  }

  // A solvane project; the setup service's address carries "robot:url-password-0007@".
  void Solvane(json extra = json::object()) const {
    const std::string host = fake_.url().substr(std::string("http://").size());
    json env = {{"setupSvc", "http://robot:url-password-0007@" + host + "/setup"},
                {"apiSvc", fake_.url() + "/apisvc"},
                {"baseUrl", fake_.url()},
                {"accessToken", "access-token-0001"},
                {"secretKey", "secret-key-0002"},
                {"pluginToken", "plugin-token-0003"},
                {"safetyMark", "safety-mark-0004"},
                {"openSecretKey", "open-secret-0005"},
                {"username", "amy"},
                {"clientId", "CID"},
                {"orgId", 1234567}};
    env.update(extra);
    project_.WriteConfig(json({{"use", "dev"}, {"dev", env}}).dump());
  }

  void Meridane() const {
    project_.WriteConfig(json({{"use", "dev"},
                               {"dev",
                                {{"platformMode", "meridane"},
                                 {"mainAppUrl", fake_.url()},
                                 {"auth", {{"username", "amy"}, {"password", "auth-password-06"}}}}}})
                             .dump());
  }

  CliResult Run(std::vector<std::string> words) const { return RunCli(std::move(words), project_.path()); }

  // Every credential found in the command's output or in a file it left in the project.
  std::vector<std::string> Leaks(const CliResult& r) const {
    std::string seen = r.out + r.err;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(project_.path())) {
      const std::string name = entry.path().filename().string();
      // The two files whose job is to hold credentials.
      if (!entry.is_regular_file() || name == ".vellora-cache.json" || name == "vellora-cli.config.json")
        continue;
      seen += base::ReadFile(entry.path().string());
    }
    std::vector<std::string> found;
    for (const std::string& c : kCredentials) {
      if (seen.find(c) != std::string::npos) found.push_back(c);
    }
    return found;
  }

  EnvGuard env_ = ServiceVariablesUnset();
  FakeServer fake_;
  config::ScopedDeveloperAPIBaseForTesting default_base_{fake_.url()};
  TempProject project_;
};

TEST_F(CredentialLeakTest, EchoedCredentialsNeverReachTheOutput) {
  struct Case {
    const char* name;
    int status;
    json extra;  // added to the solvane environment
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"module command, refused", 500, json::object(), {"get", "role", "."}},
      {"module command, printed", 200, json::object(), {"get", "role", "."}},
      {"token service refusal", 401, {{"accessToken", ""}}, {"get", "role", "."}},
      {"token granted, answer echoed", 200, {{"accessToken", ""}}, {"get", "role", "."}},
      {"platform doctor", 500, {{"accessToken", ""}}, {"doctor", "platform", "."}},
      {"configuration shown", 200, json::object(), {"get", "config", "."}},
      {"openapi query", 500, json::object(), {"query", "openapi", ".", R"({"objectApiName":"Account"})"}},
  };
  for (const Case& c : cases) {
    Echoing(c.status);
    Solvane(c.extra);
    base::RemoveAll(project_.Path(".vellora-cache.json"));
    CliResult r = Run(c.words);
    EXPECT_EQ(Leaks(r), std::vector<std::string>{}) << c.name << "\n" << r;
    EXPECT_NE(fake_.request_count(), 0u) << c.name << ": the server was reached";
  }
}

TEST_F(CredentialLeakTest, TokenVariablesAndMeridaneLoginsAreKeptOutToo) {
  {
    EnvGuard token{{"VELLORA_ACCESS_TOKEN", "env-token-0008"}};
    Solvane();
    CliResult r = Run({"get", "role", "."});
    EXPECT_EQ(r.status, 1) << r;
    EXPECT_EQ(Leaks(r), std::vector<std::string>{}) << r;
  }
  Meridane();
  fake_.ClearRoutes();
  fake_.On("POST", "*", [](const RecordedRequest& r) {
    return FakeResponse::Json(R"({"result":false,"returnCode":"9","returnInfo":)" + json(Echo(r)).dump() +
                              "}");
  });
  CliResult r = Run({"doctor", "platform", "."});
  EXPECT_EQ(r.status, 1) << r;
  EXPECT_EQ(Leaks(r), std::vector<std::string>{}) << r;
}

TEST_F(CredentialLeakTest, AFileDownloadedFromAnEchoingServerKeepsNoCredential) {
  Meridane();
  fake_.ClearRoutes();
  fake_.On("POST", "/distributor.action", [](const RecordedRequest& r) {
    if (r.body.find("clogin") != std::string::npos)
      return FakeResponse::Json(
          R"({"result":true,"returnCode":"1","binding":"session-binding-10","token":"T"})");
    return FakeResponse::Json(R"({"result":true,"data":{"isValid":true}})");
  });
  fake_.On("GET", "/staticResource.action",
           [](const RecordedRequest& r) { return FakeResponse::Text(Echo(r)); });
  CliResult r = Run({"pull", "staticResource", ".", "r1", "out.txt"});
  EXPECT_EQ(r.status, 0) << r;
  EXPECT_NE(project_.Read("out.txt").find("<redacted>"), std::string::npos) << "the echo was written";
  EXPECT_EQ(Leaks(r), std::vector<std::string>{}) << r;
}

TEST_F(CredentialLeakTest, AddressesInTransportErrorsLoseTheirUserInformation) {
  project_.WriteConfig(json({{"use", "dev"},
                             {"dev",
                              {{"setupSvc", "http://robot:url-password-0007@127.0.0.1:9/setup"},
                               {"accessToken", "access-token-0001"}}}})
                           .dump());
  CliResult r = Run({"get", "role", "."});
  EXPECT_EQ(r.status, 1) << r;
  EXPECT_NE(r.err.find("\"http://127.0.0.1:9/setup/"), std::string::npos) << r;
  EXPECT_EQ(r.err.find("robot"), std::string::npos) << r;
  EXPECT_EQ(Leaks(r), std::vector<std::string>{}) << r;
}

TEST_F(CredentialLeakTest, HeaderValuesThatWouldBreakTheRequestAreRefusedBeforeIt) {
  struct Case {
    const char* name;
    std::string configured_token;
    std::string answered_token;
  };
  const Case cases[] = {
      {"configured token with CR LF", "AT\r\nx-evil: 1", ""},
      {"configured token with NUL", std::string("AT\0x", 4), ""},
      {"token answer with LF", "", "AT\nx-evil: 1"},
  };
  for (const Case& c : cases) {
    fake_.ClearRoutes();
    fake_.ClearRequests();
    fake_.On(
        "POST", "/apisvc/api/cauth/token",
        FakeResponse::Json(json({{"result", true}, {"data", {{"accessToken", c.answered_token}}}}).dump()));
    Solvane({{"accessToken", c.configured_token}});
    base::RemoveAll(project_.Path(".vellora-cache.json"));
    CliResult r = Run({"get", "role", "."});
    EXPECT_EQ(r.status, 1) << c.name << "\n" << r;
    EXPECT_NE(r.err.find("line break (CR or LF) or NUL"), std::string::npos) << c.name << "\n" << r;
    EXPECT_EQ(fake_.RequestsTo("POST", "/setup/api/role/queryRole").size(), 0u) << c.name;
    EXPECT_FALSE(project_.Exists(".vellora-cache.json")) << c.name << ": a refused token is not cached";
  }
}

TEST_F(CredentialLeakTest, ServerTextCannotDriveTheTerminal) {
  fake_.ClearRoutes();
  fake_.On("*", "*", FakeResponse::Text("\x1b]0;owned\x07\x1b[2J\r", 500));
  Solvane();
  CliResult r = Run({"get", "role", "."});
  EXPECT_EQ(r.status, 1) << r;
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r;
  EXPECT_EQ(r.err.find('\r'), std::string::npos) << r;
  EXPECT_NE(r.err.find("\\x1b]0;owned\\a\\x1b[2J\\r"), std::string::npos) << r;
}

}  // namespace
}  // namespace vellora::test
