// create project through the command line: the tree it writes, its option and platform errors,
// and that a failing run leaves nothing of its own behind.
#include "modules/project_scaffold.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/error.h"
#include "cli/distribution.h"
#include "support/cli.h"
#include "support/golden.h"
#include "support/temp_dir.h"

namespace vellora::test {
namespace {

using nlohmann::json;

// Second line on stderr after the "Created" line; which of the two reports appears depends on the
// platform chosen.
constexpr const char* kSolvaneReport =
    "Compatibility check pending: provide VelloraDev/setupSvc and MetadataService config, then run vellora "
    "doctor provider <projectPath>.\n";
constexpr const char* kMeridaneReport =
    "Meridane config created: replace mainAppUrl/username/password placeholders, then run vellora doctor "
    "platform <projectPath> and vellora doctor provider <projectPath>.\n";

// The folders a new project must contain, relative to its root. Their parents, frontend and
// backend, are implied and are checked through the listing of the root.
const std::vector<std::string> kFolders = {
    "frontend/pagecomponents", "frontend/build",   "frontend/scripts", "backend/classes",
    "backend/triggers",        "backend/schedule", "backend/lib",      "sidecar"};

// Expected configuration of a solvane project, byte for byte, with the execution mode as its one
// variable part. Here "use" comes before "dev", unlike the meridane file, whose keys are sorted.
std::string SolvaneConfig(const std::string& mode) {
  return "{\n  \"use\": \"dev\",\n  \"dev\": {\n    \"executionMode\": \"" + mode +
         "\",\n    \"safetyMark\": \"\u8bf7\u8bbe\u7f6e\u4e00\u4e2a\u5b89\u5168\u6807\u8bc6\",\n"
         "    \"VelloraDev\": \"\u8bf7\u8bbe\u7f6e\u5f00\u53d1\u8005\u5bc6\u94a5\",\n"
         "    \"metadataService\": {\n      \"url\": \"https://metadata.example.com/metadata\"\n    }\n  "
         "}\n}\n";
}

TEST(ProjectScaffoldTest, SolvaneProjectHasTheWholeTree) {
  TempDir cwd;
  CliResult r = RunCli({"create", "project", "demo"}, cwd.path());
  ASSERT_EQ(r.status, 0) << r;
  // Both report lines go to stderr, so stdout stays empty for scripts that read it.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Created Vellora project: " + cwd.Path("demo") + "\n" + kSolvaneReport);
  for (const std::string& folder : kFolders) {
    // The modes are octal: 0755 for the folders, and 0644 for .gitignore further down.
    EXPECT_EQ(cwd.Mode("demo/" + folder), 0755u) << folder;
  }
  EXPECT_TRUE(cwd.Names("demo/backend/lib").empty());
  EXPECT_EQ(cwd.Read("demo/vellora-cli.config.json"), SolvaneConfig("uiapi"));
  ExpectGolden(cwd.Read("demo/.gitignore"), "tests/modules/testdata/scaffold/gitignore");
  EXPECT_EQ(cwd.Mode("demo/.gitignore"), 0644u);
  const std::string readme = cwd.Read("demo/frontend/README.md");
  // Searching backwards from position 0 can match just at the start, so this tests that the text
  // begins with the heading.
  EXPECT_EQ(readme.rfind("# Vellora Frontend Assets\n", 0), 0u);
  for (const char* rule : {"frontend/scripts/<objectApi>/<name>/", "frontend/pagecomponents/<name>/",
                           "frontend/build/", "vellora publish pagecomponent <name>"}) {
    EXPECT_NE(readme.find(rule), std::string::npos) << rule;
  }
  // Compares the full listing of the root, so a leftover temporary file or an extra entry would
  // fail the test.
  EXPECT_EQ(cwd.Names("demo"), (std::vector<std::string>{".gitignore", "backend", "frontend", "sidecar",
                                                         "vellora-cli.config.json"}));

  // The second run is refused and changes nothing.
  r = RunCli({"create", "project", "demo"}, cwd.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("target directory is not empty: " + cwd.Path("demo")), std::string::npos) << r;
  // Reads the configuration again to show that the refused run did not rewrite it.
  EXPECT_EQ(cwd.Read("demo/vellora-cli.config.json"), SolvaneConfig("uiapi"));
}

// The mode in the solvane template is a property of the build, not of the command line. An empty
// built-in default is written as "auto".
TEST(ProjectScaffoldTest, TemplateTakesTheBuildsDefaultExecutionMode) {
  const std::pair<const char*, const char*> cases[] = {{"vador", "vador"}, {"", "auto"}};
  for (const auto& [built, written] : cases) {
    cli::Distribution d = cli::BuiltDistribution();
    d.default_execution_mode = built;
    // Stays in force until the end of this loop pass, so it has to be declared before the command
    // runs.
    cli::ScopedDistributionOverride distribution(d);
    TempDir cwd;
    ASSERT_EQ(RunCli({"create", "project", "p"}, cwd.path()).status, 0);
    EXPECT_EQ(cwd.Read("p/vellora-cli.config.json"), SolvaneConfig(written)) << built;
  }
}

TEST(ProjectScaffoldTest, MeridaneConfigurationIsBuiltFromTheOptions) {
  TempDir cwd;
  // The platform name is matched without regard to case; "MERIDANE" ends up as "meridane" in the
  // file.
  CliResult r = RunCli({"create", "project", "m", "--platform", "MERIDANE"}, cwd.path());
  ASSERT_EQ(r.status, 0) << r;
  EXPECT_EQ(r.err, "Created Vellora project: " + cwd.Path("m") + "\n" + kMeridaneReport);
  // With no further options the file holds placeholders, the language "zh" and the mode "auto".
  // The whole text is compared, so indentation and the sorted key order are part of the
  // expectation.
  EXPECT_EQ(
      cwd.Read("m/vellora-cli.config.json"),
      "{\n  \"dev\": {\n    \"auth\": {\n      \"language\": \"zh\",\n      \"password\": "
      "\"VELLORA_PASSWORD\",\n"
      "      \"username\": \"user@example.com\"\n    },\n    \"endpoints\": {\n"
      "      \"mainAppUrl\": \"https://main-app.example.com\"\n    },\n    \"executionMode\": \"auto\",\n"
      "    \"metadataService\": {\n      \"url\": \"https://metadata.example.com/metadata\"\n    },\n"
      "    \"platformMode\": \"meridane\"\n  },\n  \"use\": \"dev\"\n}\n");

  // Mixes the "--name value" and "--name=value" forms. The mode "VADOR" is stored in lower case
  // and " bob " is stored trimmed, while the addresses are stored as typed, including plain http
  // with a port.
  r = RunCli({"create", "project", "n", "--platform=meridane", "--execution-mode", "VADOR",
              "--username= bob ", "--language", "en", "--main-app-url", "http://10.0.0.1:8080",
              "--metadata-service-url", "http://127.0.0.1:7000/metadata"},
             cwd.path());
  ASSERT_EQ(r.status, 0) << r;
  json dev = json::parse(cwd.Read("n/vellora-cli.config.json"))["dev"];
  EXPECT_EQ(dev["executionMode"], "vador");
  EXPECT_EQ(dev["auth"]["username"], "bob");
  EXPECT_EQ(dev["auth"]["language"], "en");
  EXPECT_EQ(dev["endpoints"]["mainAppUrl"], "http://10.0.0.1:8080");
  EXPECT_EQ(dev["metadataService"]["url"], "http://127.0.0.1:7000/metadata");
}

TEST(ProjectScaffoldTest, TargetForms) {
  TempDir cwd;
  // "." is the working directory itself; an empty existing folder is filled.
  CliResult r = RunCli({"create", "project", " . "}, cwd.path());
  ASSERT_EQ(r.status, 0) << r;
  EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "Created Vellora project: " + cwd.path());
  EXPECT_TRUE(cwd.Exists("vellora-cli.config.json"));

