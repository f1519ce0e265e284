// Files land where they were meant to: whole commands run in a project where one file or folder
// they read or write is a symbolic link to something outside the project. Nothing outside may
// change and nothing read from it may be printed or sent.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/files.h"
#include "config/credentials.h"
#include "support/cli.h"
#include "support/env_guard.h"
#include "support/fake_server.h"
#include "support/temp_dir.h"

namespace vellora::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kMark = "OUTSIDE-MARK-7b2";
constexpr const char* kUntidyTimer =
    "public class T1 {\n// vellora:begin\nint x; int y;\n// vellora:end\n}\n// OUTSIDE-MARK-7b2\n";

class LinksOutTest : public ::testing::Test {
 public:  // the cases' arrangements reach the folder through the fixture
  LinksOutTest() {
    fake_.On("*", "*",
             FakeResponse::Json(R"({"code":200,"result":true,"returnCode":"1","data":{"id":"1"}})"));
    json env = {{"setupSvc", fake_.url() + "/setup"},
                {"apiSvc", fake_.url() + "/api"},
                {"baseUrl", fake_.url()},
                {"accessToken", "links-token-0001"}};
    root_.Write("p/vellora-cli.config.json", json({{"use", "dev"}, {"dev", env}}).dump());
  }

  // Every entry under the outside folder with its content ("" for a folder).
  std::map<std::string, std::string> Outside() const {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root_.Path("elsewhere"))) {
      out[e.path().string()] = e.is_regular_file() ? base::ReadFile(e.path().string()) : "";
    }
    return out;
  }

  // A link at `rel` (in the working folder) to `target` (in the outside folder).
  void Link(const std::string& rel, const std::string& target) const {
    root_.MakeDir(fs::path(rel).parent_path().string());
    ASSERT_EQ(::symlink(root_.Path("elsewhere/" + target).c_str(), root_.Path(rel).c_str()), 0) << rel;
  }

  EnvGuard env_ = ServiceVariablesUnset();
  FakeServer fake_;
  config::ScopedDeveloperAPIBaseForTesting default_base_{fake_.url()};
  TempDir root_;
};

TEST_F(LinksOutTest, NothingOutsideIsReadChangedOrSent) {
  struct Case {
    const char* name;
    std::function<void(const LinksOutTest&)> arrange;
    std::vector<std::string> words;
    const char* cwd;  // below the test folder
    const char* refusal;
  };
  const std::string timer_config = R"({"id":"OUTSIDE-MARK-7b2","name":"T1"})";
  const Case cases[] = {
      {"format --write of a source linked out",
       [](const LinksOutTest& t) {
         t.root_.Write("elsewhere/Foo.java", "public class Foo {\nint x; int y;\n}\n// OUTSIDE-MARK-7b2\n");
         t.Link("p/backend/classes/Foo/Foo.java", "Foo.java");
       },
       {"format", "classes", "Foo", "p", "--write"},
       "",
       "outside"},
      {"project-wide format check",
       [](const LinksOutTest& t) {
         t.root_.Write("elsewhere/Foo.java", "public class Foo {\nint x; int y;\n}\n// OUTSIDE-MARK-7b2\n");
         t.Link("p/backend/classes/Foo/Foo.java", "Foo.java");
       },
       {"format", "highcode", "p", "--check"},
       "",
       "outside"},
      {"timer publish with its config linked out",
       [&](const LinksOutTest& t) {
         t.root_.Write("p/backend/schedule/T1/T1.java", kUntidyTimer);
         t.root_.Write("elsewhere/config.json", timer_config);
         t.Link("p/backend/schedule/T1/config.json", "config.json");
       },
       {"publish", "timer", "T1", "p"},
       "",
       "outside"},
      {"timer publish with its folder linked out",
       [](const LinksOutTest& t) {
         t.root_.Write("elsewhere/T1/T1.java", kUntidyTimer);
         t.root_.MakeDir("p/backend/schedule");
         t.Link("p/backend/schedule/T1", "T1");
       },
       {"publish", "timer", "T1", "p"},
       "",
       "outside"},
      {"trigger publish with its source linked out",
       [](const LinksOutTest& t) {
         t.root_.Write("elsewhere/Trig.java", kUntidyTimer);
         t.root_.Write("p/backend/triggers/Acc/Trig/config.json", "{}");
         t.Link("p/backend/triggers/Acc/Trig/Trig.java", "Trig.java");
       },
       {"publish", "trigger", "Acc/Trig", "p"},
       "",
       "outside"},
      {"page component created into a folder linked out",
       [](const LinksOutTest& t) {
         t.root_.MakeDir("elsewhere/components");
         t.Link("p/frontend/pagecomponents/vl-comp/components", "components");
       },
       {"create", "pagecomponent", "Comp"},
       "p",
       "outside"},
      {"page component detail with its config linked out",
       [](const LinksOutTest& t) {
         t.root_.Write("p/frontend/pagecomponents/vl-comp/vl-comp.vue", "<template></template>\n");
         t.root_.Write("elsewhere/config.json", R"({"compName":"OUTSIDE-MARK-7b2"})");
         t.Link("p/frontend/pagecomponents/vl-comp/config.json", "config.json");
       },
       {"detail", "pagecomponent", "vl-comp", "1", "p"},
       "",
       "escapes through symlink"},
      {"test-governance scaffold into a folder linked out",
       [](const LinksOutTest& t) {
         t.root_.MakeDir("elsewhere/docs");
         t.Link("p/docs", "docs");
       },
       {"init", "test-governance", "p", "PRJ"},
       "",
       "escapes through symlink"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    base::RemoveAll(root_.Path("elsewhere"));
    base::RemoveAll(root_.Path("p/backend"));
    base::RemoveAll(root_.Path("p/frontend"));
    base::RemoveAll(root_.Path("p/docs"));
    root_.MakeDir("elsewhere");
    c.arrange(*this);
    const auto before = Outside();
    const size_t requests = fake_.request_count();
    CliResult r = RunCli(c.words, root_.Path(c.cwd));
    EXPECT_EQ(r.status, 1) << r;
    EXPECT_NE(r.err.find(c.refusal), std::string::npos) << r;
    EXPECT_EQ(r.out.find(kMark), std::string::npos) << r;
    EXPECT_EQ(r.err.find(kMark), std::string::npos) << r;
    EXPECT_EQ(Outside(), before);
    EXPECT_EQ(fake_.request_count(), requests) << "a request was sent";
  }
}

}  // namespace
}  // namespace vellora::test
