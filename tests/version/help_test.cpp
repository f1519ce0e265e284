/*
 * Checks the usage text of version::Help, largely by line position. PrintUsage captures what Help
 * writes and, separately, the summary the domain catalog prints, so that a test can cut the
 * summary out and count the lines that remain. The expected layout is 32 lines of core block, the
 * catalog summary, then the extension block and two closing notes. With a catalog that cannot be
 * loaded, the text must end after the core block. Adding or removing a usage line therefore shifts
 * the indices and totals used here.
 */
#include "version/help.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "domaincatalog/domaincatalog.h"
#include "support/cli.h"
#include "version/lines.h"

namespace vellora {
namespace {

using test::Lines;

// Keeps the two streams apart, since a catalog failure is reported on err while the core block
// still goes to out.
struct Usage {
  int status;
  std::string out, err;
  std::string discovery;  // what the catalog's summary printed, "" when it failed
  bool catalog_loads;
};

// Help and WriteHelp run one after the other under whatever catalog is in force, so a test that
// overrides the catalog must do so before calling this.
Usage PrintUsage() {
  Usage u{};
  std::ostringstream out, err, discovery;
  u.status = version::Help(out, err);
  u.out = out.str();
  u.err = err.str();
  try {
    domaincatalog::WriteHelp(discovery);
    // Reached only if WriteHelp did not throw. The exception is caught here so that a test can
    // examine a broken catalog through the flag.
    u.catalog_loads = true;
  } catch (const std::exception&) {
    u.catalog_loads = false;
  }
  u.discovery = discovery.str();
  return u;
}

// The core block: the commands every build offers, in this order.
const char* const kCoreForms[] = {
    "  vellora --version",
    "  vellora doc [list | <module> [introduction|devguide]]",
    "  vellora domains [--category <name>] [--format json|table]",
    "  vellora domain <group-or-resource> [--format json|table]",
    "  vellora doctor platform [projectPath]",
    "  vellora init project-layout [projectPath]",
    "  vellora doctor project-layout [projectPath]",
    "  vellora doctor project-governance [projectPath]",
    "  vellora init project-outputs <projectPath> <projectCode>",
    "  vellora doctor project-outputs [projectPath]",
    "  vellora init test-governance <projectPath> <projectCode>",
    "  vellora advise testing <projectPath> <@change.json|json>",
    "  vellora decide testing <projectPath> <@decision.json|json>",
    "  vellora record testing <projectPath> <@run.json|json>",
    "  vellora doctor test-governance [projectPath]",
    "  vellora get config [projectPath]",
    "  vellora use config <env> [projectPath]",
    "  vellora create project <name|.> [--platform solvane|meridane]",
    "  vellora format <classes|trigger|timer> <name> [projectPath] [--check|--write]",
    "  vellora format highcode [projectPath] --check",
    "  vellora doc platform/openapi introduction|devguide",
    "  vellora <query|pageQuery|create|update|delete|upsert> openapi <projectPath> <bodyJson|@file>",
    "  vellora uploadAttachment openapi <projectPath> <recordId> <filePath> [optionsJson|@file]",
    "  vellora submitApproval openapi <projectPath> <bodyJson|@file>",
    "  vellora capabilities vador [projectPath]",
};

TEST(UsageText, CoreBlockComesBeforeTheCatalog) {
  Usage u = PrintUsage();
  std::vector<std::string> lines = Lines(u.out);
  // Has to stop the test when it fails, because the fixed indices and iterator ranges below would
  // otherwise run past the end.
  ASSERT_GE(lines.size(), 32u);
  EXPECT_EQ(lines[0], "Vellora CLI Kiv");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "Usage:");
  EXPECT_EQ(lines[31], "");
  // The core forms in order, with the two continuation notes and the business-data heading.
  std::vector<std::string> core(lines.begin() + 3, lines.begin() + 31);
  // Walks the block once and moves on only when the next expected form turns up. A missing or
  // misplaced form leaves the counter standing at it, and the failure message then names that
  // form.
  size_t next = 0;
  for (const std::string& line : core) {
    if (next < std::size(kCoreForms) && line == kCoreForms[next]) ++next;
  }
  EXPECT_EQ(next, std::size(kCoreForms))
      << "missing or out of order: " << kCoreForms[std::min(next, std::size(kCoreForms) - 1)];
  // Continuation notes are indented by four spaces. This one belongs to the `doc` form above it,
  // and core[19] belongs to `create project`.
  EXPECT_TRUE(core[2].starts_with("    ")) << core[2];
  EXPECT_TRUE(core[19].starts_with("    meridane ")) << core[19];
  for (const char* option : {"[--main-app-url <url>]", "[--username <name>]", "[--language <lang>]",
                             "[--metadata-service-url <url>]", "[--execution-mode auto|vador|uiapi]"}) {
    EXPECT_NE(core[19].find(option), std::string::npos) << option;
  }
  // The business-data heading is indented like a command, so it is told apart by not starting with
  // the program name.
  EXPECT_TRUE(core[22].starts_with("  ") && !core[22].starts_with("  vellora")) << core[22];

