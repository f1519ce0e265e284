/*
 * Exercises the project-outputs init and doctor commands through RunCli, comparing stdout, stderr,
 * exit status and files on disk with exact expectations. A test builds a throwaway project, either
 * by running init or by writing the outputs files by hand, then runs the doctor and reads its JSON
 * report. Doctor returns the parsed report and can also hand back the raw result, while Manifest
 * wraps entry texts into a complete manifest. The table-driven doctor tests create a new project
 * per case, so files from one case never reach the next. The last test calls the library directly
 * instead of going through the command line.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "base/crypto.h"
#include "cli/invocation.h"
#include "projectlayout/fixture.h"
#include "projectoutputs/projectoutputs.h"
#include "support/cli.h"
#include "support/temp_dir.h"

namespace vellora::test {
namespace {

using Codes = std::vector<std::string>;

const std::string kNextActions =
    R"("nextActions":["Record only contract-, customer-, or project-required outputs in outputs/output-manifest.json.",)"
    R"("Create each output directory only after the deliverable is confirmed; do not pre-create fixed document or )"
    R"(tool categories.","Keep credentials and raw customer data outside outputs, and record SHA-256 for approved )"
    R"(or delivered local artifacts.","Run vellora doctor project-outputs \u003cprojectPath\u003e before handoff )"
    R"(or release evidence freeze."]})";

// The raw result is stored before parsing, because parse throws when stdout is not JSON. A caller
// can therefore use this for failing runs only as long as the doctor still prints a report with
// exit status 1.
nlohmann::json Doctor(const std::string& project, CliResult* result = nullptr) {
  CliResult r = RunCli({"doctor", "project-outputs", project});
  if (result != nullptr) *result = r;
  return nlohmann::json::parse(r.out);
}

TEST(InitProjectOutputsTest, ScaffoldsOnceThenSkips) {
  TempProject project;
  // The path is relative to the working directory passed as the second argument, and the code is
  // padded with spaces. The reply must show the absolute project path and the trimmed P-1.
  CliResult first = RunCli({"init", "project-outputs", ".", " P-1 "}, project.path());
  ASSERT_EQ(first.status, 0) << first;
  EXPECT_EQ(first.out,
            R"({"status":"initialized","projectPath":")" + project.path() +
                R"(","projectCode":"P-1","created":["outputs/00-output-index.md","outputs/README.md",)"
                R"("outputs/output-manifest.json"],"skipped":null,)" +
                kNextActions + "\n");
  // Compared byte for byte, so key order, the two-space indent and the final newline are all part
  // of the expected format.
  EXPECT_EQ(
      project.Read("outputs/output-manifest.json"),
      "{\n  \"schemaVersion\": \"vellora-project-outputs/v1\",\n  \"projectCode\": \"P-1\",\n  \"outputs\": "
      "[]\n}\n");
  EXPECT_EQ(project.Mode("outputs"), 0755);
  EXPECT_EQ(project.Mode("outputs/README.md"), 0644);
  std::string readme = project.Read("outputs/README.md");
  EXPECT_TRUE(readme.starts_with("# Project Outputs\n"));
  EXPECT_NE(readme.find("\n## Boundaries\n"), std::string::npos);
  EXPECT_NE(readme.find("\n## Tool outputs\n"), std::string::npos);
  std::string index = project.Read("outputs/00-output-index.md");
  EXPECT_NE(index.find(
                "| Output ID | Kind | Title | Requirement source | Audience | Owner role | Format | Status | "
                "Working source | Release or snapshot | Approval or evidence |\n| --- |"),
            std::string::npos);

  // One file is edited, one is deleted and the manifest is left alone. The second init may
  // recreate only the deleted index; the other two must be listed as skipped, and the edited text
  // must survive.
  project.Write("outputs/README.md", "my own guide\n");
  std::filesystem::remove(project.Path("outputs/00-output-index.md"));
  CliResult second = RunCli({"init", "project-outputs", project.path(), "P-1"});
  ASSERT_EQ(second.status, 0) << second;
  // The searched text runs from the opening of created to the closing bracket of skipped, so an
  // extra or reordered name in either list fails the test.
  EXPECT_NE(second.out.find(R"("created":["outputs/00-output-index.md"],"skipped":["outputs/README.md",)"
                            R"("outputs/output-manifest.json"])"),
            std::string::npos)
      << second.out;
  EXPECT_EQ(project.Read("outputs/README.md"), "my own guide\n");
}

TEST(InitProjectOutputsTest, RefusesBadInput) {
  TempProject project;
  // A regular file makes a path that exists but is not a directory, which must be refused with the
  // same message as a missing path.
  project.Write("file", "");
  struct Case {
    std::vector<std::string> words;
    std::string err;
  };
  // The hyphen in -P is refused for its position, since P-1 is accepted elsewhere. The
  // 129-character code is one over the limit: ValidID accepts 128.
  const std::vector<Case> cases = {
      {{"init", "project-outputs"}, "vellora init project-outputs <projectPath> <projectCode>"},
      {{"init", "project-outputs", "."}, "vellora init project-outputs <projectPath> <projectCode>"},
      {{"init", "project-outputs", "missing", "P"},
       "project-outputs init requires an existing project directory: " + project.Path("missing")},
      {{"init", "project-outputs", "file", "P"},
       "project-outputs init requires an existing project directory: " + project.Path("file")},
      {{"init", "project-outputs", ".", "-P"},
       "projectCode must use letters, digits, dot, underscore, or hyphen"},
      {{"init", "project-outputs", ".", std::string(129, 'a')},
       "projectCode must use letters, digits, dot, underscore, or hyphen"},
  };
  for (const Case& c : cases) {
    CliResult r = RunCli(c.words, project.path());
    EXPECT_EQ(r.status, 1) << ::testing::PrintToString(c.words);
    EXPECT_EQ(r.out, "") << ::testing::PrintToString(c.words);
    EXPECT_EQ(r.err, Routed(c.err)) << ::testing::PrintToString(c.words);
  }
  // Several refused calls named a valid directory and failed only on the code, so this shows that
  // arguments are checked before anything is created.
  EXPECT_EQ(project.Names(), std::vector<std::string>{"file"});
}

// Takes one project through three states in order, each built on the one before: no outputs
// directory, a fresh scaffold, then a scaffold holding a forbidden file. Not having adopted the
// layout counts as success with exit status 0, and that report has no projectCode. Empty issue
// lists are printed as null, not as [].
TEST(OutputsDoctorTest, NotAdoptedThenPassedThenFailed) {
  TempProject project;
  CliResult r;
  Doctor(project.path(), &r);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, R"({"status":"not_adopted","projectPath":")" + project.path() +
                       R"(","readOnly":true,"errors":null,"warnings":null,"summary":{"artifactCount":0,)"
                       R"("errorCount":0,"outputCount":0,"warningCount":0}})"
                       "\n");

  ASSERT_EQ(RunCli({"init", "project-outputs", project.path(), "P-1"}).status, 0);
  Doctor(project.path(), &r);
  EXPECT_EQ(r.status, 0) << r;
  EXPECT_EQ(r.out, R"({"status":"passed","projectPath":")" + project.path() +
                       R"(","projectCode":"P-1","readOnly":true,"errors":null,"warnings":null,"summary":)"
                       R"({"artifactCount":0,"errorCount":0,"outputCount":0,"warningCount":0}})"
                       "\n");

  project.Write("outputs/.env", "TOKEN=x\n");
  // The snapshot has to come after the .env file is written and before the doctor runs, otherwise
  // the comparison would pick up the test's own change.
  auto before = Tree(project.path());
  Doctor(project.path(), &r);
  EXPECT_EQ(Tree(project.path()), before) << "the doctor writes nothing";
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(
      r.out,
      R"({"status":"failed","projectPath":")" + project.path() +
          R"(","projectCode":"P-1","readOnly":true,"errors":[{"code":"sensitive_output_file_forbidden",)"
          R"("path":"outputs/.env","message":"outputs must not contain credential or private-key files"}],)"
          R"("warnings":null,"summary":{"artifactCount":0,"errorCount":1,"outputCount":0,"warningCount":0}})"
          "\n");
  EXPECT_EQ(r.err, Routed("project outputs governance validation failed with 1 error(s)"));
}

TEST(OutputsDoctorTest, UninspectableOutputsFailsWithoutPassing) {
  TempProject project;
  // The link points to itself, so following it ends in the system's symbolic link loop error, not
  // in "not found". The doctor must not mistake this for a project without outputs, which would
  // exit with 0.
  ASSERT_EQ(::symlink("outputs", project.Path("outputs").c_str()), 0);  // a loop: stat cannot finish
  CliResult r;
  nlohmann::json report = Doctor(project.path(), &r);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(report["status"], "failed");
  // The cause is reported on stderr only. Indexing a non-const json object with an absent key
  // yields null, so this holds for a null errors member as well as for an absent one.
  EXPECT_EQ(report["errors"], nullptr);
  EXPECT_EQ(r.err, Routed("stat " + project.Path("outputs") + ": too many levels of symbolic links"));
}

// The manifest of one test project: entries given as JSON texts.
std::string Manifest(const std::string& entries) {
  // Entries are pasted in unparsed, so a caller with several must supply the commas between them.
  // The schema version and project code are fixed to accepted values, which leaves the entries as
  // the only source of manifest errors.
  return R"({"schemaVersion": "vellora-project-outputs/v1", "projectCode": "P-1", "outputs": [)" + entries +
         "]}";
}

// Runs the doctor over one manifest per case. Kind and status tolerate capitals and outer spaces,
// as "Tool " and "Delivered " show. Ids are compared for duplicates as written: with "A", "A" and
// " A" only the second entry is reported. An id that is invalid twice gives two invalid errors and
// no duplicate error.
TEST(OutputsDoctorTest, ManifestEntries) {
  // Must hash exactly the bytes written to outputs/a.txt in the loop below; changing one without
  // the other breaks the digests case.
  const std::string digest = base::Sha256Hex("artifact\n");
  std::string upper = digest;
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    std::string name;
    std::string manifest;
    // Issues appear as code, space, path, in the order reported. The entry's status decides the
    // list for a missing reference: a draft gets a warning, while a delivered entry gets an error.
    Codes errors;
    Codes warnings;
    // Counts listed artifacts over all entries, whether or not the file exists. The digests case
    // has four under A and two under B, hence 6.
    int artifacts = 0;
  };
  // Problems of an entry as a whole are located by its zero-based position in the manifest,
  // whereas problems of a reference carry the referenced path.
  const std::string e0 = "outputs/output-manifest.json#/outputs/0";
  const std::string e1 = "outputs/output-manifest.json#/outputs/1";
  // For paths, climbing is judged after resolving the dots: docs/../../x leaves the project and is
  // refused, while docs/../outputs/a.txt stays inside and passes, as does a single dot. A
  // backslash in a relative path becomes a slash in the report, so outputs\gone.md is shown as
  // outputs/gone.md, but the refused C:\x is shown as written. A blank path has no text to show
  // and is located by its entry.
  const std::vector<Case> cases = {
      {"schema v2",
       R"({"schemaVersion": "vellora-project-outputs/v2", "projectCode": "P-1", "outputs": [{}]})",
       {"output_manifest_invalid outputs/output-manifest.json"},
       {}},
      {"wrong type", R"({"schemaVersion": 1})", {"output_manifest_invalid outputs/output-manifest.json"}, {}},
      {"duplicate id",
       Manifest(R"({"outputId": "A", "kind": "tool", "title": "t", "status": "draft"},
                  {"outputId": "A", "kind": "Tool ", "title": "t", "status": "draft"},
                  {"outputId": " A", "kind": "tool", "title": "t", "status": "draft"})"),
       {"output_id_duplicate " + e1},
       {}},
      {"invalid id remembered",
       Manifest(R"({"outputId": "-x", "kind": "tool", "title": "t", "status": "draft"},
                  {"outputId": "-x", "kind": "tool", "title": "t", "status": "draft"})"),
       {"output_id_invalid " + e0, "output_id_invalid " + e1},
       {}},
      {"kind status title",
       Manifest(R"({"outputId": "A", "kind": "film", "title": " ", "status": "done"})"),
       {"output_kind_invalid " + e0, "output_status_invalid " + e0, "output_title_missing " + e0},
       {}},
      {"draft reference missing",
       Manifest(
           R"({"outputId": "A", "kind": "tool", "title": "t", "status": "draft", "workingPaths": ["outputs\\gone.md"]})"),
       {},
       {"output_reference_missing outputs/gone.md"}},
      {"delivered reference missing",
       Manifest(
           R"({"outputId": "A", "kind": "tool", "title": "t", "status": "Delivered ", "workingPaths": ["gone.md"]})"),
       {"output_reference_missing gone.md", "approved_output_release_missing " + e0},
       {}},
      {"unsafe references",
       Manifest(R"({"outputId": "A", "kind": "tool", "title": "t", "status": "draft",
                    "workingPaths": ["../x", "docs/../../x", "/etc", "C:\\x", "docs/../outputs/a.txt", "."],
                    "snapshotPaths": [" "], "evidenceRefs": ["escape/x"]})"),
       {"output_path_unsafe ../x", "output_path_unsafe docs/../../x", "output_path_unsafe /etc",
        "output_path_unsafe C:\\x", "output_path_empty " + e0, "output_path_symlink_escape escape/x"},
       {}},
      {"digests",
       Manifest(R"({"outputId": "A", "kind": "tool", "title": "t", "status": "approved", "releaseArtifacts": [
                      {"path": "outputs/a.txt", "sha256": ")" +
                digest.substr(1) + R"("},
                      {"path": "outputs/a.txt", "sha256": ")" +
                upper + R"("},
                      {"path": "outputs/a.txt", "sha256": " )" +
                digest + R"( "},
                      {"path": "outputs/missing.txt"}]},
                  {"outputId": "B", "kind": "tool", "title": "t", "status": "draft", "releaseArtifacts": [
                      {"path": "outputs/a.txt", "sha256": "abc"}, {"path": "outputs/a.txt"}]})"),
       {"release_sha256_required outputs/a.txt", "release_sha256_mismatch outputs/a.txt",
        "output_reference_missing outputs/missing.txt", "release_sha256_mismatch outputs/a.txt"},
       {},
       6},
      {"external reference suffices",
       Manifest(
           R"({"outputId": "A", "kind": "tool", "title": "t", "status": "approved", "externalRefs": [""]})"),
       {},
       {}},
  };
  TempDir outside;
  // The file x exists behind the link, so escape/x can be refused only for leaving the project,
  // not for being missing.
  outside.Write("x", "");
  for (const Case& c : cases) {
    TempProject project;
    // Both governance files are required, though empty ones suffice. Without them each case would
    // also report required_output_asset_missing.
    project.Write("outputs/README.md", "");
    project.Write("outputs/00-output-index.md", "");
    project.Write("outputs/a.txt", "artifact\n");
    project.Write("outputs/output-manifest.json", c.manifest);
    ASSERT_EQ(::symlink(outside.path().c_str(), project.Path("escape").c_str()), 0);
    CliResult r;
    nlohmann::json report = Doctor(project.path(), &r);
    EXPECT_EQ(IssueCodes(report["errors"]), c.errors) << c.name << ": " << r.out;
    EXPECT_EQ(IssueCodes(report["warnings"]), c.warnings) << c.name << ": " << r.out;
    // Warnings alone keep the exit status at 0; a single error turns it to 1.
    EXPECT_EQ(r.status, c.errors.empty() ? 0 : 1) << c.name;
    EXPECT_EQ(report["summary"]["artifactCount"], c.artifacts) << c.name;
    // Searching backwards from position 0 tests for a prefix. The report names the project code
    // only if the manifest as a whole was accepted, so an entry error such as output_id_invalid
    // keeps it and output_manifest_invalid drops it.
    bool accepted = c.errors.empty() || c.errors[0].rfind("output_manifest_invalid", 0) != 0;
    EXPECT_EQ(report.contains("projectCode"), accepted) << c.name;
  }
}

TEST(OutputsDoctorTest, ManifestMessagesAndMissingFiles) {
  TempProject project;
  project.Write("outputs/output-manifest.json",
                R"({"schemaVersion": "vellora-project-outputs/v2", "projectCode": "P-1", "outputs": [{}]})");
  nlohmann::json report = Doctor(project.path());
  // Both sides are parsed JSON, so the order of keys is free but the order of the three errors is
  // fixed: the missing files come before the manifest.
  EXPECT_EQ(report["errors"], nlohmann::json::parse(R"([
      {"code": "required_output_asset_missing", "path": "outputs/README.md",
       "message": "required project outputs governance file is missing"},
      {"code": "required_output_asset_missing", "path": "outputs/00-output-index.md",
       "message": "required project outputs governance file is missing"},
      {"code": "output_manifest_invalid", "path": "outputs/output-manifest.json",
       "message": "schemaVersion must be vellora-project-outputs/v1"}])"));
  EXPECT_EQ(report["summary"]["outputCount"], 0) << "no entry is examined";
}

TEST(OutputsDoctorTest, SensitiveScan) {
  struct Case {
    std::string file;
    std::string content;
    // When set, exactly one error is expected, and empty content selects the file name code over
    // the JSON code.
    bool forbidden;
  };
  // File names and JSON keys match without regard to case, and keys are found inside nested
  // objects and lists. A key counts only with a non-blank string value, so "  " and 5 pass. The
  // last case lacks its closing brace and must yield no error.
  const std::vector<Case> cases = {
      {"outputs/keys/server.KEY", "", true},
      {"outputs/.env", "", true},
      {"outputs/my-credentials.txt", "", true},
      {"outputs/cert.pem", "", true},
      {"outputs/app.env", "", false},
      {"outputs/a.json", R"({"client_secret": "s"})", false},
      {"outputs/a.json", R"({"access_token": "t"})", true},
      {"outputs/a.json", R"({"password": "  "})", false},
      {"outputs/a.json", R"({"password": 5})", false},
      {"outputs/a.json", R"({"list": [{"x": 1}, {"Private-Key": "k"}]})", true},
      {"outputs/a.json", R"({"outer": {"OPEN_SECRET_KEY": "k"}})", true},
      {"outputs/a.JSON", R"({"token": "t"})", true},
      {"outputs/a.json", R"({"token": "t")", false},
  };
  for (const Case& c : cases) {
    TempProject project;
    // A complete scaffold comes first so that the file under test is the only possible source of
    // errors.
    ASSERT_EQ(RunCli({"init", "project-outputs", project.path(), "P-1"}).status, 0);
    project.Write(c.file, c.content);
    nlohmann::json report = Doctor(project.path());
    Codes expected;
    std::string rel = c.file;
    if (c.forbidden) {
      // The inner parentheses are needed: + binds tighter than ?:, so without them the path would
      // be appended to the JSON code only.
      expected.push_back(
          (c.content.empty() ? "sensitive_output_file_forbidden " : "sensitive_output_json_forbidden ") +
          rel);
    }
    EXPECT_EQ(IssueCodes(report["errors"]), expected) << c.file << " " << c.content;
  }
}

TEST(OutputsHandleTest, ActionsAndIds) {
  std::ostringstream out, err;
  auto inv = cli::Invocation::From({"check", "project-outputs"}, out, err, "/");
  try {
    // Reaching the next line means nothing was thrown. ADD_FAILURE records that without throwing,
    // so the handler below does not swallow it.
    projectoutputs::Handle(inv);
    ADD_FAILURE() << "no error";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "unsupported project outputs action check");
  }
  // Outer spaces are ignored but inner ones are not. Dot, underscore and hyphen are allowed inside
  // an id, while a leading underscore is refused.
  EXPECT_TRUE(projectoutputs::ValidID(" a.b_c-9 "));
  EXPECT_TRUE(projectoutputs::ValidID(std::string(128, 'a')));
  EXPECT_FALSE(projectoutputs::ValidID(std::string(129, 'a')));
  EXPECT_FALSE(projectoutputs::ValidID("a b"));
  EXPECT_FALSE(projectoutputs::ValidID("_a"));
}

}  // namespace
}  // namespace vellora::test
