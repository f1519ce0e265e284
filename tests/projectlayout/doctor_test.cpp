/*
 * Runs the project layout check against throwaway project folders and compares what it reports:
 * exit status, error text and the issues in the one line of JSON. Most tests go through the
 * command line, and one calls the library directly to pass a short time limit. A test first builds
 * the folder, with or without a registry in docs/project-layout.json, then puts a real or scripted
 * git on PATH, and only then runs the check. Issues are compared as ordered "code path" texts, so
 * a change in the order of checks or in sorting breaks these tests as surely as a changed code
 * does.
 */
#include "projectlayout/doctor.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fixture.h"
#include "support/cli.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace vellora::test {
namespace {

using Codes = std::vector<std::string>;

// The printed report of `doctor project-layout` for `project`, checked to be one line.
nlohmann::json DoctorJson(const std::string& project, CliResult* result = nullptr) {
  // The copy for the caller is made before the parse, so status and error text can be checked
  // beside the returned JSON.
  CliResult r = RunCli({"doctor", "project-layout", project});
  if (result != nullptr) *result = r;
  // The first newline has to be the last character, which rules out both a missing newline and a
  // second line. For empty output both sides equal npos, and it is the parse below that throws.
  EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << r;
  return nlohmann::json::parse(r.out);
}

// A registry with the default reference folder and these entries (JSON texts).
std::string RegistryWith(const std::string& entries) {
  // The references entry is always there because a registry is refused when its referenceMaterials
  // folder is not registered as a shared directory. The comma after it means `entries` must hold
  // at least one entry; an empty text would leave a trailing comma, which is not valid JSON.
  return R"({"schemaVersion": "vellora-project-layout/v2", "referenceMaterials": "references", "rootEntries": [
    {"name": "references", "kind": "directory", "role": "sources", "tracking": "tracked"}, )" +
         entries + "]}";
}

// The tool's own scaffold passes the tool's own layout doctor: the configuration, which holds the
// developer key and the safety mark and which the registry marks local, is ignored by Git.
TEST(LayoutDoctorTest, AFreshProjectPassesOnceUnderGit) {
  TempDir work;
  ASSERT_EQ(RunCli({"create", "project", "p"}, work.path()).status, 0);
  const std::string project = work.Path("p");
  GitInit(project);
  ASSERT_EQ(RunCli({"init", "project-layout", "."}, project).status, 0);
  CliResult r = RunCli({"doctor", "project-layout", "."}, project);
  EXPECT_EQ(r.status, 0) << r;
  EXPECT_EQ(nlohmann::json::parse(r.out)["errors"], nlohmann::json::array()) << r.out;
  // git check-ignore prints a path back only when it is ignored and otherwise exits with 1, which
  // the Git helper also turns into a test failure.
  EXPECT_EQ(Git(project, {"check-ignore", "vellora-cli.config.json"}), "vellora-cli.config.json\n");
}

// A project that cannot be resolved still yields a complete report on standard output, with zero
// entries and one error, while the exit status and the error stream carry the failure.
TEST(LayoutDoctorTest, MissingProject) {
  TempDir work;
  CliResult r;
  nlohmann::json report = DoctorJson(work.Path("missing"), &r);
  EXPECT_EQ(r.status, 1);
  // The raw text is compared, not the parsed JSON, because parsing would hide the order of the
  // keys. There is no clientScripts key here, unlike in the report of a project that exists.
  EXPECT_EQ(
      r.out,
      R"({"status":"failed","readOnly":true,"registered":false,"entries":[],"errors":[{"code":)"
      R"("project_unavailable","path":".","message":"Project path does not exist or cannot be resolved"}],)"
      R"("warnings":[],"summary":{"errorCount":1,"rootEntryCount":0,"warningCount":0}})"
      "\n");
  EXPECT_EQ(r.err, Routed("project layout check found 1 error(s)"));
}

