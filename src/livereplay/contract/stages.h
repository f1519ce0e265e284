// The live replay stages, each in one row: the words `vellora scan vador [project] <word>` and
// `vellora apply vador [project] <word>` route by (the main word first, then its other spellings),
// the approval phrase an executed apply run needs, and the input an apply stage's usage line
// names. Routing, usage texts, result modes and every command a stage prints for the operator
// read their words and phrases here, so renaming a stage is one edit of its row. Pure data and
// constexpr look-ups; nothing here throws.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vellora::livereplay::contract {

enum class Stage : unsigned char {
  kReadiness,
  kEnvironment,
  kPacket,
  kCoverage,
  kPreflight,
  kEvidence,
  kGaps,
  kCapturePlan,
  kWorklist,
  kSourceChecklist,
  kSourceHealth,
  kSourceValidate,
  kSourceExecutionPacket,
  kQueryReadbackCapturePlan,
  kEvidenceBundle,
  kPromotion,
  kCompletionAudit,
  kWorkspace,
  kCaptureSourceWorkspace,
  kNormalizedDiff,
  kManifestSync,
  kEvidenceImport,
  kQueryReadbackCapture,
  kQueryScanCapture,
  kApplyCapture,
  kSnapshotFromChanges,
};

struct StageRow {
  Stage stage;
  // Space-separated words, the main word (the one printed) first; "" when the stage has no
  // such verb. Compared with a typed word trimmed and lower-cased.
  std::string_view scan = {};
  std::string_view apply = {};
  // What `--approval` must carry for an executed apply run ("" for scan-only stages).
  std::string_view phrase = {};
  // The input an apply stage cannot run without, as its usage line names it ("" when the stage
  // reads an optional manifest or packet).
  std::string_view input = {};
};

