// A creator's file is there whole or not at all: a run stopped while writing it, by a failing
// write or by the kernel killing the process, leaves nothing a retry would refuse as existing.
#include "modules/file_creation.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "base/error.h"
#include "support/file_size_limit.h"
#include "support/temp_dir.h"

namespace vellora::test {
namespace {

TEST(FileCreationTest, AWriteStoppedHalfWayLeavesNoPartOfTheFile) {
  const std::string content(4096, 'x');
  for (const bool killed : {false, true}) {
    TempDir root;
    const std::string file = root.Path("classes/Demo.java");
    const auto create = [&] {
      modules::CreateResourceFiles(root.path(), root.Path("classes"), {{file, content}});
    };
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      FileSizeLimit full(100);
      // Left at its default, the signal of a write past the limit ends the process mid-write.
      if (killed) ::signal(SIGXFSZ, SIG_DFL);
      try {
        create();
      } catch (const Error&) {
        _exit(3);
      }
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (killed) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
    }
    EXPECT_FALSE(root.Exists("classes/Demo.java")) << killed;
    ASSERT_NO_THROW(create()) << killed;
    EXPECT_EQ(root.Read("classes/Demo.java"), content) << killed;
  }
}

}  // namespace
}  // namespace vellora::test