  TempDir other;
  // An absolute target is used as it stands, whatever the working directory, and the missing
  // parents a and a/b are created on the way.
  const std::string abs = other.Path("a/b/c");
  r = RunCli({"create", "project", abs}, cwd.path());
  ASSERT_EQ(r.status, 0) << r;
  EXPECT_TRUE(other.Exists("a/b/c/sidecar"));

  TempDir nested;
  r = RunCli({"create", "project", "x/y"}, nested.path());
  ASSERT_EQ(r.status, 0) << r;
  EXPECT_TRUE(nested.Exists("x/y/backend/lib"));
}

// Each bad request must exit with 1, print nothing on stdout, name the problem on stderr and leave
// the working folder empty, which means the arguments are checked before the first folder is made.
TEST(ProjectScaffoldTest, BadRequestsFailAndWriteNothing) {
  struct Case {
    std::vector<std::string> words;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"delete", "project", "demo"}, "unsupported project action: delete"},
      {{"delete", "project"}, "unsupported project action: delete"},
      {{"create", "project"}, "vellora create project <name|.> [--platform solvane|meridane]"},
      {{"create", "project", "  "}, "vellora create project <name|.> [--platform solvane|meridane]"},
      {{"create", "project", "demo", "--platform"}, "--platform requires a value"},
      {{"create", "project", "demo", "--platform="}, "--platform requires a value"},
      {{"create", "project", "demo", "--platform", "--username", "x"}, "--platform requires a value"},
      {{"create", "project", "demo", "--PLATFORM", "meridane"}, "unsupported project option --PLATFORM"},
      {{"create", "project", "demo", "stray"}, "unexpected project argument \"stray\""},
      {{"create", "project", "demo", "--username", "x"},
       "meridane project options require --platform meridane"},
      {{"create", "project", "demo", "--platform", "solvane", "--language", "en"},
       "meridane project options require --platform meridane"},
      {{"create", "project", "demo", "--platform", "mars"},
       "unsupported platform \"mars\"; use solvane or meridane"},
      {{"create", "project", "demo", "--platform", "meridane", "--execution-mode", "fast"},
       "meridane project execution mode must be auto, vador, or uiapi"},
      {{"create", "project", "demo", "--platform", "meridane", "--main-app-url", "example.com"},
       "invalid meridane main-app URL \"example.com\""},
      {{"create", "project", "demo", "--platform", "meridane", "--main-app-url", "ftp://x",
        "--metadata-service-url", "nohost"},
       "invalid meridane MetadataService URL \"nohost\""},
  };
  for (const Case& c : cases) {
    // A fresh folder per entry keeps the emptiness check below about this run alone.
    TempDir cwd;
    CliResult r = RunCli(c.words, cwd.path());
    EXPECT_EQ(r.status, 1) << r;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r;
    EXPECT_TRUE(cwd.Names().empty()) << c.message;
  }
  // A blank value after the option is an empty value, taken as such.
  TempDir cwd;
  // The command succeeds here with a blank value, while the empty "--platform=" in the table is
  // refused.
  EXPECT_EQ(RunCli({"create", "project", "demo", "--platform", " "}, cwd.path()).status, 0);
}

