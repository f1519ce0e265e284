// Output that cannot be written is a failure of the command, reported once.
#include <gtest/gtest.h>

#include <cerrno>
#include <sstream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "app/command.h"
#include "support/temp_dir.h"

namespace vellora::app {
namespace {

// Refuses every byte, leaving `error` in errno as a failed write(2) does.
class RefusingBuf : public std::streambuf {
 public:
  explicit RefusingBuf(int error) : error_(error) {}

 protected:
  std::streamsize xsputn(const char*, std::streamsize) override {
    errno = error_;
    return 0;
  }
  int_type overflow(int_type) override {
    errno = error_;
    return traits_type::eof();
  }
  int sync() override { return 0; }

 private:
  int error_;
};

TEST(OutputTest, AnOutputThatCannotBeWrittenFailsTheCommand) {
  struct Case {
    const char* name;
    std::vector<std::string> words;
    int error;
    std::string err;
  };
  const Case cases[] = {
      {"version to a full disk", {"version"}, ENOSPC, "write error: no space left on device\n"},
      {"catalog to a full disk", {"domains"}, ENOSPC, "write error: no space left on device\n"},
      {"documentation to a closed stream", {"doc", "list"}, EBADF, "write error: bad file descriptor\n"},
      {"reader gone: quiet", {"version"}, EPIPE, ""},
  };
  for (const Case& c : cases) {
    RefusingBuf refusing(c.error);
    std::ostream out(&refusing);
    std::ostringstream err;
    EXPECT_EQ(app::Run(c.words, out, err, "/"), 1) << c.name;
    EXPECT_EQ(err.str(), c.err) << c.name;
  }
}

// The stream that carries the result fails the command in the same words whichever it is: the
// changelog's result is on standard error, and a workflow that checks its own output (format)
// reports as the router does, never with words of its own.
TEST(OutputTest, TheResultsOwnStreamFailsTheCommandInTheSameWords) {
  test::TempDir project;
  project.Write("backend/classes/Foo/Foo.java", "public class Foo {\n    int x;\n}\n");
  struct Case {
    const char* name;
    std::vector<std::string> words;
    bool result_on_err;
    int error;
    std::string err;  // what reaches standard error when it is not the refusing stream
  };
  const Case cases[] = {
      {"changelog to a full disk", {"changelog"}, true, ENOSPC, ""},
      {"changelog to a closed pipe", {"changelog"}, true, EPIPE, ""},
      {"format to a full disk", {"format", "classes", "Foo", project.path()}, false, ENOSPC,
       "write error: no space left on device\n"},
      {"format to a closed pipe", {"format", "classes", "Foo", project.path()}, false, EPIPE, ""},
  };
  for (const Case& c : cases) {
    RefusingBuf refusing(c.error);
    std::ostream refused(&refusing);
    std::ostringstream other;
    std::ostream& out = c.result_on_err ? static_cast<std::ostream&>(other) : refused;
    std::ostream& err = c.result_on_err ? refused : static_cast<std::ostream&>(other);
    EXPECT_EQ(app::Run(c.words, out, err, project.path()), 1) << c.name;
    EXPECT_EQ(other.str(), c.err) << c.name;
  }
  // The same commands succeed when their streams take the result.
  for (const Case& c : cases) {
    std::ostringstream out, err;
    EXPECT_EQ(app::Run(c.words, out, err, project.path()), 0) << c.name << err.str();
    EXPECT_FALSE((c.result_on_err ? err : out).str().empty()) << c.name;
  }
}

// A doctor prints its report also when it fails; a report that did not arrive is that failure,
// in the words of every other output, before the doctor's own finding.
TEST(OutputTest, ADoctorsReportThatCannotBeWrittenFailsAsAnyOutput) {
  test::TempDir cwd;
  const std::string missing = cwd.Path("missing");
  const std::vector<std::string> cases[] = {
      {"doctor", "project-governance", missing},
      {"doctor", "project-layout", missing},
      {"doctor", "project-outputs", missing},
      {"doctor", "test-governance", missing},
  };
  const std::pair<int, std::string> outcomes[] = {{ENOSPC, "write error: no space left on device\n"},
                                                  {EPIPE, ""}};
  for (const std::vector<std::string>& words : cases) {
    for (const auto& [error, want] : outcomes) {
      RefusingBuf refusing(error);
      std::ostream out(&refusing);
      std::ostringstream err;
      EXPECT_EQ(app::Run(words, out, err, cwd.path()), 1) << words[1];
      EXPECT_EQ(err.str(), want) << words[1];
    }
  }
}

}  // namespace
}  // namespace vellora::app