// In the order the scan usage line lists the scan words, which is also the order scan words are
// offered to the rows (the lists are disjoint, so the order never decides a route).
inline constexpr StageRow kStages[] = {
    {.stage = Stage::kReadiness,
     .scan = "setup-svc-live-replay-readiness live-setup-svc-replay-readiness parity-live-replay-readiness "
             "setup-svc-parity-replay-readiness"},
    {.stage = Stage::kEnvironment,
     .scan = "setup-svc-live-replay-environment setup-svc-live-replay-env parity-live-replay-environment "
             "setup-svc-parity-replay-environment"},
    {.stage = Stage::kPacket,
     .scan = "setup-svc-live-replay-packet live-setup-svc-replay-packet parity-live-replay-packet "
             "setup-svc-parity-replay-packet",
     .apply = "setup-svc-live-replay-packet parity-live-replay-packet live-setup-svc-replay-packet "
              "setup-svc-parity-replay-packet",
     .phrase = "UWFWTQE_AXBID_IRT_OLUOCU_LFYDKG_RVIXYJGH",
     .input = "<@packet.json|packetJson>"},
    {.stage = Stage::kCoverage,
     .scan =
         "setup-svc-live-replay-coverage setup-svc-live-replay-coverage-audit parity-live-replay-coverage "
         "setup-svc-parity-replay-coverage"},
    {.stage = Stage::kPreflight,
     .scan = "setup-svc-live-replay-preflight setup-svc-live-replay-preflight-audit "
             "parity-live-replay-preflight setup-svc-parity-replay-preflight"},
    {.stage = Stage::kEvidence,
     .scan = "setup-svc-live-replay-evidence setup-svc-live-replay-verify parity-live-replay-evidence "
             "setup-svc-parity-replay-evidence"},
    {.stage = Stage::kGaps,
     .scan = "setup-svc-live-replay-gaps setup-svc-live-replay-gap setup-svc-live-replay-status "
             "parity-live-replay-gaps setup-svc-parity-replay-gaps"},
    {.stage = Stage::kCapturePlan,
     .scan =
         "setup-svc-live-replay-capture-plan setup-svc-live-replay-captures parity-live-replay-capture-plan "
         "setup-svc-parity-replay-capture-plan"},
    {.stage = Stage::kWorklist,
     .scan =
         "setup-svc-live-replay-worklist setup-svc-live-replay-evidence-worklist parity-live-replay-worklist "
         "setup-svc-parity-replay-worklist"},
    {.stage = Stage::kSourceChecklist,
     .scan = "setup-svc-live-replay-source-checklist setup-svc-live-replay-source-captures "
             "setup-svc-live-replay-capture-checklist parity-live-replay-source-checklist "
             "setup-svc-parity-replay-source-checklist"},
    {.stage = Stage::kSourceHealth,
     .scan = "setup-svc-live-replay-source-health setup-svc-live-replay-capture-health "
             "parity-live-replay-source-health setup-svc-parity-replay-source-health"},
    {.stage = Stage::kSourceValidate,
     .scan = "setup-svc-live-replay-source-validate setup-svc-live-replay-capture-validate "
             "parity-live-replay-source-validate setup-svc-parity-replay-source-validate"},
    {.stage = Stage::kSourceExecutionPacket,
     .scan =
         "setup-svc-live-replay-source-execution-packet setup-svc-live-replay-execution-packet "
         "setup-svc-live-replay-source-capture-execution-packet parity-live-replay-source-execution-packet "
         "setup-svc-parity-replay-source-execution-packet"},
    {.stage = Stage::kQueryReadbackCapturePlan,
     .scan = "setup-svc-live-replay-query-readback-capture-plan setup-svc-live-replay-query-capture-plan "
             "parity-live-replay-query-readback-capture-plan "
             "setup-svc-parity-replay-query-readback-capture-plan"},
    {.stage = Stage::kEvidenceBundle,
     .scan =
         "setup-svc-live-replay-evidence-bundle setup-svc-live-replay-bundle setup-svc-live-replay-checksum "
         "parity-live-replay-evidence-bundle setup-svc-parity-replay-evidence-bundle",
     .apply =
         "setup-svc-live-replay-evidence-bundle setup-svc-live-replay-bundle setup-svc-live-replay-checksum "
         "parity-live-replay-evidence-bundle setup-svc-parity-replay-evidence-bundle",
     .phrase = "DKBQYIT_IVNDW_NHQ_NGKOKB_UXQCWLPO_QAJUMJ_TSNTIXJU"},
    // The scan audits the promotion; the apply run promotes the matrix.
    {.stage = Stage::kPromotion,
     .scan = "setup-svc-live-replay-promotion setup-svc-live-replay-audit setup-svc-live-replay-matrix "
             "parity-live-replay-promotion setup-svc-parity-replay-promotion",
     .apply =
         "setup-svc-live-replay-promotion parity-live-replay-promotion setup-svc-parity-replay-promotion "
         "setup-svc-live-replay-promote-matrix setup-svc-live-replay-matrix-promotion",
     .phrase = "UDEYPNU_DBMPQ_AEY_MTKRAX_OJLWNG_OVLIAHXMD_VFKFQOMV"},
    {.stage = Stage::kCompletionAudit,
     .scan = "setup-svc-live-replay-completion-audit setup-svc-live-replay-completion "
             "setup-svc-live-replay-final-audit parity-live-replay-completion-audit "
             "setup-svc-parity-replay-completion-audit"},
    {.stage = Stage::kWorkspace,
     .apply =
         "setup-svc-live-replay-workspace parity-live-replay-workspace setup-svc-parity-replay-workspace "
         "setup-svc-live-replay-evidence-workspace",
     .phrase = "LOIBMDN_LFXLG_UUQ_YPLKEP_VECKVUDT_ENUWCXYIR_PFYBPICK"},
    {.stage = Stage::kCaptureSourceWorkspace,
     .apply = "setup-svc-live-replay-capture-source-workspace setup-svc-live-replay-source-workspace "
              "setup-svc-live-replay-capture-workspace parity-live-replay-capture-source-workspace "
              "setup-svc-parity-replay-capture-source-workspace",
     .phrase = "SKCJYNW_TDQYQ_EKJ_QVPFHN_BLVNGMV_WESARB_FTUSJUSLK_SEOTZFCK"},
    {.stage = Stage::kNormalizedDiff,
     .apply = "setup-svc-live-replay-normalized-diff parity-live-replay-diff setup-svc-live-replay-diff "
              "setup-svc-parity-replay-normalized-diff",
     .phrase = "MYJKKFD_MYHAY_VTQ_NKBSPJ_UGCRFZAKOK_VNEP_NQKOEWBX"},
    {.stage = Stage::kManifestSync,
     .apply =
         "setup-svc-live-replay-manifest-sync setup-svc-live-replay-sync parity-live-replay-manifest-sync "
         "setup-svc-live-replay-evidence-sync setup-svc-parity-replay-manifest-sync",
     .phrase = "XIEIVLE_HMHXX_AGR_SQKUHP_LWAZIAUU_ZFDX_DYINJAZL"},
    {.stage = Stage::kEvidenceImport,
     .apply = "setup-svc-live-replay-evidence-import setup-svc-live-replay-import "
              "parity-live-replay-evidence-import "
              "setup-svc-parity-replay-evidence-import",
     .phrase = "LGRONBT_DWYIE_POL_YOGLUX_JOOLUTFY_QPTVHR_ZFCJAFVP",
     .input = "<@packet.json|packetJson>"},
    {.stage = Stage::kQueryReadbackCapture,
     .apply = "setup-svc-live-replay-query-readback-capture setup-svc-live-replay-query-capture "
              "parity-live-replay-query-readback-capture setup-svc-parity-replay-query-readback-capture",
     .phrase = "QMKNWXT_ODHYZ_NHB_CCALZP_SBUCA_EWUGGHQJ_OXAOFLT_TCTYYXBF"},
    {.stage = Stage::kQueryScanCapture,
     .apply =
         "setup-svc-live-replay-metadata-service-query-scan-capture setup-svc-live-replay-query-scan-capture "
         "setup-svc-live-replay-vador-query-scan-capture setup-svc-live-replay-metadata-service-scan-capture "
         "parity-live-replay-metadata-service-query-scan-capture "
         "setup-svc-parity-replay-metadata-service-query-scan-capture",
     .phrase = "GBPIFBT_GKKZS_JAL_GUWWLH_UTISZYJI_PKVKXWN_DDLSH_VBLM_RPADIFT_XZCLXKYY",
     .input = "<@packet.json|packetJson>"},
    {.stage = Stage::kApplyCapture,
     .apply = "setup-svc-live-replay-metadata-service-apply-capture setup-svc-live-replay-apply-capture "
              "setup-svc-live-replay-vador-apply-capture parity-live-replay-metadata-service-apply-capture "
              "setup-svc-parity-replay-metadata-service-apply-capture",
     .phrase = "ZAPYZDN_IXUVY_WXD_JLQECV_RFNHTCQP_LZUQNRB_DWDSI_YJHLSYC_IXMPKFBP",
     .input = "<@packet.json|packetJson>"},
    {.stage = Stage::kSnapshotFromChanges,
     .apply = "setup-svc-live-replay-snapshot-from-changes setup-svc-live-replay-changes-snapshot "
              "setup-svc-live-replay-snapshot-capture parity-live-replay-snapshot-from-changes "
              "setup-svc-parity-replay-snapshot-from-changes",
     .phrase = "FWHXNZY_TWOBS_YAN_LNXMUW_QQGRNIHS_UPEC_PESXMDK_YUIIWOXU",
     .input = "<@packet.json|packetJson>"},
};

