// The argument rules of the live replay apply entries, reached through `vellora apply|scan vador|metadata
// <project> <word> ...`.
#include <gtest/gtest.h>

#include <string>

#include "harness.h"

namespace vellora::test {
namespace {

using livereplay::contract::StringList;

struct EntryRow {
  std::string word;    // the row's first word
  std::string alias;   // another of its words, as a user may type it
  std::string phrase;  // set for rows whose first argument is required
};

const EntryRow kEntryRows[] = {
    {"setup-svc-live-replay-packet", " PARITY-LIVE-REPLAY-PACKET ",
     "UWFWTQE_AXBID_IRT_OLUOCU_LFYDKG_RVIXYJGH"},
    {"setup-svc-live-replay-workspace", "setup-svc-live-replay-evidence-workspace", ""},
    {"setup-svc-live-replay-capture-source-workspace", "setup-svc-live-replay-source-workspace", ""},
    {"setup-svc-live-replay-normalized-diff", "SETUP-SVC-LIVE-REPLAY-DIFF", ""},
    {"setup-svc-live-replay-manifest-sync", "setup-svc-live-replay-sync", ""},
    {"setup-svc-live-replay-evidence-bundle", "setup-svc-live-replay-checksum", ""},
    {"setup-svc-live-replay-evidence-import", "setup-svc-live-replay-import",
     "LGRONBT_DWYIE_POL_YOGLUX_JOOLUTFY_QPTVHR_ZFCJAFVP"},
    {"setup-svc-live-replay-query-readback-capture", "setup-svc-live-replay-query-capture", ""},
    {"setup-svc-live-replay-metadata-service-query-scan-capture",
     "setup-svc-live-replay-vador-query-scan-capture",
     "GBPIFBT_GKKZS_JAL_GUWWLH_UTISZYJI_PKVKXWN_DDLSH_VBLM_RPADIFT_XZCLXKYY"},
    {"setup-svc-live-replay-metadata-service-apply-capture", "setup-svc-live-replay-apply-capture",
     "ZAPYZDN_IXUVY_WXD_JLQECV_RFNHTCQP_LZUQNRB_DWDSI_YJHLSYC_IXMPKFBP"},
    {"setup-svc-live-replay-snapshot-from-changes", "setup-svc-live-replay-changes-snapshot",
     "FWHXNZY_TWOBS_YAN_LNXMUW_QQGRNIHS_UPEC_PESXMDK_YUIIWOXU"},
    {"setup-svc-live-replay-matrix-promotion", "setup-svc-live-replay-promotion", ""},
};

class LiveReplayApplyEntries : public LiveReplayTest {
 protected:
  // `vellora apply <target> <project> <word> <args...>`, which must fail without output; gives
  // the error line.
  std::string Refusal(const std::string& word, StringList args, const std::string& target = "vador") {
    StringList words{"apply", target, project_.path(), word};
    words.insert(words.end(), args.begin(), args.end());
    CliResult r = Run(words);
    EXPECT_EQ(r.status, 1) << r;
    EXPECT_EQ(r.out, "") << r;
    return r.err;
  }
};

bool EntriesHas(const std::string& err, const std::string& text) {
  return err.find(text) != std::string::npos;
}

std::string EntriesUsage(const EntryRow& row) {
  return "vellora apply vador [projectPath] " + row.word +
         " <@packet.json|packetJson> [--dry-run|--execute --approval " + row.phrase + "]\n";
}

TEST_F(LiveReplayApplyEntries, FirstArgumentRulesOfEveryRow) {
  for (const EntryRow& row : kEntryRows) {
    SCOPED_TRACE(row.word);
    // Stages that take a manifest answer with their own errors; their own tests cover them.
    if (row.word == "setup-svc-live-replay-capture-source-workspace" ||
        row.word == "setup-svc-live-replay-normalized-diff" ||
        row.word == "setup-svc-live-replay-manifest-sync" ||
        row.word == "setup-svc-live-replay-evidence-bundle" ||
        row.word == "setup-svc-live-replay-query-readback-capture" ||
        row.word == "setup-svc-live-replay-matrix-promotion")
      continue;
    bool required = !row.phrase.empty();
    std::string label = "vellora apply vador " + row.word + ": ";
    for (const std::string& word : {row.word, row.alias}) {
      std::string blank = Refusal(word, {"   "});
      if (required) {
        EXPECT_TRUE(EntriesHas(Refusal(word, {}), EntriesUsage(row)));
        EXPECT_TRUE(EntriesHas(blank, EntriesUsage(row))) << blank;
        // An option in the packet's place: the usage names the missing packet.
        for (const std::vector<std::string>& words : {std::vector<std::string>{"--dry-run"}, {"--dry-run", "{}"}}) {
          std::string option = Refusal(word, words);
          EXPECT_TRUE(EntriesHas(option, EntriesUsage(row))) << option;
        }
      } else {
        // The workspace runs without a first argument (its own tests cover that).
        EXPECT_TRUE(EntriesHas(blank, label + "encodedBodyJson is required\n")) << blank;
      }
      std::string invalid = Refusal(word, {"{bad", "--dry-run"});
      EXPECT_NE(invalid.find(label + "JSON is invalid: "), std::string::npos) << invalid;
    }
  }
}

TEST_F(LiveReplayApplyEntries, PacketEntryThroughTheMetadataTarget) {
  EXPECT_TRUE(
      EntriesHas(Refusal("setup-svc-live-replay-packet", {}, "metadata"), EntriesUsage(kEntryRows[0])));
  std::string missing = Refusal("setup-svc-live-replay-packet", {"@missing.json"});
  EXPECT_NE(missing.find("missing.json"), std::string::npos) << missing;
  // A file holding null is an empty packet.
  project_.Write("null.json", "null");
  EXPECT_TRUE(EntriesHas(Refusal("setup-svc-live-replay-packet", {"@null.json"}),
                         "setup-svc live replay packet mode is invalid: \"\"\n"));
}

TEST_F(LiveReplayApplyEntries, WordsOfNoModeArePlanIds) {
  for (std::string target : {"vador", "metadata"}) {
    CliResult r = Run({"apply", target, project_.path()});
    EXPECT_EQ(r.status, 1) << r;
    EXPECT_EQ(r.out, "") << r;
    EXPECT_TRUE(EntriesHas(r.err, "vellora apply " + target + " <planId> [encodedApplyRequest]\n")) << r;
  }
}

}  // namespace
}  // namespace vellora::test