// Without a registry the built-in inventory is only advice: README.md is known to it and gets its
// role, while notes is unknown and becomes a warning. Warnings alone keep the exit status at 0 and
// the error stream empty.
TEST(LayoutDoctorTest, UnregisteredProjectWithoutGitPassesWithWarnings) {
  TempProject project;
  project.Write("README.md", "# p\n");
  project.MakeDir("notes");
  // Taken after the setup and before the run, so that any difference at the end can only come from
  // the doctor.
  auto before = Tree(project.path());
  CliResult r = RunCli({"doctor", "project-layout"}, project.path());
  EXPECT_EQ(r.status, 0) << r;
  EXPECT_EQ(r.err, "");
  // The four warnings fix the order of the checks: registry, Git, root entries, then the reference
  // index. The unregistered folder has an empty kind, since kind, role and tracking are filled in
  // from the inventory and not from the disk.
  EXPECT_EQ(
      r.out,
      R"({"status":"passed_with_warnings","readOnly":true,"registered":false,"clientScripts":"frontend/scripts",)"
      R"("entries":[{"name":"README.md","kind":"file","role":"project-entry","tracking":"tracked"},)"
      R"({"name":"notes","kind":"","role":"unregistered","tracking":""}],"errors":[],"warnings":[)"
      R"({"code":"layout_registry_missing","path":"docs/project-layout.json","message":"Generic advisory )"
      R"(inventory only; project AGENTS and approved allowlist remain authoritative. Use init project-layout only )"
      R"(when authorized to adopt a registry."},{"code":"git_inventory_unavailable","path":".git","message":"No )"
      R"(Git repository rooted at this project; tracking, staged paths and ignore rules were not verified."},)"
      R"({"code":"root_entry_unregistered","path":"notes","message":"Classify purpose, owner/lifecycle in project )"
      R"(rules and register this root entry before adoption."},{"code":"reference_index_missing","path":)"
      R"("references/README.md","message":"Source materials need a provenance/adoption index; reconcile project )"
      R"(rules before creating or relocating it"}],"summary":{"errorCount":0,"rootEntryCount":2,"warningCount":4}})"
      "\n");
  EXPECT_EQ(Tree(project.path()), before) << "the doctor writes nothing";
}

// The same stray folder that is a warning without a registry is an error once a registry exists,
// so the init run has to come before the check.
TEST(LayoutDoctorTest, RegisteredProjectTurnsUnregisteredNamesIntoErrors) {
  TempProject project;
  ASSERT_EQ(RunCli({"init", "project-layout"}, project.path()).status, 0);
  project.MakeDir("notes");
  project.MakeDir("README.md");  // a folder where the registry says file
  project.Write("frontend/scripts", "not a folder");
  // One name that gives two errors: it is not registered, and its colon also makes it an unsafe
  // project path.
  project.Write("a:b", "");
  CliResult r;
  nlohmann::json report = DoctorJson(project.path(), &r);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, Routed("project layout check found 5 error(s)"));
  EXPECT_EQ(report["status"], "failed");
  EXPECT_EQ(report["registered"], true);
  // The key is left out when the script folder cannot be determined, here because a plain file
  // sits at frontend/scripts.
  EXPECT_FALSE(report.contains("clientScripts"));
  // Root entries come in byte order of their names, capitals first: README.md, a:b, notes. The
  // script folder is checked after them. Together they make the 5 errors of the message above.
  EXPECT_EQ(IssueCodes(report["errors"]),
            (Codes{"root_kind_mismatch README.md", "root_entry_unregistered a:b", "path_unsafe a:b",
                   "root_entry_unregistered notes", "script_path_invalid frontend/scripts"}))
      << report.dump();
}

// A registry that exists but cannot be accepted ends the check with that single error. The project
// has no repository either, so the empty warning list shows that the Git step was not reached.
TEST(LayoutDoctorTest, InvalidRegistryStopsBeforeGit) {
  TempDir marker_dir;
  // Leaves a marker file and then becomes the real git with the same arguments, so the doctor gets
  // true answers. The marker lives in its own folder and cannot show up as an entry of the project
  // under test.
  FakeGitBin bin("touch " + marker_dir.Path("ran") + "\nexec /usr/bin/git \"$@\"\n");
  EnvGuard env{{"PATH", bin.SearchPath()}};
  // The first file fails on its schema value, the second on a field the format does not know; both
  // have to end in the same issue code.
  for (std::string file : {R"({"schemaVersion": "vellora-project-layout/v1"})",
                           R"({"schemaVersion": "vellora-project-layout/v2", "extra": true})"}) {
    TempProject project;
    project.Write("docs/project-layout.json", file);
    nlohmann::json report = DoctorJson(project.path());
    // Registered means that the file is there and could be read, not that its content was
    // accepted.
    EXPECT_EQ(report["registered"], true) << file;
    EXPECT_EQ(report["errors"].size(), 1u) << file;
    EXPECT_EQ(report["errors"][0]["code"], "layout_registry_invalid") << file;
    EXPECT_EQ(report["warnings"], nlohmann::json::array()) << file;
    EXPECT_FALSE(marker_dir.Exists("ran")) << "no git command for " << file;
  }
  // The counterpart to the loop: a project without a registry does reach Git. Without this step a
  // PATH that had no effect would also leave no marker, and the checks above would pass for the
  // wrong reason.
  TempProject plain;
  DoctorJson(plain.path());
  EXPECT_TRUE(marker_dir.Exists("ran")) << "the fake git is the one the doctor runs";
}

