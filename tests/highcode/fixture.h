// The project and fake platform of ModulesTest with the two checks every high-code command test
// makes: a command that posts one request and prints the answer, and a command that is refused
// without sending or printing anything.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/fixture.h"

namespace vellora::test {

class HighcodeTest : public ModulesTest {
 protected:
  // `words` with every "P" replaced by the project path.
  std::vector<std::string> Words(std::vector<std::string> words) const {
    for (std::string& word : words) {
      if (word == "P") word = project_.path();
    }
    return words;
  }

  // Runs `words` ("P" for the project path) in `cwd` (the project when empty) after forgetting
  // earlier requests; expects success with `out` on standard output and exactly one request,
  // which it returns.
  RecordedRequest ExpectOnePost(const std::vector<std::string>& words, const std::string& out,
                                const std::string& cwd = "") {
    fake_.ClearRequests();
    CliResult r = RunCli(Words(words), cwd.empty() ? project_.path() : cwd);
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.out, out);
    EXPECT_EQ(fake_.request_count(), 1u);
    return fake_.requests().empty() ? RecordedRequest{} : fake_.last_request();
  }

  // Runs `words` ("P" for the project path) in `cwd` (the project when empty); expects exit
  // status 1, nothing on standard output, `prefix` and the routed `error` on standard error, and
  // no request.
  void ExpectRefused(const std::vector<std::string>& words, const std::string& error,
                     const std::string& cwd = "", const std::string& prefix = "") {
    const size_t before = fake_.request_count();
    CliResult r = RunCli(Words(words), cwd.empty() ? project_.path() : cwd);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, prefix + Routed(error));
    EXPECT_EQ(fake_.request_count(), before);
  }
};

}  // namespace vellora::test
