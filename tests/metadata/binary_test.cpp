// The shipped binary end to end: a plan filed from the project folder, the refusal of the vador
// target, and the address prompt with standard input on a terminal and on /dev/null.
#include "support/binary.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "metadata/fixture.h"

extern char** environ;

namespace vellora::test {
namespace {

constexpr const char* kRoutedPrefix = "\n请查看帮助：vellora --help ";

// Runs the binary in `cwd` with standard input on a new pseudo-terminal into which `typed` has
// been written; standard output and standard error are captured apart.
CliResult RunOnTerminal(const std::vector<std::string>& words, const std::string& cwd,
                        const std::string& typed) {
  CliResult r;
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    ADD_FAILURE() << "no pseudo-terminal";
    return r;
  }
  std::string slave = ::ptsname(master);
  EXPECT_EQ(::write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  int out[2], err[2];
  if (::pipe(out) != 0 || ::pipe(err) != 0) ADD_FAILURE() << "pipe";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, slave.c_str(), O_RDWR | O_NOCTTY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawn_file_actions_addclose(&actions, master);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  std::string program = BinaryPath();
  std::vector<char*> argv = {program.data()};
  std::vector<std::string> copies = words;
  for (std::string& w : copies) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  EXPECT_EQ(rc, 0);
  // Both pipes are drained together so that neither can fill up and stall the child.
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&r.out, &r.err};
  int open_pipes = 2;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (open_pipes > 0 && std::chrono::steady_clock::now() < deadline) {
    if (::poll(fds, 2, 1000) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[4096];
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open_pipes;
      }
    }
  }
  int status = 0;
  if (open_pipes > 0) ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  ::close(master);
  return r;
}

class BinaryTest : public MetadataTest {
 protected:
  void SetUp() override { mds_.On("*", "*", FakeResponse::Json(R"({"id" : "P9","ok":true})")); }
  // The active environment without an address.
  void ConfigureWithoutAddress() {
    nlohmann::json env = Env();
    env.erase("metadataService");
    Configure(env);
  }
};

TEST_F(BinaryTest, PlanWithADomainWordFromTheProjectFolder) {
  CliResult r = RunBinary({"plan", "objects", R"({"name":"A"})"}, project_.path());
  ASSERT_EQ(r.status, 0) << r;
  EXPECT_EQ(r.out, "{\n  \"id\": \"P9\",\n  \"ok\": true\n}\n");
  EXPECT_EQ(r.err, "");
  ASSERT_EQ(mds_.request_count(), 1u);
  EXPECT_EQ(mds_.request(0).Summary(), "POST /metadata/v1/plans");
}

TEST_F(BinaryTest, ShippedBuildRefusesTheVadorTarget) {
  CliResult r = RunBinary({"apply", "vador", project_.path(), "P1"}, project_.path());
  EXPECT_EQ(r.status, 1) << r;
  EXPECT_EQ(r.out, "");
  // The uiapi build never reaches MetadataService, whatever the project configures.
  const std::string decided = std::string(kRoutedPrefix) +
                              "MetadataService command is unavailable with selected provider uiapi; set "
                              "executionMode=vador only when a compatible MetadataService is configured\n\n";
  EXPECT_EQ(r.err, decided);
  EXPECT_EQ(mds_.request_count(), 0u);
}

TEST_F(BinaryTest, NoTerminalMeansNoPrompt) {
  ConfigureWithoutAddress();
  std::string before = project_.ReadConfig();
  CliResult r = RunBinary({"plan", "objects", R"({"name":"A"})"}, project_.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            std::string(kRoutedPrefix) +
                "MetadataService/VADOR URL is required before calling vador; add metadataService.url to " +
                project_.ConfigPath() + " env \"dev\" or set VELLORA_METADATA_SERVICE_URL\n\n");
  EXPECT_EQ(project_.ReadConfig(), before);
  EXPECT_EQ(mds_.request_count(), 0u);
}

TEST_F(BinaryTest, TerminalPromptSavesTheAddress) {
  ConfigureWithoutAddress();
  CliResult r = RunOnTerminal({"plan", "objects", R"({"name":"A"})"}, project_.path(), mds_.url() + "\n");
  ASSERT_EQ(r.status, 0) << r;
  EXPECT_EQ(r.err,
            "请输入 MetadataService/VADOR 地址（例如 http://127.0.0.1:8087）：已保存到当前环境的 "
            "metadataService.url。\n");
  EXPECT_EQ(r.out, "{\n  \"id\": \"P9\",\n  \"ok\": true\n}\n");
  EXPECT_EQ(nlohmann::json::parse(project_.ReadConfig())["dev"]["metadataService"]["url"], mds_.url());
  EXPECT_EQ(mds_.request_count(), 1u);
}

}  // namespace
}  // namespace vellora::test
