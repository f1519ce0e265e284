/*
 * Turns an evidence scan and the matrix's current statuses into a verdict per domain, and runs the
 * gated matrix rewrite that rests on those verdicts. The audit passes one shared PromotionResult
 * through AuditDomain for each scanned domain, which adds totals, updates and blocking issues; the
 * overall status is derived from these at the end. The apply stage fills its result step by step
 * and returns at the first gate that stops it, so a blocked result holds what was learned up to
 * then. The updates listed by the audit are the very ones handed to the writer. The ToJSON
 * overloads render both results with keys in insertion order.
 */
#include "livereplay/bundle/promotion.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "livereplay/bundle/evidence_bundle.h"
#include "livereplay/contract/apply_options.h"
#include "livereplay/contract/command_line.h"
#include "livereplay/contract/stages.h"
#include "livereplay/verify/evidence_scan.h"
#include "metadata/domain_vocabulary.h"

namespace vellora::livereplay::bundle {
namespace {

using nlohmann::ordered_json;

// One line per missing then failed evidence item of each failed operation: "D/O: item".
contract::StringList FailedEvidenceLines(const verify::EvidenceDomain& domain) {
  // An operation "create" of domain "users" that lacks "response" gives "users/create: response".
  // A failed operation with no items adds no line, so the result can be empty although
  // failedOperations is not.
  contract::StringList lines;
  for (const auto& op : domain.failedOperations)
    for (const contract::StringList* items : {&op.missingEvidence, &op.failedEvidence})
      for (const std::string& item : *items)
        lines.push_back(domain.domain + "/" + op.operation + ": " + item);
  return lines;
}

// Totals are signed, so a difference of two counts can fall below zero and be clamped instead of
// wrapping around as size_t would.
int64_t Count(size_t n) { return static_cast<int64_t>(n); }

// The audit's verdict on one domain, its totals and its blocking issues.
void AuditDomain(PromotionResult& r, const verify::EvidenceDomain& d, const std::string& current_status,
                 bool evidence_passed) {
  PromotionDomain entry;
  entry.domain = d.domain;
  entry.currentMatrixStatus = current_status;
  // The recommendation starts as "no change"; only complete evidence on a covered domain moves it.
  entry.recommendedStatus = current_status;
  entry.evidenceStatus = d.status;
  entry.verifiedOperations = d.verifiedOperations;
  r.totals.domains += 1;
  r.totals.operations += Count(d.expectedOperations.size());

  // Completeness needs the whole scan to have passed, not just this domain: one failed manifest
  // makes every domain incomplete. The operations are compared by number, so 4 verified of 5
  // expected is not enough.
  bool complete =
      evidence_passed && d.status == "verified" && d.verifiedOperations.size() == d.expectedOperations.size();
  // Three outcomes follow: covered and complete is promotable, verified and complete needs nothing
  // and counts as neither promotable nor blocked, and everything else is blocked.
  if (complete && current_status == "covered") {
    entry.canPromote = true;
    entry.recommendedStatus = "verified";
    r.totals.promotableDomains += 1;
    r.totals.promotableOperations += Count(d.verifiedOperations.size());
    r.matrixUpdates.push_back(
        {d.domain, current_status, "verified", "all expected setup-svc live replay evidence passed"});
  } else if (complete && current_status == "verified") {
    entry.recommendedStatus = "verified";
  } else {
    entry.blockingOperations = verify::BlockingOperations(d);
    entry.failedEvidence = FailedEvidenceLines(d);
    // Two cases block the whole domain instead of single operations: the scan failed but this
    // domain names no culprit, or the evidence is complete but the matrix status is neither
    // covered nor verified. A domain with 3 expected operations then reports 3 blocked ones. This
    // must come before blockedOperations is counted below.
    if ((!evidence_passed && entry.blockingOperations.empty()) || complete)
      entry.blockingOperations = d.expectedOperations;
    r.totals.blockedDomains += 1;
    r.totals.blockedOperations += Count(entry.blockingOperations.size());
    r.totals.missingOperations += Count(d.missingOperations.size());
    r.totals.failedOperations += Count(d.failedOperations.size());
    if (d.status == "missing") r.totals.missingDomains += 1;
    if (complete) {
      // Here the evidence is fine and the matrix status is the obstacle, so the issue names that
      // status and not the evidence status.
      r.blockingIssues.push_back(d.domain + ": matrix status " + current_status +
                                 " cannot promote to verified");
    } else {
      r.blockingIssues.push_back(d.domain + ": " + d.status);
      r.blockingIssues.insert(r.blockingIssues.end(), entry.failedEvidence.begin(),
                              entry.failedEvidence.end());
    }
  }
  // The entry is moved away last, since the branches above still read its lists.
  r.domains.push_back(std::move(entry));
}

contract::StringList MatrixPromotionNextCommands(std::string_view project) {
  // The approval phrases come from the same ApprovalPhrase call that the approval check uses, so
  // the printed commands stay in step with what is accepted.
  return {contract::ShellCommand("vellora scan vador")
              .Path(project)
              .Word(contract::ScanWord(contract::Stage::kCompletionAudit))
              .Text(),
          contract::ShellCommand("vellora apply vador")
              .Path(project)
              .Word(contract::ApplyWord(contract::Stage::kEvidenceBundle))
              .Word("--execute --approval")
              .Word(contract::ApprovalPhrase(contract::Stage::kEvidenceBundle))
              .Text(),
          contract::ShellCommand("vellora apply vador")
              .Path(project)
              .Word(contract::ApplyWord(contract::Stage::kPromotion))
              .Word("--execute --approval")
              .Word(contract::ApprovalPhrase(contract::Stage::kPromotion))
              .Text()};
}

// Where the rewrite may write: the project when the matrix lies in it, else the matrix's folder.
std::string MatrixRoot(std::string_view project, const std::string& matrix_path, const std::string& cwd) {
  std::string abs_project = base::AbsPath(project, cwd.empty() ? base::CurrentDir() : cwd);
  // The added slash keeps a sibling from matching: with project "/a/app", "/a/app2/m.json" is
  // outside. A project of "/" already ends in a slash, and adding another would match nothing.
  if (matrix_path.starts_with(abs_project == "/" ? abs_project : abs_project + "/")) return abs_project;
  return base::PathDir(matrix_path);
}

ordered_json UpdatesJSON(const std::vector<MatrixUpdate>& updates) {
  // Starting from an explicit array makes an empty list come out as [] and not as null.
  ordered_json out = ordered_json::array();
  for (const auto& u : updates) out.push_back(ToJSON(u));
  return out;
}

}  // namespace

ordered_json ToJSON(const MatrixUpdate& u) {
  // A braced list whose elements are all pairs starting with a string becomes a JSON object; the
  // other converters rely on this too.
  return {{"domain", u.domain}, {"fromStatus", u.fromStatus}, {"toStatus", u.toStatus}, {"reason", u.reason}};
}

ordered_json ToJSON(const PromotionDomain& d) {
  ordered_json out = {{"domain", d.domain},
                      {"currentMatrixStatus", d.currentMatrixStatus},
                      {"evidenceStatus", d.evidenceStatus},
                      {"recommendedStatus", d.recommendedStatus},
                      {"canPromote", d.canPromote},
                      {"verifiedOperations", ordered_json(d.verifiedOperations)}};
  if (d.verifiedOperations.empty()) out["verifiedOperations"] = ordered_json::array();
  if (!d.blockingOperations.empty()) out["blockingOperations"] = d.blockingOperations;
  if (!d.failedEvidence.empty()) out["failedEvidence"] = d.failedEvidence;
  return out;
}

ordered_json ToJSON(const PromotionResult& r) {
  const auto& t = r.totals;
  ordered_json domains = ordered_json::array();
  for (const auto& d : r.domains) domains.push_back(ToJSON(d));
  ordered_json out = {
      {"mode", r.mode},
      {"project", r.project},
      {"readOnly", r.readOnly},
      {"status", r.status},
      {"manifestPath", r.manifestPath},
      {"totals",
       {{"domains", t.domains},
        {"operations", t.operations},
        {"promotableDomains", t.promotableDomains},
        {"promotableOperations", t.promotableOperations},
        {"blockedDomains", t.blockedDomains},
        {"blockedOperations", t.blockedOperations},
        {"missingDomains", t.missingDomains},
        {"missingOperations", t.missingOperations},
        {"failedOperations", t.failedOperations}}},
      {"domains", std::move(domains)},
      {"matrixUpdates", r.matrixUpdates.empty() ? ordered_json() : UpdatesJSON(r.matrixUpdates)}};
  // Added after the fixed keys because ordered_json writes keys as inserted: the issues land
  // between "matrixUpdates" and "notes".
  if (!r.blockingIssues.empty()) out["blockingIssues"] = r.blockingIssues;
  out["notes"] = r.notes;
  return out;
}

ordered_json ToJSON(const MatrixPromotionApplyResult& r) {
  const auto& t = r.totals;
  ordered_json out = ordered_json::object();
  // The call order is the key order: shared head first, this stage's own keys next, shared tail
  // last.
  contract::AppendApplyHead(out, r);
  out["matrixPath"] = r.matrixPath;
  out["matrixContract"] = ToJSON(r.matrixContract);
  out["totals"] = {{"domains", t.domains},
                   {"operations", t.operations},
                   {"candidateUpdates", t.candidateUpdates},
                   {"appliedUpdates", t.appliedUpdates},
                   {"blockedUpdates", t.blockedUpdates}};
  if (!r.matrixUpdates.empty()) out["matrixUpdates"] = UpdatesJSON(r.matrixUpdates);
  if (!r.updatedDomains.empty()) out["updatedDomains"] = r.updatedDomains;
  contract::AppendApplyTail(out, r.blockingIssues, r.warnings, r.nextCommands, r.notes);
  return out;
}

PromotionResult BuildPromotionResult(std::string_view project, std::string_view manifest_arg,
                                     const std::string& cwd) {
  return BuildPromotionResult(project, verify::BuildEvidenceResult(project, manifest_arg, cwd), cwd);
}

PromotionResult BuildPromotionResult(std::string_view project, const verify::EvidenceResult& evidence,
                                     const std::string& cwd) {
  std::map<std::string, std::string> statuses = contract::MatrixStatuses(project, cwd);
  PromotionResult r;
  r.project = project;
  r.status = "passed";
  r.manifestPath = evidence.manifestPath;
  r.notes = {"This command is read-only and does not edit the parity matrix.",
             "Only domains whose every expected operation has passed evidence are promotable from covered to "
             "verified.",
             "Persist matrix status changes only after recording the live replay evidence in "
             ".quorl/test-report.md."};
  bool evidence_passed = evidence.status == "passed";
  // With a failed scan no domain can be complete, so this issue always leads to "blocked" and
  // never to "partial".
  if (!evidence_passed) r.blockingIssues.push_back("manifest: " + evidence.status);
  for (const auto& d : evidence.domains) {
    auto it = statuses.find(metadata::NormalizeDomain(d.domain));
    // A domain with no status in the matrix, or an empty one, is treated as covered, so complete
    // evidence makes it a candidate with fromStatus "covered".
    std::string current = it == statuses.end() || it->second.empty() ? "covered" : it->second;
    AuditDomain(r, d, current, evidence_passed);
  }
  // With 2 promotable domains and 1 blocked the status is "partial"; with 0 and 1 it is "blocked".
  // If every domain is already verified there are no issues and it stays "passed" with no updates.
  if (!r.blockingIssues.empty()) r.status = r.totals.promotableDomains > 0 ? "partial" : "blocked";
  return r;
}

MatrixPromotionApplyResult BuildMatrixPromotionApplyResult(std::string_view project,
                                                           std::string_view manifest_arg, bool execute,
                                                           std::string_view approval,
                                                           const std::string& cwd) {
  MatrixPromotionApplyResult r;
  r.matrixContract = contract::MatrixContractStatus(project, cwd);
  r.Open(kMatrixPromotionMode, project, execute, approval,
         contract::ApprovalPhrase(contract::Stage::kPromotion));
  r.matrixPath = r.matrixContract.path;
  r.nextCommands = MatrixPromotionNextCommands(project);
  r.notes = {
      "This command only promotes parity matrix statuses after setup-svc-live-replay-evidence, "
      "evidence-bundle verification, and setup-svc-live-replay-promotion pass.",
      "Dry-run is read-only. Execute updates the located parity matrix file only after the explicit "
      "matrix-promotion approval phrase is supplied."};
  r.RequireApproval("update setup-svc parity matrix", contract::ApprovalPhrase(contract::Stage::kPromotion));

  // A matrix that breaks its contract ends the run before the tree is claimed or any evidence is
  // read.
  if (r.matrixContract.status != "passed") {
    r.status = "blocked_parity_matrix_contract";
    for (const std::string& issue : r.matrixContract.issues)
      r.blockingIssues.push_back("parityMatrix: " + issue);
    return r;
  }
  // One run at a time writes the tree's promotion: taken before the evidence and the bundle are
  // judged, so no other run changes them between the verdict and the write.
  std::optional<contract::TreeWriter> writer;
  // A dry run claims nothing and leaves the writer empty. The writer is declared at function level
  // so that it outlives the gates and is still held at the write.
  if (execute &&
      !contract::ClaimTreeOrBlock(writer, project, cwd, r.status, r.blockingIssues, "blocked_matrix_update"))
    return r;
  // One evidence scan serves the audit and the bundle's recomputed dry run.
  verify::EvidenceResult evidence;
  PromotionResult audit;
  try {
    evidence = verify::BuildEvidenceResult(project, manifest_arg, cwd);
    audit = BuildPromotionResult(project, evidence, cwd);
  } catch (const Error& e) {
    r.status = "blocked_promotion_audit";
    r.blockingIssues.push_back(std::string("promotion: ") + e.what());
    return r;
  }
  // Copied before the audit gate, so a blocked result still reports the totals and the candidates.
  r.manifestPath = audit.manifestPath;
  r.totals.domains = audit.totals.domains;
  r.totals.operations = audit.totals.operations;
  r.totals.candidateUpdates = Count(audit.matrixUpdates.size());
  r.matrixUpdates = audit.matrixUpdates;
  // "partial" stops here as well: with 3 promotable domains and 1 blocked, none of the 3 is
  // written.
  if (audit.status != "passed" || !audit.blockingIssues.empty()) {
    r.status = "blocked_promotion_audit";
    // Counts the catalog domains without an update: 10 in the catalog and 7 candidates give 3. The
    // clamp keeps the total from going negative.
    r.totals.blockedUpdates =
        std::max<int64_t>(0, Count(contract::CatalogDomains().size()) - r.totals.candidateUpdates);
    for (const std::string& issue : audit.blockingIssues) r.blockingIssues.push_back("promotion: " + issue);
    // Keeps a blocked result from having no stated reason.
    if (audit.blockingIssues.empty()) r.blockingIssues.push_back("promotion: " + audit.status);
    return r;
  }
  // Nothing to write is a warning and not a block, and it returns before the bundle is verified,
  // so the bundle's state does not matter here.
  if (r.matrixUpdates.empty()) {
    r.status = "already_verified";
    r.warnings.push_back("promotion audit produced no covered->verified matrix updates");
    return r;
  }
  EvidenceBundleVerification bundle = VerifyEvidenceBundle(project, manifest_arg, evidence, cwd);
  if (bundle.status != "passed") {
    r.status = "blocked_evidence_bundle";
    // The bundle vouches for all updates together, so a bundle that fails blocks every candidate.
    r.totals.blockedUpdates = r.totals.candidateUpdates;
    r.blockingIssues = bundle.issues;
    if (r.blockingIssues.empty()) r.blockingIssues.push_back("evidenceBundle: " + bundle.status);
    return r;
  }
  // A dry run has now passed the same gates as an execute and leaves with the status no gate has
  // changed.
  if (!execute) return r;
  try {
    // Dereferencing the writer is valid only because execute is true here and a failed claim has
    // already returned. MatrixRoot limits where the rewrite may go.
    r.updatedDomains =
        ApplyMatrixUpdates(*writer, r.matrixPath, r.matrixUpdates, MatrixRoot(project, r.matrixPath, cwd));
  } catch (const Error& e) {
    r.status = "blocked_matrix_update";
    r.blockingIssues.push_back(std::string("parityMatrix: ") + e.what());
    return r;
  }
  r.status = "applied";
  // Counted from the domains the rewrite returned, not from the candidates; on a failed write it
  // stays 0.
  r.totals.appliedUpdates = Count(r.updatedDomains.size());
  return r;
}

}  // namespace vellora::livereplay::bundle
