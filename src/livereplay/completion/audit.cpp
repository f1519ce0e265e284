// The gates of the completion audit, in their fixed order, and its next actions and commands.
#include "livereplay/completion/audit.h"

#include <fmt/format.h>

#include <initializer_list>
#include <iterator>
#include <optional>

#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "livereplay/bundle/evidence_bundle.h"
#include "livereplay/bundle/promotion.h"
#include "livereplay/completion/changed_sources.h"
#include "livereplay/completion/manifest_fit.h"
#include "livereplay/contract/command_reads.h"
#include "livereplay/contract/layout.h"
#include "livereplay/contract/tree_identity.h"
#include "livereplay/planning/report_cache.h"
#include "livereplay/verify/evidence_scan.h"
#include "metadata/domain_vocabulary.h"

namespace vellora::livereplay::completion {
namespace {

constexpr const char* kNotes[] = {
    "This command is a read-only completion gate; it never executes setup-svc or MetadataService writes.",
    "Completion requires a passed matrixContract, passed replay test evidence contract, passed live replay "
    "evidence, passed promotion audit, and every supported domain already marked verified in the parity "
    "matrix.",
    "A passed promotion audit with covered matrix statuses is ready for a matrix status update, not a "
    "completed goal.",
};

// The fifteen forms a gate is appended in. An empty status or evidence is given by the caller.
struct GateForm {
  std::string_view name;
  std::string_view status;
  bool blocking;
  std::string_view evidence;
  std::string_view nextAction;
};

constexpr GateForm kMatrixContractPassed{"matrix_contract", "passed", false, "parity matrix contract passed",
                                         ""};
constexpr GateForm kMatrixContractBlocked{
    "matrix_contract", "blocked", true, "parity matrix contract failed",
    "Repair the parity matrix before collecting or promoting live replay evidence."};
constexpr GateForm kTestEvidencePassed{"test_evidence_contract", "passed", false, "", ""};
constexpr GateForm kTestEvidenceFailed{"test_evidence_contract", "", true,
                                       "replay test evidence contract failed",
                                       "Repair vador-parity-test-evidence.json or the referenced replay test "
                                       "class/method source before completion."};
constexpr GateForm kEvidenceMissing{
    "live_replay_evidence", "missing", true, "manifest not found",
    "Run an approved setup-svc live replay and collect the manifest evidence before completion."};
constexpr GateForm kEvidenceUnreadable{
    "live_replay_evidence", "blocked", true, "manifest could not be verified",
    "Repair the live replay manifest JSON and rerun evidence verification."};
constexpr GateForm kEvidencePassed{"live_replay_evidence", "passed", false, "", ""};
constexpr GateForm kEvidenceFailed{"live_replay_evidence", "", true, "",
                                   "Repair setup-svc, MetadataService, query/readback, normalized diff, or "
                                   "cleanup evidence and rerun verification."};
constexpr GateForm kPromotionUnavailable{
    "promotion_audit", "blocked", true, "promotion audit could not run",
    "Repair evidence blockers and rerun setup-svc-live-replay-promotion."};
constexpr GateForm kPromotionPassed{"promotion_audit", "passed", false, "", ""};
constexpr GateForm kPromotionFailed{"promotion_audit", "", true, "",
                                    "Resolve promotion blockers before updating matrix statuses."};
constexpr GateForm kBundlePassed{
    "evidence_bundle", "passed", false,
    "evidence-bundle.json matches current manifest and artifact SHA-256 coverage", ""};
constexpr GateForm kBundleFailed{
    "evidence_bundle", "", true, "evidence bundle is missing, stale, or invalid",
    "Run setup-svc-live-replay-evidence-bundle with approval before matrix promotion."};
constexpr GateForm kMatrixStatusPending{
    "matrix_status", "pending_update", true, "",
    "Record live replay evidence, apply the promotion matrix updates, rebuild, and rerun completion audit."};
constexpr GateForm kMatrixStatusPassed{"matrix_status", "passed", false,
                                       "all supported domains are verified in the parity matrix", ""};

// The run of one audit: the result being filled and what the gates found so far.
class Audit {
 public:
  Audit(std::string_view project, std::string_view manifest_arg, const std::string& cwd)
      : project_(project), manifest_arg_(manifest_arg), cwd_(cwd) {}

