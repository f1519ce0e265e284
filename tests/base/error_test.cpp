/*
 * Checks that wrapping an error prefixes its text while the first error stays findable by type,
 * and that the JSON library's own messages are replaced before they are shown.
 */
#include "base/error.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "base/redact.h"

namespace vellora {
namespace {

// A type of its own, so that FindCause can tell the inner error from the Error wrapped around it.
struct KindError : Error {
  using Error::Error;
};

TEST(ErrorTest, WrapKeepsCauseAndText) {
  try {
    try {
      throw KindError("token expired");
    } catch (...) {
      RethrowWrapped("refresh: ");
    }
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "refresh: token expired");
    const KindError* k = FindCause<KindError>(e);
    ASSERT_NE(k, nullptr);
    EXPECT_STREQ(k->what(), "token expired");
    // A type that is nowhere in the chain gives null, not an exception.
    EXPECT_EQ(FindCause<std::logic_error>(e), nullptr);
  }
}

// The JSON library's messages ("[json.exception.type_error.316] ...") never reach a user, also
// when wrapped; an Error's own text is kept.
TEST(ErrorTest, LibraryMessagesAreNotShown) {
  try {
    (void)nlohmann::json("Se\xffings").dump();
    ADD_FAILURE() << "the library took the text";
  } catch (const std::exception& e) {
    EXPECT_EQ(base::MessageOf(e), "a text holds bytes that are not valid UTF-8");
    try {
      try {
        // Raises the library's exception again, so that RethrowWrapped has a current exception
        // that is no Error.
        throw;
      } catch (...) {
        RethrowWrapped("write: ");
      }
    } catch (const Error& wrapped) {
      EXPECT_STREQ(wrapped.what(), "write: a text holds bytes that are not valid UTF-8");
    }
  }
  try {
    const nlohmann::json never = nlohmann::json::parse("{");
    ADD_FAILURE() << never.dump();
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(base::MessageOf(e)).find("json.exception"), std::string::npos);
  }
  EXPECT_EQ(base::MessageOf(Error("plain")), "plain");
}

}  // namespace
}  // namespace vellora