// Sets up one root entry for each way in which registry, index, ignore rules and disk can
// disagree, then checks both the issues and the number of git calls. The order of the git steps
// matters, because backend must end up in the index while missing from the last commit and from
// the disk.
TEST(LayoutDoctorTest, GitInventoryOfARootedProject) {
  TempProject project;
  project.Write("docs/project-layout.json",
                RegistryWith(R"({"name": "docs", "kind": "directory", "role": "d", "tracking": "tracked"},
      {"name": "backend", "kind": "directory", "role": "code", "tracking": "tracked", "required": true},
      {"name": ".gitignore", "kind": "file", "role": "entry", "tracking": "tracked"},
      {"name": ".vellora-cache.json", "kind": "file", "role": "cache", "tracking": "local"},
      {"name": "vellora-cli.config.json", "kind": "file", "role": "config", "tracking": "local"},
      {"name": "captures", "kind": "directory", "role": "work", "tracking": "local"})"));
  project.Write("references/README.md", "sources\n");
  // Only captures is ignored. The two other entries marked local are left out on purpose, so that
  // each of them is reported.
  project.Write(".gitignore", "captures/\n");
  project.Write("backend/A.java", "class A {}\n");
  // Marked local in the registry but committed by the `add .` below, so it breaks two rules at
  // once: it is tracked and it is not ignored.
  project.Write("vellora-cli.config.json", "{}\n");
  GitInit(project.path());
  Git(project.path(), {"add", "."});
  Git(project.path(), {"commit", "-q", "-m", "start"});
  Git(project.path(), {"rm", "-q", "-r", "backend"});  // tracked until committed, gone from disk
  Git(project.path(), {"commit", "-q", "-m", "drop backend"});
  // HEAD~1 is the "start" commit, which still has backend; the checkout restores the folder both
  // in the index and on disk.
  Git(project.path(), {"checkout", "-q", "HEAD~1", "--", "backend"});
  std::filesystem::remove_all(project.Path("backend"));  // staged, deleted from disk
  project.Write("captures/run.log", "ignored\n");
  project.Write(".vellora-cache.json", "{}\n");  // neither tracked nor ignored
  project.Write("stray.txt", "x\n");
  Git(project.path(), {"add", "stray.txt"});

  // Git is asked once for the top level, once for the index and once for the ignore rules of
  // every local entry present.
  TempDir log_dir;
  // The doctor calls git as `git -C <root> <command>`, so the third argument is the command name.
  // Each call adds one line to the log and then runs the real git.
  FakeGitBin counting("echo \"$3\" >> " + log_dir.Path("commands") + "\nexec /usr/bin/git \"$@\"\n");
  nlohmann::json report;
  {
    // The guard covers just the doctor run, so that no git call of the test itself can reach the
    // log.
    EnvGuard env{{"PATH", counting.SearchPath()}};
    report = DoctorJson(project.path());
  }
  // Three local entries are present (.vellora-cache.json, captures and vellora-cli.config.json),
  // yet there is a single check-ignore line: they are asked about together.
  EXPECT_EQ(log_dir.Read("commands"), "rev-parse\nls-files\ncheck-ignore\n");
  // Nothing is left to warn about: the registry exists, the repository is rooted here and
  // references/README.md is in place.
  EXPECT_EQ(IssueCodes(report["warnings"]), Codes{}) << report.dump();
  // Issues of entries follow the order of their names, and a missing required root comes last.
  // backend is reported although the index still has it, because a required root has to exist on
  // disk. captures is absent from the list because it is local and ignored, as it should be.
  EXPECT_EQ(IssueCodes(report["errors"]),
            (Codes{"local_entry_not_ignored .vellora-cache.json", "root_entry_unregistered stray.txt",
                   "local_entry_tracked vellora-cli.config.json",
                   "local_entry_not_ignored vellora-cli.config.json", "required_root_missing backend"}))
      << report.dump();
  std::vector<std::string> names;
  for (const auto& e : report["entries"]) names.push_back(e["name"]);
  // The entries are the union of disk and index: backend is listed from the index alone, and .git
  // is not listed at all. The sorted order puts backend at position 2, which the next check relies
  // on.
  EXPECT_EQ(names, (std::vector<std::string>{".gitignore", ".vellora-cache.json", "backend", "captures",
                                             "docs", "references", "stray.txt", "vellora-cli.config.json"}));
  EXPECT_EQ(report["entries"][2]["required"], true);
}

// In a linked worktree .git is a file that points to the main repository, and this is accepted. A
// file of the same form that points nowhere is an error.
TEST(LayoutDoctorTest, GitControlFile) {
  TempProject main;
  main.Write("README.md", "x\n");
  GitInit(main.path());
  Git(main.path(), {"add", "."});
  // The worktree needs a commit to check out, so the commit has to come before `worktree add`.
  Git(main.path(), {"commit", "-q", "-m", "start"});
  TempDir linked_parent;
  std::string linked = linked_parent.Path("linked");
  Git(main.path(), {"worktree", "add", "-q", linked});
  nlohmann::json worktree = DoctorJson(linked);
  EXPECT_EQ(IssueCodes(worktree["errors"]), Codes{}) << worktree.dump();

  TempProject broken;
  broken.Write(".git", "gitdir: /nonexistent/worktree\n");
  nlohmann::json report = DoctorJson(broken.path());
  EXPECT_EQ(IssueCodes(report["errors"]), Codes{"git_control_invalid .git"}) << report.dump();
  // Position 0 is the warning about the missing registry. The broken pointer thus counts twice: as
  // an error of its own and as an unavailable inventory.
  EXPECT_EQ(IssueCodes(report["warnings"])[1], "git_inventory_unavailable .git");
}

TEST(LayoutDoctorTest, GitAnswersAreTrustedOnlyAsReported) {
  struct Case {
    std::string name;
    std::string script;  // $1 "-C", $2 the root, $3 the git command
    Codes errors;
  };
  // In the first case git confirms the root and then fails, so the failures are errors. In the
  // second the blanks around the root are tolerated, paths end in NUL bytes, and lib/x counts as
  // the root entry lib even though nothing like it is on disk. In the third git names another top
  // level, so the project is not treated as a repository and the commands that would fail raise no
  // error.
  const std::vector<Case> cases = {
      {"inventory commands fail",
       R"(case "$3" in rev-parse) echo "$2" ;; *) exit 1 ;; esac)",
       {"git_inventory_failed .git", "git_inventory_failed .git"}},
      {"control files tracked",
       R"(case "$3" in rev-parse) echo "  $2  " ;; ls-files) printf '.git\0lib/x\0' ;; diff) printf 'tools/y\0' ;; *) exit 0 ;; esac)",
       {"git_control_tracked .git", "root_entry_unregistered lib"}},
      {"another top level", R"(case "$3" in rev-parse) echo / ;; *) exit 1 ;; esac)", {}},
  };
  for (const Case& c : cases) {
    FakeGitBin bin(c.script + "\n");
    // Declared after the fake git, so it ends first in each round, while the folder that PATH
    // names still exists.
    EnvGuard env{{"PATH", bin.SearchPath()}};
    TempProject project;
    project.Write("docs/project-layout.json",
                  RegistryWith(R"({"name": "docs", "kind": "directory", "role": "d", "tracking": "tracked"},
        {"name": "tools", "kind": "directory", "role": "t", "tracking": "tracked"})"));
    project.Write("references/README.md", "sources\n");
    nlohmann::json report = DoctorJson(project.path());
    EXPECT_EQ(IssueCodes(report["errors"]), c.errors) << c.name << ": " << report.dump();
  }
}

// A path that Git refuses fails a question about all entries at once; each is then asked alone,
// so only the entries Git does not ignore are reported.
TEST(LayoutDoctorTest, IgnoreRulesAskedOneByOneWhenTheJointQuestionFails) {
  // Question by standard input ends with 128, the status git uses for a fatal error. A single
  // question has the name as its sixth argument, and the test command returns 0 for "ignored" and
  // 1 for any other name, which are git's own answers for ignored and not ignored.
  FakeGitBin bin(R"(case "$3" in
  rev-parse) echo "$2" ;;
  ls-files) exit 0 ;;
  check-ignore) [ "$4" = --stdin ] && exit 128; [ "$6" = ignored ] ;;
  *) exit 128 ;;
