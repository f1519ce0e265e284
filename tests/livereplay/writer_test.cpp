// The live replay conventions: the confined atomic writer, printed command lines and saturating
// sums.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>
#include <nlohmann/json.hpp>

#include "base/error.h"
#include "livereplay/contract/command_line.h"
#include "livereplay/contract/safe_writer.h"
#include "livereplay/contract/saturating.h"
#include "support/temp_dir.h"

namespace vellora::test {
namespace {

class LiveReplayWriter : public ::testing::Test {
 protected:
  LiveReplayWriter() {
    dir_.MakeDir("p");
    dir_.MakeDir("elsewhere");
  }
  std::string Project() const { return dir_.Path("p"); }

  // Runs the write and returns the error text, "" when it succeeded.
  std::string Write(const std::string& root, const std::string& path, const std::string& data = "new\n",
                    const std::string& cwd = "") {
    try {
      livereplay::contract::TreeWriter(Project(), cwd).WriteFile(root, path, data);
      return "";
    } catch (const Error& e) {
      return e.what();
    }
  }

  // The check a dry run makes of what stands at `path`: the error text, "" when the write may go on.
  std::string Check(const std::string& root, const std::string& path, const std::string& cwd = "") {
    try {
      livereplay::contract::CheckFilePlace(root, path, cwd);
      return "";
    } catch (const Error& e) {
      return e.what();
    }
  }

