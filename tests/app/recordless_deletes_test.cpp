// A delete, purge or deactivate whose member naming the record is missing, empty or blank, on every
// road of the usage that can send one (the module commands, plan, mutate, the shortcuts), in the
// shipped build and in the vador build: refused with exit status 1 before any request.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cli/distribution.h"
#include "support/cli.h"
#include "support/env_guard.h"
#include "support/fake_server.h"
#include "support/solvane_env.h"
#include "support/temp_dir.h"

namespace vellora {
namespace {

using test::CliResult;
using test::FakeResponse;

class RecordlessDeletesTest : public ::testing::Test {
 protected:
  inline static const cli::Distribution kVadorBuild = {"vl-fernhollow-vador", "-vador", "vador", "vador"};

  void SetUp() override {
    nlohmann::json env = test::CompleteSolvaneEnv(server_.url());
    env["metadataService"] = {{"url", server_.url()}};
    env["metadataServiceAccessToken"] = "MST";
    project_.WriteConfig(nlohmann::json{{"use", "dev"}, {"dev", env}}.dump());
    server_.On("*", "*", FakeResponse::Json(R"({"code":"200","success":true,"id":"P1"})"));
  }

  // Runs `words` in the project, "P" standing for its path.
  CliResult Run(std::vector<std::string> words) const {
    for (std::string& word : words) {
      if (word == "P") word = project_.path();
    }
    return test::RunCli(std::move(words), project_.path());
  }

  test::FakeServer server_;
  test::TempProject project_{"vellora-recordless-*"};
  test::EnvGuard env_{{"VELLORA_EXECUTION_MODE", std::nullopt},
                      {"VELLORA_METADATA_SERVICE_URL", std::nullopt},
                      {"VELLORA_ACCESS_TOKEN", std::nullopt},
                      {"VELLORA_METADATA_SERVICE_ACCESS_TOKEN", std::nullopt}};
};

TEST_F(RecordlessDeletesTest, ADeleteThatNamesNoRecordIsRefusedBeforeAnyRequest) {
  struct Case {
    const char* name;
    std::vector<std::string> words;
    // The refusal in the shipped build and in the vador build.
    std::string shipped;
    std::string vador;
  };
  const std::string plan = "vellora plan vador: a ";
  const std::string mutate = "vellora mutate vador: a ";
  // The shipped build has no MetadataService verbs: they are refused before anything else.
  const std::string unavailable = "MetadataService command is unavailable with selected provider uiapi; set "
                                  "executionMode=vador only when a compatible MetadataService is configured";
  const std::string role_post = "refused to post /setup/api/role/deleteRole: the JSON body names no record ";
  const std::vector<Case> cases = {
      // The member that names the record is blank, whatever it is called.
      {"delete role by a blank roleId",
       {"delete", "role", "P", R"({"roleId":""})"},
       role_post + R"((give a non-blank "roleId"))",
       plan + R"(delete request must name its record (give a non-blank "roleId"))"},
      {"delete role by a blank id beside a name",
       {"delete", "role", "P", R"({"id":"  ","name":"Sales"})"},
       role_post + R"((give a non-blank "id"))",
       plan + R"(delete request must name its record (give a non-blank "id"))"},
      // One id that names the object does not make up for the blank one that names the field.
      {"delete fields with a blank field id",
       {"delete", "fields", "P", R"({"id":"","objectId":"Account"})"},
       "refused to post /setup/api/fieldSetup/deleteFieldCompletely: the JSON body names no record "
       R"((give a non-blank "id"))",
       plan + R"(delete request must name its record (give a non-blank "id"))"},
      {"delete profile by an empty list of ids",
       {"delete", "profile", "P", R"({"ids":[]})"},
       "refused to post /setup/api/profile/delProfile: the JSON body names no record "
       R"((give a non-blank "ids"))",
       // The vador shortcut resolves one profile first: a selector without one is refused.
       "vellora delete profile <projectPath> <id-or-name-or-apiName>: profile selector JSON must contain id, "
       "profileId, apiName, profilename, profileName, or name"},
      {"deactivate user by a blank userId",
       {"deactivate", "user", "P", R"({"userId":" "})"},
       R"(vellora deactivate user: the JSON body names no user (give "id"))",
       R"(vellora deactivate user: the JSON body names no user (give "id"))"},
      // The MetadataService verbs, whatever the domain.
      {"mutate delete of a role by a blank roleId",
       {"mutate", "vador", "P", R"({"domain":"roles","operation":"delete","spec":{"roleId":""}})"},
       unavailable,
       mutate + R"(delete request must name its record (give a non-blank "roleId"))"},
      {"mutate delete of a field in its three-word form",
       {"mutate", "vador", "P", "fields", "delete", R"({"objectId":"Account","fieldId":" "})"},
       unavailable,
       mutate + R"(delete request must name its record (give a non-blank "fieldId"))"},
      {"physical purge of a blank objectId",
       {"plan", "vador", "P", "objects", R"({"objectId":""})", "physical-purge"},
       unavailable,
       plan + R"(physical-purge request must name its record (give a non-blank "objectId"))"},
      {"deactivate plan with nothing but a flag",
       {"plan", "vador", "P", "currencies", R"({"isActive":false})", "deactivate"},
       unavailable,
       plan + R"(deactivate request must name its record (give a non-blank "id"))"},
      // A domain that names its records by selectors: a blank one names nothing.
      {"delete plan of a lookup filter by blank selectors",
       {"plan", "vador", "P", "lookup-filters", R"({"object":"Account","field":"  "})", "delete"},
       unavailable,
       plan + R"(delete request must name its record (give a non-blank "field"))"},
  };
  for (const bool vador : {false, true}) {
    std::optional<cli::ScopedDistributionOverride> build;
    if (vador) build.emplace(kVadorBuild);
    for (const Case& c : cases) {
      const std::string& message = vador ? c.vador : c.shipped;
      SCOPED_TRACE(std::string(c.name) + (vador ? " (vador build)" : " (shipped build)"));
      server_.ClearRequests();
      const CliResult r = Run(c.words);
      EXPECT_EQ(r.status, 1) << r;
      EXPECT_EQ(r.out, "") << r;
      EXPECT_NE(r.err.find(message + "\n"), std::string::npos) << message << "\n" << r;
      EXPECT_EQ(server_.request_count(), 0u) << r;
    }
  }
}

// The same records named: the request goes out, once.
TEST_F(RecordlessDeletesTest, ADeleteThatNamesItsRecordIsSent) {
  const cli::ScopedDistributionOverride vador(kVadorBuild);
  for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
           {"mutate", "vador", "P", R"({"domain":"roles","operation":"delete","spec":{"roleId":"r1"}})"},
           {"plan", "vador", "P", "objects", R"({"objectId":"o1"})", "physical-purge"},
           {"plan", "vador", "P", "lookup-filters", R"({"object":"Account","field":"f1"})", "delete"},
           {"delete", "role", "P", R"({"roleId":"r1","name":""})"}}) {
    server_.ClearRequests();
    const CliResult r = Run(words);
    EXPECT_EQ(r.status, 0) << words[3] << "\n" << r;
    EXPECT_EQ(server_.request_count(), 1u) << words[3];
  }
}

}  // namespace
}  // namespace vellora
