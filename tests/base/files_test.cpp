#include "base/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/temp_guard.h"
#include "support/kill_runs.h"

namespace vellora::base {
namespace {

class FilesTest : public testing::Test {
 protected:
  void SetUp() override { dir_ = MakeTempDir("", "files-test-*"); }
  void TearDown() override { RemoveAll(dir_); }

  std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> names;
    for (const DirEntry& e : ReadDir(dir)) names.push_back(e.name);
    return names;
  }

  // The id of a process that has ended (and been waited for), as a killed run's is.
  static pid_t DeadPid() {
    const pid_t dead = fork();
    if (dead == 0) _exit(0);
    int status = 0;
    return dead > 0 && waitpid(dead, &status, 0) == dead ? dead : -1;
  }

  std::string dir_;
};

TEST_F(FilesTest, WriteFileAtomicModes) {
  struct Case {
    const char* name;
    std::string rel;
    mode_t existing;  // 0: no file before
    mode_t mode;
    bool keep;
    mode_t want;
  };
  const std::vector<Case> cases = {
      {"new file gets the given mode", "new.json", 0, 0640, true, 0640},
      {"owner-only new file", "secret.json", 0, 0600, true, 0600},
      {"existing mode kept", "kept.json", 0604, 0600, true, 0604},
      {"existing mode replaced", "replaced.json", 0644, 0600, false, 0600},
      {"parent folders created", "a/b/c/deep.json", 0, 0644, true, 0644},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    std::string path = dir_ + "/" + std::to_string(i) + "/" + c.rel;
    if (c.existing != 0) MakeDirs(dir_ + "/" + std::to_string(i));
    if (c.existing != 0) {
      WriteFile(path, "old content that is longer");
      ASSERT_EQ(::chmod(path.c_str(), c.existing), 0);
    }
    WriteFileAtomic(path, "new", c.mode, c.keep);
    EXPECT_EQ(ReadFile(path), "new") << c.name;
    EXPECT_EQ(Stat(path).Perm(), c.want) << c.name;
    std::string parent = path.substr(0, path.rfind('/'));
    EXPECT_EQ(Names(parent), std::vector<std::string>{c.rel.substr(c.rel.rfind('/') + 1)})
        << c.name << ": temporary file left";
  }
}

TEST_F(FilesTest, WriteFileAtomicLeavesNoTemporaryFileWhenTheRenameFails) {
  std::string target = dir_ + "/occupied";
  MakeDirs(target);
  WriteFile(target + "/inside", "x");
  try {
    WriteFileAtomic(target, "data");
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("rename " + dir_ + "/.vellora-tmp-", 0), 0u) << e.what();
  }
  EXPECT_EQ(Names(dir_), std::vector<std::string>{"occupied"});
  EXPECT_EQ(ReadFile(target + "/inside"), "x");
}

// A file created only where nothing stands: whatever stands at the path when the file would be put
// in place (a file, a folder, a link, even one that leads nowhere) stays as it was, and no
// temporary file is left beside it.
TEST_F(FilesTest, CreateFileAtomicNeverReplacesWhatStandsThere) {
  WriteFile(dir_ + "/file", "theirs");
  MakeDirs(dir_ + "/folder");
  ASSERT_EQ(::symlink("nowhere", (dir_ + "/dangling").c_str()), 0);
  for (const char* name : {"file", "folder", "dangling"}) {
    EXPECT_FALSE(CreateFileAtomic(dir_ + "/" + name, "ours")) << name;
  }
  EXPECT_EQ(ReadFile(dir_ + "/file"), "theirs");
  EXPECT_TRUE(IsDirectory(dir_ + "/folder"));
  EXPECT_FALSE(PathExists(dir_ + "/nowhere"));
  EXPECT_TRUE(CreateFileAtomic(dir_ + "/new/inside", "ours", 0640));
  EXPECT_EQ(ReadFile(dir_ + "/new/inside"), "ours");
  EXPECT_EQ(Names(dir_), (std::vector<std::string>{"dangling", "file", "folder", "new"}));
  EXPECT_EQ(Names(dir_ + "/new"), std::vector<std::string>{"inside"});
}

// A temporary file that a killed run left is removed by the next rewrite in its folder; one that a
// running program may still be writing, and other names, stay.
TEST_F(FilesTest, WriteFileAtomicRemovesTheLeftoversOfKilledRuns) {
  const pid_t dead = DeadPid();
  ASSERT_GT(dead, 0);
  const std::string leftover = ".vellora-tmp-" + std::to_string(dead) + "-0123456789";
  const std::string running = ".vellora-tmp-" + std::to_string(getppid()) + "-0123456789";
  for (const std::string& name :
       {leftover, running, std::string(".vellora-tmp-0123456789"), std::string(".vellora-tmp-notes.txt")})
    WriteFile(dir_ + "/" + name, "partial");
  WriteFileAtomic(dir_ + "/target", "whole");
  EXPECT_EQ(Names(dir_), (std::vector<std::string>{".vellora-tmp-0123456789", running,
                                                   ".vellora-tmp-notes.txt", "target"}));
  EXPECT_EQ(ReadFile(dir_ + "/target"), "whole");
}

