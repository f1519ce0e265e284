// The connection: where MetadataService is, which tokens accompany each request, and the address
// prompt that fills in a missing address.
#include "metadata/connection.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "metadata/fixture.h"

namespace vellora::test {
namespace {

using nlohmann::json;

TEST(TrimBearer, DropsThePrefixInAnyCase) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"  Bearer  abc ", "abc"}, {"bEaReR x", "x"}, {"Bearerabc", "Bearerabc"},      {"bearer", "bearer"},
      {"bearer ", "bearer"},     {" t ", "t"},      {"Bearer Bearer t", "Bearer t"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(metadata::TrimBearer(in), want) << "[" << in << "]";
}

TEST(TokenFromMap, PrefersTheServiceObjectThenTheEnvironment) {
  const std::vector<std::pair<json, std::string>> cases = {
      {nullptr, ""},
      {{{"metadataService", {{"accessToken", " a "}, {"token", "b"}}}, {"accessToken", "c"}}, "a"},
      {{{"metadataService", {{"token", "b"}}}, {"accessToken", "c"}}, "b"},
      {{{"metadataService", "x"},
        {"metadataServiceAccessToken", "<nil>"},
        {"accessToken", " "},
        {"token", "t"}},
       "t"},
      {{{"metadataServiceAccessToken", "m"}, {"accessToken", "c"}}, "m"},
  };
  for (const auto& [env, want] : cases) EXPECT_EQ(metadata::TokenFromMap(env), want) << env.dump();
}

class ConnectionTest : public MetadataTest {
 protected:
  void SetUp() override { mds_.On("*", "*", FakeResponse::Json("{}")); }
};

TEST_F(ConnectionTest, AddressSources) {
  struct Case {
    std::string name, variable;  // "" leaves VELLORA_METADATA_SERVICE_URL unset
    json env;
    std::string err;  // "" = the request reaches the fake
  };
  json no_address = Env();
  no_address.erase("metadataService");
  json snake = no_address;
  snake["metadata_service_url"] = " " + mds_.url() + "// ";
  snake["metadataService"] = {{"url", "ftp://unused"}};
  const std::vector<Case> cases = {
      {"two trailing slashes are dropped", mds_.url() + "//", no_address, ""},
      {"the variable beats the configuration", " " + mds_.url() + " ", snake, ""},
      {"metadata_service_url beats metadataService.url", "", snake, ""},
      {"ftp scheme", "ftp://mds.example.test", Env(),
       "MetadataService/VADOR URL must use http or https, got \"ftp://mds.example.test\""},
      {"host and port without a scheme", "", json{{"metadataServiceUrl", "mds.example.test:8087"}},
       "MetadataService/VADOR URL must be an absolute http(s) URL, got \"mds.example.test:8087\""},
      {"configured ftp address", "", json{{"metadataServiceUrl", "FTP://h/"}},
       "MetadataService/VADOR URL must use http or https, got \"FTP://h/\""},
      // The user information of a refused address is never shown.
      {"ftp address with a password", "ftp://amy:s3cret@mds.example.test/x", Env(),
       "MetadataService/VADOR URL must use http or https, got \"ftp://mds.example.test/x\""},
      {"relative address with a password", "",
       json{{"metadataServiceUrl", "amy:s3cret@mds.example.test:8087"}},
       "MetadataService/VADOR URL must be an absolute http(s) URL, got \"mds.example.test:8087\""},
  };
  for (const Case& c : cases) {
    mds_.ClearRequests();
    if (c.variable.empty()) {
      env_.Unset("VELLORA_METADATA_SERVICE_URL");
    } else {
      env_.Set("VELLORA_METADATA_SERVICE_URL", c.variable);
    }
    json env = c.env;
    env["accessToken"] = "UT";
    Configure(env);
    CliResult r = Handle("capabilities", {});
    EXPECT_EQ(r.err, c.err) << c.name;
    if (c.err.empty()) {
      ASSERT_EQ(mds_.request_count(), 1u) << c.name;
      EXPECT_EQ(mds_.request(0).path, "/metadata/v1/capabilities") << c.name;
    }
  }
}

TEST_F(ConnectionTest, TokenSources) {
  // A token from the environment is used without its Bearer prefix; the user token still comes
  // from the configuration.
  env_.Set("VELLORA_METADATA_SERVICE_ACCESS_TOKEN", " bEaReR  ENV ");
  ASSERT_EQ(Handle("capabilities", {}).status, 0);
  RecordedRequest req = mds_.last_request();
  EXPECT_EQ(req.Header("accessToken"), "ENV");
  EXPECT_EQ(req.Header("Authorization"), "Bearer ENV");
  EXPECT_EQ(req.Header("X-Vellora-User-AccessToken"), "UT");
  env_.Unset("VELLORA_METADATA_SERVICE_ACCESS_TOKEN");

  // No configuration file and no variable: no token headers at all.
  TempDir bare;
  env_.Set("VELLORA_METADATA_SERVICE_URL", mds_.url());
  std::ostringstream out, err;
  metadataverbs::Handle(cli::Invocation::From({"capabilities", "vador"}, out, err, bare.path()));
  req = mds_.last_request();
  EXPECT_FALSE(req.headers.Has("accessToken"));
  EXPECT_FALSE(req.headers.Has("Authorization"));
  EXPECT_FALSE(req.headers.Has("X-Vellora-User-AccessToken"));
  EXPECT_FALSE(req.headers.Has("Content-Type"));
}

TEST_F(ConnectionTest, DotIsTheWorkingDirectoryEvenWithoutConfiguration) {
  TempDir bare;
  env_.Set("VELLORA_METADATA_SERVICE_URL", mds_.url());
  std::ostringstream out, err;
  metadataverbs::Handle(cli::Invocation::From({"get", "vador", ".", "op"}, out, err, bare.path()));
  EXPECT_EQ(mds_.last_request().path, "/metadata/v1/operations/op") << "\".\" is taken as the project";
}

// "." stays "." for every stage to print and store; the configuration is still read from the
// working directory it names.
TEST_F(ConnectionTest, ProjectPathStaysAsTypedAndIsReadFromTheWorkingDirectory) {
  std::ostringstream prompt;
  auto [dot, rest] = metadata::NewClient({".", "op"}, project_.path(), prompt);
  EXPECT_EQ(dot.projectPath, ".");
  EXPECT_EQ(dot.ProjectFolder(), project_.path());
  EXPECT_EQ(dot.baseURL, mds_.url());
  EXPECT_EQ(dot.token, "MST");
  EXPECT_EQ(dot.velloraUserToken, "UT");
  EXPECT_EQ(rest, std::vector<std::string>{"op"});

  auto [none, all] = metadata::NewClient({"op"}, project_.path(), prompt);
  EXPECT_EQ(none.projectPath, project_.path());
  EXPECT_EQ(all, std::vector<std::string>{"op"});
}

TEST_F(ConnectionTest, MeridaneSessionFillsOnlyTheMissingToken) {
  int logins = 0;
  metadata::ScopedMeridaneSessionForTesting session(
      [&](const std::string& project, const config::Config& settings) {
        ++logins;
        EXPECT_EQ(project, project_.path());
        EXPECT_EQ(settings.raw().value("mainAppUrl", ""), "https://main.example.test");
        return std::string(" Bearer SESSION ");
      });
  json env = {{"platformMode", "meridane"},
              {"mainAppUrl", "https://main.example.test"},
              {"metadataService", {{"url", mds_.url()}, {"accessToken", "CFG"}}}};
  Configure(env);
  ASSERT_EQ(Handle("capabilities", {}).status, 0);
  EXPECT_EQ(mds_.last_request().Header("accessToken"), "CFG");
  EXPECT_EQ(mds_.last_request().Header("X-Vellora-User-AccessToken"), "SESSION");

  env["metadataService"].erase("accessToken");
  Configure(env);
  ASSERT_EQ(Handle("capabilities", {}).status, 0);
  EXPECT_EQ(mds_.last_request().Header("accessToken"), "SESSION");
  EXPECT_EQ(mds_.last_request().Header("X-Vellora-User-AccessToken"), "SESSION");
  EXPECT_EQ(logins, 2);

  metadata::ScopedMeridaneSessionForTesting empty(
      [](const std::string&, const config::Config&) { return "  "; });
  EXPECT_EQ(Handle("capabilities", {}).err,
            "meridane login did not return a token usable by MetadataService");
}

// The address prompt, with the console reader and the terminal check replaced.
class PromptTest : public ConnectionTest {
 protected:
  PromptTest() {
    project_.WriteConfig(kConfig);
    ::chmod(project_.ConfigPath().c_str(), 0640);
  }
  CliResult Prompted(const std::string& typed, bool interactive) {
    std::istringstream in(typed);
    metadata::ScopedPromptForTesting prompt(in, interactive);
    return Handle("capabilities", {});
  }
  std::string Missing() const {
    return "MetadataService/VADOR URL is required before calling vador; add metadataService.url to " +
           project_.ConfigPath() + " env \"dev\" or set VELLORA_METADATA_SERVICE_URL";
  }

