// A finished live replay evidence tree, held to what it proves: the completion audit passes
// however the project is typed, from any working folder, and in a copy of the tree.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "base/files.h"
#include "base/paths.h"
#include "base/process.h"
#include "harness.h"
#include "livereplay/contract/apply_options.h"
#include "parity_fixture.h"
#include "verify_tree.h"

namespace vellora::test {
namespace {

using livereplay::contract::StringList;
using nlohmann::json;

class EvidenceBindingTest : public LiveReplayTest {
 protected:
  EvidenceBindingTest() {
    // The configuration is read from the process's folder in-process; the audits need only an
    // address, wherever they are run from.
    env_.Set("VELLORA_METADATA_SERVICE_URL", "http://127.0.0.1:9");
    // Every domain already verified in the matrix: a tree whose evidence and bundle pass passes.
    for (json& entry : parity_.matrix["domains"]) entry["status"] = "verified";
    parity_.WriteAll(project_);
  }

  // `vellora <words>` run in `cwd`, which the process enters for the run as the binary would
  // start there: the route tells a project word from others by looking in the process's folder.
  static json Cli(const StringList& words, const std::string& cwd) {
    const std::string before = base::CurrentDir();
    if (::chdir(cwd.c_str()) != 0) ADD_FAILURE() << "cannot enter " << cwd;
    CliResult r = RunCli(words, cwd);
    if (::chdir(before.c_str()) != 0) ADD_FAILURE() << "cannot return to " << before;
    EXPECT_EQ(r.status, 0) << r;
    return r.status == 0 ? json::parse(r.out) : json();
  }
  static json Audit(const std::string& project, const std::string& cwd) {
    return Cli({"scan", "vador", project, "setup-svc-live-replay-completion-audit"}, cwd);
  }
  static json Seal(const std::string& project, const std::string& cwd) {
    return Cli({"apply", "vador", project, "setup-svc-live-replay-evidence-bundle", "--execute", "--approval",
                std::string(livereplay::contract::kEvidenceBundleApprovalPhrase)},
               cwd);
  }

  ParityFixture parity_ = ParityFixture::Matching();
};

// The tree records the project as typed in some files (".", the folder's name typed from its
// parent) and as an absolute folder in others (as captures made before recorded it); the bundle
// is sealed from the parent with the folder's name, and again from inside with ".". Each time the
// audit passes in the tree and in a copy under another parent, however it is typed and from
// wherever.
TEST_F(EvidenceBindingTest, FinishedTreePassesFromAnyFolderAndInACopy) {
  const std::string name = base::PathBase(project_.path());
  const std::string parent = base::PathDir(project_.path());
  EvidenceTree tree = EvidenceTree::Passing(".");
  tree.File("roles", "create", "setup-svc")["project"] = project_.path();
  tree.File("roles", "create", "metadata-service")["project"] = name;
  tree.File("fields", "query", "query-readback")["project"] = "./";
  tree.Write(project_.path());
  project_.MakeDir("src/sub");

  struct Spelling {
    const char* label;
    std::string cwd_rel;  // the working folder, relative to the project ("" for the project, ".." its parent)
    std::string project;  // "" for the absolute path
  };
  const Spelling spellings[] = {
      {"from the parent with the name", "..", name},
      {"from the parent with ./name/", "..", "./" + name + "/"},
      {"from inside with ./", "", "./"},
      {"from inside with .", "", "."},
      {"from inside with the absolute path", "", ""},
      {"from a sub-folder with ../..", "src/sub", "../.."},
      {"from / with the absolute path", "/", ""},
  };
  struct SealedFrom {
    std::string cwd;
    std::string project;
  };
  for (const SealedFrom& seal : {SealedFrom{parent, name}, SealedFrom{project_.path(), "."}}) {
    SCOPED_TRACE("sealed with " + seal.project);
    ASSERT_EQ(Seal(seal.project, seal.cwd)["status"], "applied");
    TempDir elsewhere("vellora-copy-*");
    base::ProcessOptions copy;
    copy.argv = {"cp", "-a", project_.path(), elsewhere.path()};
    copy.timeout = std::chrono::seconds(60);
    ASSERT_TRUE(base::RunProcess(copy).Success());
    for (const std::string& root : {project_.path(), base::JoinPaths(elsewhere.path(), name)}) {
      for (const Spelling& s : spellings) {
        const std::string cwd = s.cwd_rel == "/" ? "/" : base::JoinPaths(root, s.cwd_rel);
        const json r = Audit(s.project.empty() ? root : s.project, cwd);
        EXPECT_EQ(r["status"], "passed") << s.label << " in " << root << ": " << r["blockingIssues"];
      }
    }
  }
}

}  // namespace
}  // namespace vellora::test
