/*
 * Runs the project-governance doctor through the command line on throwaway projects and checks its
 * exit status, its JSON report and its error text. The tests fill a temporary project with
 * Markdown files, run the command and parse what it printed; Standard and Index build the
 * documents, and Codes reduces a list of issues to pairs of code and path. Those pairs are
 * compared as ordered lists, so a change in the order of the doctor's checks breaks the tests just
 * as a lost issue does.
 */
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "support/cli.h"
#include "support/temp_dir.h"

namespace vellora::test {
namespace {

using Json = nlohmann::json;
using Issues = std::vector<std::pair<std::string, std::string>>;  // code, path

// Ends in a slash so that file names can be appended; issues about the folder itself name it
// without the slash. kIndexFile is built from this string, so it must stay defined after it.
const std::string kStd = "docs/delivery/P-1/00-governance/standards/";
const std::string kIndexFile = kStd + "00-standard-index.md";

// The values go in unquoted and unescaped, so a caller can pass quotes as part of a status.
// `extra` lands before the closing marker and so adds front matter keys, not body text.
std::string Standard(const std::string& id, const std::string& status, const std::string& extra = "") {
  return "---\nkind: project-standard\nstandard_id: " + id + "\ntitle: T\nstatus: " + status +
         "\nversion: 1.0\nowner_role: qa\neffective_date: now\nreview_trigger: change\n" + extra +
         "---\n# T\n";
}

// `rows` becomes the body below the front matter, the place where the tests name the indexed ids
// and files.
std::string Index(const std::string& rows) { return "---\nkind: project-standard-index\n---\n" + rows; }

// An empty list is reported as null, which gives no pairs here. Order and repeats are kept,
// because one file can rightly bring the same code several times, and an issue without a path gets
// an empty one.
Issues Codes(const Json& list) {
  Issues out;
  if (list.is_null()) return out;
  for (const Json& i : list) out.emplace_back(i["code"], i.value("path", ""));
  return out;
}

CliResult Doctor(const TempProject& p) { return RunCli({"doctor", "project-governance", p.path()}); }

TEST(GovernanceDoctorTest, NotAdopted) {
  TempProject p;
  // Step 0 is an empty project and step 1 a delivery root without 00-governance. Both must give
  // the same bytes, null lists included; once 00-governance exists, the report turns into a
  // warning instead.
  for (int step = 0; step < 2; ++step) {
    if (step == 1) p.MakeDir("docs/delivery/P-1/01-blueprint");
    CliResult r = Doctor(p);
    ASSERT_EQ(r.status, 0) << r;
    EXPECT_EQ(
        r.out,
        R"({"status":"not_adopted","projectPath":")" + p.path() +
            R"(","readOnly":true,"deliveryRoots":null,"errors":null,"warnings":null,"summary":)"
            R"({"activeCount":0,"deliveryRootCount":0,"errorCount":0,"standardCount":0,"warningCount":0}})"
            "\n");
  }
}

TEST(GovernanceDoctorTest, PassingRootReport) {
  TempProject p;
  const std::string path = kStd + "10-quality.md";
  // The quotes and the capital letter are dropped on reading: the report below says active.
  p.Write(path, Standard("STD-Q-1", "\"Active\""));
  p.Write(kIndexFile, Index("| STD-Q-1 | [Q](10-quality.md) |\n"));
  p.Write("AGENTS.md", "Read STD-Q-1 at " + path + " first.\n");
  // Sorts before the real process index but has another kind, so the report must name 10-index.md:
  // the kind decides, not the position.
  p.Write("docs/delivery/P-1/01-blueprint/processes/00-other.md", "---\nkind: other\n---\n");
  // CRLF line ends and single quotes must not hide the kind. The body holds the three references a
  // process index needs, to the standards, a FEAT and the task board.
  p.Write("docs/delivery/P-1/01-blueprint/processes/10-index.md",
          "---\r\nkind: 'process-diagram-index'\r\n---\r\nstandards/ FEAT-1 .quorl/task-board.md\r\n");
  CliResult r = Doctor(p);
  ASSERT_EQ(r.status, 0) << r;
  Json report = Json::parse(r.out);
  EXPECT_EQ(
      report["deliveryRoots"],
      Json::parse(R"([{"projectCode":"P-1","path":"docs/delivery/P-1",)"
                  R"("standardsDir":"docs/delivery/P-1/00-governance/standards",)"
                  R"("standardIndexPath":"docs/delivery/P-1/00-governance/standards/00-standard-index.md",)"
                  R"("processIndexPath":"docs/delivery/P-1/01-blueprint/processes/10-index.md",)"
                  R"("standards":[{"standardId":"STD-Q-1","path":")" +
                  path + R"(","status":"active","version":"1.0","indexed":true,"agentsReadGate":true}]}])"));
  EXPECT_EQ(report["summary"]["activeCount"], 1);
  EXPECT_EQ(report["summary"]["standardCount"], 1);
}

