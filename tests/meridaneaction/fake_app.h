// A fake meridane main application for the Action client tests: the distributor login (a fresh
// binding and session cookie per login, counted) and Action pages scripted per test.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/clock.h"
#include "config/config.h"
#include "support/env_guard.h"
#include "support/fake_server.h"
#include "support/temp_dir.h"

namespace vellora::test {

inline constexpr const char* kDistributor = "/distributor.action";

class MainAppTest : public ::testing::Test {
 protected:
  MainAppTest() {
    app_.On("POST", kDistributor, [this](const RecordedRequest&) {
      int n = ++logins_;
      std::string binding = "BIND" + std::to_string(n);
      return FakeResponse::Json(R"({"result":true,"returnCode":"1","binding":")" + binding +
                                R"(","token":"TOK","userInfo":{"userId":"U1"}})")
          .WithHeader("Set-Cookie", "JSESSIONID=S" + std::to_string(n) + "; Path=/");
    });
    project_.WriteConfig(nlohmann::json({{"use", "prod"},
                                         {"prod",
                                          {{"platformMode", "meridane"},
                                           {"mainAppUrl", app_.url() + "/"},
                                           {"auth", {{"username", "amy"}, {"password", "pw"}}}}}})
                             .dump());
  }

  config::Config Settings() const { return config::Load(project_.path()); }
  size_t Logins() const { return app_.RequestsTo("POST", kDistributor).size(); }

  // The requests that reached anything but the distributor.
  std::vector<RecordedRequest> ActionRequests() const {
    std::vector<RecordedRequest> out;
    for (RecordedRequest& r : app_.requests()) {
      if (r.path != kDistributor) out.push_back(std::move(r));
    }
    return out;
  }

  // The first value of `name` in a form body, "" when absent.
  static std::string FormValue(const RecordedRequest& r, std::string_view name) {
    for (const auto& [k, v] : r.FormParams()) {
      if (k == name) return v;
    }
    return "";
  }

  EnvGuard env_{{"HTTP_PROXY", std::nullopt}, {"http_proxy", std::nullopt}};
  // Stands still from the start: a publish whose id stays unresolved waits seconds between its
  // look-ups, and under a fixed clock those waits move the clock on instead of passing.
  base::ScopedClockOverride clock_{base::Now()};
  FakeServer app_;
  TempProject project_;
  std::atomic<int> logins_{0};
};

// The message of the vellora::Error that `f` throws, or "" when it throws none.
template <class F>
std::string ErrorOf(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

}  // namespace vellora::test
