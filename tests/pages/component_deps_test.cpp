/*
 * Checks how the files a page component depends on are found and cut down to those it publishes,
 * and where its prebuilt bundle is looked for. Specifiers are parsed out of a text, resolved
 * against the importing file, walked into a map from project-relative path to content, and then
 * filtered; the walk test hands the walk's own map to the filter, so both must agree on the form
 * of the keys. Bundles go another way, from configuration and environment to an ordered list of
 * places.
 */
#include "pages/component_deps.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace vellora::test {
namespace {

using nlohmann::json;
using PcDepsStrings = std::vector<std::string>;

constexpr const char* kPcDepsDir = "frontend/pagecomponents/sales-card/";

// The keys of a file map.
PcDepsStrings PcDepsKeys(const pages::PageComponentFiles& files) {
  PcDepsStrings keys;
  for (const auto& [key, text] : files) keys.push_back(key);
  return keys;
}

TEST(PageComponentDepsTest, ImportSpecifiers) {
  // The result is not in text order: the require on the sixth line is listed after the import of
  // vue on the seventh, so requires are added once the imports are done. A default name followed
  // by a braced list is not a form the pattern takes, hence no ./missed.
  EXPECT_EQ(pages::ParseJSImportDependencies("import A from './a.vue'\n"
                                             "import {x, y} from \"../b\"\n"
                                             "import * as ns from '/c'\n"
                                             "import './side.css';\n"
                                             "import D, { e } from './missed'\n"
                                             "const r = require( './r.js' )\n"
                                             "import vue from 'vue'"),
            (PcDepsStrings{"./a.vue", "../b", "/c", "./side.css", "vue", "./r.js"}));
  EXPECT_EQ(pages::ParseCSSImportDependencies("@import './x.scss';\n@import url('./y.css');\n@import \"z\";"),
            (PcDepsStrings{"./x.scss", "z"}));
  // A .vue file: its first script's JavaScript, then every style block's CSS.
  const char* vue =
      "<template><div/></template>\n<script>import A from './A.vue'\nrequire('./r')</script>\n"
      "<script setup>import B from './B.vue'</script>\n"
      "<style lang=\"scss\">@import './s1.scss';</style><STYLE>@import \"./s2.css\";</STYLE>";
  // ./B.vue is absent because it stands in the second script. The style tag is matched in either
  // letter case.
  EXPECT_EQ(pages::ParsePageComponentDependencies(vue, ".vue"),
            (PcDepsStrings{"./A.vue", "./r", "./s1.scss", "./s2.css"}));
  EXPECT_EQ(pages::ParsePageComponentDependencies("@import './a'; import B from './b'", ".less"),
            (PcDepsStrings{"./a"}));
  // The import pattern has no word boundary: a CSS @import counts in a script too.
  EXPECT_EQ(pages::ParsePageComponentDependencies("@import './a'; import B from './b'", ""),
            (PcDepsStrings{"./a", "./b"}));
}

TEST(PageComponentDepsTest, Resolution) {
  TempDir root;
  root.Write("src/a.js", "");
  root.Write("src/a.vue", "");
  root.Write("src/styles.scss", "");
  root.Write("src/dir/index.ts", "");
  root.Write("src/dir/index.js", "");
  root.Write("src/utils/x.tsx", "");
  // The folder bears the very name that ./folder.vue asks for, so a check for mere existence would
  // stop here and never try the .js file written next.
  root.MakeDir("src/folder.vue");
  root.Write("src/folder.vue.js", "");
  // main.vue itself is never written: only the folder part of the importer's path matters to
  // resolution.
  const std::string importer = root.Path("src/main.vue");
  struct Case {
    const char* spec;
    std::string want;
  };
  const Case cases[] = {
      {"./a", root.Path("src/a.vue")},  // .vue comes before .js
      {"./a.js", root.Path("src/a.js")},
      {"./styles", root.Path("src/styles.scss")},
      {"./dir", root.Path("src/dir/index.js")},          // .js before .ts
      {"/utils/x", root.Path("src/utils/x.tsx")},        // "/" is the importer's own folder
      {"./folder.vue", root.Path("src/folder.vue.js")},  // a folder is passed over
      {"./missing", ""},
      {"../src/a.js", root.Path("src/a.js")},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pages::ResolvePageComponentDependency(c.spec, importer), c.want) << c.spec;
}

// The walk reads each reachable file once, whatever the cycles; the filter keeps the component's
// own safe files whose real path lies in its folder.
TEST(PageComponentDepsTest, WalkAndFilter) {
  TempProject project;
  const std::string dir = kPcDepsDir;
  project.Write(
      dir + "sales-card.vue",
      "<script>\nimport HelloWorld from './components/HelloWorld.vue'\nimport U from '../../shared/util.js'\n"
      "import T from './tokenStore'\nimport E from './local.env'\nimport C from "
      "'../../../vellora-cli.config.json'\n"
      "import L from './linked.js'\nimport logo from './logo.png'\nimport idx from './lib'\n</script>");
  // Opens a cycle: HelloWorld.vue leads to a.js, a.js to b.js, and b.js back to a.js and to the
  // main file. Without the visited set the walk would not end.
  project.Write(dir + "components/HelloWorld.vue", "<script>import A from '../a.js'</script>");
  project.Write(dir + "a.js", "import b from './b.js'");
  project.Write(dir + "b.js", "import a from './a.js'\nimport main from './sales-card.vue'");
  project.Write(dir + "tokenStore.js", "secret");
  project.Write(dir + "local.env", "X=1");
  project.Write(dir + "logo.png", "\x89PNG");
  project.Write(dir + "lib/index.js", "import x from 'lodash'");
  project.Write("frontend/shared/util.js", "shared");
  project.WriteConfig("{}");
  TempDir outside;
  outside.Write("private.js", "private");
  ASSERT_EQ(::symlink(outside.Path("private.js").c_str(), project.Path(dir + "linked.js").c_str()), 0);

  std::set<std::string> visited;
  pages::PageComponentFiles files;
  pages::CollectPageComponentDependency(project.Path(dir + "sales-card.vue"), project.path(), visited, files);
  // The walk itself leaves none of these out for its name or place: the configuration, the .env
  // file and the linked file are here, the last under the link's own path. Dropping them is the
  // filter's work.
  EXPECT_EQ(
      PcDepsKeys(files),
      (PcDepsStrings{
          "frontend/pagecomponents/sales-card/a.js", "frontend/pagecomponents/sales-card/b.js",
          "frontend/pagecomponents/sales-card/components/HelloWorld.vue",
          "frontend/pagecomponents/sales-card/lib/index.js", "frontend/pagecomponents/sales-card/linked.js",
          "frontend/pagecomponents/sales-card/local.env", "frontend/pagecomponents/sales-card/logo.png",
          "frontend/pagecomponents/sales-card/sales-card.vue",
          "frontend/pagecomponents/sales-card/tokenStore.js", "frontend/shared/util.js",
          "vellora-cli.config.json"}));
  EXPECT_EQ(visited.size(), files.size());
  EXPECT_EQ(files["frontend/pagecomponents/sales-card/logo.png"], "\x89PNG");

  // Six of the eleven remain. util.js and the configuration lie outside the folder, linked.js does
  // so by its real path, and local.env and tokenStore.js are dropped by name.
  pages::PageComponentFiles kept = pages::SafePageComponentDependencies(project.path(), "sales-card", files);
  EXPECT_EQ(PcDepsKeys(kept), (PcDepsStrings{"frontend/pagecomponents/sales-card/a.js",
                                             "frontend/pagecomponents/sales-card/b.js",
                                             "frontend/pagecomponents/sales-card/components/HelloWorld.vue",
                                             "frontend/pagecomponents/sales-card/lib/index.js",
                                             "frontend/pagecomponents/sales-card/logo.png",
                                             "frontend/pagecomponents/sales-card/sales-card.vue"}));
}

TEST(PageComponentDepsTest, FilterKeysAndSensitiveNames) {
  TempProject project;
  project.Write(std::string(kPcDepsDir) + "x.js", "x");
  project.Write(std::string(kPcDepsDir) + "y.js", "y");
  // Keys are normalised before they are compared: the leading ./ goes and backslashes become
  // slashes, and the result carries the cleaned keys. The folder must match as a whole and in the
  // same letter case, or sales-card-2 would pass as a continuation of sales-card.
  pages::PageComponentFiles files = {
      {"./frontend/pagecomponents/sales-card/x.js", "x"},
      {"frontend\\pagecomponents\\sales-card\\y.js", "y"},
      {"frontend/pagecomponents/sales-card-2/x.js", "other component"},
      {"Frontend/pagecomponents/sales-card/x.js", "case differs"},
  };
  EXPECT_EQ(
      PcDepsKeys(pages::SafePageComponentDependencies(project.path(), "sales-card", files)),
      (PcDepsStrings{"frontend/pagecomponents/sales-card/x.js", "frontend/pagecomponents/sales-card/y.js"}));
  for (const char* unsafe : {"a/VELLORA-CLI.CONFIG.JSON", "a\\vellora-cli.config.js", "a/.env", "a/prod.ENV",
                             "a/MyToken/x.js", "a/SECRETS.js"}) {
    EXPECT_TRUE(pages::IsUnsafePageComponentDependency(unsafe)) << unsafe;
  }
  // Near misses that must stay publishable: .env counts only at the end of the path, the
  // configuration's name only when it is whole, and token only as an unbroken run of letters.
  for (const char* safe : {"a/env.js", "a/.envrc", "a/vellora-cli.config.json.bak", "a/tok-en.js"}) {
    EXPECT_FALSE(pages::IsUnsafePageComponentDependency(safe)) << safe;
  }
}

TEST(PageComponentDepsTest, BundleCandidatesAndChoice) {
  TempProject project;
  const std::string p = project.path();
  const std::string c = p + "/frontend/pagecomponents/sales-card";
  // A blank value adds no place, and an absolute path is cleaned and added once, so
  // /abs/../abs/b.js gives /abs/b.js. A relative path is tried under the project first and then
  // under the component's folder, which makes two places of build/x.umd.js.
  const json config = {{"bundlePath", "build/x.umd.js"},
                       {"prebuiltBundlePath", " "},
                       {"prebuiltBundle", "/abs/../abs/b.js"},
                       {"jsBundlePath", "frontend/build/component-sales-card.umd.js"}};
  const json env = {{"pagecomponentBundlePath", nullptr}, {"prebuiltBundlePath", "<nil>"}};
  const PcDepsStrings want = {
      p + "/build/x.umd.js",
      c + "/build/x.umd.js",
      "/abs/b.js",
      p + "/frontend/build/component-sales-card.umd.js",  // configured: keeps this place
      c + "/frontend/build/component-sales-card.umd.js",
      p + "/frontend/build/component-sales-card.umd.min.js",
      c + "/build/component-sales-card.umd.min.js",
      c + "/build/component-sales-card.umd.js",
      c + "/build/sales-card.umd.min.js",
      c + "/build/sales-card.umd.js",
  };
  // Ten places: five from the configuration, then five of the six default ones, since the sixth
  // was already listed and a duplicate keeps its first position.
  EXPECT_EQ(
      pages::PageComponentPrebuiltBundleCandidates(p, "sales-card", config, env, "component-sales-card"),
      want);

  // A folder in the first place is passed over; the first existing file wins.
  project.MakeDir("build/x.umd.js");
  // Written before the file that must win, so the choice has to come from the list: this is the
  // tenth place and the next one the eighth.
  project.Write("frontend/pagecomponents/sales-card/build/sales-card.umd.js", "umd");
  project.Write("frontend/pagecomponents/sales-card/build/component-sales-card.umd.js", "umd");
  pages::ComponentBundle bundle =
      pages::PageComponentPrebuiltBundlePath(p, "sales-card", config, env, "component-sales-card");
  EXPECT_EQ(bundle.path, c + "/build/component-sales-card.umd.js");
  EXPECT_EQ(bundle.candidates, want);

  // The environment's places come after the configuration's.
  EXPECT_EQ(pages::PageComponentPrebuiltBundleCandidates(p, "s", json::object(),
                                                         {{"pagecomponentBundlePath", "/e.js"}}, "el")[0],
            "/e.js");

  // Only paths inside the project are shortened. The last one begins with the root's text but
  // leads out again, so it stays as it is, not even cleaned.
  EXPECT_EQ(pages::SlashRelList(p, {"", p + "/frontend/a.js", "/elsewhere/b.js", p, p + "/../x"}),
            (PcDepsStrings{"", "frontend/a.js", "/elsewhere/b.js", ".", p + "/../x"}));
}

}  // namespace
}  // namespace vellora::test
