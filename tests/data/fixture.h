// The data commands run through app::Run in a vador build against a fake MetadataService,
// with the clock fixed so that polling takes no wall time.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "cli/distribution.h"
#include "metadata/fixture.h"
#include "support/child_wait.h"
#include "support/cli.h"
#include "support/fake_server.h"

namespace vellora::test {

// Runs `run` in a forked child whose standard error is a pipe; `stop` is called here with the
// child's id and must see to it that a signal ends it. Gives what the child wrote there and its wait
// status (-1 when it never ran, or still ran after kChildDeadline: then the test fails naming where
// it waited). The fork waits until `server` has finished with the connections of earlier commands.
inline std::pair<std::string, int> StoppedChild(const FakeServer& server, const std::function<void()>& run,
                                                const std::function<void(pid_t)>& stop) {
  if (!server.WaitUntilIdle()) return {"the fake service never finished its connections", -1};
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return {"pipe failed", -1};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipe_fds[1], STDERR_FILENO);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    run();
    ::_exit(3);  // the signal should have ended it
  }
  ::close(pipe_fds[1]);
  if (pid < 0) {
    ::close(pipe_fds[0]);
    return {"fork failed", -1};  // and no stop: a signal sent to pid -1 reaches every process
  }
  stop(pid);
  ChildEnd end = AwaitChild(pid, pipe_fds[0], "the stopped command");
  return {std::move(end.read), end.status};
}

class DataTest : public MetadataTest {
 protected:
  // "vellora <verb> <domain> <project> <args...>" through the router.
  CliResult Data(const std::string& verb, const std::string& domain, std::vector<std::string> args) {
    std::vector<std::string> words = {verb, domain, project_.path()};
    words.insert(words.end(), args.begin(), args.end());
    return RunCli(std::move(words), project_.path());
  }
  CliResult Index(const std::string& verb, std::vector<std::string> args) {
    return Data(verb, "dataIndex", std::move(args));
  }
  CliResult Bulk(const std::string& verb, std::vector<std::string> args) {
    return Data(verb, "dataBulk", std::move(args));
  }

  // The error report of a routed command.
  static std::string Routed(const std::string& message) { return RoutedStart(message) + "\n\n"; }
  // Its start, for a message whose end depends on the system (a reason for a failed call).
  static std::string RoutedStart(const std::string& message) {
    return "\n\u8bf7\u67e5\u770b\u5e2e\u52a9\uff1avellora --help " + message;
  }

  // "METHOD path" of every request received, for comparing whole sequences.
  std::vector<std::string> Calls() const {
    std::vector<std::string> calls;
    for (const RecordedRequest& r : mds_.requests())
      calls.push_back(r.method + " " + r.path + (r.query.empty() ? "" : "?" + r.query));
    return calls;
  }

  // A failure of bad input: its message, status 1, nothing printed, nothing sent.
  void ExpectRefused(const CliResult& r, const std::string& message, const std::string& name) {
    EXPECT_EQ(r.status, 1) << name;
    EXPECT_EQ(r.err, Routed(message)) << name;
    EXPECT_EQ(r.out, "") << name;
    EXPECT_EQ(mds_.request_count(), 0u) << name << "\n" << ::testing::PrintToString(Calls());
  }

  cli::ScopedDistributionOverride build_{{"vl-fernhollow-vador", "-vador", "vador", "vador"}};
  base::ScopedClockOverride clock_{int64_t{1'700'000'000'000}};
};

}  // namespace vellora::test