  static constexpr const char* kConfig =
      R"({"use":"dev","dev":{"zeta":1,"accessToken":"UT","metadataService":"old","big":123456789012345678},"a":[]})";
  static constexpr const char* kPrompt = "请输入 MetadataService/VADOR 地址（例如 http://127.0.0.1:8087）：";
};

TEST_F(PromptTest, NoTerminalNoPrompt) {
  CliResult r = Prompted(mds_.url() + "\n", false);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, Missing()) << "nothing is printed before the error";
  EXPECT_EQ(project_.ReadConfig(), kConfig);
  EXPECT_EQ(mds_.request_count(), 0u);
}

TEST_F(PromptTest, RefusedAnswersSaveNothing) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\n", Missing()},
      {"", Missing()},
      {"  mds.example.test:8087 \n",
       "MetadataService/VADOR URL must be an absolute http(s) URL, got \"mds.example.test:8087\""},
      {"ftp://h\n", "MetadataService/VADOR URL must use http or https, got \"ftp://h\""},
  };
  for (const auto& [typed, message] : cases) {
    CliResult r = Prompted(typed, true);
    EXPECT_EQ(r.status, 1) << typed;
    EXPECT_EQ(r.err, kPrompt + message) << typed;
    EXPECT_EQ(project_.ReadConfig(), kConfig) << typed;
    EXPECT_EQ(project_.Mode(TempProject::kConfigFile), 0640u) << typed;
  }
  EXPECT_EQ(mds_.request_count(), 0u);
}