esac
)");
  EnvGuard env{{"PATH", bin.SearchPath()}};
  TempProject project;
  project.Write("docs/project-layout.json",
                RegistryWith(R"({"name": "docs", "kind": "directory", "role": "d", "tracking": "tracked"},
      {"name": "ignored", "kind": "directory", "role": "w", "tracking": "local"},
      {"name": "kept", "kind": "directory", "role": "w", "tracking": "local"})"));
  project.Write("references/README.md", "sources\n");
  // Writing a file inside creates the folder; a local entry has to be present for its ignore rule
  // to be asked about.
  project.Write("ignored/a", "x\n");
  project.Write("kept/b", "x\n");
  nlohmann::json report = DoctorJson(project.path());
  EXPECT_EQ(IssueCodes(report["errors"]), Codes{"local_entry_not_ignored kept"}) << report.dump();
}

// A git that does not answer within the limit must neither hang the check nor count as an error;
// it gives the same warning as a folder without a repository.
TEST(LayoutDoctorTest, SlowGitCountsAsNoRepository) {
  FakeGitBin bin("sleep 5\n");
  EnvGuard env{{"PATH", bin.SearchPath()}};
  TempProject project;
  // Called directly because the limit is an option of the library call. 200 ms against a sleep of
  // 5 seconds leaves a wide margin on a slow machine.
  projectlayout::Report report = projectlayout::Doctor(project.path(), {std::chrono::milliseconds(200)});
  // An assertion that stops the test, because the next line reads the second element.
  ASSERT_GE(report.warnings.size(), 2u);
  EXPECT_EQ(report.warnings[1].code, "git_inventory_unavailable");
}