  CompletionAuditResult Run() {
    Head();
    MatrixTotals();
    MatrixContractGate();
    TestEvidenceGate();
    if (!ManifestFound()) {
      Fail(kCompletionMissingEvidence, {"manifest: missing live replay evidence " + r_.manifestPath});
      Append(kEvidenceMissing);
      return EarlyStop();
    }
    try {
      evidence_ = verify::BuildEvidenceResult(project_, manifest_arg_, cwd_);
    } catch (const Error& e) {
      Fail(kCompletionBlockedEvidence, {std::string("manifest: ") + e.what()});
      Append(kEvidenceUnreadable);
      manifest_unreadable_ = true;
      return EarlyStop();
    }
    // A manifest that no longer fits the evidence it stands over takes the road of a deleted one.
    if (r_.manifestPath == contract::ManifestPathFor(project_, "")) {
      if (std::string misfit = ManifestMisfit(project_, *evidence_, cwd_); !misfit.empty()) {
        Fail(kCompletionBlockedEvidence, {"manifest: " + misfit});
        Append(kEvidenceUnreadable);
        manifest_unreadable_ = true;
        return EarlyStop();
      }
    }
    EvidenceGate();
    try {
      // The scan above stands for the promotion audit's and the bundle's own: nothing is written in
      // between, so they would read the same tree.
      promotion_ = bundle::BuildPromotionResult(project_, *evidence_, cwd_);
    } catch (const Error& e) {
      Fail(kCompletionBlockedPromotion, {std::string("promotion: ") + e.what()});
      Append(kPromotionUnavailable);
      return EarlyStop();
    }
    PromotionGate();
    if (evidence_->status == "passed" && promotion_->status == "passed") BundleGate();
    Domains();
    for (const auto& d : r_.domains) {
      if (d.completionStatus == "complete") {
        r_.totals.completedDomains++;
        r_.totals.completedOperations += static_cast<int64_t>(d.verifiedOperations.size());
      } else {
        r_.totals.blockedDomains++;
      }
    }
    if (r_.status == kCompletionPassed) MatrixStatusGate();
    return Finish();
  }

 private:
  void Head() {
    catalog_ = contract::CatalogDomains();
    r_.project = std::string(project_);
    r_.manifestPath = contract::ManifestPathFor(project_, manifest_arg_);
    r_.matrixContract = contract::MatrixContractStatus(project_, cwd_);
    r_.testEvidenceContract = contract::TestEvidenceStatus(project_, cwd_);
    matrix_statuses_ = contract::MatrixStatuses(project_, cwd_);
    r_.metadataServiceDatasource = evidence::DatasourceReadinessFor();
    r_.notes.assign(std::begin(kNotes), std::end(kNotes));
  }

  void MatrixTotals() {
    auto& t = r_.totals;
    for (const auto& row : catalog_) {
      t.domains++;
      t.operations += static_cast<int64_t>(row.operations.size());
      auto it = matrix_statuses_.find(metadata::NormalizeDomain(row.domain));
      std::string_view status = it == matrix_statuses_.end() ? std::string_view() : it->second;
      if (status == "verified") {
        t.matrixVerifiedDomains++;
        continue;
      }
      if (status == "covered") t.matrixCoveredDomains++;
      t.matrixNonVerifiedDomains++;
    }
  }

  void MatrixContractGate() {
    if (r_.matrixContract.status == "passed") return Append(kMatrixContractPassed);
    Fail(kCompletionBlockedMatrixContract, Prefixed("parityMatrix: ", r_.matrixContract.issues));
    Append(kMatrixContractBlocked);
  }

  void TestEvidenceGate() {
    const contract::TestEvidence& t = r_.testEvidenceContract;
    if (t.status == "passed") {
      std::string suffix = t.testSourceStatus.empty() ? ""
                                                      : fmt::format("; test source status {} with {} checks",
                                                                    t.testSourceStatus, t.testSourceChecks);
      return Append(kTestEvidencePassed, "",
                    fmt::format("{} domains and {} operations mapped to replay tests{}", t.domains,
                                t.operations, suffix));
    }
    Fail(kCompletionBlockedTestEvidence, Prefixed("testEvidence: ", t.issues));
    Append(kTestEvidenceFailed, t.status);
  }

  // Any failure to look at the manifest path counts as a missing manifest.
  bool ManifestFound() const {
    const std::string& path = r_.manifestPath;
    try {
      base::Stat(base::IsAbsPath(path) ? path
                                       : base::AbsPath(path, cwd_.empty() ? base::CurrentDir() : cwd_));
      return true;
    } catch (const Error&) {
      return false;
    }
  }

