#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fixture.h"
#include "shortcuts/shortcuts.h"

namespace vellora::test {
namespace {

using nlohmann::json;

constexpr const char* kChatRead = "/setup/api/chatterGroup/queryChatterSetup";
constexpr const char* kChatSave = "/setup/api/chatterGroup/saveSetup";

class ChatSettingsTest : public ModulesTest {
 protected:
  // The report of a failed command; low-code shortcut pairs print the provider line first.
  static std::string Failure(const std::vector<std::string>& words, const std::string& message) {
    return (shortcuts::IsLowCodeShortcut(words[0], words[1]) ? kProviderLine : "") + Routed(message);
  }
  static std::string Settings(const char* domains, bool invite = true) {
    return json{{"domain", "vlchat"},
                {"resource", "settings"},
                {"enabled", true},
                {"allowFeedEdit", false},
                {"allowGroupArchived", true},
                {"allowInvite", invite},
                {"emailDomains", json::parse(domains)}}
               .dump() +
           "\n";
  }
};

// Usage errors and bad specs: a clear error after the configuration has loaded, nothing sent.
TEST_F(ChatSettingsTest, BadCommandsAndSpecsSendNothing) {
  const std::string p = project_.path();
  const std::string ok = R"("enabled":true,"allowFeedEdit":true,"allowGroupArchived":false)";
  struct Case {
    const char* name;
    std::vector<std::string> words;
    std::string error;
  };
  const Case cases[] = {
      {"no resource word",
       {"get", "vlChat", p},
       "vellora get vlchat <projectPath> <settings|feedTracking> [object|@spec.json]"},
      {"resource words are exact",
       {"get", "vlchat", p, "Settings"},
       R"(vlchat_resource_invalid: expected settings or feedTracking, got "Settings")"},
      // A word may hold any bytes: the resource error, never the JSON library's.
      {"a word that is not UTF-8",
       {"get", "vlchat", p, "Se\xffings"},
       R"(vlchat_resource_invalid: expected settings or feedTracking, got "Se\xffings")"},
      {"a word holding a control character",
       {"get", "vlchat", p, "set\x01"},
       R"(vlchat_resource_invalid: expected settings or feedTracking, got "set\x01")"},
      {"get takes no argument",
       {"get", "vlchat", p, " settings ", "x"},
       "vellora get vlchat <projectPath> settings"},
      {"update needs a spec",
       {"update", "vlchatSetting", p},
       "vellora update vlchat <projectPath> settings <encodedSpecJson|@file>"},
      {"spec no JSON",
       {"update", "vlchat-settings", p, "{"},
       "update vlchat settings: encodedBodyJson is not valid JSON: unexpected end of JSON input"},
      {"unknown keys, first in order",
       {"update", "vlchatSetting", p, R"({"zeta":1,"objectId":2,"enabled":true})"},
       "vlchat_settings_invalid: unknown field objectId"},
      {"enabled as text",
       {"update", "vlchatSetting", p, R"({"enabled":"true"})"},
       "vlchat_settings_invalid: enabled must be a boolean"},
      {"missing allowGroupArchived",
       {"update", "vlchatSetting", p, R"({"enabled":true,"allowFeedEdit":true,"allowInvite":false})"},
       "vlchat_settings_invalid: allowGroupArchived must be a boolean"},
      {"domains when invitations are off",
       {"update", "vlchatSetting", p, "{" + ok + R"(,"allowInvite":false,"emailDomains":[]})"},
       "vlchat_settings_invalid: emailDomains must be omitted when allowInvite=false"},
      {"domains null when invitations are off",
       {"update", "vlchatSetting", p, "{" + ok + R"(,"allowInvite":false,"emailDomains":null})"},
       "vlchat_settings_invalid: emailDomains must be omitted when allowInvite=false"},
      {"no domains when invitations are on",
       {"update", "vlchatSetting", p, "{" + ok + R"(,"allowInvite":true,"emailDomains":[]})"},
       "vlchat_settings_invalid: emailDomains is required when allowInvite=true"},
      {"domain no text",
       {"update", "vlchatSetting", p, "{" + ok + R"(,"allowInvite":true,"emailDomains":["a.com",1]})"},
       "vlchat_settings_invalid: every emailDomains item must be a string"},
      {"one-letter last label",
       {"update", "vlchatSetting", p, "{" + ok + R"(,"allowInvite":true,"emailDomains":[" A.B "]})"},
       R"(vlchat_settings_invalid: invalid email domain "a.b")"},
      {"label begins with a hyphen",
       {"update", "vlchatSetting", p, "{" + ok + R"(,"allowInvite":true,"emailDomains":["-x.com"]})"},
       R"(vlchat_settings_invalid: invalid email domain "-x.com")"},
      {"domain holding a control character",
       {"update", "vlchatSetting", p, "{" + ok + R"(,"allowInvite":true,"emailDomains":["a\u0007.com"]})"},
       R"(vlchat_settings_invalid: invalid email domain "a\a.com")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CliResult r = Run(c.words);
    EXPECT_EQ(r.status, 1) << r;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, Failure(c.words, c.error));
  }
  EXPECT_EQ(fake_.request_count(), 0u);
}

TEST_F(ChatSettingsTest, ConfigurationFailsFirst) {
  TempDir empty;
  CliResult r = Run({"get", "vlchat", empty.path()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.find("vlchat <projectPath>"), std::string::npos) << r;
}

// The business check of every chat request and the read validation, seen through get.
TEST_F(ChatSettingsTest, GetChecksAndNormalisesTheAnswer) {
  const std::string good =
      R"("isEnable":"TRUE","allowFeedEdit":0,"allowGroupArchived":"yes","allowInvite":true)";
  struct Case {
    const char* name;
    std::string answer;
    std::string out;    // on success
    std::string error;  // on failure
  };
  const std::string f = "VLChat setup-service request failed: ";
  const Case cases[] = {
      {"payload as JSON text",
       json{{"result", true}, {"data", "{" + good + R"(,"emailDomains":" B.com; a.com;;b.COM "})"}}.dump(),
       Settings(R"(["a.com","b.com"])"), ""},
      {"result decides alone", R"({"result":true,"success":false,)" + good + "}", Settings("[]"), ""},
      {"empty answer", "{}", "", f + "empty response"},
      {"result as text", R"({"result":"true"})", "", f + "response has no boolean result/success field"},
      {"refusal masked", R"({"success":false,"msg":"bad token=abc"})", "", f + "bad token=<redacted>"},
      {"refusal without text", R"({"result":false,"message":""})", "", f + "request rejected"},
      {"deciding key not boolean-like", R"({"result":true,"data":{"isEnable":"maybe","enabled":true}})", "",
       "vlchat_setup_response_invalid: settings.read field isEnable/enabled is missing or invalid"},
      {"group missing",
       R"({"result":true,"data":{"enabled":1,"allowFeedEdit":"no","allowGroupArchived":false}})", "",
       "vlchat_setup_response_invalid: settings.read field allowInvite is missing or invalid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake_.Enqueue("POST", kChatRead, FakeResponse::Json(c.answer));
    CliResult r = Run({"get", "vlchat", project_.path(), "settings"});
    EXPECT_EQ(r.out, c.out) << r;
    EXPECT_EQ(r.status, c.error.empty() ? 0 : 1);
    if (!c.error.empty()) {
      EXPECT_EQ(r.err, Failure({"get", "vlchat"}, c.error));
    }
    EXPECT_EQ(fake_.requests().back().body, "{}");
  }
}

TEST_F(ChatSettingsTest, UpdateSavesAndComparesTheReadback) {
  project_.Write("s.json",
                 R"({"enabled":true,"allowFeedEdit":false,"allowGroupArchived":true,"allowInvite":true,
      "emailDomains":[" Example.com","example.COM ","b.org"]})");
  fake_.On("POST", kChatSave, FakeResponse::Json(R"({"result":true})"));
  fake_.Enqueue("POST", kChatRead,
                FakeResponse::Json(R"({"result":true,"data":{"isEnable":"true","allowFeedEdit":false,
      "allowGroupArchived":true,"allowInvite":"1","emailDomains":"B.org;example.com"}})"));
  CliResult r = Run({"update", "vlchat", project_.path(), "settings", "@s.json"});
  EXPECT_EQ(r.status, 0) << r;
  EXPECT_EQ(r.out, Settings(R"(["b.org","example.com"])"));
  std::vector<RecordedRequest> sent = ServiceRequests();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].path, kChatSave);
  EXPECT_EQ(json::parse(sent[0].body), json::parse(R"({"isEnable":"true","allowFeedEdit":false,
      "allowGroupArchived":true,"allowInvite":true,"emailDomains":"example.com;b.org"})"));
  EXPECT_EQ(sent[1].path, kChatRead);

