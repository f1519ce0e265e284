// Output that cannot be written is a failure of the command, reported once.
#include <gtest/gtest.h>

#include <cerrno>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "app/command.h"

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

}  // namespace
}  // namespace vellora::app