// Only the leftovers of the name swept, of runs that are gone: a temporary of a longer name that
// begins the same ("x-5" beside "x"), one of a running program and a folder where files are swept
// stay; a dead run's folder goes with what it holds when folders are swept.
TEST_F(FilesTest, RemoveLeftoverTempsTakesOnlyDeadRunsOfItsOwnName) {
  const pid_t dead = DeadPid();
  ASSERT_GT(dead, 0);
  const std::string pid = std::to_string(dead);
  const std::string running = std::to_string(getppid());
  for (const std::string& name : {".tmp-x-" + pid + "-0", ".tmp-x-" + running + "-0", ".tmp-x-5-" + pid + "-0",
                                  ".tmp-x-" + pid + "-0.bak"})
    WriteFile(dir_ + "/" + name, "partial");
  MakeDirs(dir_ + "/.tmp-x-" + pid + "-123/inner");
  WriteFile(dir_ + "/.tmp-x-" + pid + "-123/inner/file", "partial");

  auto sorted = [](std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
  };
  RemoveLeftoverTemps(dir_, ".tmp-x-*");
  EXPECT_EQ(Names(dir_), sorted({".tmp-x-" + pid + "-0.bak", ".tmp-x-" + pid + "-123", ".tmp-x-5-" + pid + "-0",
                                 ".tmp-x-" + running + "-0"}));
  RemoveLeftoverTemps(dir_, ".tmp-x-*", PendingTemp::Kind::kFolder);
  EXPECT_EQ(Names(dir_), sorted({".tmp-x-" + pid + "-0.bak", ".tmp-x-5-" + pid + "-0", ".tmp-x-" + running + "-0"}));
  RemoveLeftoverTemps(dir_, ".tmp-x-5-*");
  EXPECT_EQ(Names(dir_), sorted({".tmp-x-" + pid + "-0.bak", ".tmp-x-" + running + "-0"}));
}

// A new file is written whole and never replaces what stands at its name: a file, a dangling link,
// a folder. What stood there stays as it was, and no temporary file is left; a file made under a
// CreationUndo that is not kept goes again.
TEST_F(FilesTest, WriteNewFileNeverReplacesWhatStandsThere) {
  WriteFile(dir_ + "/file", "old\n");
  ASSERT_EQ(::symlink((dir_ + "/nowhere").c_str(), (dir_ + "/dangling").c_str()), 0);
  MakeDirs(dir_ + "/folder");
  for (const char* name : {"file", "dangling", "folder"}) {
    SCOPED_TRACE(name);
    const std::string path = dir_ + "/" + name;
    try {
      WriteNewFile(path, "new\n");
      ADD_FAILURE() << "replaced";
    } catch (const PathError& e) {
      EXPECT_EQ(e.op(), "open");
      EXPECT_EQ(e.path(), path);
      EXPECT_EQ(e.code(), EEXIST);
    }
  }
  EXPECT_EQ(ReadFile(dir_ + "/file"), "old\n");
  EXPECT_FALSE(PathExists(dir_ + "/nowhere"));
  EXPECT_EQ(Names(dir_ + "/folder"), std::vector<std::string>{});

  WriteNewFile(dir_ + "/fresh", "new\n", 0640);
  EXPECT_EQ(ReadFile(dir_ + "/fresh"), "new\n");
  EXPECT_EQ(Stat(dir_ + "/fresh").Perm() & 0700, 0600u);
  {
    CreationUndo undo;
    WriteNewFile(dir_ + "/undone", "x", 0644, &undo);
    EXPECT_TRUE(PathExists(dir_ + "/undone"));
  }
  EXPECT_EQ(Names(dir_), (std::vector<std::string>{"dangling", "file", "folder", "fresh"}));
}

