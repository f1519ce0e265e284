#include "base/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/env.h"
#include "base/error.h"
#include "base/files.h"

namespace vellora::base {
namespace {

using namespace std::chrono_literals;

// Sets environment variables for one test and puts the old values back.
class ScopedEnv {
 public:
  void Set(const std::string& name, const std::optional<std::string>& value) {
    saved_.emplace_back(name, LookupEnv(name));
    SetEnv(name, value);
  }
  ~ScopedEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) SetEnv(it->first, it->second);
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The absolute `path` written relative to this process's folder.
std::string RelativeToCwd(const std::string& path) {
  std::string up;
  for (char ch : CurrentDir()) up += ch == '/' ? "../" : "";
  return up + path.substr(1);
}

class ProcessTest : public testing::Test {
 protected:
  void SetUp() override { dir_ = Realpath(MakeTempDir("", "process-test-*")); }
  void TearDown() override { RemoveAll(dir_); }

  std::string WriteScript(const std::string& name, const std::string& body, mode_t mode = 0755) {
    std::string path = dir_ + "/" + name;
    WriteFile(path, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), mode);
    return path;
  }

  std::string ErrorOf(const ProcessOptions& options) {
    try {
      RunProcess(options);
    } catch (const Error& e) {
      return e.what();
    }
    return "no error";
  }

  std::string dir_;
};

TEST_F(ProcessTest, ArgumentsReachTheProgramUnchanged) {
  std::vector<std::string> args = {"a b", "\"quoted\"", "it's", "$HOME", "*", "; echo no", "", "tab\there"};
  ProcessOptions options;
  options.argv = {"printf", "[%s]\n"};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  ProcessResult r = RunProcess(options);
  std::string want;
  for (const std::string& a : args) want += "[" + a + "]\n";
  EXPECT_EQ(r.out, want);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.Success()) << r.StatusText();
}

TEST_F(ProcessTest, AddedEnvironmentReplacesNames) {
  ScopedEnv env;
  env.Set("VELLORA_TEST_REPLACED", "parent");
  env.Set("VELLORA_TEST_INHERITED", "kept");
  ProcessOptions options;
  options.argv = {"sh", "-c", "env | grep '^VELLORA_TEST_' | sort"};
  options.env = {
      {"VELLORA_TEST_REPLACED", "child"}, {"VELLORA_TEST_ADDED", "1"}, {"VELLORA_TEST_ADDED", "2"}};
  ProcessResult r = RunProcess(options);
  EXPECT_EQ(r.out, "VELLORA_TEST_ADDED=2\nVELLORA_TEST_INHERITED=kept\nVELLORA_TEST_REPLACED=child\n");
}

TEST_F(ProcessTest, RunsInTheGivenFolder) {
  WriteScript("local.sh", "pwd\n");
  ProcessOptions options;
  options.argv = {"./local.sh"};
  options.dir = dir_;
  ProcessResult r = RunProcess(options);
  EXPECT_EQ(r.out, dir_ + "\n");
  EXPECT_EQ(r.path, dir_ + "/./local.sh");

  // A relative folder is taken from this process's folder, a relative program from the child's.
  MakeDirs(dir_ + "/sub");
  WriteScript("sub/inner.sh", "echo inner\n");
  options.dir = RelativeToCwd(dir_ + "/sub");
  options.argv = {"./inner.sh"};
  EXPECT_EQ(RunProcess(options).out, "inner\n");

  options.dir = dir_ + "/missing";
  EXPECT_EQ(ErrorOf(options), "chdir " + dir_ + "/missing: no such file or directory");
}

TEST_F(ProcessTest, CapturesLargeOutputOnBothStreamsWithoutDeadlock) {
  // Each stream far exceeds a pipe's buffer, and standard error is written first.
  ProcessOptions options;
  options.argv = {"sh", "-c",
                  "head -c 1500000 /dev/zero | tr '\\0' e >&2; head -c 2000000 /dev/zero | tr '\\0' o"};
  options.timeout = 30s;
  ProcessResult r = RunProcess(options);
  EXPECT_TRUE(r.Success()) << r.StatusText();
  EXPECT_EQ(r.out, std::string(2000000, 'o'));
  EXPECT_EQ(r.err, std::string(1500000, 'e'));
}

TEST_F(ProcessTest, FeedsInputWhileReadingOutput) {
  std::string input;
  for (int i = 0; i < 200000; ++i) input += "line " + std::to_string(i) + "\n";
  ProcessOptions options;
  options.argv = {"cat"};
  options.input = input;
  ProcessResult r = RunProcess(options);
  EXPECT_EQ(r.out.size(), input.size());
  EXPECT_TRUE(r.out == input);

  options.argv = {"sh", "-c", "exit 0"};  // never reads its input
  r = RunProcess(options);
  EXPECT_TRUE(r.Success()) << r.StatusText();

  options.argv = {"cat"};
  options.input.reset();  // reads /dev/null
  EXPECT_EQ(RunProcess(options).out, "");
}