  void EvidenceGate() {
    const verify::EvidenceResult& e = *evidence_;
    r_.contractVersion = e.contractVersion;
    r_.contractFingerprint = e.contractFingerprint;
    r_.totals.evidenceVerifiedDomains = e.totals.verifiedDomains;
    r_.totals.evidenceVerifiedOperations = e.totals.verifiedOperations;
    if (e.status == "passed") {
      return Append(kEvidencePassed, "",
                    fmt::format("{}/{} domains and {}/{} operations verified", e.totals.verifiedDomains,
                                e.totals.domains, e.totals.verifiedOperations, e.totals.operations));
    }
    // The scan's own blocking issues are not copied: one line per missing or failed item instead.
    size_t items = 0;
    for (const auto& d : e.domains) {
      for (const auto& op : d.failedOperations) items += op.missingEvidence.size() + op.failedEvidence.size();
    }
    contract::StringList& issues = Fail(kCompletionBlockedEvidence, 1 + items);
    issues.push_back("manifest: " + e.status);
    for (const auto& d : e.domains) {
      for (const auto& op : d.failedOperations) {
        for (const contract::StringList* list : {&op.missingEvidence, &op.failedEvidence}) {
          for (const std::string& item : *list)
            issues.push_back(Joined({d.domain, "/", op.operation, ": ", item}));
        }
      }
    }
    Append(kEvidenceFailed, e.status,
           fmt::format("{} missing operations, {} failed operations", e.totals.missingOperations,
                       e.totals.failedOperations));
  }

  void PromotionGate() {
    const bundle::PromotionResult& p = *promotion_;
    r_.totals.promotableDomains = p.totals.promotableDomains;
    r_.totals.promotableOperations = p.totals.promotableOperations;
    if (p.status == "passed") {
      return Append(kPromotionPassed, "",
                    fmt::format("{} promotable domains and {} promotable operations",
                                p.totals.promotableDomains, p.totals.promotableOperations));
    }
    contract::StringList& issues = Fail(kCompletionBlockedPromotion, 1 + p.blockingIssues.size());
    issues.push_back("promotion: " + p.status);
    for (const std::string& issue : p.blockingIssues) issues.push_back(Joined({"promotion: ", issue}));
    Append(kPromotionFailed, p.status,
           fmt::format("{} blocked domains and {} blocked operations", p.totals.blockedDomains,
                       p.totals.blockedOperations));
  }

  void BundleGate() {
    bundle::EvidenceBundleVerification v =
        bundle::VerifyEvidenceBundle(project_, manifest_arg_, *evidence_, cwd_);
    if (v.status == "passed") return Append(kBundlePassed);
    Fail(kCompletionBlockedBundle,
         v.issues.empty() ? contract::StringList{"evidenceBundle: " + v.status} : v.issues);
    Append(kBundleFailed, v.status);
  }

  void MatrixStatusGate() {
    int64_t non_verified = r_.totals.matrixNonVerifiedDomains;
    if (non_verified == 0) return Append(kMatrixStatusPassed);
    Fail(kCompletionReadyForMatrixUpdate,
         {fmt::format("matrix: {} domains are not verified yet", non_verified)});
    Append(kMatrixStatusPending, "",
           fmt::format("{} domains remain non-verified in the parity matrix", non_verified));
  }

  void Domains() {
    // The scan and the promotion audit are not needed after this: their lists move into the records.
    r_.domains = CompletionDomains(catalog_, matrix_statuses_, std::move(evidence_), std::move(promotion_));
    CompletionAttachFailedEvidence(r_, project_, r_.manifestPath);
  }

  // The remaining gates are skipped; every domain counts as blocked.
  CompletionAuditResult EarlyStop() {
    Domains();
    r_.totals.blockedDomains = static_cast<int64_t>(r_.domains.size());
    return Finish();
  }

  CompletionAuditResult Finish() {
    r_.nextActions = CompletionNextActions(r_.status);
    const contract::StringList imports =
        r_.status == kCompletionBlockedEvidence ? LeadWithChangedSources() : contract::StringList{};
    // A manifest that cannot be read is set aside and laid out again from the evidence that
    // stands: a road through the stages that read it would fail at each.
    r_.nextCommands = manifest_unreadable_
                          ? CompletionUnreadableManifestCommands(project_, manifest_arg_, cwd_)
                          : CompletionNextCommands(project_, manifest_arg_, r_.status, cwd_,
                                                   CompletionStaleDiffs(r_.failedEvidence), imports);
    CompletionAttachGateSummaries(r_);
    return std::move(r_);
  }

