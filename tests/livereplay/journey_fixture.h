// The live replay journey's world: an empty project (its configuration naming a loopback
// MetadataService, the parity matrix, replay test evidence and test sources the contract checks,
// and the MDS_ variables of a real metadata database) and a fake MetadataService that plans,
// applies and reports, for every catalog operation, changes that prove the operation's required
// tables and runtime effects. Printed commands run through PrintedCommandRunner in the project.
#pragma once

#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "capture_fixture.h"
#include "livereplay/contract/catalog.h"
#include "parity_fixture.h"
#include "printed_commands.h"

namespace vellora::test {

class LiveReplayJourneyTest : public LiveReplayCaptureTest {
 protected:
  LiveReplayJourneyTest() : runner_(project_.path()) {
    RealDatasource();
    ParityFixture::Matching().WriteAll(project_);
    for (const auto& row : livereplay::contract::CatalogDomains()) domains_[row.domain] = row;
    mds_.On("GET", "/actuator/health", FakeResponse::Json(R"({"status":"UP"})"));
    mds_.On("GET", "/metadata/v1/scans/standard-catalog", FakeResponse::Json(R"({"mode":"catalog-live"})"));
    mds_.On("POST", "/metadata/v1/scans/field-map", FakeResponse::Json(R"({"mode":"field-map-live"})"));
    mds_.On("POST", "/metadata/v1/plans", [this](const RecordedRequest& r) { return Plan(r); });
    mds_.On("*", "*", [this](const RecordedRequest& r) { return Other(r); });
  }

  // `vellora <words>` in the project, as a printed line would run.
  nlohmann::json Stage(const std::string& line) {
    PrintedCommandRunner::Outcome o = runner_.Run(line);
    EXPECT_TRUE(o.ok) << line << "\n" << o.error;
    nlohmann::json out = nlohmann::json::parse(o.out, nullptr, false);
    return out.is_discarded() ? nlohmann::json() : out;
  }

  PrintedCommandRunner runner_;

 private:
  // A plan per domain and operation, its id naming both.
  FakeResponse Plan(const RecordedRequest& r) {
    nlohmann::json body = nlohmann::json::parse(r.body, nullptr, false);
    const std::string domain = body.value("domain", "");
    const std::string op = body.value("operation", "");
    std::lock_guard lock(mu_);
    const std::string id = "plan-" + std::to_string(plans_.size() + 1);
    plans_[id] = {domain, op};
    return FakeResponse::Json(nlohmann::json{{"planId", id}}.dump());
  }

  // ":apply" of a plan answers its operation id; an operation's changes prove the domain's
  // required tables (one inserted row each) and runtime effects (a side effect each).
  FakeResponse Other(const RecordedRequest& r) {
    const std::string plans = "/metadata/v1/plans/";
    const std::string operations = "/metadata/v1/operations/";
    std::lock_guard lock(mu_);
    if (r.method == "POST" && r.path.starts_with(plans) && r.path.ends_with(":apply")) {
      std::string id = r.path.substr(plans.size(), r.path.size() - plans.size() - 6);
      return FakeResponse::Json(nlohmann::json{{"operationId", "op-" + id}, {"status", "VERIFIED"}}.dump());
    }
    if (r.method == "GET" && r.path.starts_with(operations) && r.path.ends_with("/changes")) {
      std::string op_id = r.path.substr(operations.size(), r.path.size() - operations.size() - 8);
      auto plan = plans_.find(op_id.starts_with("op-") ? op_id.substr(3) : op_id);
      if (plan == plans_.end()) return FakeResponse::Json(R"({"error":"unknown operation"})", 404);
      const auto& row = domains_.at(plan->second.first);
      nlohmann::json changes = nlohmann::json::array();
      int n = 0;
      for (const std::string& table : row.requiredTables) {
        changes.push_back({{"tableName", table},
                           {"mutationType", "insert"},
                           {"after", {{"id", ++n}, {"name", plan->second.first + "-" + plan->second.second}}}});
      }
      for (const std::string& effect : row.runtimeEffects) {
        changes.push_back({{"mutationType", "SIDE_EFFECT"}, {"effectType", effect}, {"status", "passed"}});
      }
      return FakeResponse::Json(nlohmann::json{{"changes", changes}}.dump());
    }
    return FakeResponse::Json(R"({"error":"no answer"})", 404);
  }

  std::mutex mu_;
  std::map<std::string, std::pair<std::string, std::string>> plans_;
  std::map<std::string, livereplay::contract::Domain> domains_;
};

}  // namespace vellora::test