TEST(ProjectScaffoldTest, OccupiedTargetsAreRefusedUntouched) {
  TempDir cwd;
  // A hidden file is enough to make the folder count as occupied.
  cwd.Write(".hidden", "h");
  CliResult r = RunCli({"create", "project", "."}, cwd.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("target directory is not empty: " + cwd.path()), std::string::npos) << r;
  EXPECT_EQ(cwd.Names(), std::vector<std::string>{".hidden"});

  // The target may also exist as a plain file; it must be reported by path and keep its content.
  cwd.Write("demo", "a file");
  r = RunCli({"create", "project", "demo"}, cwd.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(cwd.Path("demo")), std::string::npos) << r;
  EXPECT_EQ(cwd.Read("demo"), "a file");
  EXPECT_EQ(cwd.Names(), (std::vector<std::string>{".hidden", "demo"}));
}

// Injects an error at a chosen path and checks the cleanup. What the run made has to go, and
// folders that were there before have to stay even if they are empty, so the cleanup cannot simply
// remove empty parents.
TEST(ProjectScaffoldTest, FailureHalfWayRemovesOnlyWhatTheRunCreated) {
  // One folder and two files, one nested and one at the root, so that the failure strikes with
  // different amounts of work to undo.
  const std::vector<std::string> fail_at = {"backend/schedule", "frontend/README.md", ".gitignore"};
  for (const std::string& at : fail_at) {
    TempDir cwd;
    cwd.MakeDir("pre/existing");  // an empty folder that existed before stays
    cwd.MakeDir("pre2");
    const std::string target = cwd.Path("pre2/demo");
    // The hook gets the absolute path of an entry, hence the comparison with target. It captures
    // local variables by reference, which holds because they are declared before it and so outlive
    // it.
    modules::ScopedScaffoldWriteHookForTesting hook([&](const std::string& path) {
      if (path == target + "/" + at) throw Error("injected failure");
    });
    CliResult r = RunCli({"create", "project", "pre2/demo"}, cwd.path());
    EXPECT_EQ(r.status, 1) << r;
    EXPECT_NE(r.err.find("injected failure"), std::string::npos) << r;
    // The parents survive; the next check shows that demo itself is gone from pre2.
    EXPECT_EQ(cwd.Names(), (std::vector<std::string>{"pre", "pre2"})) << at;
    EXPECT_TRUE(cwd.Names("pre2").empty()) << at;

    // A folder the run filled was taken away again, so a retry succeeds.
    modules::ScopedScaffoldWriteHookForTesting none(nullptr);
    // The first hook is still in scope here, so the empty one above has to replace it or the retry
    // would fail at the same path.
    EXPECT_EQ(RunCli({"create", "project", "pre2/demo"}, cwd.path()).status, 0) << at;
  }
  // Into an existing empty folder: the folder itself stays after a failure.
  TempDir cwd;
  modules::ScopedScaffoldWriteHookForTesting hook([&](const std::string& path) {
    if (path == cwd.Path("sidecar")) throw Error("injected failure");
  });
  EXPECT_EQ(RunCli({"create", "project", "."}, cwd.path()).status, 1);
  // Listing the folder works and finds nothing: the run's entries are gone, but the folder it was
  // pointed at remains.
  EXPECT_TRUE(cwd.Names().empty());
}