// Moving into a name only while it is free, for a file and a folder alike.
TEST_F(FilesTest, MoveNoReplaceMovesOnlyIntoAFreeName) {
  WriteFile(dir_ + "/a", "a");
  WriteFile(dir_ + "/taken", "t");
  MakeDirs(dir_ + "/d/inner");
  MakeDirs(dir_ + "/empty");
  EXPECT_FALSE(MoveNoReplace(dir_ + "/a", dir_ + "/taken"));
  EXPECT_FALSE(MoveNoReplace(dir_ + "/d", dir_ + "/empty")) << "an empty folder is something too";
  EXPECT_TRUE(MoveNoReplace(dir_ + "/a", dir_ + "/b"));
  EXPECT_TRUE(MoveNoReplace(dir_ + "/d", dir_ + "/e"));
  EXPECT_EQ(Names(dir_), (std::vector<std::string>{"b", "e", "empty", "taken"}));
  EXPECT_EQ(ReadFile(dir_ + "/taken"), "t");
  EXPECT_TRUE(IsDirectory(dir_ + "/e/inner"));
  EXPECT_THROW(MoveNoReplace(dir_ + "/missing", dir_ + "/c"), PathError);
}

// Killed at any moment, a new file is there whole or not at all, and a later run writes it.
TEST_F(FilesTest, KilledWhileWritingANewFileLeavesItWholeOrAbsent) {
  const std::string path = dir_ + "/new.json";
  const std::string content(100000, 'x');
  test::KillRuns runs = test::KillAtWriterMoments(
      dir_, [&] { RemoveAll(path); }, [&] { WriteNewFile(path, content); },
      [&](bool killed) {
        std::optional<std::string> got = ReadFileIfExists(path);
        if (got) {
          EXPECT_EQ(*got, content);
        }
        EXPECT_TRUE(killed || got.has_value());
        if (killed && !got) {
          WriteNewFile(path, content);
          EXPECT_EQ(ReadFile(path), content);
        }
        const std::vector<std::string> names = Names(dir_);
        EXPECT_LE(names.size(), 2u) << "at most the file and one leftover of the killed run";
      });
  EXPECT_GE(runs.moments, 2);
}

// A claimed folder is one run's until that run's undo ends: a second claim is refused with
// nothing made, also of a folder the first run made for the claim; then it is free again.
TEST_F(FilesTest, AClaimedFolderRefusesASecondRunUntilTheFirstEnds) {
  for (const bool existing : {true, false}) {
    SCOPED_TRACE(existing ? "existing folder" : "folder made by the claim");
    const std::string dir = dir_ + "/a/project";
    if (existing) MakeDirs(dir);
    {
      CreationUndo first;
      first.Claim(dir);
      EXPECT_TRUE(IsDirectory(dir));
      CreationUndo second;
      try {
        second.Claim(dir);
        ADD_FAILURE() << "claimed twice";
      } catch (const ClaimedElsewhereError& e) {
        EXPECT_EQ(e.dir(), dir);
        EXPECT_EQ(std::string(e.what()),
                  "another vellora run is writing in " + dir + "; run this command again when it has finished");
      }
      EXPECT_EQ(Names(dir_ + "/a"), std::vector<std::string>{"project"});
    }
    // The first run was not kept: a folder it made is gone with its parent, one that was there stays.
    EXPECT_EQ(IsDirectory(dir), existing);
    EXPECT_EQ(Names(dir_), existing ? std::vector<std::string>{"a"} : std::vector<std::string>{});
    CreationUndo again;
    again.Claim(dir);
    again.Keep();
    EXPECT_TRUE(IsDirectory(dir));
    RemoveAll(dir_ + "/a");
  }
}

// SIGINT, SIGTERM and SIGHUP during a rewrite: the program ends with the signal, the temporary
// file is gone and the target is as it was.
TEST_F(FilesTest, KilledBySignalsDuringAnAtomicRewriteLeaveNoTemporaryFile) {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    WriteFile(dir_ + "/target", "old");
    const pid_t child = fork();
    if (child == 0) {
      WriteFileAtomic(dir_ + "/target", [&](const ContentSink& write) {
        write("half of the new");
        raise(signal_number);
        write(" content");
      });
      _exit(0);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << signal_number << " " << status;
    EXPECT_EQ(Names(dir_), std::vector<std::string>{"target"}) << signal_number;
    EXPECT_EQ(ReadFile(dir_ + "/target"), "old") << signal_number;
  }
}