  EXPECT_EQ(u.status, 0);
  EXPECT_EQ(u.err, "");
}

TEST(UsageText, ExtensionBlockAndNotesFollowTheCatalog) {
  Usage u = PrintUsage();
  ASSERT_TRUE(u.catalog_loads);
  size_t head_end = 0;
  for (int i = 0; i < 32; ++i) head_end = u.out.find('\n', head_end) + 1;
  ASSERT_EQ(u.out.compare(head_end, u.discovery.size(), u.discovery), 0)
      << "the catalog summary follows the core block";
  // With the summary removed, the line numbers below no longer depend on how many domains the
  // catalog lists.
  std::string own = u.out.substr(0, head_end) + u.out.substr(head_end + u.discovery.size());
  std::vector<std::string> lines = Lines(own);
  // The 200 lines are 32 of core block, a blank, a heading, 163 of extension block, a blank and
  // two notes.
  ASSERT_EQ(lines.size(), 200u);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), ""), 4);
  EXPECT_EQ(lines[32], "");
  EXPECT_EQ(lines[33], "VADOR data-extension commands:");
  EXPECT_EQ(lines[197], "");
  EXPECT_NE(lines[198].find("pagecomponent"), std::string::npos);
  EXPECT_NE(lines[199].find("meridane script and html"), std::string::npos);

  // Every line of the extension block is a command, a continuation note or a remark.
  std::vector<std::string> block(lines.begin() + 34, lines.begin() + 197);
  ASSERT_EQ(block.size(), 163u);
  for (const std::string& line : block) {
    EXPECT_TRUE(line.starts_with("  vellora ") || line.starts_with("    ") || line.starts_with("  # "))
        << line;
  }
  auto count_suffix = [&](const std::string& suffix) {
    return std::count_if(block.begin(), block.end(),
                         [&](const std::string& l) { return l.ends_with(suffix); });
  };
  // These totals pin how many commands carry each remark without listing the commands. The leading
  // blanks and the ">" belong to the suffix and keep similar remarks apart: a line ending in "#
  // VADOR: plan only" is not counted as ">  # plan only".
  EXPECT_EQ(count_suffix("  # VADOR: plan only"), 15);
  EXPECT_EQ(count_suffix(">  # plan only"), 3);
  EXPECT_EQ(count_suffix("devguide  # complete user guide"), 6);
  EXPECT_EQ(count_suffix("  # MetadataService scan"), 1);
  EXPECT_EQ(count_suffix("  # MetadataService plan only"), 1);
  EXPECT_EQ(count_suffix("create triggers <triggerJson|@file>  # uses current project"), 1);

  // The lines whose long alternatives are easy to get wrong.
  const std::string scan =
      "  vellora scan vador [projectPath] [summary|standard-catalog|project|highcode|online-highcode|"
      "setup-svc-live-replay-readiness|setup-svc-live-replay-environment|setup-svc-live-replay-packet|"
      "setup-svc-live-replay-coverage|setup-svc-live-replay-preflight|setup-svc-live-replay-evidence|"
      "setup-svc-live-replay-gaps|setup-svc-live-replay-capture-plan|setup-svc-live-replay-worklist|"
      "setup-svc-live-replay-source-checklist|setup-svc-live-replay-source-health|"
      "setup-svc-live-replay-source-validate|setup-svc-live-replay-source-execution-packet|"
      "setup-svc-live-replay-evidence-bundle|setup-svc-live-replay-promotion|"
      "setup-svc-live-replay-completion-audit|local|@compareRequest.json]";
  EXPECT_EQ(block[18], scan);
  // The approval phrase is the same text as kPendingWorkspacePhrase in the live replay workspace
  // helper, so changing it means changing both places.
  EXPECT_EQ(block[20],
            "  vellora apply vador [projectPath] setup-svc-live-replay-workspace [@packet.json] "
            "[--dry-run|--execute "
            "--approval LOIBMDN_LFXLG_UUQ_YPLKEP_VECKVUDT_ENUWCXYIR_PFYBPICK]");
  const std::string users_prefix =
      "  vellora "
      "<get|query|getList|views|queryViews|newInfo|addUserQuery|view|detail|editInfo|create|save|update|"
      "editSave|delete|deactivate|disable|resetpw|unlock|unlocked|unBindMfa|mfa-unbind|choseemail|"
      "setSendFrom|"
      "sendemail> user <projectPath> ...  # ";
  // Searches by content instead of position. A count of exactly 1 fails both when the line is
  // missing and when it is printed twice.
  EXPECT_EQ(std::count_if(block.begin(), block.end(),
                          [&](const std::string& l) {
                            return l.starts_with(users_prefix) &&
                                   l.find("/api/usermange/*") != std::string::npos;
                          }),
            1);
}