  TempDir dir_;
};

TEST_F(LiveReplayWriter, WritesNewFilesWithFoldersAndModes) {
  ::umask(022);
  const std::string target = Project() + "/outputs/setup-svc-live-replay/objects/create/setup-svc.json";
  ASSERT_EQ(Write(Project(), target), "");
  EXPECT_EQ(dir_.Read("p/outputs/setup-svc-live-replay/objects/create/setup-svc.json"), "new\n");
  EXPECT_EQ(dir_.Mode("p/outputs/setup-svc-live-replay/objects/create/setup-svc.json") & 0777, 0644u);
  EXPECT_EQ(dir_.Mode("p/outputs/setup-svc-live-replay/objects") & 0777, 0755u);

  // A relative target is taken from the working folder given.
  ASSERT_EQ(Write("p", "p/rel.json", "r", dir_.path()), "");
  EXPECT_EQ(dir_.Read("p/rel.json"), "r");

  nlohmann::ordered_json record;
  record["b"] = 1;
  record["a"] = "<x>";
  livereplay::contract::TreeWriter(Project()).WriteJSON(Project(), Project() + "/m.json", record);
  EXPECT_EQ(dir_.Read("p/m.json"), "{\n  \"b\": 1,\n  \"a\": \"\\u003cx\\u003e\"\n}\n");
}

TEST_F(LiveReplayWriter, KeepsTheModeOfAnExistingFile) {
  dir_.Write("p/m.json", "old", 0600);
  ASSERT_EQ(Write(Project(), Project() + "/m.json"), "");
  EXPECT_EQ(dir_.Read("p/m.json"), "new\n");
  EXPECT_EQ(dir_.Mode("p/m.json") & 0777, 0600u);
}

TEST_F(LiveReplayWriter, RefusesTargetsOutsideTheRoot) {
  dir_.Write("elsewhere/victim.json", "keep");
  ASSERT_EQ(::symlink(dir_.Path("elsewhere").c_str(), dir_.Path("p/linkdir").c_str()), 0);
  ASSERT_EQ(::symlink(dir_.Path("elsewhere/victim.json").c_str(), dir_.Path("p/linkfile.json").c_str()), 0);
  ASSERT_EQ(::symlink(dir_.Path("elsewhere/none.json").c_str(), dir_.Path("p/dangling.json").c_str()), 0);
  struct Case {
    const char* name;
    std::string path;
  } cases[] = {
      {"dot-dot", Project() + "/outputs/../../elsewhere/victim.json"},
      {"absolute elsewhere", dir_.Path("elsewhere/victim.json")},
      {"the root itself", Project()},
      {"sibling with the root as prefix", Project() + "x/f.json"},
      {"linked folder", Project() + "/linkdir/victim.json"},
      {"new file under linked folder", Project() + "/linkdir/sub/new.json"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Write(Project(), c.path), "refusing to write " + c.path + ": outside " + Project()) << c.name;
  }
  // A link at the file's own place is replaced by the file, never written through.
  for (const char* name : {"linkfile.json", "dangling.json"}) {
    EXPECT_EQ(Write(Project(), Project() + "/" + name), "") << name;
    struct stat st {};
    ASSERT_EQ(::lstat(dir_.Path(std::string("p/") + name).c_str(), &st), 0) << name;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
  }
  EXPECT_EQ(dir_.Read("elsewhere/victim.json"), "keep");
  EXPECT_FALSE(dir_.Exists("elsewhere/sub"));
  EXPECT_FALSE(dir_.Exists("elsewhere/none.json"));
  EXPECT_FALSE(dir_.Exists("px"));
}

// What stands at a file's place and holds no file of the tree gives way to the file, which is
// written where it stands: a link wherever it leads (nowhere, to itself, to an operator's own file,
// to a folder; it is never written through), an empty folder. A folder with files in it is refused
// by name, with the way to move it aside.
TEST_F(LiveReplayWriter, WhatHoldsNothingGivesWayToTheFile) {
  ASSERT_EQ(::symlink("nowhere.json", dir_.Path("p/in.json").c_str()), 0);
  ASSERT_EQ(::symlink(dir_.Path("p/sub/nowhere.json").c_str(), dir_.Path("p/absolute.json").c_str()), 0);
  ASSERT_EQ(::symlink("self.json", dir_.Path("p/self.json").c_str()), 0);
  dir_.Write("p/my-notes.json", "mine");
  ASSERT_EQ(::symlink("my-notes.json", dir_.Path("p/notes.json").c_str()), 0);
  dir_.MakeDir("p/empty.d");
  ASSERT_EQ(::symlink("empty.d", dir_.Path("p/to-folder.json").c_str()), 0);
  dir_.MakeDir("p/empty.json");
  for (const char* name :
       {"in.json", "absolute.json", "self.json", "notes.json", "to-folder.json", "empty.json"}) {
    // The dry run's check lets it through and changes nothing; the write then replaces it.
    struct stat before {};
    ASSERT_EQ(::lstat(dir_.Path(std::string("p/") + name).c_str(), &before), 0) << name;
    EXPECT_EQ(Check(Project(), Project() + "/" + name), "") << name;
    EXPECT_FALSE(livereplay::contract::FolderFillsFilePlace(Project() + "/" + name, "")) << name;
    struct stat after {};
    ASSERT_EQ(::lstat(dir_.Path(std::string("p/") + name).c_str(), &after), 0) << name;
    EXPECT_EQ(after.st_mode, before.st_mode) << name;
    EXPECT_EQ(Write(Project(), Project() + "/" + name), "") << name;
    struct stat st {};
    ASSERT_EQ(::lstat(dir_.Path(std::string("p/") + name).c_str(), &st), 0) << name;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
    EXPECT_EQ(dir_.Read(std::string("p/") + name), "new\n") << name;
  }
  EXPECT_FALSE(dir_.Exists("p/nowhere.json"));
  EXPECT_FALSE(dir_.Exists("p/sub"));
  EXPECT_EQ(dir_.Read("p/my-notes.json"), "mine");
  EXPECT_TRUE(dir_.Exists("p/empty.d"));

  dir_.Write("p/full.json/kept.json", "kept");
  const std::string refusal =
      "refusing to write p/full.json: a folder that is not empty stands where the file belongs; move it "
      "aside (mv p/full.json p/full.json.aside) and run this command again";
  EXPECT_TRUE(livereplay::contract::FolderFillsFilePlace("p/full.json", dir_.path()));
  EXPECT_EQ(Check(Project(), "p/full.json", dir_.path()), refusal)
      << "the dry run meets the execute's refusal";
  EXPECT_EQ(Write(Project(), "p/full.json", "new\n", dir_.path()), refusal);
  EXPECT_EQ(dir_.Read("p/full.json/kept.json"), "kept");

  // What was set aside before is never moved over: the step takes the next free name.
  dir_.Write("p/full.json.aside", "set aside before");
  dir_.MakeDir("p/full.json.aside-2");
  EXPECT_EQ(livereplay::contract::MoveAsideCommand("p/full.json", dir_.path()),
            "mv p/full.json p/full.json.aside-3");
  EXPECT_EQ(livereplay::contract::AsideName(Project() + "/full.json", ""), Project() + "/full.json.aside-3");
}

TEST_F(LiveReplayWriter, FollowsFolderLinksThatStayInside) {
  dir_.Write("p/real/m.json", "old", 0640);
  ASSERT_EQ(::symlink("real", dir_.Path("p/alias").c_str()), 0);
  ASSERT_EQ(Write(Project(), Project() + "/alias/n.json"), "");
  EXPECT_EQ(dir_.Read("p/real/n.json"), "new\n");

  // A root reached through a link is its real folder.
  ASSERT_EQ(::symlink(dir_.Path("p").c_str(), dir_.Path("plink").c_str()), 0);
  EXPECT_EQ(Write(dir_.Path("plink"), dir_.Path("plink/q.json")), "");
  EXPECT_EQ(dir_.Read("p/q.json"), "new\n");
}

TEST_F(LiveReplayWriter, FailedRenameLeavesOldContentAndNoTemporaryFile) {
  dir_.Write("p/target/inner.json", "old");
  std::string err = Write(Project(), Project() + "/target");
  EXPECT_NE(err, "");
  EXPECT_EQ(dir_.Read("p/target/inner.json"), "old");
  EXPECT_EQ(dir_.Names("p"), (std::vector<std::string>{"outputs", "target"}));
}

TEST(LiveReplayCommandLine, QuotesEveryValue) {
  livereplay::contract::ShellCommand command("vellora");
  command.Word("scan").Word("vador").Path("/tmp/my project").Word("setup-svc-live-replay-gaps");
  command.Path("@m.json").Option("--artifact-type", "setup-svc").Option("--artifact-type", "x;rm -rf ~");
  EXPECT_EQ(
      command.Text(),
      "vellora scan vador '/tmp/my project' setup-svc-live-replay-gaps @m.json --artifact-type setup-svc "
      "--artifact-type 'x;rm -rf ~'");
  // A save makes its folder; a save into the working folder has none to make.
  EXPECT_EQ(livereplay::contract::SaveCommand("vellora scan vador /p w", "my out/it's.json"),
            "mkdir -p 'my out' && vellora scan vador /p w > 'my out/it'\\''s.json'");
  EXPECT_EQ(livereplay::contract::SaveCommand("vellora scan vador /p w", "w.json"),
            "vellora scan vador /p w > w.json");
  EXPECT_EQ(livereplay::contract::RedirectCommand("vellora scan vador /p w", "out/it's.json"),
            "vellora scan vador /p w > 'out/it'\\''s.json'");
  EXPECT_EQ(
      livereplay::contract::SaveFieldCommand("cmd", "batchSaveScript", "outputs/b.sh", true),
      "mkdir -p outputs && cmd | jq -r '.batchSaveScript // empty' > outputs/b.sh && chmod +x outputs/b.sh");
  EXPECT_EQ(livereplay::contract::SaveFieldCommand("cmd", "runbook", "a b.md", false),
            "cmd | jq -r '.runbook // empty' > 'a b.md'");
  EXPECT_EQ(livereplay::contract::ImportArgument("outputs/w.json"), "@outputs/w.json");
  EXPECT_EQ(livereplay::contract::ImportArgument("my w.json"), "@'my w.json'");
}

// A line printed for the project typed one way (".", from inside it), as it must be typed another
// way from another folder: the project word and every path it names move under the project as
// typed now; option values, the jq filter and absolute paths stay.
TEST(LiveReplayCommandLine, RetypesAPrintedLineForTheProjectAsTypedNow) {
  using livereplay::contract::RetypedCommand;
  const std::string save =
      "mkdir -p outputs/setup-svc-live-replay && vellora scan vador . setup-svc-live-replay-worklist "
      "outputs/setup-svc-live-replay/manifest.json --offset 0 --source-readiness complete > "
      "outputs/setup-svc-live-replay/w.json";
  const std::string import =
      "vellora apply vador . setup-svc-live-replay-evidence-import @'my w'\\''s.json' --dry-run";
  const std::string field =
      "vellora scan vador . w /abs/m.json | jq -r '.script // empty' > s.sh && chmod +x s.sh";
  struct Case {
    std::string project;
    std::string line;
    std::string want;
  } cases[] = {
      {"p x", save,
       "mkdir -p 'p x/outputs/setup-svc-live-replay' && vellora scan vador 'p x' "
       "setup-svc-live-replay-worklist "
       "'p x/outputs/setup-svc-live-replay/manifest.json' --offset 0 --source-readiness complete > "
       "'p x/outputs/setup-svc-live-replay/w.json'"},
      {"./p/", import,
       "vellora apply vador ./p/ setup-svc-live-replay-evidence-import @'p/my w'\\''s.json' --dry-run"},
      {"/abs/p", field,
       "vellora scan vador /abs/p w /abs/m.json | jq -r '.script // empty' > /abs/p/s.sh && chmod +x "
       "/abs/p/s.sh"},
      {".", import, import},
  };
  for (const auto& c : cases) EXPECT_EQ(RetypedCommand(c.line, ".", c.project), c.want) << c.project;
  // Recorded from the parent, typed now from inside; a save moved to the file given.
  EXPECT_EQ(RetypedCommand("vellora scan vador 'p x' w 'p x/m.json' > 'p x/w.json'", "p x", ".", "my w.json"),
            "vellora scan vador . w m.json > 'my w.json'");
  // A line of a shape no stage prints is not guessed at.
  EXPECT_EQ(RetypedCommand("vellora scan vador . w \"m.json\"", ".", "p"), "");
}

TEST(LiveReplaySaturating, ClampsAtTheLimits) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  static_assert(livereplay::contract::SaturatingAdd(2, 3) == 5);
  EXPECT_EQ(livereplay::contract::SaturatingAdd(kMax, 1), kMax);
  EXPECT_EQ(livereplay::contract::SaturatingAdd(kMin, -1), kMin);
  EXPECT_EQ(livereplay::contract::SaturatingAdd(kMax, kMin), -1);
  EXPECT_EQ(livereplay::contract::SaturatingMul(kMax / 2, 3), kMax);
  EXPECT_EQ(livereplay::contract::SaturatingMul(kMax / 2, -3), kMin);
  EXPECT_EQ(livereplay::contract::SaturatingMul(kMin, -1), kMax);
  EXPECT_EQ(livereplay::contract::SaturatingMul(-4, 25), -100);
}

}  // namespace
}  // namespace vellora::test