  // Capture sources captured again since their evidence was imported are imported first: the
  // repair plans (the whole audit's and each domain's) head with their import. Returns the
  // whole import's commands.
  contract::StringList LeadWithChangedSources() {
    const std::vector<ChangedSource> sources = CompletionChangedSources(project_, r_.failedEvidence, cwd_);
    LeadWithRecaptures(sources);
    if (sources.empty()) return {};
    contract::StringList imports = ChangedSourceImportCommands(project_, sources, cwd_);
    CompletionRepairPlanLead(r_.repairPlan, project_, r_.manifestPath, "", sources.front().artifactType,
                             imports);
    for (auto& d : r_.domains) {
      if (!d.repairPlan) continue;
      std::vector<ChangedSource> own;
      for (const ChangedSource& s : sources)
        if (s.domain == d.domain) own.push_back(s);
      if (own.empty()) continue;
      CompletionRepairPlanLead(*d.repairPlan, project_, r_.manifestPath, d.domain, own.front().artifactType,
                               ChangedSourceImportCommands(project_, own, cwd_));
    }
    return imports;
  }

  // The snapshots of a dirty diff (none of whose sources changed) are captured again: the repair
  // plans head with the packets that hold their sources. The changed sources, imported first, come
  // before them.
  void LeadWithRecaptures(const std::vector<ChangedSource>& changed) {
    const contract::StringList all =
        DirtyDiffRecaptureCommands(project_, r_.manifestPath, r_.failedEvidence, changed, cwd_);
    if (all.empty()) return;
    CompletionRepairPlanLead(r_.repairPlan, project_, r_.manifestPath, "", "setup-svc", all);
    for (auto& d : r_.domains) {
      if (!d.repairPlan) continue;
      contract::StringList own;
      for (const std::string& line : r_.failedEvidence)
        if (line.starts_with(d.domain + "/")) own.push_back(line);
      const contract::StringList commands =
          DirtyDiffRecaptureCommands(project_, r_.manifestPath, own, changed, cwd_);
      if (!commands.empty())
        CompletionRepairPlanLead(*d.repairPlan, project_, r_.manifestPath, d.domain, "setup-svc", commands);
    }
  }

  // Only the first failing gate sets the status; every failing gate adds its blocking issues, to
  // the list returned, which has room for `issues` more: a gate may add hundreds of thousands.
  contract::StringList& Fail(std::string_view status, size_t issues) {
    if (r_.status == kCompletionPassed) r_.status = std::string(status);
    r_.blockingIssues.reserve(r_.blockingIssues.size() + issues);
    return r_.blockingIssues;
  }
  void Fail(std::string_view status, contract::StringList issues) {
    contract::StringList& list = Fail(status, issues.size());
    list.insert(list.end(), std::make_move_iterator(issues.begin()), std::make_move_iterator(issues.end()));
  }

  void Append(const GateForm& form, std::string_view status = "", std::string_view evidence = "") {
    CompletionAuditGate g;
    g.name = std::string(form.name);
    g.status = std::string(form.status.empty() ? status : form.status);
    g.blocking = form.blocking;
    g.evidence = std::string(form.evidence.empty() ? evidence : form.evidence);
    g.nextAction = std::string(form.nextAction);
    r_.gates.push_back(std::move(g));
  }

  static contract::StringList Prefixed(std::string_view prefix, const contract::StringList& items) {
    contract::StringList out;
    out.reserve(items.size());
    for (const std::string& item : items) out.push_back(Joined({prefix, item}));
    return out;
  }

  // The parts one after another, in a text of the right size from the start.
  static std::string Joined(std::initializer_list<std::string_view> parts) {
    size_t size = 0;
    for (std::string_view part : parts) size += part.size();
    std::string out;
    out.reserve(size);
    for (std::string_view part : parts) out.append(part);
    return out;
  }

  std::string_view project_;
  std::string_view manifest_arg_;
  const std::string& cwd_;
  std::vector<contract::Domain> catalog_;
  std::map<std::string, std::string> matrix_statuses_;
  std::optional<verify::EvidenceResult> evidence_;
  std::optional<bundle::PromotionResult> promotion_;
  bool manifest_unreadable_ = false;
  CompletionAuditResult r_;
};

}  // namespace

CompletionAuditResult BuildCompletionAuditResult(std::string_view project, std::string_view manifest_arg,
                                                 const std::string& cwd) {
  // The verdict, the bundle check and the next commands read the manifest once between them; the
  // gap report behind the next commands and the changed-source check judge each evidence file
  // once between them (a scan writes nothing, so a path gives the same answer throughout).
  const contract::CommandReads reads;
  return Audit(project, manifest_arg, cwd).Run();
}

}  // namespace vellora::livereplay::completion