TEST(UsageText, BrokenCatalogStopsAfterTheCoreBlock) {
  // A lone brace is not complete JSON, so loading fails. The override has to stay in force to the
  // end of the test, because the CLI runs below are compared with the text Help printed under it.
  domaincatalog::ScopedCatalogOverride broken("{");
  // The reason is taken from a real Load call, which keeps the wording of the parser's message out
  // of the expected text.
  std::string load_error;
  try {
    domaincatalog::Load();
  } catch (const std::exception& e) {
    load_error = e.what();
  }
  // Stays empty if Load did not throw, in which case the rest of the test would have nothing to
  // check.
  ASSERT_NE(load_error, "");
  Usage u = PrintUsage();
  EXPECT_EQ(u.status, 1);
  std::vector<std::string> lines = Lines(u.out);
  // The core block is printed in full, with its closing blank line, before the failure ends the
  // output.
  ASSERT_EQ(lines.size(), 32u);
  EXPECT_EQ(lines[30], "  vellora capabilities vador [projectPath]");
  EXPECT_EQ(lines[31], "");
  EXPECT_EQ(u.err, "vellora: cannot load Domain catalog: " + load_error + "\n");

  // Without words the failure is the exit status; a help word still succeeds.
  struct Case {
    std::vector<std::string> words;
    int status;
  };
  // The three calls must print the same text on both streams and differ only in status. The last
  // one shows that a further word after `--help` changes nothing.
  const Case cases[] = {{{}, 1}, {{"help"}, 0}, {{"--help", "x"}, 0}};
  for (const Case& c : cases) {
    test::CliResult r = test::RunCli(c.words, "/");
    EXPECT_EQ(r.status, c.status) << r;
    EXPECT_EQ(r.out, u.out) << r;
    EXPECT_EQ(r.err, u.err) << r;
  }
}

}  // namespace
}  // namespace vellora