  // The same save whose readback lost a domain.
  fake_.Enqueue("POST", kChatRead,
                FakeResponse::Json(R"({"result":true,"data":{"isEnable":"true","allowFeedEdit":false,
      "allowGroupArchived":true,"allowInvite":true,"emailDomains":"example.com"}})"));
  r = Run({"update", "vlchat", project_.path(), "settings", "@s.json"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, Failure({"update", "vlchat"},
                           "vlchat_readback_mismatch: saved settings do not match setup-service readback"));
}

TEST_F(ChatSettingsTest, SwitchingInvitationsOffKeepsTheStoredDomains) {
  const std::string stored = R"({"result":true,"data":{"isEnable":false,"allowFeedEdit":true,
      "allowGroupArchived":false,"allowInvite":false,"emailDomains":"z.com; A.com"}})";
  fake_.Enqueue("POST", kChatRead, FakeResponse::Json(stored));
  fake_.On("POST", kChatSave, FakeResponse::Json(R"({"success":true})"));
  fake_.Enqueue("POST", kChatRead, FakeResponse::Json(stored));
  CliResult r =
      Run({"update", "vlchatSetting", project_.path(),
           R"({"enabled":false,"allowFeedEdit":true,"allowGroupArchived":false,"allowInvite":false})"});
  EXPECT_EQ(r.status, 0) << r;
  std::vector<RecordedRequest> sent = ServiceRequests();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[1].path, kChatSave);
  EXPECT_EQ(json::parse(sent[1].body), json::parse(R"({"isEnable":"false","allowFeedEdit":true,
      "allowGroupArchived":false,"allowInvite":false,"emailDomains":"a.com;z.com"})"));

  // A failing preserving read is named and nothing is saved.
  fake_.Enqueue("POST", kChatRead, FakeResponse::Json("{}", 500));
  r = Run({"update", "vlchatSetting", project_.path(),
           R"({"enabled":false,"allowFeedEdit":true,"allowGroupArchived":false,"allowInvite":false})"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("VLChat settings could not preserve existing email domains: "), std::string::npos)
      << r;
  EXPECT_EQ(fake_.RequestsTo("POST", kChatSave).size(), 1u);
}

}  // namespace
}  // namespace vellora::test
