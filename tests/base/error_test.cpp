#include "base/error.h"

#include <gtest/gtest.h>

namespace vellora {
namespace {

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
    EXPECT_EQ(FindCause<std::logic_error>(e), nullptr);
  }
}

}  // namespace
}  // namespace vellora
