#include "meridaneaction/resources.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "jsonx/writer.h"
#include "meridaneaction/fake_app.h"

namespace vellora::test {
namespace {

using meridaneaction::Receipt;
using meridaneaction::Values;

constexpr size_t kFiveMiB = 5'242'880;

class ResourcesTest : public MainAppTest {};

TEST_F(ResourcesTest, ResourceKeysAreExact) {
  const std::pair<const char*, const char*> table[] = {
      {"classes", "/vlfag.action"},
      {"trigger", "/trigger.action"},
      {"timer", "/vlpeak.action"},
      {"visualPage", "/page.action"},
      {"visualPageAccess", "/saveAccessAuthority.action"},
      {"visualPageProfileEnable", "/savetenableVP.action"},
      {"customComponent", "/customComponent.action"},
      {"staticResource", "/staticResource.action"},
  };
  for (const auto& [key, path] : table) EXPECT_EQ(meridaneaction::ActionPathOf(key), path) << key;

  nlohmann::json broken_env = Settings().raw();
  broken_env["mainAppUrl"] = "not a url";
  const config::Config broken(broken_env);
  for (const char* key : {"Classes", "classes ", "", "visualpage"}) {
    EXPECT_EQ(
        ErrorOf([&] { meridaneaction::ExecuteForm(project_.path(), broken, key, "publish", {}, true); }),
        "unsupported meridane high-code resource " + nlohmann::json(key).dump())
        << "the key is looked up before the address: " << key;
  }
  EXPECT_EQ(app_.request_count(), 0u);
}

TEST_F(ResourcesTest, ExecuteFormPostsToTheResourcesPage) {
  app_.On("POST", "/saveAccessAuthority.action", FakeResponse::Text("ok"));
  Receipt r = meridaneaction::ExecuteForm(project_.path(), Settings(), "visualPageAccess", "grant",
                                          {{"pageId", {"P1"}}}, true);
  EXPECT_EQ(r.Resource, "visualPageAccess");
  EXPECT_EQ(r.Operation, "grant");
  auto requests = ActionRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/saveAccessAuthority.action");
  EXPECT_EQ(requests[0].body, "pageId=P1");
}

TEST(StaticResourceExtension, IsTheLastElementsLowerCaseSuffix) {
  const std::pair<const char*, const char*> cases[] = {
      {"LOGO.PNG", "png"},
      {"archive.tar.gz", "gz"},
      {"README", ""},
      {"dir.v1/README", ""},
      {"dir.v1\\README", ""},
      {"a/b.Js", "js"},
      {".css", "css"},
      {"name.", ""},
      {"C:\\assets\\app.ZIP", "zip"},
  };
  for (const auto& [name, want] : cases)
    EXPECT_EQ(meridaneaction::StaticResourceExtension(name), want) << name;
}

TEST_F(ResourcesTest, StaticResourceFilesAreCheckedBeforeAnyLogin) {
  struct Case {
    const char* name;
    std::string file;
    size_t size;
    std::string error;  // "" when the upload goes out
  };
  const Case cases[] = {
      {"upper-case png", "LOGO.PNG", 3, ""},
      {"exactly 5 MiB", "big.zip", kFiveMiB, ""},
      {"one byte more", "big.js", kFiveMiB + 1, "meridane staticResource file exceeds 5 MiB: 5242881 bytes"},
      {"double extension", "archive.tar.gz", 3,
       R"(meridane staticResource supports png, jpg, gif, js, css, or zip; got "gz")"},
      {"no extension", "README", 3,
       R"(meridane staticResource supports png, jpg, gif, js, css, or zip; got "")"},
  };
  app_.On("POST", "/staticResource.action", FakeResponse::Text("ok"));
  for (const Case& c : cases) {
    app_.ClearRequests();
    std::string path = project_.Write("static/" + c.file, std::string(c.size, 'x'));
    Values values = {{"contentType", {"caller"}}, {"m", {"save"}}};
    std::string error = ErrorOf([&] {
      meridaneaction::ExecuteStaticResource(project_.path(), Settings(), "publish", values, true, path);
    });
    EXPECT_EQ(error, c.error) << c.name;
    if (!c.error.empty()) {
      EXPECT_EQ(app_.request_count(), 0u) << c.name;
      continue;
    }
    std::string ext = meridaneaction::StaticResourceExtension(c.file);
    EXPECT_EQ(values["contentType"], std::vector<std::string>{ext})
        << c.name << ": the caller's values change";
    auto requests = ActionRequests();
    ASSERT_EQ(requests.size(), 1u) << c.name;
    EXPECT_EQ(requests[0].Part("contentType")->content, ext) << c.name;
    EXPECT_EQ(requests[0].Part("file")->content.size(), c.size) << c.name;
  }
}

TEST_F(ResourcesTest, StaticResourceWithoutFile) {
  app_.On("POST", "/staticResource.action", FakeResponse::Text("ok"));
  Values values = {{"m", {"delete"}}, {"resourceId", {"9"}}};
  meridaneaction::ExecuteStaticResource(project_.path(), Settings(), "delete", values, true, "");
  auto requests = ActionRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].parts.size(), 2u) << "the fields alone";
  EXPECT_EQ(values.count("contentType"), 0u);

