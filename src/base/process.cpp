#include "base/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "base/ascii.h"
#include "base/env.h"
#include "base/error.h"
#include "base/files.h"
#include "base/gotext.h"

extern char** environ;

namespace vellora::base {
namespace {

// A child runs in real time, so its time limit is measured on the real clock, not on base's
// clock that tests may hold still.
using Clock = std::chrono::steady_clock;

// How long output is still read after the process group was killed, for a descendant that left
// the group but holds the pipes open.
constexpr std::chrono::milliseconds kDrainAfterKill{500};

[[noreturn]] void ExecFail(const std::string& name, const std::string& reason) {
  throw Error("exec: " + Quote(name) + ": " + reason);
}

// 0 when `path` names an executable file, else the reason as an errno value; a missing file
// gives the stat failure's own errno.
int CheckExecutable(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0) return 0;
  return errno;
}

void CheckPathWithSlash(const std::string& name, const std::string& path) {
  int e = CheckExecutable(path);
  if (e == 0) return;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) ExecFail(name, "stat " + path + ": " + ErrnoText(e));
  ExecFail(name, ErrnoText(e));
}

class Fd {
 public:
  Fd() = default;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { Close(); }
  void Reset(int fd) {
    Close();
    fd_ = fd;
  }
  int get() const { return fd_; }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  Fd read;
  Fd write;
};

void MakePipe(Pipe& p) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw Error("pipe: " + ErrnoText(errno));
  p.read.Reset(fds[0]);
  p.write.Reset(fds[1]);
}

void SetNonBlocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// The child's environment: ours, with each added entry replacing the variables of its name.
std::vector<std::string> ChildEnvironment(const std::vector<std::pair<std::string, std::string>>& added) {
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    std::string_view entry = *e;
    bool replaced = false;
    for (const auto& [name, value] : added) {
      if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
          entry[name.size()] == '=') {
        replaced = true;
        break;
      }
    }
    if (!replaced) env.emplace_back(entry);
  }
  for (const auto& [name, value] : added) {
    // A later entry of the same name wins.
    std::string prefix = name + "=";
    std::erase_if(env, [&](const std::string& s) { return s.compare(0, prefix.size(), prefix) == 0; });
    env.push_back(prefix + value);
  }
  return env;
}

