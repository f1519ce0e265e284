// The replay packet printed by `vellora scan vador <project> setup-svc-live-replay-packet`, its
// builder for project paths the command line cannot show, and the shared apply options.
#include "livereplay/packet/packet.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "harness.h"
#include "livereplay/contract/apply_options.h"
#include "livereplay/contract/identity.h"
#include "parity_fixture.h"

namespace vellora::test {
namespace {

using livereplay::contract::StringList;
using nlohmann::ordered_json;

// Checks the replay packet twice over: as the JSON text the command prints, and as the struct
// BuildPacket returns for project paths that need shell quoting. Printed packets go through Scan,
// which runs the command on the temporary project, checks the raw text and parses it with key
// order kept, so that PacketKeysOf can compare the order of keys as well as their names. What a
// scan reports depends on the project at that moment, so a test writes its parity matrix before
// scanning, or leaves it out to get a blocked packet. The table at the end tests the parser of the
// apply options alone and needs no project.
StringList PacketKeysOf(const ordered_json& object) {
  StringList keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

class LiveReplayPacketScan : public LiveReplayTest {
 protected:
  // An empty `project` stands for the temporary project's path, so this helper cannot pass an
  // empty project argument. The checks do not stop the test: output that is not JSON still reaches
  // parse, which throws and fails the test there.
  ordered_json Scan(std::string_view word = "setup-svc-live-replay-packet", std::string project = "") {
    last_ = Run({"scan", "vador", project.empty() ? project_.path() : project, std::string(word)});
    EXPECT_EQ(last_.status, 0) << last_;
    EXPECT_EQ(last_.err, "") << last_;
    // Pins two things that parsing would hide: the two-space indent and "mode" as the first key.
    EXPECT_TRUE(last_.out.starts_with("{\n  \"mode\": ")) << last_;
    EXPECT_TRUE(last_.out.ends_with("}\n")) << last_;
    // ordered_json keeps keys in the order they were printed; plain nlohmann::json would sort them
    // and make the key order checks meaningless.
    return ordered_json::parse(last_.out);
  }

  CliResult last_;
};

TEST_F(LiveReplayPacketScan, PassingMatrixGivesAReadyPacket) {
  ParityFixture::Matching().WriteMatrix(project_);
  // Four spellings of the same scan. The third has outer spaces and capitals, so the word must be
  // trimmed and lowercased before it is looked up.
  for (std::string word : {"setup-svc-live-replay-packet", "live-setup-svc-replay-packet",
                           " Parity-Live-Replay-Packet ", "setup-svc-parity-replay-packet"}) {
    EXPECT_EQ(Scan(word)["status"], "ready_for_manual_evidence_collection") << word;
  }
  // Scans again with the default word, so that p and last_ describe the same run in the checks
  // below.
  ordered_json p = Scan();
  const std::string dir = project_.path();
  // The list is complete as well as ordered: a ready packet has no "blockingIssues" key, which a
  // blocked one does have.
  EXPECT_EQ(PacketKeysOf(p),
            (StringList{"mode", "project", "generatedAt", "readOnly", "execute", "approvalRequired",
                        "approvalPhrase", "status", "manifestPath", "contractVersion", "contractFingerprint",
                        "totals", "commands", "matrixContract", "domains", "manifestTemplate",
                        "stopConditions", "notes"}));
  EXPECT_EQ(p["mode"], "setup-svc-live-replay-packet");
  EXPECT_EQ(p["project"], dir);
  // An exact time can match only if the command runs with a fixed clock; this test does not set
  // one itself.
  EXPECT_EQ(p["generatedAt"], "2026-01-02T03:04:05Z");
  EXPECT_EQ(p["readOnly"], true);
  EXPECT_EQ(p["execute"], false);
  EXPECT_EQ(p["approvalRequired"], true);
  EXPECT_EQ(p["approvalPhrase"], "UWFWTQE_AXBID_IRT_OLUOCU_LFYDKG_RVIXYJGH");
  EXPECT_EQ(p["manifestPath"], dir + "/outputs/setup-svc-live-replay/manifest.json");
  EXPECT_EQ(p["contractVersion"], "setup-svc-live-replay-contract/v1");
  // Compared with the computed value, not a literal, so a catalog change does not fail here; the
  // totals below are literals and have to be updated by hand.
  EXPECT_EQ(p["contractFingerprint"], livereplay::contract::ExpectedContractFingerprint());
  // Write and query operations add up to the total: 75 + 22 = 97. Comparing the dumped text also
  // fixes the key order.
  EXPECT_EQ(p["totals"].dump(),
            R"({"domains":22,"operations":97,"writeOperations":75,"queryOperations":22})");
  // `dir` is pasted in without quotes, so these expectations hold only while the temporary path
  // has no character that needs shell quoting.
  EXPECT_EQ(
      p["commands"]["generatePacket"],
      "vellora scan vador " + dir + " setup-svc-live-replay-packet > setup-svc-live-replay-packet.json");
  // The file after "@" must be the one generatePacket redirects into, or the two commands would
  // not work one after the other.
  EXPECT_EQ(p["commands"]["dryRunPacket"],
            "vellora apply vador " + dir +
                " setup-svc-live-replay-packet @setup-svc-live-replay-packet.json "
                "--dry-run");
  EXPECT_EQ(p["commands"]["verifyEvidence"], "vellora scan vador " + dir +
                                                 " setup-svc-live-replay-evidence " + dir +
                                                 "/outputs/setup-svc-live-replay/manifest.json");
  EXPECT_EQ(p["commands"]["evidenceDirectory"], dir + "/outputs/setup-svc-live-replay");
  // The writer escapes ">" in every printed string.
  EXPECT_NE(last_.out.find(R"(setup-svc-live-replay-packet \u003e setup-svc-live-replay-packet.json")"),
            std::string::npos);
  EXPECT_EQ(p["matrixContract"]["status"], "passed");
  EXPECT_EQ(p["stopConditions"].size(), 5u);
  EXPECT_EQ(p["stopConditions"][2], "Stop if MetadataService apply does not return a VERIFIED operation id.");
  EXPECT_EQ(p["notes"].size(), 3u);
  EXPECT_EQ(p["notes"][0], "This packet is a manual live replay contract, not proof of parity by itself.");

  // Stops the test on a wrong size, because the code below indexes into the list and would
  // otherwise report misleading failures.
  ASSERT_EQ(p["domains"].size(), 22u);
  // A const reference makes operator[] a plain lookup; on a non-const JSON object a missing key
  // would be inserted as null.
  const ordered_json& objects = p["domains"][0];
  EXPECT_EQ(PacketKeysOf(objects), (StringList{"domain", "status", "requiredTables", "runtimeEffects",
                                               "queryReadbackExpectations", "operations"}));
  EXPECT_EQ(objects["domain"], "objects");
  EXPECT_EQ(objects["status"], "pending_approved_replay");
  const ordered_json& create = objects["operations"][0];
  EXPECT_EQ(create["operation"], "create");
  EXPECT_EQ(create["status"], "pending_evidence");
  EXPECT_EQ(create["readOnly"], false);
  // A write needs five pieces of evidence, the fifth being cleanup. The read-only query further
  // down needs four, and it has five operator steps where create has six.
  EXPECT_EQ(create["requiredEvidence"].size(), 5u);
  // Evidence files are relative to the project, unlike manifestPath, which starts with the
  // project's path.
  EXPECT_EQ(create["evidenceFiles"].back(), "outputs/setup-svc-live-replay/objects/create/cleanup.json");
  EXPECT_EQ(
      create["operatorSteps"],
      (StringList{"Capture setup-svc objects create request/response and affected metadata snapshots.",
                  "Run MetadataService parity operation for objects create through plan/apply or read-only "
                  "scan as appropriate.",
                  "Capture VADOR query/readback payload and verify required relationships from the parity "
                  "matrix.",
                  "Run normalized diff and attach the diff artifact to the manifest.",
                  "Clean up disposable replay metadata and attach cleanup evidence before setting "
                  "cleanupStatus=passed.",
                  "Verify with: vellora scan vador " + dir + " setup-svc-live-replay-evidence"}));
  // The query is the last operation of the domain, so back() finds it without knowing how many
  // writes come before it.
  const ordered_json& query = objects["operations"].back();
  EXPECT_EQ(query["operation"], "query");
  EXPECT_EQ(query["readOnly"], true);
  EXPECT_EQ(query["requiredEvidence"], (StringList{"setupSvcEvidenceStatus", "metadataServiceEvidenceStatus",
                                                   "queryEvidenceStatus", "normalizedDiffStatus"}));
  EXPECT_EQ(query["evidenceFiles"].size(), 4u);
  EXPECT_EQ(query["operatorSteps"].size(), 5u);

  const ordered_json& tmpl = p["manifestTemplate"];
  EXPECT_EQ(PacketKeysOf(tmpl),
            (StringList{"mode", "project", "status", "contractVersion", "contractFingerprint", "domains"}));
  EXPECT_EQ(tmpl["mode"], "setup-svc-live-replay-evidence");
  EXPECT_EQ(tmpl["status"], "pending");
  EXPECT_EQ(tmpl["contractFingerprint"], p["contractFingerprint"]);
  const ordered_json& tmpl_create = tmpl["domains"][0]["operations"][0];
  // Compared as text so that key order counts too. The single string in braces after "notes"
  // becomes an array of one element, so the template's notes are a list.
  EXPECT_EQ(tmpl_create.dump(),
            ordered_json({{"operation", "create"},
                          {"setupSvcEvidenceStatus", "pending"},
                          {"metadataServiceEvidenceStatus", "pending"},
                          {"queryEvidenceStatus", "pending"},
                          {"normalizedDiffStatus", "pending"},
                          {"cleanupStatus", "pending"},
                          {"evidenceFiles", create["evidenceFiles"]},
                          {"notes",
                           {"Replace pending statuses with passed only after attaching real "
                            "evidence."}}})
                .dump());
  const ordered_json& tmpl_query = tmpl["domains"][0]["operations"].back();
  // With no cleanup evidence to collect, a query's template entry leaves the key out instead of
  // marking it pending.
  EXPECT_FALSE(tmpl_query.contains("cleanupStatus"));
  EXPECT_EQ(tmpl_query["evidenceFiles"], query["evidenceFiles"]);

  // Every domain and operation of the catalog, in catalog order; empty lists print [].
  size_t operations = 0;
  auto rows = livereplay::contract::CatalogDomains();
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(p["domains"][i]["domain"], rows[i].domain);
    EXPECT_TRUE(p["domains"][i]["runtimeEffects"].is_array()) << rows[i].domain;
    EXPECT_TRUE(p["domains"][i]["queryReadbackExpectations"].is_array()) << rows[i].domain;
    operations += p["domains"][i]["operations"].size();
  }
  // The sum over the printed domains must equal totals.operations above, so the summary and the
  // body cannot drift apart.
  EXPECT_EQ(operations, 97u);
}

TEST_F(LiveReplayPacketScan, MatrixIssuesBlockThePacket) {
  // Runs before a matrix is written, so this packet shows the missing file case; the order of the
  // two scans matters.
  ordered_json missing = Scan();
  EXPECT_EQ(missing["status"], "blocked_parity_matrix_contract");
  // The packet puts "parityMatrix: " before each issue, while matrixContract below repeats the
  // same issue without the prefix and has no "path", as no file was found.
  EXPECT_EQ(missing["blockingIssues"], (StringList{"parityMatrix: missing parity matrix file"}));
  EXPECT_EQ(missing["matrixContract"].dump(),
            R"({"status":"blocked","issues":["missing parity matrix file"]})");

  ParityFixture f = ParityFixture::Matching();
  // The entries are broken with reports first, yet the issues below list objects first: their
  // order does not follow the order of the edits.
  f.Entry("reports")["queryIncluded"] = false;
  f.Entry("objects").erase("status");
  f.WriteMatrix(project_);
  ordered_json two_issues = Scan();
  EXPECT_EQ(two_issues["status"], "blocked_parity_matrix_contract");
  EXPECT_EQ(two_issues["blockingIssues"], (StringList{"parityMatrix: objects: missing status",
                                                      "parityMatrix: reports: queryIncluded must be true"}));
}

// "." is printed as typed wherever the packet names the project, while the matrix is still read
// from the working folder.
TEST_F(LiveReplayPacketScan, DotIsPrintedAsTyped) {
  // The provider check reads "." in the process's own folder; the address comes from here.
  env_.Set("VELLORA_METADATA_SERVICE_URL", "http://127.0.0.1:9");
  ParityFixture::Matching().WriteMatrix(project_);
  ordered_json p = Scan("setup-svc-live-replay-packet", ".");
  EXPECT_EQ(p["project"], ".");
  EXPECT_EQ(p["status"], "ready_for_manual_evidence_collection") << p.dump();
  // For "." the path starts directly at "outputs", with no leading "./".
  EXPECT_EQ(p["manifestPath"], "outputs/setup-svc-live-replay/manifest.json");
  EXPECT_EQ(p["manifestTemplate"]["project"], ".");
  EXPECT_EQ(
      p["commands"]["verifyEvidence"],
      "vellora scan vador . setup-svc-live-replay-evidence outputs/setup-svc-live-replay/manifest.json");
  EXPECT_EQ(p["commands"]["evidenceDirectory"], "outputs/setup-svc-live-replay");
  EXPECT_EQ(p["domains"][0]["operations"][0]["operatorSteps"].back(),
            "Verify with: vellora scan vador . setup-svc-live-replay-evidence");
}

TEST_F(LiveReplayPacketScan, ProjectPathsAreQuotedOnlyInsideCommands) {
  // The first argument is the project as it is to be printed, the second a real folder that
  // appears in none of the texts checked here. No matrix is written: the commands and paths come
  // out without one.
  auto p = livereplay::packet::BuildPacket(".", project_.path());
  EXPECT_EQ(p.commands.generatePacket,
            "vellora scan vador . setup-svc-live-replay-packet > setup-svc-live-replay-packet.json");
  EXPECT_EQ(p.manifestPath, "outputs/setup-svc-live-replay/manifest.json");

  p = livereplay::packet::BuildPacket("/tmp/my proj", project_.path());
  EXPECT_EQ(
      p.commands.generatePacket,
      "vellora scan vador '/tmp/my proj' setup-svc-live-replay-packet > setup-svc-live-replay-packet.json");
  EXPECT_EQ(
      p.commands.dryRunPacket,
      "vellora apply vador '/tmp/my proj' setup-svc-live-replay-packet @setup-svc-live-replay-packet.json "
      "--dry-run");
  // Project and manifest are two shell arguments, so each gets its own pair of quotes, the second
  // around the whole joined path.
  EXPECT_EQ(p.commands.verifyEvidence,
            "vellora scan vador '/tmp/my proj' setup-svc-live-replay-evidence "
            "'/tmp/my proj/outputs/setup-svc-live-replay/manifest.json'");
  // Although it sits among the commands, this is a bare path and not shell text, so the space
  // stays unquoted, as in manifestPath.
  EXPECT_EQ(p.commands.evidenceDirectory, "/tmp/my proj/outputs/setup-svc-live-replay");
  EXPECT_EQ(p.manifestPath, "/tmp/my proj/outputs/setup-svc-live-replay/manifest.json");
  EXPECT_EQ(p.domains[0].operations[0].operatorSteps.back(),
            "Verify with: vellora scan vador '/tmp/my proj' setup-svc-live-replay-evidence");

  // A value that could end the command is quoted, never run.
  p = livereplay::packet::BuildPacket("x;rm -rf ~", project_.path());
  // Inside single quotes the shell takes ";", the spaces and "~" literally, so the whole value
  // stays one argument; the redirect remains outside the quotes.
  EXPECT_EQ(
      p.commands.generatePacket,
      "vellora scan vador 'x;rm -rf ~' setup-svc-live-replay-packet > setup-svc-live-replay-packet.json");
}

TEST(LiveReplayApplyOptions, ReadsExecuteAndApproval) {
  struct Case {
    StringList args;
    bool execute;
    std::string approval;
  };
  // The later of --execute and --dry-run wins. Flags are trimmed but case-sensitive, and unknown
  // arguments are passed over. --approval takes the next argument whatever it is, so
  // {"--approval", "--execute"} gives the approval "--execute" and does not switch execution on;
  // as the last argument it leaves the approval empty. Approval values are trimmed, and the last
  // one wins in either form: "--approval=one" followed by "--approval two" gives "two".
  const Case cases[] = {
      {{}, false, ""},
      {{"--execute"}, true, ""},
      {{" --execute "}, true, ""},
      {{"--dry-run", "--execute"}, true, ""},
      {{"--execute", "--dry-run"}, false, ""},
      {{"--EXECUTE"}, false, ""},
      {{"-execute"}, false, ""},
      {{"--approval", " PHRASE "}, false, "PHRASE"},
      {{"--approval", "--execute"}, false, "--execute"},
      {{"--execute", "--approval"}, true, ""},
      {{"--approval="}, false, ""},
      {{"--approval= x "}, false, "x"},
      {{"--approval=one", "--approval", "two"}, false, "two"},
      {{"--approval", "one", "--approval=two"}, false, "two"},
      {{"m.json", "--execute", "--approval", "P", "extra"}, true, "P"},
  };
  for (const Case& c : cases) {
    auto options = livereplay::contract::ValidationRuleApplyOptions(c.args);
    // The printed argument list identifies the failing row, since the rows have no names.
    EXPECT_EQ(options.execute, c.execute) << testing::PrintToString(c.args);
    EXPECT_EQ(options.approval, c.approval) << testing::PrintToString(c.args);
  }
}

}  // namespace
}  // namespace vellora::test
