// What every live replay apply mode shares: its confirmation phrase and the parser of the options
// that choose between a dry run and an execute run. Every stage is a dry run unless "--execute"
// is given, and an execute run also needs "--approval" with the stage's exact phrase.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vellora::livereplay::contract {

// The confirmation phrases, one per apply mode.
inline constexpr std::string_view kPacketApprovalPhrase = "UWFWTQE_AXBID_IRT_OLUOCU_LFYDKG_RVIXYJGH";
inline constexpr std::string_view kWorkspaceApprovalPhrase =
    "LOIBMDN_LFXLG_UUQ_YPLKEP_VECKVUDT_ENUWCXYIR_PFYBPICK";
inline constexpr std::string_view kCaptureSourceWorkspaceApprovalPhrase =
    "SKCJYNW_TDQYQ_EKJ_QVPFHN_BLVNGMV_WESARB_FTUSJUSLK_SEOTZFCK";
inline constexpr std::string_view kNormalizedDiffApprovalPhrase =
    "MYJKKFD_MYHAY_VTQ_NKBSPJ_UGCRFZAKOK_VNEP_NQKOEWBX";
inline constexpr std::string_view kManifestSyncApprovalPhrase =
    "XIEIVLE_HMHXX_AGR_SQKUHP_LWAZIAUU_ZFDX_DYINJAZL";
inline constexpr std::string_view kEvidenceBundleApprovalPhrase =
    "DKBQYIT_IVNDW_NHQ_NGKOKB_UXQCWLPO_QAJUMJ_TSNTIXJU";
inline constexpr std::string_view kEvidenceImportApprovalPhrase =
    "LGRONBT_DWYIE_POL_YOGLUX_JOOLUTFY_QPTVHR_ZFCJAFVP";
inline constexpr std::string_view kQueryReadbackCaptureApprovalPhrase =
    "QMKNWXT_ODHYZ_NHB_CCALZP_SBUCA_EWUGGHQJ_OXAOFLT_TCTYYXBF";
inline constexpr std::string_view kMetadataServiceQueryScanCaptureApprovalPhrase =
    "GBPIFBT_GKKZS_JAL_GUWWLH_UTISZYJI_PKVKXWN_DDLSH_VBLM_RPADIFT_XZCLXKYY";
inline constexpr std::string_view kMetadataServiceApplyCaptureApprovalPhrase =
    "ZAPYZDN_IXUVY_WXD_JLQECV_RFNHTCQP_LZUQNRB_DWDSI_YJHLSYC_IXMPKFBP";
inline constexpr std::string_view kSnapshotFromChangesApprovalPhrase =
    "FWHXNZY_TWOBS_YAN_LNXMUW_QQGRNIHS_UPEC_PESXMDK_YUIIWOXU";
inline constexpr std::string_view kMatrixPromotionApprovalPhrase =
    "UDEYPNU_DBMPQ_AEY_MTKRAX_OJLWNG_OVLIAHXMD_VFKFQOMV";

// The words that name the packet apply mode, read trimmed and lower-cased: the apply-mode table's
// packet row and the packet's own "mode" member both hold one of them.
inline constexpr std::string_view kPacketModeWords =
    "parity-live-replay-packet live-setup-svc-replay-packet setup-svc-live-replay-packet "
    "setup-svc-parity-replay-packet";

struct ApplyOptions {
  bool execute = false;  // false: a dry run
  std::string approval;
};

// The options among `args`, each trimmed and compared case-sensitively, left to right:
// "--execute" sets and "--dry-run" clears execute (the last wins); "--approval" takes the next
// argument, whatever it is, trimmed, as the approval ("--approval" last is ignored);
// "--approval=<text>" takes the trimmed text (possibly empty); a later approval replaces an
// earlier one. Every other argument is ignored. Never fails.
ApplyOptions ValidationRuleApplyOptions(const std::vector<std::string>& args);

}  // namespace vellora::livereplay::contract