  nlohmann::json broken_env = Settings().raw();
  broken_env["mainAppUrl"] = "ftp://h";
  const config::Config broken(broken_env);
  EXPECT_EQ(ErrorOf([&] {
              meridaneaction::ExecuteStaticResource(project_.path(), broken, "publish", values, true,
                                                    project_.Path("missing.png"));
            }),
            R"(invalid meridane mainAppUrl "ftp://h")")
      << "the address is checked before the file";
}

class DownloadTest : public MainAppTest {
 protected:
  Receipt Download(const std::string& output) {
    return meridaneaction::ExecuteStaticResourceDownload(project_.path(), Settings(), "R 1", output);
  }
};

TEST_F(DownloadTest, StoresANewOwnerOnlyFile) {
  app_.On("GET", "/staticResource.action", FakeResponse::Text(std::string(kFiveMiB, 'z')));
  std::string output = project_.Path("out/nested/logo.png");
  Receipt r = Download(output);
  EXPECT_EQ(
      jsonx::Marshal(meridaneaction::ReceiptJSON(r)),
      R"({"operation":"pull","resource":"staticResource","status":"received","httpStatus":200,"outputPath":)" +
          nlohmann::json(output).dump() + "}");
  EXPECT_EQ(project_.Read("out/nested/logo.png"), std::string(kFiveMiB, 'z'));
  EXPECT_EQ(project_.Mode("out/nested/logo.png"), 0600u);
  EXPECT_EQ(project_.Mode("out/nested"), 0755u);
  EXPECT_EQ(project_.Names("out/nested"), std::vector<std::string>{"logo.png"});

  auto requests = ActionRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].query, "binding=BIND1&m=getResource&resourceId=R+1");
  EXPECT_EQ(requests[0].Header("Referer"), app_.url() + "/");
  EXPECT_FALSE(requests[0].headers.Has("Accept"));

  Download(project_.Path("out/second.png"));
  EXPECT_EQ(Logins(), 2u) << "every download logs in afresh";
  EXPECT_EQ(ActionRequests()[1].query, "binding=BIND2&m=getResource&resourceId=R+1");
}

TEST_F(DownloadTest, FailuresLeaveNothingBehind) {
  struct Case {
    const char* name;
    FakeResponse answer;
    std::string error;
    bool folder_created;
  };
  const Case cases[] = {
      {"one byte over 5 MiB", FakeResponse::Text(std::string(kFiveMiB + 1, 'z')),
       "meridane staticResource download exceeds 5 MiB", true},
      {"not found", FakeResponse::Text("no such resource", 404),
       "meridane staticResource pull Action returned HTTP 404", false},
      {"dropped", FakeResponse::Drop(), "meridane staticResource pull Action request failed: Get \"", false},
  };
  for (const Case& c : cases) {
    TempDir out;
    app_.Enqueue("GET", "/staticResource.action", c.answer);
    std::string error = ErrorOf([&] { Download(out.Path("sub/logo.png")); });
    EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.name << ": " << error;
    EXPECT_EQ(error.find("BIND"), std::string::npos) << c.name;
    ASSERT_EQ(out.Exists("sub"), c.folder_created) << c.name << ": folders come with the first byte";
    if (c.folder_created) {
      EXPECT_EQ(out.Names("sub"), std::vector<std::string>{}) << c.name;
    }
  }
}

TEST_F(DownloadTest, NeverReplacesAnExistingFile) {
  app_.On("GET", "/staticResource.action", FakeResponse::Text("new bytes"));
  TempDir out;
  out.Write("logo.png", "old bytes", 0640);
  std::string error = ErrorOf([&] { Download(out.Path("logo.png")); });
  EXPECT_EQ(error, "refusing to overwrite existing staticResource output " + out.Path("logo.png"));
  EXPECT_EQ(out.Read("logo.png"), "old bytes");
  EXPECT_EQ(out.Mode("logo.png"), 0640u);
  EXPECT_EQ(out.Names(), std::vector<std::string>{"logo.png"}) << "no temporary file is left";
  EXPECT_EQ(ActionRequests().size(), 1u) << "the check comes after the transfer";
}

}  // namespace
}  // namespace vellora::test