// A signal that ends the program first names what the live notes say, in the order they were made
// (a note destroyed or still without a head says nothing), then removes the pending temporary
// files, and the program ends with the signal.
TEST_F(FilesTest, KilledBySignalsWriteTheLiveNotesFirst) {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    const pid_t child = fork();
    if (child == 0) {
      dup2(pipe_fds[1], STDERR_FILENO);
      close(pipe_fds[0]);
      close(pipe_fds[1]);
      SignalNote accepted("jobs already accepted: J1", "find out with: status J1\n");
      { SignalNote gone("gone"); }
      SignalNote silent;
      SignalNote flight("first");
      flight.Set("sent with its outcome unknown: rows 3-4", "look for rows 3-4\n");
      WriteFile(dir_ + "/pending", "x");
      PendingTemp pending(dir_ + "/pending");
      raise(signal_number);
      _exit(0);
    }
    ASSERT_GT(child, 0);
    close(pipe_fds[1]);
    std::string err;
    char buf[512];
    for (ssize_t n; (n = read(pipe_fds[0], buf, sizeof buf)) > 0;) err.append(buf, static_cast<size_t>(n));
    close(pipe_fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << signal_number << " " << status;
    const std::string name = signal_number == SIGINT ? "SIGINT" : signal_number == SIGTERM ? "SIGTERM" : "SIGHUP";
    EXPECT_EQ(err, "\nstopped by " + name +
                       "; jobs already accepted: J1; sent with its outcome unknown: rows 3-4\n"
                       "find out with: status J1\nlook for rows 3-4\n");
    EXPECT_EQ(Names(dir_), std::vector<std::string>{}) << signal_number;
  }
}

// With standard error a pipe nobody reads or closed, writing the note cannot end the stop early:
// the temporary file is still removed and the program ends with the stop's own signal.
TEST_F(FilesTest, KilledBySignalsCleanUpWhenTheNoteCannotBeWritten) {
  enum class Err { kBrokenPipe, kClosed };
  for (Err err : {Err::kBrokenPipe, Err::kClosed}) {
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
      SCOPED_TRACE(testing::Message() << (err == Err::kClosed ? "closed " : "broken pipe ") << signal_number);
      const pid_t child = fork();
      if (child == 0) {
        if (err == Err::kBrokenPipe) {
          int pipe_fds[2];
          if (pipe(pipe_fds) != 0) _exit(3);
          close(pipe_fds[0]);
          dup2(pipe_fds[1], STDERR_FILENO);
          close(pipe_fds[1]);
        } else {
          close(STDERR_FILENO);
        }
        SignalNote flight("sent with its outcome unknown: POST /x", "find out with: vellora get x\n");
        WriteFile(dir_ + "/pending", "x");
        PendingTemp pending(dir_ + "/pending");
        raise(signal_number);
        _exit(0);
      }
      ASSERT_GT(child, 0);
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
      EXPECT_EQ(Names(dir_), std::vector<std::string>{});
    }
  }
}

// A creator that fails, or that a catchable signal stops, takes away what it made and nothing
// else: a folder that existed stays, and so does a folder it made that someone else filled.
TEST_F(FilesTest, ACreationThatIsNotKeptTakesAwayOnlyWhatItMade) {
  const std::string before = dir_ + "/before";
  MakeDirs(before + "/old");
  auto create = [&](CreationUndo& undo) {
    undo.MakeDirs(before + "/a/b/c");
    undo.MakeDirs(dir_ + "/other/d");
    undo.Make(before + "/a/b/file", CreationUndo::Kind::kFile, [&] {
      WriteFile(before + "/a/b/file", "x");
      return true;
    });
    // Made by someone else while the run went on: its folder is not empty, so it stays.
    WriteFile(dir_ + "/other/foreign", "theirs");
  };
  enum class End { kKept, kFailed, kSigint, kSigterm, kSighup };
  struct Case {
    const char* name;
    End end;
  };
  const std::vector<Case> cases = {{"kept", End::kKept},
                                   {"failed", End::kFailed},
                                   {"SIGINT", End::kSigint},
                                   {"SIGTERM", End::kSigterm},
                                   {"SIGHUP", End::kSighup}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int signal_number = c.end == End::kSigint    ? SIGINT
                              : c.end == End::kSigterm ? SIGTERM
                              : c.end == End::kSighup  ? SIGHUP
                                                       : 0;
    if (signal_number != 0) {
      const pid_t child = fork();
      if (child == 0) {
        CreationUndo undo;
        create(undo);
        raise(signal_number);
        _exit(0);
      }
      ASSERT_GT(child, 0);
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
    } else {
      try {
        CreationUndo undo;
        create(undo);
        if (c.end == End::kFailed) throw Error("disk full");
        undo.Keep();
      } catch (const Error&) {
      }
    }
    EXPECT_EQ(Names(dir_), (std::vector<std::string>{"before", "other"}));
    const bool kept = c.end == End::kKept;
    using List = std::vector<std::string>;
    EXPECT_EQ(Names(before), (kept ? List{"a", "old"} : List{"old"}));
    EXPECT_EQ(Names(dir_ + "/other"), (kept ? List{"d", "foreign"} : List{"foreign"}));
    if (kept) {
      EXPECT_EQ(ReadFile(before + "/a/b/file"), "x");
    }
    RemoveAll(before + "/a");
    RemoveAll(dir_ + "/other");
  }
}

