// The live replay journey's world: an empty project (its configuration naming a setup-svc address,
// an access token and a loopback MetadataService, the parity matrix, replay test evidence and
// test sources the contract checks, and the MDS_ variables of a real metadata database) and a
// fake MetadataService that plans, applies and reports, for every catalog operation, changes that
// prove the operation's required tables and runtime effects. Printed commands run through
// PrintedCommandRunner in the project. OperatorCapture stands in for the captures no stage can
// take (the batches that print manualCaptureRequired): the legacy setup-svc flow and the
// cleanup residual query, run by an operator against the same replay tenant.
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
    WriteJourneyConfig();
    RealDatasource();
    ParityFixture::Matching().WriteAll(project_);
    for (const auto& row : livereplay::contract::CatalogDomains()) domains_[row.domain] = row;
    mds_.On("GET", "/actuator/health", FakeResponse::Json(R"({"status":"UP"})"));
    mds_.On("GET", "/metadata/v1/scans/standard-catalog", FakeResponse::Json(R"({"mode":"catalog-live"})"));
    mds_.On("POST", "/metadata/v1/scans/field-map", FakeResponse::Json(R"({"mode":"field-map-live"})"));
    mds_.On("GET", "/metadata/v1/capabilities", FakeResponse::Json(R"({"verbs":["plan","apply","changes"]})"));
    mds_.On("POST", "/metadata/v1/plans", [this](const RecordedRequest& r) { return Plan(r); });
    mds_.On("*", "*", [this](const RecordedRequest& r) { return Other(r); });
  }

  // The operator's capture of each item of the saved capture batch `batch` (a path in the
  // project): the mirrored template at the item's source path is filled with what the replay
  // tenant shows and marked passed. A setup-svc item gets the table rows MetadataService's capture
  // of the same operation holds (one tenant, so the legacy flow reads the same rows) and the
  // effects it saw; a cleanup item gets the deleted rows of its required tables and zero
  // residual counters. Returns how many sources were filled.
  int OperatorCapture(const std::string& batch) {
    nlohmann::json doc = ParseResult(project_.Read(batch));
    int filled = 0;
    for (const nlohmann::json& item : doc.value("items", nlohmann::json::array())) {
      const std::string source = item.value("sourcePath", "");
      const std::string type = item.value("artifactType", "");
      nlohmann::json capture = nlohmann::json::parse(project_.Read(source));
      if (type == "setup-svc") {
        const std::string mds_source = source.substr(0, source.size() - std::string("setup-svc.json").size()) +
                                       "metadata-service.json";
        const nlohmann::json seen = nlohmann::json::parse(project_.Read(mds_source));
        nlohmann::json tables = nlohmann::json::object();
        for (const auto& [name, snapshot] : seen.at("tableSnapshots").items()) {
          nlohmann::json& table = tables[name];
          for (const char* key : {"table", "columns", "rowCount", "rows"}) {
            if (snapshot.contains(key)) table[key] = snapshot[key];
          }
        }
        nlohmann::json checks = nlohmann::json::array();
        for (const nlohmann::json& check : seen.value("runtimeEffectChecks", nlohmann::json::array())) {
          checks.push_back({{"name", check.at("name")}, {"status", "passed"}, {"source", "setup-svc-replay"}});
        }
        capture["tableSnapshots"] = tables;
        capture["runtimeEffectChecks"] = checks;
      } else if (type == "cleanup") {
        nlohmann::json deleted = nlohmann::json::array();
        for (const nlohmann::json& table : item.value("requiredTables", nlohmann::json::array())) {
          deleted.push_back({{"table", table}, {"deletedRows", 1}});
        }
        capture["deleted"] = deleted;
        capture["residuals"] = {{"remaining", 0}, {"residual", 0}, {"orphan", 0}, {"errors", 0}, {"failures", 0}};
      } else {
        continue;
      }
      capture["status"] = "passed";
      capture.erase("sourceTemplateStatus");
      project_.Write(source, capture.dump(2) + "\n");
      ++filled;
    }
    return filled;
  }

  // The project's configuration: a setup-svc address, an access token and this test's
  // MetadataService.
  void WriteJourneyConfig() {
    project_.WriteConfig(nlohmann::json{{"use", "dev"},
                                        {"dev",
                                         {{"setupSvc", "http://127.0.0.1:9/setup-svc"},
                                          {"accessToken", "replay-token"},
                                          {"metadataService", {{"url", mds_.url()}}}}}}
                             .dump());
  }

  PrintedCommandRunner runner_;

 private:
  // A plan per domain and operation, its id naming both ("plan-3.fields.create"): the operation an
  // apply of it starts is answered from its id alone, so the stand-in of a later test, which copied
  // in the finished tree, knows every operation that tree's walk applied, as the one tenant would.
  FakeResponse Plan(const RecordedRequest& r) {
    nlohmann::json body = nlohmann::json::parse(r.body, nullptr, false);
    const std::string domain = body.value("domain", "");
    const std::string op = body.value("operation", "");
    std::lock_guard lock(mu_);
    const std::string id = "plan-" + std::to_string(++plans_) + "." + domain + "." + op;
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
      const std::string plan = op_id.starts_with("op-") ? op_id.substr(3) : op_id;
      const size_t first = plan.find('.'), last = plan.rfind('.');
      auto domain = first < last ? domains_.find(plan.substr(first + 1, last - first - 1)) : domains_.end();
      if (!plan.starts_with("plan-") || domain == domains_.end())
        return FakeResponse::Json(R"({"error":"unknown operation"})", 404);
      const std::string name = domain->first + "-" + plan.substr(last + 1);
      const auto& row = domain->second;
      nlohmann::json changes = nlohmann::json::array();
      int n = 0;
      for (const std::string& table : row.requiredTables) {
        changes.push_back(
            {{"tableName", table}, {"mutationType", "insert"}, {"after", {{"id", ++n}, {"name", name}}}});
      }
      for (const std::string& effect : row.runtimeEffects) {
        changes.push_back({{"mutationType", "SIDE_EFFECT"}, {"effectType", effect}, {"status", "passed"}});
      }
      return FakeResponse::Json(nlohmann::json{{"changes", changes}}.dump());
    }
    return FakeResponse::Json(R"({"error":"no answer"})", 404);
  }

  std::mutex mu_;
  int plans_ = 0;
  std::map<std::string, livereplay::contract::Domain> domains_;
};

}  // namespace vellora::test
