// Projects for the openapi commands: a solvane project whose API service is one fake server
// (its configuration holds the token, so loading it asks the platform nothing), and a meridane
// project whose main application is another fake that logs in, checks bindings and answers the
// record services from a script.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "config/cache.h"
#include "jsonx/writer.h"
#include "support/cli.h"
#include "support/env_guard.h"
#include "support/fake_server.h"
#include "support/temp_dir.h"

namespace vellora::test {

class OpenApiTest : public ::testing::Test {
 protected:
  static constexpr const char* kToken = "AT-config";

  OpenApiTest() { Configure(Env()); }

  // The active solvane environment; `apiSvc` ends in "/" on purpose.
  nlohmann::json Env() const { return {{"apiSvc", api_.url() + "/apisvc//"}, {"accessToken", kToken}}; }

  void Configure(const nlohmann::json& env) const {
    project_.WriteConfig(jsonx::MarshalIndent(nlohmann::json{{"use", "dev"}, {"dev", env}}));
  }

  // "vellora <verb> openapi <project> <args...>", run from the project folder.
  CliResult Run(const std::string& verb, std::vector<std::string> args) const {
    std::vector<std::string> words = {verb, "openapi", project_.path()};
    words.insert(words.end(), args.begin(), args.end());
    return RunCli(std::move(words), project_.path());
  }

  // What Run prints for a failed command, and the beginning of it up to the message's start.
  static std::string Routed(const std::string& message) { return RoutedPrefix(message) + "\n\n"; }
  static std::string RoutedPrefix(const std::string& start) {
    return "\n\u8bf7\u67e5\u770b\u5e2e\u52a9\uff1avellora --help " + start;
  }

  EnvGuard env_{{"VELLORA_ACCESS_TOKEN", "AT-env"},  // set to show that it is never read
                {"VELLORA_EXECUTION_MODE", std::nullopt},
                {"http_proxy", std::nullopt},
                {"HTTP_PROXY", std::nullopt}};
  FakeServer api_;
  TempProject project_;
};

// A meridane project; the main application answers the record services from `answers_` in order.
class MeridaneOpenApiTest : public OpenApiTest {
 protected:
  static constexpr const char* kDistributor = "/distributor.action";

  MeridaneOpenApiTest() {
    Configure({{"platformMode", "meridane"},
               {"mainAppUrl", app_.url() + "/"},
               {"auth", {{"username", "amy"}, {"password", "pw"}}}});
    app_.On("POST", kDistributor, [this](const RecordedRequest& r) { return Answer(r); });
  }

  void Script(std::vector<FakeResponse> answers) {
    std::lock_guard lock(mu_);
    answers_.assign(answers.begin(), answers.end());
  }

  // The serviceName of every request to the main application, in order.
  std::vector<std::string> Services() const {
    std::vector<std::string> names;
    for (const RecordedRequest& r : app_.requests()) names.push_back(Field(r, "serviceName"));
    return names;
  }

  // The record-service requests (neither login nor binding check).
  std::vector<RecordedRequest> RecordPosts() const {
    std::vector<RecordedRequest> got;
    for (const RecordedRequest& r : app_.requests()) {
      std::string service = Field(r, "serviceName");
      if (service != "clogin" && service != "isValidWithBinding") got.push_back(r);
    }
    return got;
  }

  static std::string Field(const RecordedRequest& r, const std::string& name) {
    for (const auto& [k, v] : r.FormParams()) {
      if (k == name) return v;
    }
    return "<absent>";
  }

  // The binding of the project's cached main-app session, "<none>" without one.
  std::string CachedBinding() const {
    config::MeridaneSession session = config::LoadMeridaneSession(project_.path());
    return session.found ? session.binding : "<none>";
  }

  int logins_ = 0;
  std::function<void()> on_record_post_;  // runs on the server's thread before the answer
  FakeServer app_;

 private:
  FakeResponse Answer(const RecordedRequest& r) {
    std::lock_guard lock(mu_);
    std::string service = Field(r, "serviceName");
    if (service == "clogin") {
      ++logins_;
      return FakeResponse::Json(R"({"result":true,"returnCode":"1","binding":"B)" + std::to_string(logins_) +
                                R"(","token":"T","userInfo":{"userId":"U1"}})");
    }
    if (service == "isValidWithBinding")
      return FakeResponse::Json(R"({"result":true,"data":{"isValid":true}})");
    if (on_record_post_) on_record_post_();
    if (answers_.empty()) return FakeResponse::Json(R"({"returnInfo":"unscripted"})", 500);
    FakeResponse next = answers_.front();
    answers_.pop_front();
    return next;
  }

  std::mutex mu_;
  std::deque<FakeResponse> answers_;
};

}  // namespace vellora::test
