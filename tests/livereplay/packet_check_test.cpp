// A replay packet fed back through `vellora apply vador <project> setup-svc-live-replay-packet`:
// the packet printed by the scan, then edited copies of it for each way a stored packet can
// differ from the contract.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <utility>
#include <vector>

#include "harness.h"
#include "jsonx/writer.h"
#include "livereplay/packet/validate.h"
#include "parity_fixture.h"
#include "support/golden.h"

namespace vellora::test {
namespace {

using livereplay::contract::StringList;
using nlohmann::ordered_json;

// The approval phrase as the command expects it, letter for letter. The refusal message and the
// padded `approvalPhrase` edit below spell it out again, so a new phrase has to be entered in
// those places too, and in lower case in the refused options.
constexpr std::string_view kCheckPhrase = "UWFWTQE_AXBID_IRT_OLUOCU_LFYDKG_RVIXYJGH";

// Returns a reference into `packet`, so callers edit the packet in place; it serves the packet and
// its `manifestTemplate` alike because both keep a `domains` array. An unknown name throws, so a
// misspelt one ends the test instead of leaving the packet unedited. Adding or erasing domains can
// invalidate the reference.
ordered_json& CheckDomain(ordered_json& packet, std::string_view name) {
  for (ordered_json& d : packet["domains"]) {
    if (d["domain"] == name) return d;
  }
  throw std::out_of_range(std::string(name));
}

// Takes the domain found by `CheckDomain` and returns a reference into its `operations`. The name
// must match exactly, and a miss throws as it does there.
ordered_json& CheckOperation(ordered_json& domain, std::string_view name) {
  for (ordered_json& op : domain["operations"]) {
    if (op["operation"] == name) return op;
  }
  throw std::out_of_range(std::string(name));
}

// Appends to `list` one copy of `item` per name, its `key` set to that name.
void CheckAppendRenamed(ordered_json& list, ordered_json item, std::string_view key,
                        std::initializer_list<std::string_view> names) {
  // `item` is a copy of its own, which lets callers pass an element of `list` itself: `push_back`
  // may move the elements, and a reference to the old one would then dangle. Only the field `key`
  // changes from one round to the next; the other fields stay those of the copied entry.
  for (std::string_view name : names) {
    item[std::string(key)] = name;
    list.push_back(item);
  }
}

// Removes the entries of `list` whose `key` is `name`.
void CheckErase(ordered_json& list, std::string_view key, std::string_view name) {
  // Runs from the back so that an erase shifts only entries already visited. Testing before the
  // decrement also ends the loop at once for an empty list, where the unsigned index could not go
  // below zero.
  for (size_t i = list.size(); i-- > 0;) {
    if (list[i][std::string(key)] == name) list.erase(i);
  }
}

// GoogleTest builds a new fixture for each test, so each one scans its project afresh and starts
// from an unedited packet. Most tests follow one path: edit a copy of `packet_`, apply it through
// the command line, then compare the issues, statuses and totals of the printed JSON.
class LiveReplayPacketCheck : public LiveReplayTest {
 protected:
  LiveReplayPacketCheck() {
    ParityFixture::Matching().WriteMatrix(project_);
    CliResult r = Run({"scan", "vador", project_.path(), "setup-svc-live-replay-packet"});
    // EXPECT rather than ASSERT, because ASSERT returns from the function and cannot be used in a
    // constructor. If the scan printed no JSON, the parse on the next line throws and the test
    // still fails.
    EXPECT_EQ(r.status, 0) << r;
    packet_ = ordered_json::parse(r.out);
  }

  // Applies `packet` from a file with `options` after it.
  CliResult Apply(const ordered_json& packet, StringList options = {"--dry-run"}) {
    // Each call overwrites the same file, so a test can apply several packets in turn, but only
    // the last one remains on disk.
    project_.Write("packet.json", packet.dump(2));
    StringList words{"apply", "vador", project_.path(), "setup-svc-live-replay-packet", "@packet.json"};
    // The caller's options replace the default `--dry-run` rather than adding to it. Tests that
    // pass `--execute` or `--approval` therefore run without that flag.
    words.insert(words.end(), options.begin(), options.end());
    return Run(words);
  }

