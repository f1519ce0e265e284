/*
 * Runs a child program to its end for a test and returns its exit status with standard output and
 * standard error captured apart. RunBinary passes the built binary's path to RunProgram, which
 * spawns the child on two pipes, drains both until they close or the deadline passes, then reaps
 * it. A failed pipe or spawn, or a timeout, is recorded as a gtest failure, not thrown.
 */
#include "support/binary.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "support/build_paths.h"

extern char** environ;

namespace vellora::test {
namespace {

// O_CLOEXEC drops the child's copies of these descriptors at exec, leaving it only the duplicates
// on 1 and 2. An fd of -1 is one the destructor must not close.
struct Pipe {
  int fd[2] = {-1, -1};
  Pipe() {
    if (::pipe2(fd, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe: " << std::strerror(errno);
  }
  ~Pipe() {
    for (int f : fd) {
      if (f >= 0) ::close(f);
    }
  }
  void CloseWrite() {
    ::close(fd[1]);
    fd[1] = -1;
  }
};

}  // namespace

std::string BinaryPath() { return kBuiltBinaryPath; }

CliResult RunBinary(const std::vector<std::string>& words, const std::string& cwd,
                    std::chrono::milliseconds timeout) {
  return RunProgram(BinaryPath(), words, cwd, timeout);
}

CliResult RunProgram(const std::string& program_path, const std::vector<std::string>& words,
                     const std::string& cwd, std::chrono::milliseconds timeout) {
  CliResult result;
  Pipe out, err;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out.fd[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err.fd[1], 2);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());

  std::string program = program_path;
  std::vector<char*> argv;
  argv.push_back(program.data());
  std::vector<std::string> args = words;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    ADD_FAILURE() << "spawn " << program << ": " << std::strerror(rc);
    return result;
  }
  // While the parent holds a write end, read never reports end of file and the loop below would
  // run to the deadline.
  out.CloseWrite();
  err.CloseWrite();

  auto deadline = std::chrono::steady_clock::now() + timeout;
  pollfd fds[2] = {{out.fd[0], POLLIN, 0}, {err.fd[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_count = 2;
  bool timed_out = false;
  // Both pipes are polled together, so a child that fills one is not stuck while the parent waits
  // on the other.
  while (open_count > 0) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    int n = ::poll(fds, 2, static_cast<int>(left.count()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[65536];
      ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
      if (got > 0) {
        sinks[i]->append(buf, static_cast<size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        // poll skips a negative fd, so the finished pipe drops out.
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  // The kill comes first, or waitpid could block on a child still running.
  if (timed_out) ::kill(pid, SIGKILL);
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  if (timed_out) {
    ADD_FAILURE() << program << " did not finish within " << timeout.count() << " ms";
    result.status = -1;
  } else if (WIFEXITED(wstatus)) {
    result.status = WEXITSTATUS(wstatus);
  } else if (WIFSIGNALED(wstatus)) {
    // Death by signal 9 gives 137, as shells report it.
    result.status = 128 + WTERMSIG(wstatus);
  }
  return result;
}

}  // namespace vellora::test
