#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "modules/fixture.h"

namespace vellora::test {
namespace {

using nlohmann::json;

// A text the tool decodes out of an answer (a pulled file map, a page's content, a chat payload, a
// log's JSON text) is server text again. A server's JSON library writes the inner text with "/" as
// "\/", "=" as "\u003d" and non-ASCII letters as ASCII-only escapes, so the answer holds the
// credentials escaped twice: no decoding site prints or writes them.
class HeldTextTest : public ModulesTest {};

TEST_F(HeldTextTest, EveryDecodingSiteHidesValuesEscapedTwice) {
  const std::string token = "AT-9f/Qz+Lm=Wx";
  const std::string other = "Sk-\xC3\xA4" "9-Qx7";  // a secret key with a letter beyond ASCII
  Configure(Env({{"accessToken", token}, {"secretKey", other}}));
  const std::string spelled = R"(AT-9f\/Qz+Lm\u003dWx and Sk-\u00e49-Qx7)";

  fake_.On("POST", "/devconsole/custom/pc/1.0/post/detailCustomComp",
           FakeResponse::Json(json({{"result", true},
                                    {"data",
                                     {{"id", "pc78"},
                                      {"compUniName", "component-leak"},
                                      {"compContentVue", R"({"leak.vue":"<template>)" + spelled + R"(</template>"})"}}}})
                                  .dump()));
  const json page = {{"id", "65a000000000000000000009"},
                     {"pageApi", "pq"},
                     {"pageLabel", "P"},
                     {"pageContent", R"([{"comId":"c1","propObj":{"workspaceUrl":"https:\/\/h\/ws?t=)" + spelled + R"("}}])"}};
  fake_.On("POST", "/devconsole/custom/pc/1.0/post/detailCustomPage",
           FakeResponse::Json(json({{"code", "200"}, {"data", page}}).dump()));
  fake_.On("POST", "/devconsole/custom/pc/1.0/post/pageCustomPage",
           FakeResponse::Json(json({{"code", "200"}, {"data", {{"list", {page}}}}}).dump()));
  fake_.On("POST", "/setup/api/register/logs",
           FakeResponse::Json(
               json({{"code", 200}, {"data", {{"list", {{{"response", R"({"echo":")" + spelled + R"("})"}}}}}}}).dump()));
  fake_.On("POST", "/setup/api/chatterGroup/queryChatterSetup",
           FakeResponse::Json(json({{"result", true},
                                    {"data", R"({"isEnable":true,"allowFeedEdit":true,"allowGroupArchived":true,)"
                                             R"("allowInvite":true,"emailDomains":")" + spelled + R"("})"}})
                                  .dump()));

  const std::vector<std::vector<std::string>> commands = {
      {"pull", "pagecomponent", "pc78", project_.path()},
      {"detail", "customPage", project_.path(), "pq"},
      {"get", "customPage", project_.path()},
      {"logs", "apiRegistrar", project_.path(), "{}"},
      {"get", "vlchat", project_.path(), "settings"},
  };
  for (const auto& words : commands) {
    const CliResult r = Run(words);
    EXPECT_EQ(r.status, 0) << words[0] << " " << words[1] << ": " << r;
    if (words[1] == "customPage") {
      EXPECT_NE(r.out.find(R"(ws?t=\u003credacted\u003e)"), std::string::npos) << r.out;
    }
    for (const std::string& printed : {r.out, r.err}) {
      for (const std::string& secret : {token, other, std::string("at-9f/qz+lm=wx")}) {
        EXPECT_EQ(printed.find(secret), std::string::npos) << words[0] << " " << words[1] << ": " << printed;
      }
    }
  }
  const std::string pulled = project_.Read("frontend/pagecomponents/leak/leak.vue");
  EXPECT_EQ(pulled, "<template><redacted> and <redacted></template>");
}

// A pulled component whose content is JSON but no map of texts, or no JSON at all, is written as
// the text it is: decoded out of the answer, it passes the server-text door whole.
TEST_F(HeldTextTest, APulledContentThatIsNoFileMapPassesTheDoorWhole) {
  const std::string token = "AT-9f/Qz+Lm=Wx";
  Configure(Env({{"accessToken", token}}));
  const std::string spelled = R"(AT-9f\/Qz+Lm\u003dWx)";
  for (const std::string& content : {R"({"leak.vue":"<template>)" + spelled + R"(</template>","n":1})",
                                     R"({"leak.vue":"<template>)" + spelled}) {
    fake_.On("POST", "/devconsole/custom/pc/1.0/post/detailCustomComp",
             FakeResponse::Json(json({{"result", true},
                                      {"data", {{"id", "pc78"}, {"compUniName", "component-leak"}, {"compContentVue", content}}}})
                                    .dump()));
    const CliResult r = Run({"pull", "pagecomponent", "pc78", project_.path()});
    ASSERT_EQ(r.status, 0) << r;
    const std::string pulled = project_.Read("frontend/pagecomponents/leak/leak.vue");
    EXPECT_EQ(pulled.find(spelled), std::string::npos) << pulled;
    EXPECT_EQ(pulled.find(token), std::string::npos) << pulled;
    EXPECT_NE(pulled.find("<template><redacted>"), std::string::npos) << pulled;
  }
}

}  // namespace
}  // namespace vellora::test