TEST_F(FilesTest, WriteFileAtomicWritesThroughSymbolicLinks) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // link -> its text, in dir_
    std::string written;                                     // the path written, in dir_
    std::string target;                                      // the file that must change, in dir_
    bool target_exists;
  };
  const std::vector<Case> cases = {
      {"relative link into another folder",
       {{"cfg.json", "real/cfg.json"}},
       "cfg.json",
       "real/cfg.json",
       true},
      {"absolute link", {{"cfg.json", "@/real/cfg.json"}}, "cfg.json", "real/cfg.json", true},
      {"chain of links",
       {{"a.json", "b.json"}, {"b.json", "real/cfg.json"}},
       "a.json",
       "real/cfg.json",
       true},
      {"link to a missing file creates it",
       {{"cfg.json", "real/new.json"}},
       "cfg.json",
       "real/new.json",
       false},
      {"link in a folder, relative to that folder",
       {{"sub/cfg.json", "../real/cfg.json"}},
       "sub/cfg.json",
       "real/cfg.json",
       true},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const std::string root = dir_ + "/" + std::to_string(i);
    MakeDirs(root + "/real");
    MakeDirs(root + "/sub");
    if (c.target_exists) {
      WriteFile(root + "/" + c.target, "old");
      ASSERT_EQ(::chmod((root + "/" + c.target).c_str(), 0640), 0);
    }
    for (const auto& [link, text] : c.links) {
      std::string to = text.starts_with('@') ? root + text.substr(1) : text;
      ASSERT_EQ(::symlink(to.c_str(), (root + "/" + link).c_str()), 0) << c.name;
    }
    WriteFileAtomic(root + "/" + c.written, "new", 0600);
    for (const auto& [link, text] : c.links) {
      EXPECT_TRUE(Lstat(root + "/" + link).IsSymlink()) << c.name << ": " << link << " is no longer a link";
    }
    EXPECT_EQ(ReadFile(root + "/" + c.target), "new") << c.name;
    EXPECT_EQ(Stat(root + "/" + c.target).Perm(), c.target_exists ? 0640u : 0600u) << c.name;
    EXPECT_EQ(Names(root + "/real"), std::vector<std::string>{c.target.substr(5)})
        << c.name << ": temporary file left";
  }
}

TEST_F(FilesTest, WriteFileAtomicThroughALinkLeavesNoTemporaryFileOnFailure) {
  MakeDirs(dir_ + "/real/occupied");
  ASSERT_EQ(::symlink("real/occupied", (dir_ + "/cfg.json").c_str()), 0);
  EXPECT_THROW(WriteFileAtomic(dir_ + "/cfg.json", "data"), Error);
  EXPECT_EQ(Names(dir_ + "/real"), std::vector<std::string>{"occupied"});
  EXPECT_EQ(Names(dir_), (std::vector<std::string>{"cfg.json", "real"}));
  EXPECT_TRUE(Lstat(dir_ + "/cfg.json").IsSymlink());

  ASSERT_EQ(::symlink("loop-b", (dir_ + "/loop-a").c_str()), 0);
  ASSERT_EQ(::symlink("loop-a", (dir_ + "/loop-b").c_str()), 0);
  try {
    WriteFileAtomic(dir_ + "/loop-a", "data");
    FAIL() << "no error";
  } catch (const PathError& e) {
    EXPECT_EQ(std::string(e.what()), "open " + dir_ + "/loop-a: too many levels of symbolic links");
  }
}

TEST_F(FilesTest, CurrentDirFailureSaysWhatItCouldNotRead) {
  std::string back = CurrentDir();
  std::string gone = dir_ + "/gone";
  MakeDirs(gone);
  ASSERT_EQ(::chdir(gone.c_str()), 0);
  Remove(gone);
  std::string message;
  try {
    CurrentDir();
  } catch (const Error& e) {
    message = e.what();
  }
  ASSERT_EQ(::chdir(back.c_str()), 0);
  EXPECT_EQ(message, "cannot read the current directory: no such file or directory");
}

