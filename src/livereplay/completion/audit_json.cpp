// The completion audit's gate maps and operator packet, and the JSON of its records.
#include <nlohmann/json.hpp>

#include "jsonx/jsonx.h"
#include "jsonx/record_tree.h"
#include "livereplay/completion/audit.h"
#include "livereplay/planning/json_stream.h"

namespace vellora::livereplay::completion {
namespace {

using nlohmann::ordered_json;
using Summary = CompletionGateSummary;

// Converts explicitly because a size_t inside a braced initializer would be a narrowing conversion
// to a signed integer, which the language rejects.
int64_t Count(size_t n) { return static_cast<int64_t>(n); }

// Leaves the key out altogether when the text is empty, so a reader of the JSON meets an absent
// member rather than an empty string. Members that must appear even when empty are assigned
// directly instead.
void PutText(ordered_json& out, std::string_view key, const std::string& text) {
  if (!text.empty()) out[std::string(key)] = text;
}

// The same rule as PutText, for a gate's summary map: an empty text adds no entry.
void PutIfSet(Summary& summary, std::string_view key, const std::string& text) {
  if (!text.empty()) summary[std::string(key)] = text;
}

// Starts from an explicit array because a default-constructed JSON value is null: an empty vector
// thus prints as [] and keeps its type. The item's type picks the ToJSON overload.
template <class T>
ordered_json Array(const std::vector<T>& items) {
  ordered_json out = ordered_json::array();
  for (const T& item : items) out.push_back(ToJSON(item));
  return out;
}

// Members come out in the map's sorted key order, since ordered_json keeps the order of insertion.
// An empty map gives {} rather than null.
template <class T>
ordered_json Object(const std::map<std::string, T>& items) {
  ordered_json out = ordered_json::object();
  for (const auto& [key, item] : items) out[key] = ToJSON(item);
  return out;
}

// The summary of one gate from the result's final values.
Summary GateSummary(const CompletionAuditResult& r, const CompletionAuditGate& g) {
  // The gate's name alone picks the branch below, so a renamed gate silently loses its summary
  // until the matching string here is changed too.
  const auto& t = r.totals;
  Summary s;
  if (g.name == "matrix_contract") {
    // The status here is the contract record's own, not g.status; the test evidence branch does
    // the same, while the remaining branches report the gate's status.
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
    // failedEvidenceTotal and repairQueueCount reach the totals through
    // CompletionAttachFailedEvidence, so that has to run before the summaries are built; otherwise
    // this gate would report the counts from before.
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
  // A gate whose name matches no branch gets an empty summary, which ToJSON of the gate then
  // leaves out.
  return s;
}

}  // namespace

// Call this once the totals, contracts and gates are final: the values are copied, so a later
// change to the result does not reach the summaries or either map. It can be called again to
// refresh them, as each entry is assigned anew. Both maps are keyed by gate name, so of two gates
// with the same name the later one stays.
void CompletionAttachGateSummaries(CompletionAuditResult& r) {
  for (auto& g : r.gates) {
    // The braces fill the status record by position, so their order must follow the order of its
    // fields; evidence and nextAction are both assigned from texts and a swap could pass
    // unnoticed.
    r.gateStatuses[g.name] = {g.status, g.blocking, g.evidence, g.nextAction};
    g.summary = GateSummary(r, g);
    r.gateSummaries[g.name] = g.summary;
  }
}

ordered_json ToJSON(const CompletionAuditTotals& t) {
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

// Each value is stored as the type its variant holds, so counts stay numbers and texts stay
// strings. Unlike the gate's own texts, an empty one already in the summary is still written.
ordered_json ToJSON(const CompletionGateSummary& summary) {
  ordered_json out = ordered_json::object();
  for (const auto& [key, value] : summary) {
    // The init-capture hands the lambda an ordinary reference to the key, because not every
    // compiler lets a lambda capture a structured binding by itself.
    std::visit([&, &k = key](const auto& v) { out[k] = v; }, value);
  }
  return out;
}

// Here evidence is written even when it is empty, whereas the gate status record below drops it;
// only the summary and nextAction are optional.
ordered_json ToJSON(const CompletionAuditGate& g) {
  ordered_json out = {
      {"name", g.name}, {"status", g.status}, {"blocking", g.blocking}, {"evidence", g.evidence}};
  if (!g.summary.empty()) out["summary"] = ToJSON(g.summary);
  PutText(out, "nextAction", g.nextAction);
  return out;
}

ordered_json ToJSON(const CompletionGateStatus& s) {
  ordered_json out = {{"status", s.status}, {"blocking", s.blocking}};
  PutText(out, "evidence", s.evidence);
  PutText(out, "nextAction", s.nextAction);
  return out;
}

// Goes through the same PutMembers as the printed audit, so a domain has the same members whether
// it is built as a tree or streamed.
ordered_json ToJSON(const CompletionAuditDomain& d) {
  return jsonx::MakeRecord([&](auto& out) { PutMembers(out, d); });
}

namespace {

// The operator packet: a digest of the result, from the result's own values.
template <class Out>
void PutOperatorPacket(Out& out, const CompletionAuditResult& r) {
  const auto& t = r.totals;
  out.PutText("status", r.status);
  out.PutText("manifestPath", r.manifestPath);
  // Empty maps and lists are left out of the packet, while counts are written even when they are
  // zero.
  if (!r.gateStatuses.empty()) out.PutValue("gateStatuses", Object(r.gateStatuses));
  if (!r.gateSummaries.empty()) out.PutValue("gateSummaries", Object(r.gateSummaries));
  if (!r.failedEvidence.empty()) out.PutTexts("failedEvidence", r.failedEvidence);
  out.PutInt("failedEvidenceTotal", r.failedEvidenceTotal);
  out.PutInt("repairQueueCount", r.repairQueueCount);
  out.PutRecord("repairPlan", [&](auto& plan) { PutMembers(plan, r.repairPlan); });
  // The queues are also part of failedEvidenceSummary below; both are read from the same list, so
  // they cannot differ.
  if (!r.failedEvidenceSummary.repairQueues.empty())
    out.PutValue("repairQueues", Array(r.failedEvidenceSummary.repairQueues));
  out.PutRecord("failedEvidenceSummary",
                [&](auto& summary) { PutMembers(summary, r.failedEvidenceSummary); });
  if (!r.blockingIssues.empty()) out.PutTexts("blockingIssues", r.blockingIssues);
  out.PutInt("matrixVerifiedDomains", t.matrixVerifiedDomains);
  out.PutInt("matrixCoveredDomains", t.matrixCoveredDomains);
  out.PutInt("matrixNonVerifiedDomains", t.matrixNonVerifiedDomains);
  out.PutInt("evidenceVerifiedDomains", t.evidenceVerifiedDomains);
  out.PutInt("evidenceVerifiedOperations", t.evidenceVerifiedOperations);
  out.PutInt("promotableDomains", t.promotableDomains);
  out.PutInt("promotableOperations", t.promotableOperations);
  out.PutInt("blockedDomains", t.blockedDomains);
  out.PutInt("completedDomains", t.completedDomains);
  out.PutInt("completedOperations", t.completedOperations);
  // An empty domain list is dropped from the packet, but the audit's own "domains" member is
  // written regardless.
  if (!r.domains.empty()) {
    out.PutRecords("domains", r.domains,
                   [](auto& domain, const CompletionAuditDomain& d) { PutMembers(domain, d); });
  }
  out.PutValue("metadataServiceDatasource", ToJSON(r.metadataServiceDatasource));
  if (!r.nextActions.empty()) out.PutTexts("nextActions", r.nextActions);
  if (!r.nextCommands.empty()) out.PutTexts("nextCommands", r.nextCommands);
}

// Serves both outputs: ToJSON passes a tree builder and PrintCompletionAudit a stream. A member
// added here therefore appears in both, and the order of the calls is the order of the members.
// Out must offer each Put method used here and in the packet.
template <class Out>
void PutAuditMembers(Out& out, const CompletionAuditResult& r) {
  out.PutText("mode", r.mode);
  out.PutText("project", r.project);
  out.PutBool("readOnly", r.readOnly);
  out.PutText("status", r.status);
  out.PutText("manifestPath", r.manifestPath);
  if (!r.contractVersion.empty()) out.PutText("contractVersion", r.contractVersion);
  if (!r.contractFingerprint.empty()) out.PutText("contractFingerprint", r.contractFingerprint);
  out.PutValue("matrixContract", ToJSON(r.matrixContract));
  out.PutValue("testEvidenceContract", ToJSON(r.testEvidenceContract));
  out.PutValue("totals", ToJSON(r.totals));
  out.PutValue("gates", Array(r.gates));
  if (!r.gateStatuses.empty()) out.PutValue("gateStatuses", Object(r.gateStatuses));
  if (!r.gateSummaries.empty()) out.PutValue("gateSummaries", Object(r.gateSummaries));
  // The packet repeats many members of the audit, each read again from the same result rather than
  // from what has been written so far.
  out.PutRecord("operatorPacket", [&](auto& packet) { PutOperatorPacket(packet, r); });
  out.PutValue("metadataServiceDatasource", ToJSON(r.metadataServiceDatasource));
  out.PutRecords("domains", r.domains,
                 [](auto& domain, const CompletionAuditDomain& d) { PutMembers(domain, d); });
  if (!r.blockingIssues.empty()) out.PutTexts("blockingIssues", r.blockingIssues);
  if (!r.failedEvidence.empty()) out.PutTexts("failedEvidence", r.failedEvidence);
  out.PutInt("failedEvidenceTotal", r.failedEvidenceTotal);
  out.PutInt("repairQueueCount", r.repairQueueCount);
  out.PutRecord("repairPlan", [&](auto& plan) { PutMembers(plan, r.repairPlan); });
  out.PutRecord("failedEvidenceSummary",
                [&](auto& summary) { PutMembers(summary, r.failedEvidenceSummary); });
  // Next actions and notes are written even when empty, so a reader can rely on the lists being
  // there; nextCommands is written only when it has entries.
  out.PutTexts("nextActions", r.nextActions);
  if (!r.nextCommands.empty()) out.PutTexts("nextCommands", r.nextCommands);
  out.PutTexts("notes", r.notes);
}

}  // namespace

ordered_json ToJSON(const CompletionAuditResult& r) {
  return jsonx::MakeRecord([&](auto& out) { PutAuditMembers(out, r); });
}

// Writes the members through the stream without first building the whole audit as one tree; only
// the parts passed to PutValue are still built as JSON values beforehand.
void PrintCompletionAudit(std::ostream& out, const CompletionAuditResult& r) {
  planning::PrintRecord(out, [&](planning::JSONStream& json) { PutAuditMembers(json, r); });
}

}  // namespace vellora::livereplay::completion
