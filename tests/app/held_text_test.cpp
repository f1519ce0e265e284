#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "modules/fixture.h"
#include "pages/component.h"
#include "secrets/secrets.h"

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

// Every member a pulled file comes from, in every shape it may take, with a value that its text
// spells with "\u" escapes: the file holds the marker where the value stood and every other byte
// as the server sent it.
TEST_F(HeldTextTest, EveryPulledFileHidesAValueWhateverMemberItCameFrom) {
  const std::string token = "AcTok-Kestrel-5531";
  Configure(Env({{"accessToken", token}}));
  std::string spelled;
  for (const char c : token) spelled += fmt::format("\\u{:04x}", static_cast<unsigned>(c));
  auto vue = [](std::string_view middle) { return "<template>const t = \"" + std::string(middle) + "\";</template>"; };
  struct Shape {
    const char* name;
    bool file_map_only;  // a shape only a file-map member reads as such
    std::function<json(const std::string& file)> value;
    // What the main file holds, from the same file text.
    std::function<std::string(const std::string& file)> written;
  };
  auto as_itself = [](const std::string& file) { return file; };
  const std::vector<Shape> shapes = {
      {"a text", false, [](const std::string& file) { return json(file); }, as_itself},
      {"a file map's text", true, [](const std::string& file) { return json(json({{"leak.vue", file}}).dump()); },
       as_itself},
      {"a file map", true, [](const std::string& file) { return json({{"leak.vue", file}}); }, as_itself},
      {"a map not all texts", true,
       [](const std::string& file) { return json(json({{"leak.vue", file}, {"n", 1}}).dump()); },
       [](const std::string& file) { return json({{"leak.vue", file}, {"n", 1}}).dump(); }},
      {"a broken map", true,
       [](const std::string& file) { return json(R"({"leak.vue":")" + file); },
       [](const std::string& file) { return R"({"leak.vue":")" + file; }},
  };
  for (const pages::PageComponentSourceMember& member : pages::PageComponentSourceMembers()) {
    for (const Shape& shape : shapes) {
      if (shape.file_map_only && !member.file_map) continue;
      const std::string name = std::string(member.name) + ", " + shape.name;
      json record = {{"id", "pc78"}, {"compUniName", "component-leak"}};
      record[std::string(member.name)] = shape.value(vue(spelled));
      fake_.On("POST", "/devconsole/custom/pc/1.0/post/detailCustomComp",
               FakeResponse::Json(json({{"result", true}, {"data", record}}).dump()));
      std::filesystem::remove_all(std::filesystem::path(project_.path()) / "frontend");
      const CliResult r = Run({"pull", "pagecomponent", "pc78", project_.path()});
      ASSERT_EQ(r.status, 0) << name << ": " << r;
      EXPECT_EQ(project_.Read("frontend/pagecomponents/leak/leak.vue"), shape.written(vue(secrets::kMarker)))
          << name;
    }
  }
}

}  // namespace
}  // namespace vellora::test