TEST_F(FilesTest, TempNamesFollowThePattern) {
  std::string a = MakeTempFile(dir_, "pre-*.json");
  std::string b = MakeTempFile(dir_, "pre-*.json");
  std::string d = MakeTempDir(dir_, "bundle-");
  EXPECT_NE(a, b);
  for (const std::string& path : {a, b}) {
    std::string name = path.substr(dir_.size() + 1);
    EXPECT_EQ(name.rfind("pre-", 0), 0u) << name;
    EXPECT_EQ(name.substr(name.size() - 5), ".json") << name;
    EXPECT_GT(name.size(), std::string("pre-.json").size()) << name;
    EXPECT_EQ(name.find('*'), std::string::npos) << name;
    EXPECT_TRUE(Stat(path).IsRegular()) << name;
    EXPECT_EQ(Stat(path).Perm(), 0600u) << name;
    EXPECT_EQ(Stat(path).size, 0) << name;
  }
  EXPECT_EQ(d.rfind(dir_ + "/bundle-", 0), 0u) << d;
  EXPECT_GT(d.size(), (dir_ + "/bundle-").size()) << d;
  EXPECT_TRUE(Stat(d).IsDir());
  EXPECT_EQ(Stat(d).Perm(), 0700u);
  EXPECT_THROW(MakeTempFile(dir_, "a/*"), Error);
  EXPECT_THROW(MakeTempDir(dir_ + "/missing", "x-*"), Error);
}

TEST_F(FilesTest, ErrorsNameTheOperationThePathAndTheReason) {
  std::string missing = dir_ + "/missing.json";
  std::string file = dir_ + "/file";
  WriteFile(file, "x");
  struct Case {
    const char* name;
    std::function<void()> call;
    std::string message;
    bool not_exist;
  };
  const std::vector<Case> cases = {
      {"read missing", [&] { ReadFile(missing); }, "open " + missing + ": no such file or directory", true},
      {"read a folder", [&] { ReadFile(dir_); }, "read " + dir_ + ": is a directory", false},
      {"read a folder that may be missing", [&] { ReadFileIfExists(dir_); },
       "read " + dir_ + ": is a directory", false},
      {"read below a file that may be missing", [&] { ReadFileIfExists(file + "/x"); },
       "open " + file + "/x: not a directory", false},
      {"folder over a file", [&] { MakeDirs(file + "/sub"); }, "mkdir " + file + ": not a directory", false},
      {"stat missing", [&] { Stat(missing); }, "stat " + missing + ": no such file or directory", true},
      {"list missing", [&] { ReadDir(missing); }, "open " + missing + ": no such file or directory", true},
      {"write into missing folder", [&] { WriteFile(dir_ + "/no/x", ""); },
       "open " + dir_ + "/no/x: no such file or directory", true},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.name << ": no error";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.name;
      EXPECT_EQ(IsNotExist(e), c.not_exist) << c.name;
    }
  }
}

// What the tool reads by itself must be a regular file: a FIFO without a writer, a device or a
// socket is refused at once instead of holding the read up (the FIFO would wait for ever), and a
// file small by nature is refused beyond its bound before it is read.
TEST_F(FilesTest, ReadsOfTheToolsOwnFilesTakeOnlyRegularFilesWithinTheirBound) {
  const std::string fifo = dir_ + "/fifo", socket_path = dir_ + "/socket", link = dir_ + "/zero";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(::mknod(socket_path.c_str(), S_IFSOCK | 0600, 0), 0);
  ASSERT_EQ(::symlink("/dev/zero", link.c_str()), 0);
  WriteFile(dir_ + "/small", "12345");
  struct Case {
    std::string name;
    std::function<std::string()> read;
    std::string result_or_error;
  };
  const std::vector<Case> cases = {
      {"a FIFO", [&] { return ReadFile(fifo); }, "open " + fifo + ": not a regular file"},
      {"a FIFO that may be missing", [&] { return *ReadFileIfExists(fifo, kSmallFileLimit); },
       "open " + fifo + ": not a regular file"},
      {"a FIFO in a report", [&] { return std::string(ReadFileOrError(fifo).error.value().what()); },
       "open " + fifo + ": not a regular file"},
      {"a socket", [&] { return ReadFile(socket_path); }, "open " + socket_path + ": no such device or address"},
      {"a link to a device", [&] { return ReadFile(link, kSmallFileLimit); },
       "open " + link + ": not a regular file"},
      {"a device", [&] { return ReadFile("/dev/null"); }, "open /dev/null: not a regular file"},
      {"a FIFO to hash", [&] { return std::to_string(OpenRegularFile(fifo)); },
       "open " + fifo + ": not a regular file"},
      {"within the bound", [&] { return ReadFile(dir_ + "/small", 5); }, "12345"},
      {"beyond the bound", [&] { return ReadFile(dir_ + "/small", 4); },
       "read " + dir_ + "/small: file too large"},
      {"no bound", [&] { return ReadFile(dir_ + "/small"); }, "12345"},
  };
  for (const Case& c : cases) {
    std::string got;
    try {
      got = c.read();
    } catch (const PathError& e) {
      got = e.what();
    }
    EXPECT_EQ(got, c.result_or_error) << c.name;
  }
}