// Each case is a plain folder with neither registry nor repository, and its files trigger one
// convention or stay just short of it. Conventions give warnings only, so the error list has to
// stay empty.
TEST(LayoutDoctorTest, ProjectConventions) {
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> files;  // path, content
    Codes warnings;  // after layout_registry_missing and git_inventory_unavailable
  };
  // Exactly 100 * 1024 bytes, the largest state file that is not reported. In the case below the
  // file of this size passes and the one with a single byte more is called large.
  const std::string big(102400, 'x');
  std::vector<std::pair<std::string, std::string>> delivery;
  // Builds a complete delivery tree from the library's own list, less one path, so that exactly
  // one entry is reported missing. The list can grow without this test needing a change here.
  for (const std::string& p : projectlayout::RequiredDeliveryPaths()) {
    if (p != "04-security/02-role-tree-matrix.md") delivery.push_back({"docs/delivery/P1/" + p, "#\n"});
  }
  // Takes the base list by value, so `delivery` itself is not changed.
  auto with = [](std::vector<std::pair<std::string, std::string>> base,
                 std::vector<std::pair<std::string, std::string>> more) {
    base.insert(base.end(), more.begin(), more.end());
    return base;
  };
  // Of the archives only a.jar counts: b.jar differs in content, C.JAR has its extension in
  // capitals and d.jar lies in a subfolder. Of the outputs, relx is reported although rel is
  // registered, so names are matched whole and not by prefix, while the README, .DS_Store and the
  // manifest need no registration. A manifest of the wrong shape gives one warning and ends that
  // check, so outputs/stray is not reported there.
  const std::vector<Case> cases = {
      {"clean", {{"references/README.md", "x"}}, {}},
      {"both state roots",
       {{"references/README.md", "x"},
        {".quorl/current-status.md", big},
        {".ai-dev/task-board.md", big + "x"}},
       {"state_roots_overlap .quorl|.ai-dev", "state_index_large .ai-dev/task-board.md"}},
      {"two execution inputs",
       {{"references/README.md", "x"}, {"deployment/a", ""}, {"docs/specs/vellora/b", ""}},
       {"execution_inputs_overlap deployment|docs/specs/vellora"}},
      {"duplicate archives",
       {{"references/README.md", "x"},
        {"lib/a.jar", "same"},
        {"backend/lib/a.jar", "same"},
        {"lib/b.jar", "one"},
        {"backend/lib/b.jar", "two"},
        {"lib/C.JAR", "same"},
        {"backend/lib/C.JAR", "same"},
        {"lib/sub/d.jar", "same"},
        {"backend/lib/sub/d.jar", "same"}},
       {"duplicate_dependency_files lib|backend/lib"}},
      {"delivery tree",
       with(delivery, {{"references/README.md", "x"},
                       {"docs/delivery/README.md", "x"},
                       {"docs/delivery/P1/03-detailed-design/old.md", "x"},
                       {"docs/delivery/P1/08-release-evidence/a.json", "{}"},
                       {"docs/delivery/P1/08-release-evidence/b.JSON", "{}"},
                       {"docs/delivery/P1/08-release-evidence/snapshots/c.json", "{}"},
                       {"docs/delivery/P1/08-release-evidence/run/snapshots/c.json", "{}"},
                       {"docs/delivery/P1/08-release-evidence/Snapshots/d.log", ""},
                       {"docs/delivery/P1/08-release-evidence/e.java", ""},
                       {"docs/delivery/P1/08-release-evidence/f.txt", ""}}),
       {"delivery_entry_missing docs/delivery/P1/04-security/02-role-tree-matrix.md",
        "legacy_design_directory docs/delivery/P1/03-detailed-design",
        "raw_evidence_in_delivery docs/delivery/P1/08-release-evidence",
        "delivery_scope_review docs/delivery"}},
      {"outputs registration",
       {{"references/README.md", "x"},
        {"outputs/output-manifest.json",
         R"({"outputs": [{"workingPaths": ["outputs/docs/"], "snapshotPaths": ["outputs/snap/file.txt"],
            "releaseArtifacts": [{"path": "outputs/rel", "sha256": "ignored"}], "other": 1}]})"},
        {"outputs/README.md", ""},
        {"outputs/.DS_Store", ""},
        {"outputs/docs/a.md", ""},
        {"outputs/snap/file.txt", ""},
        {"outputs/rel", ""},
        {"outputs/relx", ""},
        {"outputs/stray/x", ""}},
       {"output_entry_unregistered outputs/relx", "output_entry_unregistered outputs/stray"}},
      {"outputs manifest of another shape",
       {{"references/README.md", "x"},
        {"outputs/output-manifest.json", R"({"outputs": [{"workingPaths": "a"}]})"},
        {"outputs/stray", ""}},
       {"output_manifest_unreadable outputs/output-manifest.json"}},
  };
  for (const Case& c : cases) {
    TempProject project;
    for (const auto& [path, content] : c.files) project.Write(path, content);
    nlohmann::json report = DoctorJson(project.path());
    Codes warnings = IssueCodes(report["warnings"]);
    // Takes out the warnings that come from the bare setup: no registry, no repository, and root
    // folders such as lib that the built-in inventory does not know. What remains belongs to the
    // convention under test.
    std::erase_if(warnings, [](const std::string& w) {
      return w.starts_with("layout_registry_missing") || w.starts_with("git_inventory_unavailable") ||
             w.starts_with("root_entry_unregistered");
    });
    EXPECT_EQ(warnings, c.warnings) << c.name << ": " << report.dump();
    EXPECT_EQ(report["errors"], nlohmann::json::array()) << c.name;
    // Checks only the wording and the counts; that these warnings are present at all is settled by
    // the list comparison above.
    for (const auto& w : report["warnings"]) {
      if (w["code"] == "duplicate_dependency_files") {
        EXPECT_EQ(w["message"], "1 identical JAR pairs; inspect consumers before consolidation");
      }
      if (w["code"] == "raw_evidence_in_delivery") {
        EXPECT_EQ(
            w["message"],
            "3 JSON/log/Java files need review: release indexes should reference execution evidence; retain "
            "historical traceability");
      }
    }
  }
}

TEST(LayoutDoctorTest, OneDeliveryFolderNeedsNoScopeReview) {
  TempProject project;
  project.MakeDir("docs/delivery/P1");
  nlohmann::json report = DoctorJson(project.path());
  // Only this one code matters here. The nearly empty delivery tree may raise other warnings,
  // which are passed over.
  for (const auto& w : report["warnings"]) EXPECT_NE(w["code"], "delivery_scope_review");
  // Pins the length and one position of the list, since the delivery case above takes its paths
  // from the same list and would follow a mistaken change without failing.
  EXPECT_EQ(projectlayout::RequiredDeliveryPaths().size(), 48u);
  EXPECT_EQ(projectlayout::RequiredDeliveryPaths()[4], "00-governance/standards/00-standard-index.md");
}

}  // namespace
}  // namespace vellora::test