std::vector<char*> CStrings(std::vector<std::string>& strings) {
  std::vector<char*> out;
  out.reserve(strings.size() + 1);
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Writes to a pipe whose reader may be gone without letting SIGPIPE end this process.
ssize_t WriteNoSigpipe(int fd, const char* data, size_t n) {
  sigset_t pipe_set, old_set;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  sigset_t pending;
  sigpending(&pending);
  bool was_pending = sigismember(&pending, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &pipe_set, &old_set);
  ssize_t r = ::write(fd, data, n);
  int e = errno;
  if (r < 0 && e == EPIPE && !was_pending) {
    struct timespec zero {};
    ::sigtimedwait(&pipe_set, nullptr, &zero);
  }
  pthread_sigmask(SIG_SETMASK, &old_set, nullptr);
  errno = e;
  return r;
}

class SpawnActions {
 public:
  SpawnActions() { posix_spawn_file_actions_init(&actions_); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

class SpawnAttr {
 public:
  SpawnAttr() { posix_spawnattr_init(&attr_); }
  ~SpawnAttr() { posix_spawnattr_destroy(&attr_); }
  posix_spawnattr_t* get() { return &attr_; }

 private:
  posix_spawnattr_t attr_;
};

void Check(int rc, const char* what) {
  if (rc != 0) throw Error(std::string(what) + ": " + ErrnoText(rc));
}

}  // namespace

std::string ProcessResult::StatusText() const {
  if (signal == 0) return "exit status " + std::to_string(exit_code);
  const char* name = ::strsignal(signal);
  std::string text = name != nullptr ? name : "signal " + std::to_string(signal);
  if (!text.empty()) text[0] = AsciiLower(text[0]);
  return "signal: " + text + (core_dumped ? " (core dumped)" : "");
}

std::string LookPath(const std::string& name) {
  if (name.find('/') != std::string::npos) {
    CheckPathWithSlash(name, name);
    return name;
  }
  std::string path_list = Getenv("PATH");
  if (!path_list.empty()) {
    size_t begin = 0;
    for (;;) {
      size_t colon = path_list.find(':', begin);
      // An empty entry is the current folder. Built from a view rather than assigned over an
      // empty substring, which GCC 12's optimiser misreads as an overflowing copy.
      const std::string_view entry = std::string_view(path_list).substr(
          begin, colon == std::string::npos ? std::string_view::npos : colon - begin);
      const std::string dir = entry.empty() ? std::string(".") : std::string(entry);
      std::string candidate = dir + "/" + name;
      if (CheckExecutable(candidate) == 0) {
        // A program found through a relative PATH entry depends on where we happen to stand.
        if (dir[0] != '/') ExecFail(name, "cannot run executable found relative to current directory");
        return candidate;
      }
      if (colon == std::string::npos) break;
      begin = colon + 1;
    }
  }
  ExecFail(name, "executable file not found in $PATH");
}

ProcessResult RunProcess(const ProcessOptions& options) {
  if (options.argv.empty()) throw Error("exec: no command");
  const std::string& name = options.argv[0];
  if (!options.dir.empty()) {
    struct stat st {};
    if (::stat(options.dir.c_str(), &st) != 0) throw PathError("chdir", options.dir, errno);
    if (!S_ISDIR(st.st_mode)) throw PathError("chdir", options.dir, ENOTDIR);
  }
  ProcessResult result;
  if (name.find('/') == std::string::npos) {
    result.path = LookPath(name);
  } else {
    result.path = (name[0] == '/' || options.dir.empty()) ? name : options.dir + "/" + name;
    CheckPathWithSlash(name, result.path);
  }

  Pipe in, out, err;
  if (options.input) MakePipe(in);
  MakePipe(out);
  if (!options.combine_output) MakePipe(err);

  SpawnActions actions;
  if (options.input) {
    Check(posix_spawn_file_actions_adddup2(actions.get(), in.read.get(), 0), "posix_spawn");
  } else {
    Check(posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0), "posix_spawn");
  }
  Check(posix_spawn_file_actions_adddup2(actions.get(), out.write.get(), 1), "posix_spawn");
  Check(posix_spawn_file_actions_adddup2(actions.get(),
                                         options.combine_output ? out.write.get() : err.write.get(), 2),
        "posix_spawn");
  if (!options.dir.empty()) {
    Check(posix_spawn_file_actions_addchdir_np(actions.get(), options.dir.c_str()), "posix_spawn");
  }

  // The child gets its own process group, so that a time limit can end everything it started,
  // and the default signal handling whatever this process blocks or ignores.
  SpawnAttr attr;
  sigset_t no_signals, all_signals;
  sigemptyset(&no_signals);
  sigfillset(&all_signals);
  Check(posix_spawnattr_setflags(attr.get(),
                                 POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF),
        "posix_spawn");
  Check(posix_spawnattr_setpgroup(attr.get(), 0), "posix_spawn");
  Check(posix_spawnattr_setsigmask(attr.get(), &no_signals), "posix_spawn");
  Check(posix_spawnattr_setsigdefault(attr.get(), &all_signals), "posix_spawn");

  std::vector<std::string> argv_strings = options.argv;
  std::vector<std::string> env_strings = ChildEnvironment(options.env);
  std::vector<char*> argv = CStrings(argv_strings);
  std::vector<char*> envp = CStrings(env_strings);

  pid_t pid = 0;
  // The child changes folder before it starts the program, so a relative path is taken as given.
  const std::string& exec_path = name.find('/') != std::string::npos && name[0] != '/' ? name : result.path;
  int rc = ::posix_spawn(&pid, exec_path.c_str(), actions.get(), attr.get(), argv.data(), envp.data());
  if (rc != 0) throw Error("fork/exec " + result.path + ": " + ErrnoText(rc));
  result.pid = pid;
  in.read.Close();
  out.write.Close();
  err.write.Close();

  const bool limited = options.timeout.count() > 0;
  Clock::time_point deadline = Clock::now() + options.timeout;
  std::string_view pending_input = options.input ? std::string_view(*options.input) : std::string_view();
  if (options.input) {
    SetNonBlocking(in.write.get());
    if (pending_input.empty()) in.write.Close();
  }

  auto kill_group = [&] {
    ::kill(-pid, SIGKILL);
    result.timed_out = true;
    deadline = Clock::now() + kDrainAfterKill;
  };

  while (out.read.get() >= 0 || err.read.get() >= 0 || in.write.get() >= 0) {
    pollfd fds[3];
    Fd* owners[3];
    nfds_t count = 0;
    for (Fd* fd : {&out.read, &err.read}) {
      if (fd->get() < 0) continue;
      fds[count] = {fd->get(), POLLIN, 0};
      owners[count++] = fd;
    }
    if (in.write.get() >= 0) {
      fds[count] = {in.write.get(), POLLOUT, 0};
      owners[count++] = &in.write;
    }
    int wait_ms = -1;
    if (limited || result.timed_out) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) {
        if (result.timed_out) break;  // a descendant outside the group still holds the pipes
        kill_group();
        continue;
      }
      wait_ms = static_cast<int>(left);
    }
    int ready = ::poll(fds, count, wait_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::kill(-pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      throw Error("poll: " + ErrnoText(e));
    }
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      Fd* fd = owners[i];
      if (fd == &in.write) {
        ssize_t n = WriteNoSigpipe(fd->get(), pending_input.data(), pending_input.size());
        if (n > 0) pending_input.remove_prefix(static_cast<size_t>(n));
        // A child that stops reading its input is its own business, as with a closed terminal.
        if ((n < 0 && errno != EAGAIN && errno != EINTR) || pending_input.empty()) fd->Close();
        continue;
      }
      char buf[65536];
      ssize_t n = ::read(fd->get(), buf, sizeof buf);
      if (n > 0) {
        (fd == &out.read ? result.out : result.err).append(buf, static_cast<size_t>(n));
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        fd->Close();
      }
    }
  }
  out.read.Close();
  err.read.Close();
  in.write.Close();

  // The pipes are closed; the child may still run (it can close its output early).
  int status = 0;
  for (;;) {
    pid_t r = ::waitpid(pid, &status, (limited && !result.timed_out) ? WNOHANG : 0);
    if (r == pid) break;
    if (r < 0) {
      if (errno == EINTR) continue;
      throw Error("wait: " + ErrnoText(errno));
    }
    if (Clock::now() >= deadline) {
      kill_group();
      continue;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
    result.core_dumped = WCOREDUMP(status);
  }
  return result;
}

}  // namespace vellora::base