// A file the user names ("@file") is read whatever it is: a pipe named on purpose included.
TEST_F(FilesTest, AFileTheUserNamesMayBeAPipe) {
  const std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const pid_t writer = fork();
  if (writer == 0) {
    int fd = ::open(fifo.c_str(), O_WRONLY);
    _exit(fd >= 0 && ::write(fd, "{}", 2) == 2 ? 0 : 1);
  }
  ASSERT_GT(writer, 0);
  EXPECT_EQ(ReadFile(TypedPath{"fifo", fifo}), "{}");
  int status = 0;
  ASSERT_EQ(waitpid(writer, &status, 0), writer);
  EXPECT_EQ(status, 0);
}

TEST_F(FilesTest, ReadFileIfExistsTellsMissingFromEmpty) {
  WriteFile(dir_ + "/empty", "");
  WriteFile(dir_ + "/full", "text");
  EXPECT_EQ(ReadFileIfExists(dir_ + "/missing"), std::nullopt);
  EXPECT_EQ(ReadFileIfExists(dir_ + "/no/such/folder"), std::nullopt);
  EXPECT_EQ(ReadFileIfExists(dir_ + "/empty"), std::optional<std::string>(""));
  EXPECT_EQ(ReadFileIfExists(dir_ + "/full"), std::optional<std::string>("text"));
}

// The probes of a folder or file that may be missing or unreadable, over one tree. "Cannot be
// read" is a path through a regular file (ENOTDIR) or a loop of links (ELOOP): both fail for root
// too, which chmod 000 would not.
TEST_F(FilesTest, ProbesTellMissingFromUnreadable) {
  MakeDirs(dir_ + "/folder/sub");
  WriteFile(dir_ + "/folder/a.txt", "text");
  WriteFile(dir_ + "/file", "x");
  ASSERT_EQ(::symlink("folder", (dir_ + "/to-folder").c_str()), 0);
  ASSERT_EQ(::symlink("none", (dir_ + "/dangling").c_str()), 0);
  ASSERT_EQ(::symlink("loop-b", (dir_ + "/loop-a").c_str()), 0);
  ASSERT_EQ(::symlink("loop-a", (dir_ + "/loop-b").c_str()), 0);
  const std::string missing = "no such file or directory";
  const std::string not_dir = "not a directory";
  const std::string loop = "too many levels of symbolic links";
  struct Case {
    const char* name;
    std::string rel;
    std::vector<std::string> listed;  // what the folder lists when it can be listed
    std::string dir_reason;           // why the folder cannot be opened; "": it can
    std::string file_op;              // the step at which reading it as a file fails; "": it reads "x"
    std::string file_reason;
  };
  const std::vector<Case> cases = {
      {"folder", "folder", {"a.txt", "sub"}, "", "read", "is a directory"},
      {"link to a folder", "to-folder", {"a.txt", "sub"}, "", "read", "is a directory"},
      {"empty folder", "folder/sub", {}, "", "read", "is a directory"},
      {"missing", "missing", {}, missing, "open", missing},
      {"missing folder on the way", "no/such", {}, missing, "open", missing},
      {"dangling link", "dangling", {}, missing, "open", missing},
      {"file, not a folder", "file", {}, not_dir, "", ""},
      {"path through a file", "file/x", {}, not_dir, "open", not_dir},
      {"loop of links", "loop-a", {}, loop, "open", loop},
      {"path through a loop", "loop-a/x", {}, loop, "open", loop},
  };
  auto names = [](const std::vector<DirEntry>& entries) {
    std::vector<std::string> out;
    for (const DirEntry& e : entries) out.push_back(e.name);
    return out;
  };
  for (const Case& c : cases) {
    const std::string path = dir_ + "/" + c.rel;
    const std::string dir_error = c.dir_reason.empty() ? "" : "open " + path + ": " + c.dir_reason;

    // Missing is no error; a folder that is there but cannot be listed is one.
    try {
      std::optional<std::vector<DirEntry>> listing = ReadDirIfExists(path);
      EXPECT_TRUE(c.dir_reason.empty() || c.dir_reason == missing) << c.name << ": no error";
      EXPECT_EQ(listing.has_value(), c.dir_reason.empty()) << c.name;
      EXPECT_EQ(listing ? names(*listing) : std::vector<std::string>{}, c.listed) << c.name;
    } catch (const PathError& e) {
      EXPECT_EQ(std::string(e.what()), dir_error) << c.name;
      EXPECT_NE(c.dir_reason, missing) << c.name << ": missing is no error";
    }

    DirListing listing = ReadDirOrError(path);
    EXPECT_EQ(names(listing.entries), c.listed) << c.name;
    EXPECT_EQ(listing.error ? std::string(listing.error->what()) : "", dir_error) << c.name;
    EXPECT_EQ(listing.error && IsNotExist(*listing.error), c.dir_reason == missing) << c.name;

    FileContent file = ReadFileOrError(path);
    EXPECT_EQ(file.content, c.file_op.empty() ? "x" : "") << c.name;
    EXPECT_EQ(file.error ? std::string(file.error->what()) : "",
              c.file_op.empty() ? "" : c.file_op + " " + path + ": " + c.file_reason)
        << c.name;
  }
}

