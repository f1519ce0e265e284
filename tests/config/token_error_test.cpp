/*
 * Checks which JSON answers are recognised as reporting a bad access token, and which text is
 * returned for them. The tables cover wording, search order and depth, and a last test feeds in
 * nesting far beyond the depth limit.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "config/credentials.h"

namespace vellora::config {
namespace {

using nlohmann::json;

// `leaf` wrapped in `levels` objects {"a": ...}.
json Nested(json leaf, int levels) {
  // Each pass wraps the previous result once more, so two levels around "x" give {"a": {"a":
  // "x"}}.
  for (int i = 0; i < levels; ++i) leaf = json{{"a", leaf}};
  return leaf;
}

TEST(AccessTokenErrorMessageTest, Recognises) {
  struct Case {
    const char* name;
    json value;
    std::string want;
  };
  // The returned text is trimmed but keeps its case. English wording matches in any case, and a
  // numeric code without text is not enough. Members come in ascending order because
  // nlohmann::json sorts object keys, so "b" is found before "z". A text six levels down is found
  // and one seven down is not; the last case reaches seven with lists alone.
  const std::vector<Case> cases = {
      {"English under msg, in capitals",
       {{"code", 500}, {"msg", "  TOKEN EXPIRED, log in again "}},
       "TOKEN EXPIRED, log in again"},
      {"Chinese in a list under data", {{"data", {"ok", "登录过期，请重新登录"}}}, "登录过期，请重新登录"},
      {"message keys first",
       {{"a", "invalid_token a"}, {"returnInfo", "accessToken无效"}},
       "accessToken无效"},
      {"then members in ascending order",
       {{"z", "invalid_token z"}, {"b", "expired_token b"}},
       "expired_token b"},
      {"numeric code alone", {{"code", 401}}, ""},
      {"unrelated text", {{"msg", "permission denied"}}, ""},
      {"Chinese compared as written", {{"msg", "ACCESSTOKEN无效"}}, ""},
      {"each English wording",
       json::array({"x", "Access Token Has Expired", "access token validation failed", "AccessToken invalid",
                    "invalid AccessToken"}),
       "Access Token Has Expired"},
      {"nil text", {{"msg", "<nil>"}}, ""},
      {"plain string", "认证失败", "认证失败"},
      {"six levels below", Nested("invalid_token", 6), "invalid_token"},
      {"seven levels below", Nested("invalid_token", 7), ""},
      {"lists count as levels",
       json::array({json::array(
           {json::array({json::array({json::array({json::array({json::array({"token无效"})})})})})})}),
       ""},
  };
  for (const Case& c : cases) EXPECT_EQ(AccessTokenErrorMessage(c.value, 0), c.want) << c.name;
}

TEST(AccessTokenErrorMessageTest, DeepAnswersDoNotExhaustTheStack) {
  json deep = "invalid_token";
  // Moving the value into its new list avoids copying the whole nest on each of the 100000 passes.
  for (int i = 0; i < 100000; ++i) deep = json::array({std::move(deep)});
  EXPECT_EQ(AccessTokenErrorMessage(deep, 0), "");
}

}  // namespace
}  // namespace vellora::config
