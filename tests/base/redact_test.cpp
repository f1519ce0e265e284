#include "base/redact.h"

#include <gtest/gtest.h>

#include <string>

namespace vellora::base {
namespace {

// The user information of an address runs to its last "@", whatever a URL parser makes of it: a
// password may hold "/", "?" or "#" unencoded, and the address is shown without it.
TEST(AddressUserInfoTest, RunsToTheLastAtBeforeABlank) {
  struct Case {
    std::string address;
    std::string without_user;  // RedactUserInfo
    std::string shown;         // RedactEndpoint
  };
  const Case cases[] = {
      {"https://u:p@h:1/x?q#f", "https://h:1/x?q#f", "https://h:1/x"},
      {"http://bob:Bu/77pass-x@127.0.0.1:1", "http://127.0.0.1:1", "http://127.0.0.1:1"},
      {"http://bob:Bu/77pass-x@127.0.0.1:1/setup/api/vlfag/list", "http://127.0.0.1:1/setup/api/vlfag/list",
       "http://127.0.0.1:1/setup/api/vlfag/list"},
      {"http://amy:a?b#c@h/x", "http://h/x", "http://h/x"},
      {"FTP://u:p@h/x?q", "FTP://h/x?q", "ftp://h/x"},
      {"u:s@h:1", "h:1", "h:1"},
      {"host:8087", "host:8087", "host:8087"},
      {"http://proxyuser:pass word-01@127.0.0.1:9", "http://127.0.0.1:9", "http://127.0.0.1:9"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RedactUserInfo(c.address), c.without_user) << c.address;
    EXPECT_EQ(RedactEndpoint(c.address), c.shown) << c.address;
  }
  // In a text an address ends at a blank or a quote.
  EXPECT_EQ(RedactEndpointsInText("Post \"http://bob:Bu/77pass-x@127.0.0.1:1/setup\": bad, ask a@b"),
            "Post \"http://127.0.0.1:1/setup\": bad, ask a@b");
}

}  // namespace
}  // namespace vellora::base