  // The dry run of an edited packet, which must succeed.
  ordered_json DryRun(const std::function<void(ordered_json&)>& edit) {
    // Edits a copy, so successive calls within a test do not build on one another.
    ordered_json packet = packet_;
    edit(packet);
    CliResult r = Apply(packet);
    // A packet with blocking issues also exits with 0 and an empty stderr: the verdict is in the
    // JSON `status`. Only an unreadable packet or a refused execution exits with 1.
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.err, "") << r;
    // After a failed run the output may be empty, and parsing that would throw, so the caller gets
    // a null value instead.
    return r.status == 0 ? ordered_json::parse(r.out) : ordered_json();
  }

  // The domain line of `name` in a result.
  static const ordered_json& Line(const ordered_json& result, std::string_view name) {
    // The returned reference points into `result`, so it is good only until the caller assigns a
    // new result to that variable.
    for (const ordered_json& d : result["domains"]) {
      if (d["domain"] == name) return d;
    }
    throw std::out_of_range(std::string(name));
  }

  // The manifest path expected for the fixture's project, built here by hand so that the tests do
  // not take it from the packet they are checking.
  std::string Manifest() const { return project_.path() + "/outputs/setup-svc-live-replay/manifest.json"; }

  // The packet as the scan printed it. The ordered type keeps keys in their printed order, which
  // the comparisons of dumped text rely on.
  ordered_json packet_;
};

TEST_F(LiveReplayPacketCheck, PrintedPacketIsReadyForADryRun) {
  CliResult r = Apply(packet_);
  ASSERT_EQ(r.status, 0) << r;
  EXPECT_EQ(r.err, "");
  // Checked on the raw text, since indentation is lost once the output is parsed.
  EXPECT_TRUE(r.out.starts_with("{\n  \"mode\": \"setup-svc-live-replay-apply\",\n")) << r;
  ordered_json result = ordered_json::parse(r.out);
  EXPECT_EQ(result["project"], project_.path());
  EXPECT_EQ(result["readOnly"], true);
  EXPECT_EQ(result["execute"], false);
  EXPECT_EQ(result["approvalRequired"], true);
  EXPECT_EQ(result["approved"], false);
  EXPECT_EQ(result["status"], "dry_run_ready");
  EXPECT_EQ(result["manifestPath"], Manifest());
  // Comparing the dumped text fixes the set of keys and their order as well as the values.
  EXPECT_EQ(result["totals"].dump(),
            R"({"domains":22,"operations":97,"verifiedDomains":0,"verifiedOperations":0,"missingDomains":0,)"
            R"("missingOperations":0,"failedOperations":0})");
  ASSERT_EQ(result["domains"].size(), 22u);
  // Counts the operation lines independently of `totals`, so a total of 97 with lines missing from
  // the list would still fail.
  size_t operations = 0;
  for (const ordered_json& d : result["domains"]) {
    EXPECT_EQ(d["status"], "would_collect_evidence") << d["domain"];
    for (const ordered_json& op : d["operations"]) {
      EXPECT_EQ(op["status"], "would_collect_evidence") << d["domain"] << "/" << op["operation"];
      ++operations;
    }
  }
  EXPECT_EQ(operations, 97u);
  // Uses `contains`, because `operator[]` on a non-const object would insert the missing key and
  // change the `result` that is compared as a whole further down.
  EXPECT_FALSE(result.contains("blockingIssues"));
  EXPECT_EQ(
      result["warnings"],
      (StringList{"Dry run only; no setup-svc or MetadataService write API was called.",
                  "Use --execute only after an automated executor exists and an approved disposable replay "
                  "window is available.",
                  "Matrix entries remain covered until setup-svc-live-replay-evidence passes a real "
                  "manifest."}));
  // The packet's own commands, but saving and dry-running the file it was read from.
  EXPECT_EQ(result["nextCommands"]["generatePacket"],
            "vellora scan vador " + project_.path() + " setup-svc-live-replay-packet > packet.json");
  EXPECT_EQ(
      result["nextCommands"]["dryRunPacket"],
      "vellora apply vador " + project_.path() + " setup-svc-live-replay-packet @packet.json --dry-run");
  EXPECT_EQ(result["nextCommands"]["verifyEvidence"], packet_["commands"]["verifyEvidence"]);
  EXPECT_EQ(result["nextCommands"]["evidenceDirectory"], packet_["commands"]["evidenceDirectory"]);

  // The same packet inline, and with "--approval --execute" (which only sets the approval).
  // Inline, there is no file to name: the commands save and dry-run the packet's own file.
  CliResult inline_ =
      Run({"apply", "vador", project_.path(), "setup-svc-live-replay-packet", packet_.dump()});
  ordered_json inline_result = ordered_json::parse(inline_.out);
  EXPECT_EQ(inline_result["nextCommands"], packet_["commands"]) << inline_;
  // The commands are the one part expected to differ between the two runs. Once they have been
  // checked and made equal, the rest can be compared in one step.
  inline_result["nextCommands"] = result["nextCommands"];
  EXPECT_EQ(inline_result, result) << inline_;
  // `--approval` takes the next word as its value, so `--execute` is not seen as a switch here.
  // With no `--dry-run` given either, the identical output shows that a dry run is the default.
  CliResult consumed = Apply(packet_, {"--approval", "--execute"});
  EXPECT_EQ(consumed.out, r.out) << consumed;
}

// A wrong contract version or fingerprint stops the check before the domains are looked at. That
// is why the totals show 0 domains and 0 operations instead of 22 and 97, and why `domains` is
// null.
TEST_F(LiveReplayPacketCheck, ContractIdentityFailureEndsTheCheck) {
  ordered_json r =
      DryRun([](ordered_json& p) { p["contractFingerprint"] = "sha256:" + std::string(64, '0'); });
  EXPECT_EQ(r["status"], "blocked_incomplete_packet");
  EXPECT_EQ(r["blockingIssues"], (StringList{"packet: contractFingerprint mismatch"}));
  EXPECT_EQ(r["totals"].dump(),
            R"({"domains":0,"operations":0,"verifiedDomains":0,"verifiedOperations":0,"missingDomains":0,)"
            R"("missingOperations":0,"failedOperations":1})");
  EXPECT_TRUE(r["domains"].is_null());
  EXPECT_FALSE(r.contains("warnings"));

  // A blank fingerprint counts as missing, not as a mismatch, just like a key that has been
  // removed.
  r = DryRun([](ordered_json& p) {
    p.erase("contractVersion");
    p["contractFingerprint"] = " ";
  });
  EXPECT_EQ(r["blockingIssues"],
            (StringList{"packet: missing contractVersion", "packet: missing contractFingerprint"}));
  // Two issues but one failure: an identity failure counts once, whereas envelope and template
  // issues add one each.
  EXPECT_EQ(r["totals"]["failedOperations"], 1);
}

TEST_F(LiveReplayPacketCheck, IdentityFailurePrintsNoDomains) {
  // Calls the library directly instead of the command line, naming the project by the fixed text
  // "/p" so that the golden output can stay the same from run to run.
  auto packet = livereplay::packet::BuildPacket("/p", project_.path());
  packet.contractVersion = "setup-svc-live-replay-contract/v2";
  packet.contractFingerprint = "sha256:abc";
  std::ostringstream out;
  jsonx::Print(out, ToJSON(livereplay::packet::PacketApplyResult("/p", false, "", packet)), jsonx::kIndented);
  ExpectGolden(out.str(), "tests/livereplay/testdata/packet_identity_blocked.json");
}

TEST_F(LiveReplayPacketCheck, ExecuteRunsAreRefused) {
  // The phrase must match as a whole and in case: none at all, a wrong one, the lower-case
  // spelling and the right one with an "x" added all get the same refusal. The last set also
  // covers the `--approval=` form and the two options in the other order.
  for (StringList options :
       {StringList{"--execute"}, StringList{"--execute", "--approval", "wrong"},
        StringList{"--execute", "--approval", "uwfwtqe_axbid_irt_oluocu_lfydkg_rvixyjgh"},
        StringList{"--approval=" + std::string(kCheckPhrase) + "x", "--execute"}}) {
    CliResult r = Apply(packet_, options);
    EXPECT_EQ(r.status, 1) << r;
    EXPECT_EQ(r.out, "") << r;
    EXPECT_NE(r.err.find("refusing to execute setup-svc live replay packet without --approval "
                         "UWFWTQE_AXBID_IRT_OLUOCU_LFYDKG_RVIXYJGH\n"),
              std::string::npos)
        << r;
  }
  // With the phrase the packet is not examined: even a broken one gets the same refusal.
  ordered_json broken = packet_;
  broken["contractFingerprint"] = "edited";
  // The refusal takes the manifest path from the packet and trims it, so the message for this copy
  // names "/elsewhere/m.json" without the blanks.
  broken["manifestPath"] = "  /elsewhere/m.json ";
  for (const ordered_json& p : {packet_, broken}) {
    CliResult r = Apply(p, {"--execute", "--approval", std::string(kCheckPhrase)});
    EXPECT_EQ(r.status, 1) << r;
    EXPECT_EQ(r.out, "") << r;
    std::string manifest = p == broken ? "/elsewhere/m.json" : Manifest();
    EXPECT_NE(
        r.err.find("refusing to execute setup-svc live replay automatically; collect real evidence into " +
                   manifest + " and run setup-svc-live-replay-evidence\n"),
        std::string::npos)
        << r;
  }
}

// These packets cannot be read as a packet, so the command exits with 1 and prints no result,
// unlike a readable packet with issues, which yields a blocked result and exit 0.
TEST_F(LiveReplayPacketCheck, UnreadablePacketsFailBeforeAnyCheck) {
  // `edit` is applied to a fresh copy of the packet. `error` is the end of the expected line, and
  // the check adds a newline so that a longer message does not pass.
  struct Case {
    std::string name;
    std::function<void(ordered_json&)> edit;
    std::string error;
  };
  const Case cases[] = {
      {"readOnly as text", [](ordered_json& p) { p["readOnly"] = "true"; },
       "setup-svc live replay packet JSON is invalid: readOnly: expected a boolean, found a string"},
      {"fractional total", [](ordered_json& p) { p["totals"]["domains"] = 22.5; },
       "setup-svc live replay packet JSON is invalid: totals.domains: expected a whole number, found a "
       "fractional "
       "number"},
      {"total as text",
       [](ordered_json& p) {
         // The exact key has to go first, since it would win over "Totals". The expected message
         // still says `totals.operations`: errors name the field by its contract spelling, not by
         // the key found in the packet.
         p.erase("totals");
         p["Totals"] = {{"operations", "97"}};
       },
       "setup-svc live replay packet JSON is invalid: totals.operations: expected a whole number, found a "
       "string"},
      {"nested type", [](ordered_json& p) { p["domains"][1]["operations"][0]["evidenceFiles"] = {1}; },
       "setup-svc live replay packet JSON is invalid: domains[1].operations[0].evidenceFiles[0]: expected a "
       "string, found a number"},
      {"no mode", [](ordered_json& p) { p.erase("mode"); },
       R"(setup-svc live replay packet mode is invalid: "")"},
      {"other mode", [](ordered_json& p) { p["mode"] = "setup-svc-live-replay-evidence\n"; },
       R"(setup-svc live replay packet mode is invalid: "setup-svc-live-replay-evidence\n")"},
      {"no domains", [](ordered_json& p) { p["domains"] = ordered_json::array(); },
       "setup-svc live replay packet contains no domains"},
      {"null domains", [](ordered_json& p) { p["domains"] = nullptr; },
       "setup-svc live replay packet contains no domains"},
  };
  for (const Case& c : cases) {
    ordered_json packet = packet_;
    c.edit(packet);
    CliResult r = Apply(packet);
    EXPECT_EQ(r.status, 1) << c.name << r;
    EXPECT_EQ(r.out, "") << c.name << r;
    EXPECT_NE(r.err.find(c.error + "\n"), std::string::npos) << c.name << r;
  }
  // A mode written in another case or with blanks is still the packet mode.
  EXPECT_EQ(DryRun([](ordered_json& p) { p["mode"] = " Parity-Live-Replay-Packet "; })["status"],
            "dry_run_ready");
  // A whole total written with a fraction or an exponent is that number.
  for (const char* total : {"22.0", "2.2e1"}) {
    EXPECT_EQ(DryRun([&](ordered_json& p) { p["totals"]["domains"] = ordered_json::parse(total); })["status"],
              "dry_run_ready")
        << total;
  }
}

TEST_F(LiveReplayPacketCheck, KeysMatchWithoutRegardToCaseAndNullsLeaveFieldsEmpty) {
  // Four changes that must raise no issue: two keys in another case, a null for `generatedAt` and
  // a key the packet does not define.
  ordered_json r = DryRun([](ordered_json& p) {
    p["ContractFingerprint"] = p["contractFingerprint"];
    p.erase("contractFingerprint");
    p["MANIFESTTEMPLATE"] = p["manifestTemplate"];
    p.erase("manifestTemplate");
    p["generatedAt"] = nullptr;
    p["unknownKey"] = {{"anything", 1}};
  });
  EXPECT_EQ(r["status"], "dry_run_ready");

  // The exact key wins over one that differs in case.
  r = DryRun([](ordered_json& p) { p["CONTRACTFINGERPRINT"] = "sha256:edited"; });
  EXPECT_EQ(r["status"], "dry_run_ready");

  r = DryRun([](ordered_json& p) {
    p["commands"] = nullptr;
    p["manifestPath"] = "<nil>";
  });
  // An unusable path is reported as a mismatch, yet the result shows the project's own manifest
  // path in its place. A real but different path is shown as the packet holds it, as the next test
  // checks.
  EXPECT_EQ(r["manifestPath"], Manifest());
  // The commands are the project's as typed, whatever the packet holds.
  EXPECT_EQ(r["nextCommands"]["dryRunPacket"], "vellora apply vador " + project_.path() +
                                                   " setup-svc-live-replay-packet @packet.json --dry-run");
  EXPECT_EQ(r["blockingIssues"], (StringList{"packet: manifestPath mismatch"}));
}

TEST_F(LiveReplayPacketCheck, EnvelopeAndTemplateIssues) {
  std::string other = project_.path() + "-other";
  ordered_json r = DryRun([&](ordered_json& p) {
    p["project"] = other;
    p["manifestTemplate"]["project"] = other;
    p["manifestPath"] = other + "/outputs/setup-svc-live-replay/manifest.json";
  });
  // The manifest lies where it should under the project the packet names: only the project differs.
  EXPECT_EQ(r["blockingIssues"],
            (StringList{"packet: project mismatch", "manifestTemplate: project mismatch"}));
  // One failure for each of the two issues, although no operation is at fault.
  EXPECT_EQ(r["totals"]["failedOperations"], 2);
  EXPECT_EQ(r["manifestPath"], other + "/outputs/setup-svc-live-replay/manifest.json");

  // Projects are compared as absolute paths, however they were typed, and manifest paths as they
  // lie under their project (cleaned): a packet saved as "." or from the parent folder is this
  // project's packet.
  const std::string name = std::filesystem::path(project_.path()).filename().string();
  // The recorded project and the manifest path vary separately. The first pair mixes a padded "."
  // with an absolute path holding "//" and "/./"; the last reaches the project through its parent
  // folder by name.
  for (const auto& [recorded, manifest] : std::vector<std::pair<std::string, std::string>>{
           {" .", project_.path() + "//outputs/./setup-svc-live-replay/manifest.json "},
           {"./", "./outputs/setup-svc-live-replay/manifest.json"},
           {"../" + name, "../" + name + "/outputs/setup-svc-live-replay/manifest.json"}}) {
    r = DryRun([&](ordered_json& p) {
      p["project"] = recorded;
      p["manifestTemplate"]["project"] = recorded;
      p["manifestPath"] = manifest;
    });
    EXPECT_FALSE(r.contains("blockingIssues")) << recorded << " " << r["blockingIssues"].dump();
  }
  // A packet saved where the project was typed from (its parent, by the folder's name), used
  // from inside the project or from a sibling folder, is this project's packet; kept in the
  // parent but naming another folder there, it is not.
  TempDir outer;
  const std::string parent = outer.path();
  // The copy keeps the folder name, so `parent` joined with the recorded `name` leads to a real
  // project next to which the packet can be saved.
  std::filesystem::copy(project_.path(), parent + "/" + name, std::filesystem::copy_options::recursive);
  outer.MakeDir("sibling");
  // The fields are the project recorded in the packet, the folder the command runs in, the project
  // as typed, the packet argument and whether the packet should be ready. In the first case the
  // packet lies in `parent` and records `name`, which gives parent/name, the same folder as "."
  // seen from inside it. With "-twin" added the two differ and the packet is blocked.
  for (const auto& [recorded, from, typed, file, ready] :
       std::vector<std::tuple<std::string, std::string, std::string, std::string, bool>>{
           {name, project_.path(), ".", "@../" + name + "-packet.json", true},
           {name, parent + "/sibling", "../" + name, "@../" + name + "-packet.json", true},
           {name + "-twin", project_.path(), ".", "@../" + name + "-packet.json", false}}) {
    ordered_json p = packet_;
    p["project"] = recorded;
    p["manifestTemplate"]["project"] = recorded;
    p["manifestPath"] = recorded + "/outputs/setup-svc-live-replay/manifest.json";
    outer.Write(name + "-packet.json", p.dump(2));
    // `project_.path()` in the table means "inside the project", so it is swapped for the copy
    // under `outer`. Only from there does "../" lead to the packet file just written.
    CliResult c = RunCli({"apply", "vador", typed, "setup-svc-live-replay-packet", file, "--dry-run"},
                         from == project_.path() ? parent + "/" + name : from);
    // ASSERT, so that a failed run stops here and its output is not parsed.
    ASSERT_EQ(c.status, 0) << c;
    r = ordered_json::parse(c.out);
    EXPECT_EQ(r["status"], ready ? "dry_run_ready" : "blocked_incomplete_packet") << recorded << " " << c;
    if (!ready) continue;
    // Its paths are printed as the project is typed here.
    EXPECT_EQ(r["manifestPath"],
              (typed == "." ? "" : typed + "/") + "outputs/setup-svc-live-replay/manifest.json");
    EXPECT_EQ(r["nextCommands"]["dryRunPacket"],
              "vellora apply vador " + typed + " setup-svc-live-replay-packet " + file + " --dry-run");
  }

  r = DryRun([&](ordered_json& p) { p["manifestPath"] = "outputs/elsewhere/manifest.json"; });
  EXPECT_EQ(r["blockingIssues"], (StringList{"packet: manifestPath mismatch"}));

  // Unlike an identity failure, these problems do not stop the check: all ten are reported, the
  // packet's before the template's. Two edits raise nothing, namely the padded approval phrase,
  // which is trimmed before it is compared, and the operation total, which is still the right 97.
  r = DryRun([](ordered_json& p) {
    p["readOnly"] = false;
    p["execute"] = true;
    p["approvalRequired"] = false;
    p["approvalPhrase"] = " UWFWTQE_AXBID_IRT_OLUOCU_LFYDKG_RVIXYJGH ";
    p["status"] = "blocked_parity_matrix_contract";
    p["totals"] = {{"domains", 21}, {"operations", 97}, {"writeOperations", 74}, {"queryOperations", 23}};
    p["manifestTemplate"]["mode"] = "manifest";
    p["manifestTemplate"]["status"] = "passed";
    p["manifestTemplate"]["contractVersion"] = "v2";
  });
  EXPECT_EQ(
      r["blockingIssues"],
      (StringList{"packet: readOnly must be true", "packet: execute must be false",
                  "packet: approvalRequired must be true",
                  "packet: status must be ready_for_manual_evidence_collection",
                  "packet: totals.domains mismatch", "packet: totals.writeOperations mismatch",
                  "packet: totals.queryOperations mismatch",
                  "manifestTemplate: mode must be setup-svc-live-replay-evidence",
                  "manifestTemplate: status must be pending", "manifestTemplate: contractVersion mismatch"}));
  EXPECT_EQ(r["totals"]["failedOperations"], 10);
  EXPECT_EQ(r["status"], "blocked_incomplete_packet");
  EXPECT_FALSE(r.contains("warnings"));

  r = DryRun([](ordered_json& p) {
    ordered_json& menus = CheckDomain(p["manifestTemplate"], "menus");
    ordered_json& query = CheckOperation(menus, "query");
    // The template wants `cleanupStatus` empty for a query and "pending" for a write such as
    // create, so the same word is wrong here and would be right there.
    query["cleanupStatus"] = "pending";
    query["notes"] = {"anything"};
    ordered_json& create = CheckOperation(menus, "create");
    // Blanks around a status are trimmed, so this edit raises no issue; neither do the notes added
    // to the query above.
    create["queryEvidenceStatus"] = " pending ";
    create["cleanupStatus"] = "passed";
    // The same file as one already listed, written with backslashes. Paths are compared with
    // forward slashes, so it is reported as a duplicate, and in the slash form.
    create["evidenceFiles"].push_back("outputs\\setup-svc-live-replay\\menus\\create\\setup-svc.json");
    create["evidenceFiles"].push_back("extra.json");
    // One edit, two issues: the blank entry is a missing domain, and "roles" is then absent from
    // the template. With one issue for the query and three for create, that makes the 6 failures
    // below.
    CheckDomain(p["manifestTemplate"], "roles")["domain"] = "";
  });
  EXPECT_EQ(r["blockingIssues"],
            (StringList{"manifestTemplate: missing domain", "manifestTemplate: roles: missing from template",
                        "manifestTemplate: menus/create: cleanupStatus must be pending",
                        "manifestTemplate: menus/create: unexpected evidenceFiles extra.json",
                        "manifestTemplate: menus/create: duplicate evidenceFiles "
                        "outputs/setup-svc-live-replay/menus/create/setup-svc.json",
                        "manifestTemplate: menus/query: cleanupStatus must be empty for query"}));
  EXPECT_EQ(r["totals"]["failedOperations"], 6);
  // Template problems do not change the domain lines.
  EXPECT_EQ(Line(r, "menus")["status"], "would_collect_evidence");
}

TEST_F(LiveReplayPacketCheck, DomainAndOperationIssues) {
  // A missing operation: counted as missing, not failed.
  ordered_json r = DryRun(
      [](ordered_json& p) { CheckErase(CheckDomain(p, "objects")["operations"], "operation", "delete"); });
  EXPECT_EQ(r["blockingIssues"], (StringList{"objects/delete: missing from packet"}));
  EXPECT_EQ(Line(r, "objects")["status"], "missing_operations");
  EXPECT_NE(Line(r, "objects")["operations"].dump().find(
                R"({"operation":"delete","status":"missing_from_packet"})"),
            std::string::npos);
  EXPECT_EQ(r["totals"]["missingOperations"], 1);
  EXPECT_EQ(r["totals"]["failedOperations"], 0);

  // A padded "Create" after "create", an unknown and a blank operation.
  r = DryRun([](ordered_json& p) {
    ordered_json& ops = CheckDomain(p, "objects")["operations"];
    // Operation names are compared trimmed and without regard to case, so " Create " repeats
    // "create". The issue uses the contract name, while the result line keeps the packet's
    // spelling.
    CheckAppendRenamed(ops, ops[0], "operation", {" Create ", "Archive", " "});
  });
  EXPECT_EQ(r["blockingIssues"],
            (StringList{"objects/create: duplicate operation", "objects/Archive: unexpected operation",
                        "objects: missing operation"}));
  const ordered_json& objects = Line(r, "objects");
  EXPECT_EQ(objects["status"], "invalid_operation_contract");
  // Faulty entries come before the contract's operations. The blank one raises an issue but gets
  // no line, which is why "create" follows at index 2.
  EXPECT_EQ(objects["operations"][0].dump(), R"({"operation":" Create ","status":"duplicate_in_packet"})");
  EXPECT_EQ(objects["operations"][1].dump(), R"({"operation":"Archive","status":"unexpected_in_packet"})");
  EXPECT_EQ(objects["operations"][2].dump(), R"({"operation":"create","status":"would_collect_evidence"})");
  EXPECT_EQ(r["totals"]["failedOperations"], 3);
  // The total stays at the contract's 97 although the packet now holds 100 operations; the three
  // extras show up only as failures.
  EXPECT_EQ(r["totals"]["operations"], 97);

  // Evidence files: backslashes compare equal; a missing cleanup.json is reported in contract form.
  r = DryRun([](ordered_json& p) {
    ordered_json& create = CheckOperation(CheckDomain(p, "objects"), "create");
    create["evidenceFiles"][0] = "outputs\\setup-svc-live-replay\\objects\\create\\setup-svc.json";
    ordered_json& update = CheckOperation(CheckDomain(p, "fields"), "update");
    update["evidenceFiles"].erase(update["evidenceFiles"].size() - 1);
    update["requiredEvidence"].push_back("extraStatus");
    // This edit and the next two raise no issue: the status, `readOnly` and a null `operatorSteps`
    // of an operation are not held against the contract.
    update["status"] = "anything";
    update["readOnly"] = true;
    update["operatorSteps"] = nullptr;
  });
  EXPECT_EQ(r["blockingIssues"], (StringList{"fields/update: unexpected requiredEvidence extraStatus",
                                             "fields/update: missing evidenceFiles "
                                             "outputs/setup-svc-live-replay/fields/update/cleanup.json"}));
  EXPECT_EQ(Line(r, "objects")["status"], "would_collect_evidence");
  EXPECT_EQ(Line(r, "fields")["status"], "invalid_evidence_contract");
  // Two issues on the same operation count as one failed operation.
  EXPECT_EQ(r["totals"]["failedOperations"], 1);

  // A domain list that differs from the catalog counts every operation of the domain.
  r = DryRun([](ordered_json& p) {
    ordered_json& objects = CheckDomain(p, "objects");
    objects["requiredTables"].push_back("tp_extra");
    objects["requiredTables"].push_back(" tp_extra ");
    objects["status"] = "ignored";
  });
  // Both copies appear in the "unexpected" issue, trimmed, and the repeat is reported a second
  // time as a duplicate.
  EXPECT_EQ(r["blockingIssues"], (StringList{"objects: unexpected requiredTables tp_extra,tp_extra",
                                             "objects: duplicate requiredTables tp_extra"}));
  EXPECT_EQ(Line(r, "objects")["status"], "invalid_domain_contract");
  // Relies on "objects" being the first domain of the catalog; if the catalog order changes, this
  // index has to follow.
  EXPECT_EQ(r["totals"]["failedOperations"],
            static_cast<int>(livereplay::contract::CatalogDomains()[0].operations.size()));

  // Missing, unexpected and repeated domains (an alias repeats its catalog name).
  r = DryRun([](ordered_json& p) {
    ordered_json& domains = p["domains"];
    CheckErase(domains, "domain", "menus");
    // " app " is trimmed and resolved to "applications", hence the duplicate. Domain names keep
    // their case, unlike operation names, so "Menus" is unexpected and does not fill the place of
    // the erased "menus".
    CheckAppendRenamed(domains, CheckDomain(p, "applications"), "domain", {" app ", "Menus", ""});
  });
  EXPECT_EQ(r["blockingIssues"],
            (StringList{"packet: duplicate domain applications", "packet: unexpected domain Menus",
                        "packet: missing domain", "menus: missing from packet"}));
  EXPECT_EQ(Line(r, "menus").dump(), R"({"domain":"menus","status":"missing_domain","operations":null})");
  EXPECT_EQ(r["totals"]["missingDomains"], 1);
  // The three added entries are the failures; the absent "menus" is counted under `missingDomains`
  // instead.
  EXPECT_EQ(r["totals"]["failedOperations"], 3);
  // Again the contract's number: the packet itself holds 22 - 1 + 3 = 24 domain entries at this
  // point.
  EXPECT_EQ(r["totals"]["domains"], 22);
}

}  // namespace
}  // namespace vellora::test
