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
#include "livereplay/contract/layout.h"
#include "livereplay/verify/evidence_scan.h"
#include "metadata/domain_vocabulary.h"

namespace vellora::livereplay {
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
  Audit(std::string_view project, std::string_view manifestArg, const std::string& cwd)
      : project_(project), manifestArg_(manifestArg), cwd_(cwd) {}

  CompletionAuditResult Run() {
    Head();
    MatrixTotals();
    MatrixContractGate();
    TestEvidenceGate();
    if (!ManifestFound()) {
      Fail(kSetupSvcLiveReplayCompletionMissingEvidence,
           {"manifest: missing live replay evidence " + r_.manifestPath});
      Append(kEvidenceMissing);
      return EarlyStop();
    }
    try {
      evidence_ = buildSetupSvcLiveReplayEvidenceResult(project_, manifestArg_, cwd_);
    } catch (const Error& e) {
      Fail(kSetupSvcLiveReplayCompletionBlockedEvidence, {std::string("manifest: ") + e.what()});
      Append(kEvidenceUnreadable);
      return EarlyStop();
    }
    EvidenceGate();
    try {
      // The scan above stands for the promotion audit's and the bundle's own: nothing is written in
      // between, so they would read the same tree.
      promotion_ = buildSetupSvcLiveReplayPromotionResult(project_, *evidence_, cwd_);
    } catch (const Error& e) {
      Fail(kSetupSvcLiveReplayCompletionBlockedPromotion, {std::string("promotion: ") + e.what()});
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
    if (r_.status == kSetupSvcLiveReplayCompletionPassed) MatrixStatusGate();
    return Finish();
  }

 private:
  void Head() {
    catalog_ = setupSvcLiveReplayDomains();
    r_.project = std::string(project_);
    r_.manifestPath = setupSvcLiveReplayManifestPath(project_, manifestArg_);
    r_.matrixContract = MatrixContractStatus(project_, cwd_);
    r_.testEvidenceContract = TestEvidenceStatus(project_, cwd_);
    matrixStatuses_ = MatrixStatuses(project_, cwd_);
    r_.metadataServiceDatasource = DatasourceReadinessFor();
    r_.notes.assign(std::begin(kNotes), std::end(kNotes));
  }

  void MatrixTotals() {
    auto& t = r_.totals;
    for (const auto& row : catalog_) {
      t.domains++;
      t.operations += static_cast<int64_t>(row.operations.size());
      auto it = matrixStatuses_.find(metadata::normalizeDomain(row.domain));
      std::string_view status = it == matrixStatuses_.end() ? std::string_view() : it->second;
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
    Fail(kSetupSvcLiveReplayCompletionBlockedMatrixContract,
         Prefixed("parityMatrix: ", r_.matrixContract.issues));
    Append(kMatrixContractBlocked);
  }

  void TestEvidenceGate() {
    const TestEvidence& t = r_.testEvidenceContract;
    if (t.status == "passed") {
      std::string suffix = t.testSourceStatus.empty() ? ""
                                                      : fmt::format("; test source status {} with {} checks",
                                                                    t.testSourceStatus, t.testSourceChecks);
      return Append(kTestEvidencePassed, "",
                    fmt::format("{} domains and {} operations mapped to replay tests{}", t.domains,
                                t.operations, suffix));
    }
    Fail(kSetupSvcLiveReplayCompletionBlockedTestEvidence, Prefixed("testEvidence: ", t.issues));
    Append(kTestEvidenceFailed, t.status);
  }

  // Any failure to look at the manifest path counts as a missing manifest.
  bool ManifestFound() const {
    const std::string& path = r_.manifestPath;
    try {
      base::Stat(base::IsAbsPath(path) ? path
                                       : base::AbsPath(path, cwd_.empty() ? base::CurrentDir() : cwd_));
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }

  void EvidenceGate() {
    const EvidenceResult& e = *evidence_;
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
    StringList& issues = Fail(kSetupSvcLiveReplayCompletionBlockedEvidence, 1 + items);
    issues.push_back("manifest: " + e.status);
    for (const auto& d : e.domains) {
      for (const auto& op : d.failedOperations) {
        for (const StringList* list : {&op.missingEvidence, &op.failedEvidence}) {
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
    const PromotionResult& p = *promotion_;
    r_.totals.promotableDomains = p.totals.promotableDomains;
    r_.totals.promotableOperations = p.totals.promotableOperations;
    if (p.status == "passed") {
      return Append(kPromotionPassed, "",
                    fmt::format("{} promotable domains and {} promotable operations",
                                p.totals.promotableDomains, p.totals.promotableOperations));
    }
    StringList& issues = Fail(kSetupSvcLiveReplayCompletionBlockedPromotion, 1 + p.blockingIssues.size());
    issues.push_back("promotion: " + p.status);
    for (const std::string& issue : p.blockingIssues) issues.push_back(Joined({"promotion: ", issue}));
    Append(kPromotionFailed, p.status,
           fmt::format("{} blocked domains and {} blocked operations", p.totals.blockedDomains,
                       p.totals.blockedOperations));
  }

  void BundleGate() {
    EvidenceBundleVerification v =
        verifySetupSvcLiveReplayEvidenceBundle(project_, manifestArg_, *evidence_, cwd_);
    if (v.status == "passed") return Append(kBundlePassed);
    Fail(kSetupSvcLiveReplayCompletionBlockedBundle,
         v.issues.empty() ? StringList{"evidenceBundle: " + v.status} : v.issues);
    Append(kBundleFailed, v.status);
  }

  void MatrixStatusGate() {
    int64_t nonVerified = r_.totals.matrixNonVerifiedDomains;
    if (nonVerified == 0) return Append(kMatrixStatusPassed);
    Fail(kSetupSvcLiveReplayCompletionReadyForMatrixUpdate,
         {fmt::format("matrix: {} domains are not verified yet", nonVerified)});
    Append(kMatrixStatusPending, "",
           fmt::format("{} domains remain non-verified in the parity matrix", nonVerified));
  }

  void Domains() {
    // The scan and the promotion audit are not needed after this: their lists move into the records.
    r_.domains = CompletionDomains(catalog_, matrixStatuses_, std::move(evidence_), std::move(promotion_));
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
    r_.nextCommands = CompletionNextCommands(project_, manifestArg_, r_.status, cwd_);
    CompletionAttachGateSummaries(r_);
    return std::move(r_);
  }

  // Only the first failing gate sets the status; every failing gate adds its blocking issues, to
  // the list returned, which has room for `issues` more: a gate may add hundreds of thousands.
  StringList& Fail(std::string_view status, size_t issues) {
    if (r_.status == kSetupSvcLiveReplayCompletionPassed) r_.status = std::string(status);
    r_.blockingIssues.reserve(r_.blockingIssues.size() + issues);
    return r_.blockingIssues;
  }
  void Fail(std::string_view status, StringList issues) {
    StringList& list = Fail(status, issues.size());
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

  static StringList Prefixed(std::string_view prefix, const StringList& items) {
    StringList out;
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
  std::string_view manifestArg_;
  const std::string& cwd_;
  std::vector<Domain> catalog_;
  std::map<std::string, std::string> matrixStatuses_;
  std::optional<EvidenceResult> evidence_;
  std::optional<PromotionResult> promotion_;
  CompletionAuditResult r_;
};

}  // namespace

CompletionAuditResult buildSetupSvcLiveReplayCompletionAuditResult(std::string_view project,
                                                                   std::string_view manifestArg,
                                                                   const std::string& cwd) {
  return Audit(project, manifestArg, cwd).Run();
}

}  // namespace vellora::livereplay