// What the read hook throws leaves the reads; with no hook alive the reads read again.
TEST_F(FilesTest, ReadFileHookRaisesFaultsNoFileRaises) {
  WriteFile(dir_ + "/file", "x");
  {
    ScopedReadFileHookForTesting hook([](const std::string&) { throw std::bad_alloc(); });
    EXPECT_THROW(ReadFile(dir_ + "/file"), std::bad_alloc);
    EXPECT_THROW(ReadFileIfExists(dir_ + "/missing"), std::bad_alloc);
    EXPECT_THROW(ReadFileOrError(dir_ + "/file"), std::bad_alloc);
  }
  EXPECT_EQ(ReadFile(dir_ + "/file"), "x");
}

TEST_F(FilesTest, ReadDirSortsByNameAndKeepsLinkTypes) {
  MakeDirs(dir_ + "/b-dir");
  WriteFile(dir_ + "/C", "");
  WriteFile(dir_ + "/a.txt", "");
  ASSERT_EQ(::symlink("b-dir", (dir_ + "/link").c_str()), 0);
  std::vector<DirEntry> entries = ReadDir(dir_);
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].name, "C");
  EXPECT_EQ(entries[1].name, "a.txt");
  EXPECT_EQ(entries[1].type, DirEntry::Type::kRegular);
  EXPECT_EQ(entries[2].name, "b-dir");
  EXPECT_TRUE(entries[2].IsDir());
  EXPECT_EQ(entries[3].name, "link");
  EXPECT_EQ(entries[3].type, DirEntry::Type::kSymlink);

  EXPECT_TRUE(Lstat(dir_ + "/link").IsSymlink());
  EXPECT_TRUE(Stat(dir_ + "/link").IsDir());
  EXPECT_FALSE(StatIfExists(dir_ + "/none").has_value());
  ASSERT_EQ(::symlink("none", (dir_ + "/dangling").c_str()), 0);
  EXPECT_FALSE(StatIfExists(dir_ + "/dangling").has_value());
  EXPECT_TRUE(LstatIfExists(dir_ + "/dangling").has_value());
}

TEST_F(FilesTest, RealpathAndRemoveAllDoNotConfuseLinks) {
  std::string outside = MakeTempDir("", "files-outside-*");
  WriteFile(outside + "/keep", "k");
  MakeDirs(dir_ + "/tree/sub");
  WriteFile(dir_ + "/tree/sub/f", "f");
  ASSERT_EQ(::symlink(outside.c_str(), (dir_ + "/tree/out").c_str()), 0);

  EXPECT_EQ(Realpath(dir_ + "/tree/sub/../out/keep"), Realpath(outside) + "/keep");
  EXPECT_THROW(Realpath(dir_ + "/tree/none"), PathError);

  RemoveAll(dir_ + "/tree");
  EXPECT_FALSE(PathExists(dir_ + "/tree"));
  EXPECT_EQ(ReadFile(outside + "/keep"), "k");
  RemoveAll(dir_ + "/tree");  // already gone: no error
  RemoveAll(outside);
  EXPECT_FALSE(PathExists(outside));
}

TEST_F(FilesTest, RenameAndRemove) {
  WriteFile(dir_ + "/a", "1");
  WriteFile(dir_ + "/b", "2");
  Rename(dir_ + "/a", dir_ + "/b");
  EXPECT_EQ(ReadFile(dir_ + "/b"), "1");
  try {
    Rename(dir_ + "/a", dir_ + "/c");
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "rename " + dir_ + "/a " + dir_ + "/c: no such file or directory");
    EXPECT_TRUE(IsNotExist(e));
  }
  MakeDirs(dir_ + "/empty");
  Remove(dir_ + "/empty");
  Remove(dir_ + "/b");
  EXPECT_EQ(Names(dir_), std::vector<std::string>{});
}

TEST(ExecutablePathTest, IsTheRunningTestProgram) {
  std::string path = ExecutablePath();
  EXPECT_EQ(path, Realpath("/proc/self/exe"));
  EXPECT_EQ(path.substr(path.rfind('/') + 1), "vellora_tests");
}

}  // namespace
}  // namespace vellora::base
