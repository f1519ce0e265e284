/*
 * Checks the guarded output streams and the escaping of control characters they can apply. Text
 * goes from a GuardedStream to a target stream, and the tests compare what arrives after flushes
 * and after Finish(). Secrets are registered to show that they do not change the output; that
 * registry is shared, so the tests using it clear it before and after.
 */
#include "console/guarded.h"

#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>
#include <string>

#include "base/redact.h"
#include "secrets/secrets.h"

namespace vellora::console {
namespace {

TEST(GuardedTest, EscapeControls) {
  struct Case {
    const char* name;
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {"newline and tab stay", "a\tb\nc", "a\tb\nc"},
      {"terminal escape", "\x1b[2Jwiped", "\\x1b[2Jwiped"},
      {"bell, carriage return and their kin", "\a\b\f\r\v", "\\a\\b\\f\\r\\v"},
      {"NUL", std::string("a\0b", 3), "a\\x00b"},
      {"C1 control",
       "x\xc2\x9b"
       "31m",
       "x\\u009b31m"},
      {"other two-byte letters stay", "\xc2\xa9 \xc3\xa9 \xe4\xb8\xad", "\xc2\xa9 \xc3\xa9 \xe4\xb8\xad"},
      {"a lone lead byte stays", "\xc2", "\xc2"},
  };
  for (const Case& c : cases) EXPECT_EQ(base::EscapeControls(c.in), c.want) << c.name;
}

// The streams cannot tell a credential from the user's own word, so they rewrite neither: what
// a command writes arrives as written, and messages only have their control characters escaped.
TEST(GuardedTest, WhatACommandWritesArrivesAsWrittenAndMessagesAreEscaped) {
  secrets::Forget();
  secrets::Register("token-abcdef", secrets::Kind::kIssued);
  secrets::Register("password", secrets::Kind::kChosen);
  std::ostringstream out_target, err_target;
  {
    GuardedStream out(out_target, {});
    GuardedStream err(err_target, {.escape_controls = true});
    // Tying makes `err` flush `out` before it writes, and unitbuf flushes `err` after each output
    // operation.
    err.tie(&out);
    err.setf(std::ios::unitbuf);
    out << "check(String password) {";
    out << " return \"token-abcdef\"; }\n";
    err << "formatted password_policy"
        << "\x1b[0m "
        << "\xc2";
    err << "\x9b"
        << "\n";
    EXPECT_TRUE(out.Finish());
    EXPECT_TRUE(err.Finish());
  }
  EXPECT_EQ(out_target.str(), "check(String password) { return \"token-abcdef\"; }\n");
  EXPECT_EQ(err_target.str(), "formatted password_policy\\x1b[0m \\u009b\n");
  secrets::Forget();
}

TEST(GuardedTest, AFlushPassesEverythingWritten) {
  secrets::Forget();
  secrets::Register("token-abcdef", secrets::Kind::kIssued);
  std::ostringstream target;
  GuardedStream out(target, {});
  out << "prompt: " << std::flush;
  EXPECT_EQ(target.str(), "prompt: ") << "a prompt must show before the answer is read";
  // "token-a" is the start of a registered secret, but a flush must still pass it on at once and
  // not wait for the rest.
  out << "token-a" << std::flush;
  EXPECT_EQ(target.str(), "prompt: token-a");
  out << "bcdef";
  EXPECT_TRUE(out.Finish());
  EXPECT_EQ(target.str(), "prompt: token-abcdef");
  secrets::Forget();
}

// Refuses both ways of writing, blocks through xsputn and single characters through overflow. The
// inherited sync() still reports success, so the failure has to be noticed from the writes
// themselves.
class FailingBuf : public std::streambuf {
 protected:
  std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
  int_type overflow(int_type) override { return traits_type::eof(); }
};

TEST(GuardedTest, AFailedTargetIsReported) {
  FailingBuf failing;
  std::ostream target(&failing);
  GuardedStream out(target, {});
  out << "lost" << std::flush;
  EXPECT_TRUE(out.fail());
  EXPECT_FALSE(out.Finish());
}

}  // namespace
}  // namespace vellora::console