TEST(GovernanceDoctorTest, ReportsEachBrokenRule) {
  struct Case {
    const char* name;
    std::function<void(const TempProject&)> setup;
    Issues errors;
    Issues warnings = {};
  };
  // Errors and warnings are listed in the order the doctor reports them. Without an index, the
  // active standard brings standard_index_missing alone, not a further
  // active_standard_not_indexed.
  const Case cases[] = {
      {"no standards folder",
       [](const TempProject& p) { p.MakeDir("docs/delivery/P-1/00-governance"); },
       {},
       {{"standards_not_adopted", "docs/delivery/P-1/00-governance/standards"}}},
      {"no index",
       [](const TempProject& p) { p.Write(kStd + "a.md", Standard("S-1", "active")); },
       {{"standard_index_missing", "docs/delivery/P-1/00-governance/standards"},
        {"agents_missing", "AGENTS.md"},
        {"active_standard_read_gate_missing", kStd + "a.md"}}},
      {"metadata, status, archive and names",
       [](const TempProject& p) {
         p.Write(kIndexFile, Index("S-1 S-2 S-3 S-4 S-5 a.md b-2.0.md c.md x-20260101.md STD-001-naming.md"));
         // The front matter is never closed, yet its three keys are read. The five others that
         // Standard writes (title, version, owner_role, effective_date, review_trigger) are absent
         // and give five metadata issues; the status odd gives one more.
         p.Write(kStd + "a.md", "---\nkind: project-standard\nstandard_id: S-1\nstatus: odd\"\n");
         p.Write(kStd + "archive/b-2.0.md", Standard("S-2", "active"));
         p.Write(kStd + "c.md", Standard("S-3", "archived"));
         // A date in the name makes it unstable, as the 2.0 in b-2.0.md does, while the number in
         // STD-001-naming.md is accepted.
         p.Write(kStd + "x-20260101.md", Standard("S-4", "draft"));
         p.Write(kStd + "STD-001-naming.md", Standard("S-5", "draft"));
         // Without the opening marker this line is plain text, so the file is not taken for a
         // standard and brings no issue.
         p.Write(kStd + "notes.md", "kind: project-standard\n");
         p.Write("AGENTS.md", "S-2 " + kStd + "archive/b-2.0.md");
       },
       {{"standard_metadata_missing", kStd + "a.md"},
        {"standard_metadata_missing", kStd + "a.md"},
        {"standard_metadata_missing", kStd + "a.md"},
        {"standard_metadata_missing", kStd + "a.md"},
        {"standard_metadata_missing", kStd + "a.md"},
        {"standard_status_invalid", kStd + "a.md"},
        {"active_standard_in_archive", kStd + "archive/b-2.0.md"},
        {"unstable_standard_filename", kStd + "archive/b-2.0.md"},
        {"archived_standard_outside_archive", kStd + "c.md"},
        {"unstable_standard_filename", kStd + "x-20260101.md"}}},
      {"duplicates and index gaps",
       [](const TempProject& p) {
         p.Write(kIndexFile, Index("S-1 a.md"));
         p.Write(kStd + "zz-index.md", Index(""));
         p.Write(kStd + "a.md", Standard("S-1", "active"));
         p.Write(kStd + "b.md", Standard("S-1", "active"));
         // The read gate wants the full path: a bare b.md does not count, although S-1 is named.
         // The index is less strict, since a bare a.md in it is enough.
         p.Write("AGENTS.md", "S-1 " + kStd + "a.md and b.md");
       },
       {{"multiple_standard_indexes", kStd + "zz-index.md"},
        {"duplicate_standard_id", kStd + "b.md"},
        {"active_standard_not_indexed", kStd + "b.md"},
        {"active_standard_read_gate_missing", kStd + "b.md"}}},
      {"process index gaps",
       [](const TempProject& p) {
         p.MakeDir(kStd);
         p.Write(kIndexFile, Index(""));
         // The upper-case extension still counts as Markdown. Of the three references only
         // standards/ is present, so two issues remain.
         p.Write("docs/delivery/P-1/01-blueprint/processes/i.MD",
                 "---\nkind: process-diagram-index\n---\nstandards/\n");
       },
       {{"process_index_feat_reference_missing", "docs/delivery/P-1/01-blueprint/processes/i.MD"},
        {"process_index_task_reference_missing", "docs/delivery/P-1/01-blueprint/processes/i.MD"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempProject p;
    c.setup(p);
    CliResult r = Doctor(p);
    Json report = Json::parse(r.out);
    EXPECT_EQ(Codes(report["errors"]), c.errors) << r;
    EXPECT_EQ(Codes(report["warnings"]), c.warnings) << r;
    // Warnings alone leave the exit status at 0 and the report at passed; one error is enough to
    // turn both.
    EXPECT_EQ(r.status, c.errors.empty() ? 0 : 1) << r;
    EXPECT_EQ(report["status"], c.errors.empty() ? "passed" : "failed");
    if (!c.errors.empty()) {
      EXPECT_NE(
          r.err.find("project-governance doctor found " + std::to_string(c.errors.size()) + " error(s)"),
          std::string::npos);
    }
  }
}

TEST(GovernanceDoctorTest, FileAsProjectPathFails) {
  TempProject p;
  std::string file = p.Write("plain.txt", "x");
  // The argument is relative to the working directory, but the report and the error text give the
  // path that Write returned. A JSON report is printed even for this failure.
  CliResult r = RunCli({"doctor", "project-governance", "plain.txt"}, p.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.out.starts_with(R"({"status":"failed","projectPath":")" + file + "\"")) << r;
  EXPECT_NE(r.err.find("project-governance doctor requires a directory: " + file), std::string::npos) << r;
}

TEST(GovernanceDoctorTest, FreshTestGovernanceScaffoldPasses) {
  TempProject p;
  ASSERT_EQ(RunCli({"init", "test-governance", p.path(), "P-1"}).status, 0);
  CliResult r = Doctor(p);
  ASSERT_EQ(r.status, 0) << r;
  Json report = Json::parse(r.out);
  EXPECT_EQ(report["status"], "passed");
  EXPECT_EQ(report["summary"]["standardCount"], 1);
  EXPECT_EQ(report["deliveryRoots"][0]["standards"][0]["indexed"], true);
  // The scaffold has no process index, and the key is then left out rather than written empty.
  EXPECT_FALSE(report["deliveryRoots"][0].contains("processIndexPath"));
}

}  // namespace
}  // namespace vellora::test