TEST_F(PromptTest, AcceptedAddressIsSavedAndUsed) {
  CliResult r = Prompted("  " + mds_.url() + "/ \nnext line", true);
  ASSERT_EQ(r.status, 0) << r;
  EXPECT_EQ(r.err, std::string(kPrompt) + "已保存到当前环境的 metadataService.url。\n");
  EXPECT_EQ(r.out, "{}\n");
  ASSERT_EQ(mds_.request_count(), 1u);
  EXPECT_EQ(mds_.request(0).path, "/metadata/v1/capabilities");
  EXPECT_EQ(project_.ReadConfig(),
            "{\n  \"a\": [],\n  \"dev\": {\n    \"accessToken\": \"UT\",\n"
            "    \"big\": 123456789012345678,\n    \"metadataService\": {\n"
            "      \"url\": \"" +
                mds_.url() + "/\"\n    },\n    \"zeta\": 1\n  },\n  \"use\": \"dev\"\n}\n");
  EXPECT_EQ(project_.Mode(TempProject::kConfigFile), 0640u);
  EXPECT_EQ(project_.Names(), std::vector<std::string>{"vellora-cli.config.json"})
      << "no temporary file left";
}

TEST_F(PromptTest, ConfigurationThatCannotBeAsked) {
  // Building a connection already refuses these configurations; asking for the address on its own
  // refuses them with its own words.
  struct Case {
    std::string name, config, err;
  };
  const std::string required = "MetadataService/VADOR URL is required before calling vador; ";
  const std::vector<Case> cases = {
      {"no active env", R"({"dev":{}})", required + "vellora-cli.config.json missing active use env"},
      {"blank active env", R"({"use":"  ","dev":{}})",
       required + "vellora-cli.config.json missing active use env"},
      {"env is no object", R"({"use":"dev2","dev2":"x"})",
       required + "vellora-cli.config.json missing env dev2"},
  };
  std::istringstream in(mds_.url() + "\n");
  metadata::ScopedPromptForTesting prompt(in, true);
  for (const Case& c : cases) {
    project_.WriteConfig(c.config);
    std::ostringstream err;
    try {
      metadata::ServiceURL(project_.path(), err);
      ADD_FAILURE() << c.name;
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), c.err) << c.name;
    }
    EXPECT_EQ(err.str(), "") << c.name;
    EXPECT_EQ(project_.ReadConfig(), c.config) << c.name;
  }
}

TEST_F(PromptTest, UnreadableConfiguration) {
  TempDir bare;
  std::istringstream in(mds_.url() + "\n");
  metadata::ScopedPromptForTesting prompt(in, true);
  std::ostringstream out, err;
  try {
    metadataverbs::Handle(cli::Invocation::From({"capabilities", "vador"}, out, err, bare.path()));
    ADD_FAILURE() << "no address and no configuration must fail";
  } catch (const Error& e) {
    std::string path = bare.Path("vellora-cli.config.json");
    EXPECT_EQ(
        std::string(e.what()),
        "MetadataService/VADOR URL is required before calling vador; cannot read " + path + ": open " + path +
            ": no such file or directory. Run vellora create project <name|.>, add metadataService.url to "
            "the active env, or set VELLORA_METADATA_SERVICE_URL");
  }
  EXPECT_EQ(err.str(), "");
}

}  // namespace
}  // namespace vellora::test
