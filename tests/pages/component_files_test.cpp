/*
 * Checks how page component names and ids are derived and what the create command writes. The name
 * functions are tested from tables alone; the id functions pick their key from the project's
 * configuration file, so each case gets a project of its own. The create tests run the command
 * line in a fresh folder and look at the exit status, the error text and the files, and the
 * scaffold is read back through the parser for main files.
 */
#include "pages/component_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <string>

#include "jsonx/jsonx.h"
#include "pages/component_vue.h"
#include "support/cli.h"
#include "support/temp_dir.h"

namespace vellora::test {
namespace {

using nlohmann::json;

TEST(PageComponentNamesTest, SuggestedFolderNames) {
  struct Case {
    const char* in;
    const char* want;
  };
  // A result without an inner dash gets vl- in front: card becomes vl-card, and 123 turns into
  // dashes only, is trimmed to nothing and leaves vl- alone. A run of blanks makes one dash, while
  // é and the underscore in Café_Bar make one each. In myHTTPServer the only dash goes between y
  // and H, the one place where a capital follows a small letter.
  const Case cases[] = {
      {"SalesCard", "sales-card"},
      {"sales_card", "sales-card"},
      {"card", "vl-card"},
      {"123", "vl-"},
      {"", "vl-"},
      {"ABCd", "vl-abcd"},  // no lower-case letter before a capital: no dash
      {"myHTTPServer", "my-httpserver"},
      {"a1B", "a--b"},  // a digit before a capital gets a dash, then the digit becomes one
      {"--Sales  Card--", "sales-card"},
      {" sales card ", "sales-card"},  // not trimmed here: the blanks become dashes and are trimmed
      {"Café_Bar", "caf--bar"},
      {"x\xff-y", "x--y"},  // a byte of broken UTF-8 is outside a-z like any other
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(pages::SuggestPageComponentName(c.in), c.want);
  }
}

TEST(PageComponentNamesTest, ComparisonToken) {
  struct Case {
    const char* in;
    const char* want;
  };
  // componentcomponent loses one at the front and one at the end and so comes out empty. Letter
  // case and separators do not count, so Component-Sales_Card comes down to salescard.
  const Case tokens[] = {
      {"Component-Sales_Card", "salescard"},
      {"component", ""},
      {"componentcomponent", ""},
      {"component-x-component", "x"},
      {"Sales Card 2", "salescard2"},
      {"x-component-component", "xcomponent"},  // one trailing "component" only
  };
  for (const Case& c : tokens) EXPECT_EQ(pages::NormalizePageComponentToken(c.in), c.want) << c.in;
}

TEST(PageComponentNamesTest, PlainNames) {
  // Three dots are an ordinary folder name; only one or two dots have a meaning in a path.
  for (const char* plain : {"sales-card", "a.b", "..."})
    EXPECT_TRUE(pages::IsPlainPageComponentName(plain)) << plain;
  for (const char* other : {"", " ", ".", "..", "a/b", "a\\b", "/abs"}) {
    EXPECT_FALSE(pages::IsPlainPageComponentName(other)) << other;
  }
}

// The environment id key comes from the raw configuration file's use.
TEST(PageComponentConfigIDTest, StoredPerEnvironment) {
  struct Case {
    const char* name;
    const char* config_file;  // nullptr: none
    json component_config;
    std::string read;  // PageComponentConfigID before storing
    json stored;       // the object after storing "N1"
  };
  // A trimmed use of dev makes the key devid; it is read first, with id as the fallback when it is
  // blank or "<nil>". Storing then writes devid and removes the plain id. With no usable
  // configuration the plain id is both read and written, and a devid already there is neither used
  // nor touched. The long integer lies above 2^53, where a double could no longer keep every
  // digit.
  const Case cases[] = {
      {"dev with plain id",
       R"({"use":" dev ","dev":{}})",
       {{"id", 7}, {"x", 1}},
       "7",
       {{"devid", "N1"}, {"x", 1}}},
      {"dev id wins", R"({"use":"dev"})", {{"id", "7"}, {"devid", " 9 "}}, "9", {{"devid", "N1"}}},
      {"blank devid falls back",
       R"({"use":"dev"})",
       {{"id", "7"}, {"devid", "<nil>"}},
       "7",
       {{"devid", "N1"}}},
      {"no configuration", nullptr, {{"id", "7"}, {"devid", "9"}}, "7", {{"id", "N1"}, {"devid", "9"}}},
      {"blank use", R"({"use":"  "})", {{"devid", "9"}}, "", {{"id", "N1"}, {"devid", "9"}}},
      {"unreadable configuration", "{not json", json::object(), "", {{"id", "N1"}}},
      {"integer id keeps its digits",
       nullptr,
       {{"id", 12345678901234567}},
       "12345678901234567",
       {{"id", "N1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempProject project;
    if (c.config_file != nullptr) project.WriteConfig(c.config_file);
    EXPECT_EQ(pages::PageComponentConfigID(project.path(), c.component_config), c.read);
    // Storing changes the object in place, so it works on a copy and the table stays as written.
    json config = c.component_config;
    pages::SetPageComponentConfigID(project.path(), config, "N1");
    EXPECT_EQ(config, c.stored);
  }
}

TEST(PageComponentCreateTest, WritesTheScaffold) {
  TempDir cwd;
  CliResult r = RunCli({"create", "pagecomponent", " SalesCard "}, cwd.path());
  ASSERT_EQ(r.status, 0) << r;
  const std::string dir = cwd.Path("frontend/pagecomponents/sales-card");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Created pagecomponent: " + dir + "\n");
  EXPECT_EQ(cwd.Names("frontend/pagecomponents/sales-card"),
            (std::vector<std::string>{"components", "config.json", "sales-card.vue"}));
  // Compared as whole text, so the sorted keys, the two-space indent and the last newline are all
  // fixed.
  EXPECT_EQ(cwd.Read("frontend/pagecomponents/sales-card/config.json"),
            "{\n  \"compDesc\": \"Component description information\",\n  \"compName\": \"sales-card\",\n"
            "  \"component\": \"component-sales-card\",\n  \"loadModel\": \"lazy\"\n}\n");
  EXPECT_EQ(cwd.Mode("frontend/pagecomponents/sales-card/sales-card.vue"), 0644u);
  EXPECT_EQ(cwd.Mode("frontend/pagecomponents/sales-card/components"), 0755u);

  // The main file's data() is one the reader understands, and it imports the sub-component.
  const std::string main = cwd.Read("frontend/pagecomponents/sales-card/sales-card.vue");
  EXPECT_EQ(pages::ParsePageComponentVueData(main), (json{{"componentInfo",
                                                           {{"component", "component-sales-card"},
                                                            {"compName", "sales-card"},
                                                            {"compDesc", "请填写组件功能描述"},
                                                            {"loadModel", "lazy"}}}}));
  EXPECT_NE(main.find("<HelloWorld />"), std::string::npos);
  EXPECT_NE(main.find("class=\"vl-container\""), std::string::npos);
  const std::string hello = cwd.Read("frontend/pagecomponents/sales-card/components/HelloWorld.vue");
  EXPECT_NE(hello.find("Hello world"), std::string::npos);
  EXPECT_NE(hello.find("lang=\"scss\""), std::string::npos);
}

TEST(PageComponentCreateTest, DigitsOnlyAndModuleAliases) {
  TempDir cwd;
  ASSERT_EQ(RunCli({"create", "plugin", "2024"}, cwd.path()).status, 0);
  // 2024 has no letter, so the name shrinks to vl- and the component is called component-vl-. The
  // words plugin and plugins reach the same create as pagecomponent.
  EXPECT_EQ(jsonx::ReadObjectFile(cwd.Path("frontend/pagecomponents/vl-/config.json"))["component"],
            "component-vl-");
  ASSERT_EQ(RunCli({"create", "plugins", "card"}, cwd.path()).status, 0);
  EXPECT_TRUE(cwd.Exists("frontend/pagecomponents/vl-card/vl-card.vue"));
}

// Create never overwrites: any of its three files existing stops it before anything is written.
TEST(PageComponentCreateTest, RefusesExistingFilesAndBlankNames) {
  for (const char* existing : {"sales-card.vue", "components/HelloWorld.vue", "config.json"}) {
    SCOPED_TRACE(existing);
    TempDir cwd;
    const std::string path = cwd.Write(std::string("frontend/pagecomponents/sales-card/") + existing, "mine");
    CliResult r = RunCli({"create", "pagecomponent", "SalesCard"}, cwd.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(path + " already exists; create never overwrites an existing resource"),
              std::string::npos)
        << r;
    EXPECT_EQ(cwd.Read(std::string("frontend/pagecomponents/sales-card/") + existing), "mine");
    // Still the one entry it began with: the three files are looked at before the first is
    // written, so a clash on config.json leaves no half-made scaffold.
    EXPECT_EQ(cwd.Names("frontend/pagecomponents/sales-card").size(), 1u);
  }
  for (std::vector<std::string> words : {std::vector<std::string>{"create", "pagecomponent"},
                                         std::vector<std::string>{"create", "pagecomponent", "  "}}) {
    TempDir cwd;
    CliResult r = RunCli(words, cwd.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("vellora create pagecomponent <name>"), std::string::npos) << r;
    EXPECT_TRUE(cwd.Names().empty());
  }
}

// A link in the project that leads out of it is not followed.
TEST(PageComponentCreateTest, RefusesAFolderLinkedOutOfTheProject) {
  TempDir cwd;
  TempDir outside;
  // frontend is a real folder and only pagecomponents is a link, so the escape is found on a
  // middle part of the path to write to, not at its end.
  cwd.MakeDir("frontend");
  ASSERT_EQ(::symlink(outside.path().c_str(), cwd.Path("frontend/pagecomponents").c_str()), 0);
  CliResult r = RunCli({"create", "pagecomponent", "card"}, cwd.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("project path escapes through symlink"), std::string::npos) << r;
  EXPECT_TRUE(outside.Names().empty());
}

}  // namespace
}  // namespace vellora::test