TEST_F(ProcessTest, CombinedOutputKeepsTheOrder) {
  ProcessOptions options;
  options.argv = {"sh", "-c", "echo one; echo two >&2; echo three"};
  options.combine_output = true;
  ProcessResult r = RunProcess(options);
  EXPECT_EQ(r.out, "one\ntwo\nthree\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(ProcessTest, TimeLimitKillsTheWholeProcessGroup) {
  ProcessOptions options;
  options.argv = {"sh", "-c", "sleep 30 & echo $!; sleep 30"};
  // A short limit keeps the test quick; on a loaded machine the shell may not print the
  // background pid within it, so the limit grows until it has.
  ProcessResult r;
  for (options.timeout = 200ms; options.timeout <= 3200ms; options.timeout *= 4) {
    r = RunProcess(options);
    EXPECT_TRUE(r.timed_out);
    EXPECT_EQ(r.signal, SIGKILL);
    EXPECT_EQ(r.StatusText(), "signal: killed");
    EXPECT_FALSE(r.Success());
    if (!r.out.empty()) break;
  }
  // The background sleep shared the group: it must be dead (gone, or a zombie awaiting its reaper).
  ASSERT_FALSE(r.out.empty());
  std::string stat_path = "/proc/" + r.out.substr(0, r.out.find('\n')) + "/stat";
  bool dead = false;
  for (int i = 0; i < 200 && !dead; ++i) {
    std::optional<std::string> stat;
    try {
      stat = ReadFile(stat_path);
    } catch (const Error& e) {
      if (!IsNotExist(e)) throw;
    }
    dead = !stat || stat->find(") Z ") != std::string::npos;
    if (!dead) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(dead) << "background process still alive";
}

TEST_F(ProcessTest, HowTheChildEnded) {
  struct Case {
    const char* script;
    int exit_code;
    int signal;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"exit 0", 0, 0, "exit status 0"},
      {"exit 3", 3, 0, "exit status 3"},
      {"kill -TERM $$", -1, SIGTERM, "signal: terminated"},
  };
  for (const Case& c : cases) {
    ProcessOptions options;
    options.argv = {"sh", "-c", c.script};
    ProcessResult r = RunProcess(options);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.script;
    EXPECT_EQ(r.signal, c.signal) << c.script;
    EXPECT_EQ(r.StatusText(), c.text) << c.script;
    EXPECT_EQ(r.Success(), c.exit_code == 0) << c.script;
    EXPECT_FALSE(r.timed_out) << c.script;
  }
}

TEST_F(ProcessTest, LookPathErrors) {
  WriteScript("tool", "true\n");
  WriteScript("plain", "true\n", 0644);
  MakeDirs(dir_ + "/folder");
  ScopedEnv env;
  env.Set("PATH", "relative-dir-without-tools:" + dir_ + ":/usr/bin");
  struct Case {
    std::string name;
    std::string result;  // or the error
  };
  const std::vector<Case> cases = {
      {"tool", dir_ + "/tool"},
      {"sh", "/usr/bin/sh"},
      {"vellora-no-such-program", "exec: \"vellora-no-such-program\": executable file not found in $PATH"},
      {"plain", "exec: \"plain\": executable file not found in $PATH"},
      {"folder", "exec: \"folder\": executable file not found in $PATH"},
      {dir_ + "/plain", "exec: \"" + dir_ + "/plain\": permission denied"},
      {dir_ + "/folder", "exec: \"" + dir_ + "/folder\": is a directory"},
      {dir_ + "/none", "exec: \"" + dir_ + "/none\": stat " + dir_ + "/none: no such file or directory"},
  };
  for (const Case& c : cases) {
    std::string got;
    try {
      got = LookPath(c.name);
    } catch (const Error& e) {
      got = e.what();
    }
    EXPECT_EQ(got, c.result) << c.name;
  }
  // A program found only through a relative PATH entry is refused, even though it exists.
  env.Set("PATH", RelativeToCwd(dir_));
  ProcessOptions options;
  options.argv = {"tool"};
  EXPECT_EQ(ErrorOf(options), "exec: \"tool\": cannot run executable found relative to current directory");
}

TEST_F(ProcessTest, MissingProgramIsAnError) {
  ProcessOptions options;
  options.argv = {"javac-not-installed-here", "-version"};
  EXPECT_EQ(ErrorOf(options), "exec: \"javac-not-installed-here\": executable file not found in $PATH");
  options.argv = {};
  EXPECT_EQ(ErrorOf(options), "exec: no command");
}

}  // namespace
}  // namespace vellora::base