// Stopped by a catchable signal half-way, the run takes its work away before the program ends with
// the signal, so the retry is not refused as "target directory is not empty".
TEST(ProjectScaffoldTest, ASignalHalfWayRemovesOnlyWhatTheRunCreated) {
  // Covers the three signals at a folder and at a file, six runs in total, with a new working
  // folder for each.
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    // Takes the names as std::string, because the hook joins them to a literal with +, which two
    // plain C strings do not allow.
    for (const std::string at : {"backend/schedule", "frontend/README.md"}) {
      TempDir cwd;
      cwd.MakeDir("pre");
      // The signal is meant to end the process, so the command runs in a child and the test itself
      // lives on to inspect the result.
      const pid_t child = fork();
      if (child == 0) {
        // Installed after the fork, so it exists in the child alone and the parent's retry needs
        // no reset.
        modules::ScopedScaffoldWriteHookForTesting hook([&](const std::string& path) {
          if (path == cwd.Path("pre/demo/" + at)) ::raise(signal_number);
        });
        RunCli({"create", "project", "pre/demo"}, cwd.path());
        // Reached if the signal did not end the child. It leaves at once, without running the rest
        // of the tests a second time, and its normal exit makes the status check below fail.
        _exit(0);
      }
      ASSERT_GT(child, 0);
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      // The child must die of the signal itself and not exit with an error code, so that whoever
      // started the command can tell it was interrupted.
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << at << " " << status;
      EXPECT_EQ(cwd.Names(), std::vector<std::string>{"pre"}) << at;
      EXPECT_TRUE(cwd.Names("pre").empty()) << at;
      // The retry runs in the parent and succeeds just when no part of demo was left behind.
      EXPECT_EQ(RunCli({"create", "project", "pre/demo"}, cwd.path()).status, 0) << at;
    }
  }
}

// Letters are lowered and a run of unsuitable characters becomes one hyphen, so "x  @@ y" gives
// "x-y". Dots, underscores and hyphens stay inside a name but are cut at its ends, as "_a_" giving
// "a" shows. If nothing remains, the name is "vellora-project".
TEST(ProjectScaffoldTest, SanitizePackageName) {
  const std::pair<const char*, const char*> cases[] = {
      {"My Project!", "my-project"}, {"_a_", "a"},       {"!!!", "vellora-project"},
      {"  A.b_c-D  ", "a.b_c-d"},    {"x  @@ y", "x-y"}, {"", "vellora-project"}};
  for (const auto& [in, want] : cases) EXPECT_EQ(modules::SanitizePackageName(in), want) << in;
}

}  // namespace
}  // namespace vellora::test