// The row of `stage`. Every stage has one (checked when this header is compiled).
constexpr const StageRow& StageOf(Stage stage) {
  for (const StageRow& row : kStages) {
    if (row.stage == stage) return row;
  }
  return kStages[0];  // unreachable: see the check below
}

constexpr std::string_view FirstWord(std::string_view words) { return words.substr(0, words.find(' ')); }

// The word a printed scan or apply command names the stage by.
constexpr std::string_view ScanWord(Stage stage) { return FirstWord(StageOf(stage).scan); }
constexpr std::string_view ApplyWord(Stage stage) { return FirstWord(StageOf(stage).apply); }
constexpr std::string_view ApprovalPhrase(Stage stage) { return StageOf(stage).phrase; }

namespace stages_check {
constexpr bool EveryStageHasItsRow() {
  constexpr size_t kCount = static_cast<size_t>(Stage::kSnapshotFromChanges) + 1;
  if (std::size(kStages) != kCount) return false;
  for (size_t i = 0; i < kCount; ++i) {
    size_t rows = 0;
    for (const StageRow& row : kStages) rows += row.stage == static_cast<Stage>(i) ? 1 : 0;
    if (rows != 1) return false;
  }
  for (const StageRow& row : kStages) {
    if (row.scan.empty() && row.apply.empty()) return false;
    if (row.apply.empty() != row.phrase.empty()) return false;
  }
  return true;
}
static_assert(EveryStageHasItsRow());
}  // namespace stages_check

// "vellora apply vador [projectPath] <word> <input> [--dry-run|--execute --approval <phrase>]":
// what a stage that needs its input says when the input is missing.
std::string ApplyUsage(Stage stage);

}  // namespace vellora::livereplay::contract
