// The local high-code scan: whole reports of small trees compared with golden files (the
// temporary project path shown as "<project>"), and the page-component bundle search.
#include "scan/local.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "scan/report.h"
#include "support/golden.h"
#include "support/temp_dir.h"

namespace vellora::test {
namespace {

using nlohmann::json;

class LocalScanTest : public ::testing::Test {
 protected:
  LocalScanTest() : project_(work_.MakeDir("proj")) {
    Write("vellora-cli.config.json", R"({"use":"dev","dev":{}})");
  }

  void Write(const std::string& rel, const std::string& content = "x") const {
    work_.Write("proj/" + rel, content);
  }
  void Link(const std::string& target, const std::string& rel) const {
    ASSERT_EQ(::symlink(target.c_str(), (project_ + "/" + rel).c_str()), 0) << rel;
  }

  // The printed report with the project's absolute path replaced by "<project>".
  std::string Report() const { return ShownReport(scan::ScanHighCodeProject(project_), project_); }

  TempDir work_;
  std::string project_;
};

TEST_F(LocalScanTest, EmptyProjectMissesEveryDomain) {
  ExpectGolden(Report(), "tests/scan/testdata/local_empty.json");
}

TEST_F(LocalScanTest, TreeWithEveryDomain) {
  // Structured: a complete class, a configuration alone, a folder of notes, files directly in
  // the domain folder, and entries that are skipped or only counted.
  Write("backend/classes/Foo/Foo.java");
  Write("backend/classes/Foo/config.json", "{}");
  Write("backend/classes/OnlyConfig/Config.JSON", "not even JSON");
  Write("backend/classes/Docs/README.md");
  Write("backend/classes/Baz.java");
  Write("backend/classes/Bar.java");
  Write("backend/classes/.DS_Store");
  Write("backend/classes/.hidden/Secret.java");
  Write("backend/classes/dist/Built.java");
  Write("backend/classes/.git/HEAD");
  Write("backend/classes/.gitkeep");
  Write("outside/Far.java");
  Link(project_ + "/outside", "backend/classes/linked");
  work_.MakeDir("proj/backend/triggers");
  Write("frontend/scripts/s1/main.JS");
  Write("frontend/scripts/s1/config.json");
  Write("frontend/scripts/s1/.env");
  Write("html/h1/INDEX.html");
  Write("html/h1/config.json");
  Write("html/h2/page.htm");
  Write("html/h2/config.json");
  // Page components: bundles found through the configuration, the defaults and the folder name.
  Write("frontend/pagecomponents/card/Card.vue");
  Write("frontend/pagecomponents/card/config.json", R"({"component":"vl-card","bundlePath":"out/card.js"})");
  Write("out/card.js");
  Write("frontend/pagecomponents/card/components/Sub.vue");
  Write("frontend/pagecomponents/broken/Broken.vue");
  Write("frontend/pagecomponents/broken/config.json", "{oops");
  Write("frontend/build/component-broken.umd.js");
  Write("frontend/pagecomponents/plain/Plain.vue");
  Write("frontend/pagecomponents/plain/build/plain.umd.min.js");
  // File domains: two static-resource folders, hidden files counted, ".gitkeep" not.
  Write("staticResource/logo.png");
  Write("static-resources/css/site.css");
  Write("static-resources/.env");
  Write("sidecar/run.sh");
  Write("sidecar/.gitkeep");
  ExpectGolden(Report(), "tests/scan/testdata/local_tree.json");
}

TEST_F(LocalScanTest, BundleSearchOrder) {
  struct Case {
    std::string name;
    std::string config;              // config.json of the component "c"; "" = none
    std::string env;                 // the active environment
    std::vector<std::string> files;  // project-relative files written besides the source
    std::string bundle;              // expected bundlePath, "" = none found
  };
  const std::vector<Case> cases = {
      {"configured relative path: project before component folder",
       R"({"bundlePath":"b/x.js"})",
       "{}",
       {"b/x.js", "frontend/pagecomponents/c/b/x.js"},
       "b/x.js"},
      {"configured relative path in the component folder",
       R"({"prebuiltBundle":"b/x.js"})",
       "{}",
       {"frontend/pagecomponents/c/b/x.js"},
       "frontend/pagecomponents/c/b/x.js"},
      {"configuration before the environment",
       R"({"jsBundlePath":"one.js"})",
       R"({"prebuiltBundlePath":"two.js"})",
       {"one.js", "two.js"},
       "one.js"},
      {"environment before the defaults",
       R"({"component":"el"})",
       R"({"pagecomponentBundlePath":" two.js "})",
       {"two.js", "frontend/build/el.umd.min.js"},
       "two.js"},
      {"blank and <nil> values are passed over",
       R"({"bundlePath":" ","prebuiltBundlePath":"<nil>"})",
       "{}",
       {"frontend/build/component-c.umd.js"},
       "frontend/build/component-c.umd.js"},
      {"minified default first",
       R"({"component":"el"})",
       "{}",
       {"frontend/build/el.umd.js", "frontend/build/el.umd.min.js"},
       "frontend/build/el.umd.min.js"},
      {"component folder build by component name",
       R"({"component":"el"})",
       "{}",
       {"frontend/pagecomponents/c/build/el.umd.js", "frontend/pagecomponents/c/build/c.umd.min.js"},
       "frontend/pagecomponents/c/build/el.umd.js"},
      {"folder name last",
       R"({"component":"el"})",
       "{}",
       {"frontend/pagecomponents/c/build/c.umd.js"},
       "frontend/pagecomponents/c/build/c.umd.js"},
      {"a folder is no bundle", R"({"bundlePath":"b"})", "{}", {"b/x.js"}, ""},
      {"invalid configuration: default names",
       "[1]",
       "{}",
       {"frontend/build/component-c.umd.min.js"},
       "frontend/build/component-c.umd.min.js"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string root = dir.MakeDir("p");
    dir.Write("p/vellora-cli.config.json", R"({"use":"dev","dev":)" + c.env + "}");
    dir.Write("p/frontend/pagecomponents/c/C.vue", "x");
    if (!c.config.empty()) dir.Write("p/frontend/pagecomponents/c/config.json", c.config);
    for (const std::string& file : c.files) dir.Write("p/" + file, "x");
    json report = scan::ScanHighCodeProject(root);
    const json& item = report["domains"][5]["items"][0];
    EXPECT_EQ(item.value("bundlePath", ""), c.bundle);
    json issues = item.value("issues", json::array());
    bool missing = std::find(issues.begin(), issues.end(), "prebuilt_bundle_missing") != issues.end();
    EXPECT_EQ(missing, c.bundle.empty());
  }
}

TEST_F(LocalScanTest, NestedFoldersOfOneNameKeepTheirOwnConfiguration) {
  Write("frontend/pagecomponents/a/sub/A.vue");
  Write("frontend/pagecomponents/a/sub/config.json", R"({"component":"x-a"})");
  Write("frontend/pagecomponents/b/sub/B.vue");
  Write("frontend/build/x-a.umd.min.js");
  json items = scan::ScanHighCodeProject(project_)["domains"][5]["items"];
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]["bundlePath"], "frontend/build/x-a.umd.min.js");
  EXPECT_EQ(items[1]["path"], "frontend/pagecomponents/b/sub");
  EXPECT_FALSE(items[1].contains("bundlePath")) << "b/sub took the component name of a/sub";
}

// A chain of folders under `top` so deep that the path of the last one is too long to open for
// anyone; each is made and, at the end, removed relative to the one above it.
class TooDeepFolder {
 public:
  explicit TooDeepFolder(const std::string& top) : path_(top) {
    const std::string name(200, 'd');
    fds_.push_back(::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    while (fds_.back() >= 0 && path_.size() < PATH_MAX) {
      if (::mkdirat(fds_.back(), name.c_str(), 0755) != 0) break;
      fds_.push_back(::openat(fds_.back(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      path_ += "/" + name;
    }
    int fd =
        fds_.back() < 0 ? -1 : ::openat(fds_.back(), "Locked.java", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ok_ = fd >= 0 && path_.size() >= PATH_MAX;
    if (fd >= 0) ::close(fd);
  }
  ~TooDeepFolder() {
    if (fds_.back() >= 0) ::unlinkat(fds_.back(), "Locked.java", 0);
    const std::string name(200, 'd');
    for (size_t i = fds_.size(); i-- > 0;) {
      if (fds_[i] < 0) continue;
      ::close(fds_[i]);
      if (i > 0) ::unlinkat(fds_[i - 1], name.c_str(), AT_REMOVEDIR);
    }
  }
  TooDeepFolder(const TooDeepFolder&) = delete;
  TooDeepFolder& operator=(const TooDeepFolder&) = delete;

  bool ok() const { return ok_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::vector<int> fds_;
  bool ok_ = false;
};

TEST_F(LocalScanTest, UnreadableFolderIsAWalkError) {
  Write("backend/classes/Foo/Foo.java");
  work_.MakeDir("proj/backend/classes/Locked");
  TooDeepFolder locked(project_ + "/backend/classes/Locked");
  ASSERT_TRUE(locked.ok()) << locked.path();
  json report = scan::ScanHighCodeProject(project_);
  const json& classes = report["domains"][0];
  EXPECT_EQ(classes["issues"], json::array({"walk_error:open " + locked.path() + ": file name too long"}));
  EXPECT_EQ(classes["assets"], 1);
}

}  // namespace
}  // namespace vellora::test
