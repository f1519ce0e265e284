// A solvane project whose setup service (the fake server under /setup) answers the trigger
// paths from per-test tables.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fixture.h"

namespace vellora::test {

class TriggerTest : public HighcodeTest {
 protected:
  static constexpr const char* kList = "/setup/api/triggerSetup/getTriggerByCondition";
  static constexpr const char* kDetail = "/setup/api/trigger/newobjtrigger";
  static constexpr const char* kDelete = "/setup/api/triggerSetup/deleteTrigger";
  static constexpr const char* kSave = "/setup/api/triggerSetup/saveTrigger";
  static constexpr const char* kValidate = "/setup/api/trigger/validate";

  void Answer(const char* path, const nlohmann::json& answer) {
    fake_.On("POST", path, FakeResponse::Json(answer.dump()));
  }

  // The decoded bodies of the requests to `path`, in order.
  std::vector<nlohmann::json> Bodies(const char* path) const {
    std::vector<nlohmann::json> bodies;
    for (const RecordedRequest& r : fake_.RequestsTo("POST", path))
      bodies.push_back(nlohmann::json::parse(r.body));
    return bodies;
  }

  // Runs `words` ("P" for the project path) in the project; expects exit status 1, nothing on
  // standard output and the routed `error` on standard error, whatever was sent.
  void ExpectFails(const std::vector<std::string>& words, const std::string& error) {
    CliResult r = RunCli(Words(words), project_.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, Routed(error));
  }

  // The paths of the service requests, in order.
  std::vector<std::string> Paths() const {
    std::vector<std::string> paths;
    for (const RecordedRequest& r : ServiceRequests()) paths.push_back(r.path);
    return paths;
  }
};

}  // namespace vellora::test
