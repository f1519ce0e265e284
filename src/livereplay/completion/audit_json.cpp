// The completion audit's gate maps and operator packet, and the JSON of its records.
#include <nlohmann/json.hpp>

#include "jsonx/jsonx.h"
#include "livereplay/completion/audit.h"

namespace vellora::livereplay {
namespace {

using nlohmann::ordered_json;
using Summary = CompletionGateSummary;

int64_t Count(size_t n) { return static_cast<int64_t>(n); }

void PutList(ordered_json& out, std::string_view key, const StringList& list) {
  if (!list.empty()) out[std::string(key)] = list;
}

void PutText(ordered_json& out, std::string_view key, const std::string& text) {
  if (!text.empty()) out[std::string(key)] = text;
}

void PutIfSet(Summary& summary, std::string_view key, const std::string& text) {
  if (!text.empty()) summary[std::string(key)] = text;
}

template <class T>
ordered_json Array(const std::vector<T>& items) {
  ordered_json out = ordered_json::array();
  for (const T& item : items) out.push_back(toJSON(item));
  return out;
}

template <class T>
ordered_json Object(const std::map<std::string, T>& items) {
  ordered_json out = ordered_json::object();
  for (const auto& [key, item] : items) out[key] = toJSON(item);
  return out;
}

// The summary of one gate from the result's final values.
Summary GateSummary(const CompletionAuditResult& r, const CompletionAuditGate& g) {
  const auto& t = r.totals;
  Summary s;
  if (g.name == "matrix_contract") {
    s = {{"status", r.matrixContract.status},
         {"issueCount", Count(r.matrixContract.issues.size())},
         {"matrixVerifiedDomains", t.matrixVerifiedDomains},
         {"matrixCoveredDomains", t.matrixCoveredDomains},
         {"matrixNonVerifiedDomains", t.matrixNonVerifiedDomains}};
    PutIfSet(s, "path", r.matrixContract.path);
  } else if (g.name == "test_evidence_contract") {
    const auto& e = r.testEvidenceContract;
    s = {{"status", e.status},
         {"domains", e.domains},
         {"operations", e.operations},
         {"testSourceStatus", e.testSourceStatus},
         {"testSourceChecks", e.testSourceChecks},
         {"issueCount", Count(e.issues.size())}};
    PutIfSet(s, "path", e.path);
  } else if (g.name == "live_replay_evidence") {
    s = {{"status", g.status},
         {"manifestPath", r.manifestPath},
         {"evidenceVerifiedDomains", t.evidenceVerifiedDomains},
         {"evidenceVerifiedOperations", t.evidenceVerifiedOperations},
         {"failedEvidenceTotal", t.failedEvidenceTotal},
         {"repairQueueCount", t.repairQueueCount}};
    PutIfSet(s, "contractVersion", r.contractVersion);
    PutIfSet(s, "contractFingerprint", r.contractFingerprint);
  } else if (g.name == "promotion_audit") {
    // blockedDomains is the audit's own count, not the promotion audit's.
    s = {{"status", g.status},
         {"promotableDomains", t.promotableDomains},
         {"promotableOperations", t.promotableOperations},
         {"blockedDomains", t.blockedDomains}};
  } else if (g.name == "evidence_bundle") {
    s = {{"status", g.status}, {"manifestPath", r.manifestPath}};
  } else if (g.name == "matrix_status") {
    s = {{"status", g.status},
         {"matrixVerifiedDomains", t.matrixVerifiedDomains},
         {"matrixNonVerifiedDomains", t.matrixNonVerifiedDomains},
         {"completedDomains", t.completedDomains},
         {"completedOperations", t.completedOperations}};
  }
  return s;
}

void FillOperatorPacket(CompletionAuditResult& r) {
  const auto& t = r.totals;
  CompletionOperatorPacket& p = r.operatorPacket;
  p.status = r.status;
  p.manifestPath = r.manifestPath;
  p.gateStatuses = r.gateStatuses;
  p.gateSummaries = r.gateSummaries;
  p.failedEvidence = r.failedEvidence;
  p.failedEvidenceTotal = r.failedEvidenceTotal;
  p.repairQueueCount = r.repairQueueCount;
  p.repairPlan = r.repairPlan;
  p.repairQueues = r.failedEvidenceSummary.repairQueues;
  p.failedEvidenceSummary = r.failedEvidenceSummary;
  p.blockingIssues = r.blockingIssues;
  p.matrixVerifiedDomains = t.matrixVerifiedDomains;
  p.matrixCoveredDomains = t.matrixCoveredDomains;
  p.matrixNonVerifiedDomains = t.matrixNonVerifiedDomains;
  p.evidenceVerifiedDomains = t.evidenceVerifiedDomains;
  p.evidenceVerifiedOperations = t.evidenceVerifiedOperations;
  p.promotableDomains = t.promotableDomains;
  p.promotableOperations = t.promotableOperations;
  p.blockedDomains = t.blockedDomains;
  p.completedDomains = t.completedDomains;
  p.completedOperations = t.completedOperations;
  p.domains = r.domains;
  p.metadataServiceDatasource = r.metadataServiceDatasource;
  p.nextActions = r.nextActions;
  p.nextCommands = r.nextCommands;
}

}  // namespace

void CompletionAttachGateSummaries(CompletionAuditResult& r) {
  for (auto& g : r.gates) {
    r.gateStatuses[g.name] = {g.status, g.blocking, g.evidence, g.nextAction};
    g.summary = GateSummary(r, g);
    r.gateSummaries[g.name] = g.summary;
  }
  FillOperatorPacket(r);
}

ordered_json toJSON(const CompletionAuditTotals& t) {
  return {{"domains", t.domains},
          {"operations", t.operations},
          {"matrixVerifiedDomains", t.matrixVerifiedDomains},
          {"matrixCoveredDomains", t.matrixCoveredDomains},
          {"matrixNonVerifiedDomains", t.matrixNonVerifiedDomains},
          {"evidenceVerifiedDomains", t.evidenceVerifiedDomains},
          {"evidenceVerifiedOperations", t.evidenceVerifiedOperations},
          {"promotableDomains", t.promotableDomains},
          {"promotableOperations", t.promotableOperations},
          {"completedDomains", t.completedDomains},
          {"completedOperations", t.completedOperations},
          {"blockedDomains", t.blockedDomains},
          {"failedEvidenceTotal", t.failedEvidenceTotal},
          {"repairQueueCount", t.repairQueueCount}};
}

ordered_json toJSON(const CompletionGateSummary& summary) {
  ordered_json out = ordered_json::object();
  for (const auto& [key, value] : summary) {
    std::visit([&, &k = key](const auto& v) { out[k] = v; }, value);
  }
  return out;
}

ordered_json toJSON(const CompletionAuditGate& g) {
  ordered_json out = {
      {"name", g.name}, {"status", g.status}, {"blocking", g.blocking}, {"evidence", g.evidence}};
  if (!g.summary.empty()) out["summary"] = toJSON(g.summary);
  PutText(out, "nextAction", g.nextAction);
  return out;
}

ordered_json toJSON(const CompletionGateStatus& s) {
  ordered_json out = {{"status", s.status}, {"blocking", s.blocking}};
  PutText(out, "evidence", s.evidence);
  PutText(out, "nextAction", s.nextAction);
  return out;
}

ordered_json toJSON(const CompletionAuditDomain& d) {
  ordered_json out = {{"domain", d.domain},
                      {"matrixStatus", d.matrixStatus},
                      {"evidenceStatus", d.evidenceStatus},
                      {"recommendedStatus", d.recommendedStatus},
                      {"canPromote", d.canPromote},
                      {"completionStatus", d.completionStatus}};
  jsonx::ReserveMembers(out, 10);
  PutList(out, "verifiedOperations", d.verifiedOperations);
  PutList(out, "blockingOperations", d.blockingOperations);
  PutList(out, "failedEvidence", d.failedEvidence);
  if (d.repairPlan) out["repairPlan"] = toJSON(*d.repairPlan);
  return out;
}

ordered_json toJSON(const CompletionOperatorPacket& p) {
  ordered_json out = {{"status", p.status}, {"manifestPath", p.manifestPath}};
  jsonx::ReserveMembers(out, 25);
  if (!p.gateStatuses.empty()) out["gateStatuses"] = Object(p.gateStatuses);
  if (!p.gateSummaries.empty()) out["gateSummaries"] = Object(p.gateSummaries);
  PutList(out, "failedEvidence", p.failedEvidence);
  out["failedEvidenceTotal"] = p.failedEvidenceTotal;
  out["repairQueueCount"] = p.repairQueueCount;
  out["repairPlan"] = toJSON(p.repairPlan);
  if (!p.repairQueues.empty()) out["repairQueues"] = Array(p.repairQueues);
  out["failedEvidenceSummary"] = toJSON(p.failedEvidenceSummary);
  PutList(out, "blockingIssues", p.blockingIssues);
  out["matrixVerifiedDomains"] = p.matrixVerifiedDomains;
  out["matrixCoveredDomains"] = p.matrixCoveredDomains;
  out["matrixNonVerifiedDomains"] = p.matrixNonVerifiedDomains;
  out["evidenceVerifiedDomains"] = p.evidenceVerifiedDomains;
  out["evidenceVerifiedOperations"] = p.evidenceVerifiedOperations;
  out["promotableDomains"] = p.promotableDomains;
  out["promotableOperations"] = p.promotableOperations;
  out["blockedDomains"] = p.blockedDomains;
  out["completedDomains"] = p.completedDomains;
  out["completedOperations"] = p.completedOperations;
  if (!p.domains.empty()) out["domains"] = Array(p.domains);
  out["metadataServiceDatasource"] = toJSON(p.metadataServiceDatasource);
  PutList(out, "nextActions", p.nextActions);
  PutList(out, "nextCommands", p.nextCommands);
  return out;
}

ordered_json toJSON(const CompletionAuditResult& r) {
  ordered_json out = {{"mode", r.mode},
                      {"project", r.project},
                      {"readOnly", r.readOnly},
                      {"status", r.status},
                      {"manifestPath", r.manifestPath}};
  jsonx::ReserveMembers(out, 25);
  PutText(out, "contractVersion", r.contractVersion);
  PutText(out, "contractFingerprint", r.contractFingerprint);
  out["matrixContract"] = toJSON(r.matrixContract);
  out["testEvidenceContract"] = toJSON(r.testEvidenceContract);
  out["totals"] = toJSON(r.totals);
  out["gates"] = Array(r.gates);
  if (!r.gateStatuses.empty()) out["gateStatuses"] = Object(r.gateStatuses);
  if (!r.gateSummaries.empty()) out["gateSummaries"] = Object(r.gateSummaries);
  out["operatorPacket"] = toJSON(r.operatorPacket);
  out["metadataServiceDatasource"] = toJSON(r.metadataServiceDatasource);
  out["domains"] = Array(r.domains);
  PutList(out, "blockingIssues", r.blockingIssues);
  PutList(out, "failedEvidence", r.failedEvidence);
  out["failedEvidenceTotal"] = r.failedEvidenceTotal;
  out["repairQueueCount"] = r.repairQueueCount;
  out["repairPlan"] = toJSON(r.repairPlan);
  out["failedEvidenceSummary"] = toJSON(r.failedEvidenceSummary);
  out["nextActions"] = r.nextActions.empty() ? ordered_json::array() : ordered_json(r.nextActions);
  PutList(out, "nextCommands", r.nextCommands);
  out["notes"] = r.notes;
  return out;
}

}  // namespace vellora::livereplay
