/*
 * Checks the library below the commands without running the program: loading the registry, joining
 * project paths and finding the client scripts. Loading does not throw for a bad registry but
 * returns the error as an exception pointer next to a usable registry, while the path functions
 * throw. Two small helpers turn both forms into plain text, with an empty text for success, so
 * that the tables can hold the expected messages. Each case gets real files and links in a
 * temporary folder.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/error.h"
#include "projectlayout/projectlayout.h"
#include "support/temp_dir.h"

namespace vellora::test {
namespace {

using projectlayout::Load;
using projectlayout::SafePath;

// The message of what `f` throws, or "" when it returns.
template <class F>
std::string Thrown(F f) {
  try {
    f();
  } catch (const std::exception& e) {
    // Only the standard exception types are turned into text; anything else passes through and
    // fails the test.
    return e.what();
  }
  return "";
}

// Gives the message of a stored error. The null check is needed because rethrowing a null
// exception pointer is not allowed; null here means success and gives "".
std::string ErrorText(const std::exception_ptr& error) {
  return Thrown([&] {
    if (error) std::rethrow_exception(error);
  });
}

// A valid registry with the given extra entries; "%s" texts are spliced in as written.
std::string Registry(const std::string& reference = "references", const std::string& entries = "") {
  // `entries` goes right behind a closing brace, so a text that is not empty has to begin with a
  // comma. Called without arguments, it makes the smallest accepted registry, with a single entry.
  return R"({"schemaVersion": "vellora-project-layout/v2", "referenceMaterials": ")" + reference +
         R"(", "rootEntries": [{"name": "references", "kind": "directory", "role": "r", "tracking": "tracked"})" +
         entries + "]}";
}

TEST(RegistryLoadTest, RefusesEachFaultWithItsMessage) {
  struct Case {
    std::string name;
    std::string file;
    std::string error;  // "" for an accepted file
  };
  // Several cases break more than one rule and so fix the order of the checks. The file with the
  // wrong schema has no entries either, but the schema is named. The entry ".git" has no role or
  // tracking, but its name is refused first. Root names that differ only in case are duplicates,
  // and the message uses the later spelling, yet the reference folder has to match its entry
  // exactly: "References" does not find "references".
  const std::vector<Case> cases = {
      {"valid", Registry(), ""},
      {"trailing white space", Registry() + " \n\t\r\n", ""},
      {"key case ignored",
       R"({"SchemaVERSION": "vellora-project-layout/v2", "referencematerials": "references",
          "ROOTENTRIES": [{"NAME": "references", "Kind": "directory", "role": "r", "tracking": "tracked"}]})",
       ""},
      {"reference below the shared folder", Registry("references/manuals"), ""},
      {"empty file", "", "invalid layout registry: unexpected end of JSON input"},
      {"malformed", "{\"schemaVersion\": }",
       "invalid layout registry: invalid character '}' looking for beginning of value"},
      {"unknown top key", R"({"schemaVersion": "vellora-project-layout/v2", "extra": 1})",
       "invalid layout registry: unknown field \"extra\""},
      {"unknown entry key", Registry("references", R"(, {"name": "x", "owner": "me"})"),
       "invalid layout registry: unknown field \"owner\""},
      {"wrong top type", R"({"schemaVersion": 2})",
       "invalid layout registry: Registry.schemaVersion: expected a string, found a number"},
      {"wrong entry type", Registry("references", R"(, {"name": "x", "required": "yes"})"),
       "invalid layout registry: Entry.rootEntries.required: expected a boolean, found a string"},
      {"not an object", "[]", "invalid layout registry: expected a JSON object, found an array"},
      {"two objects", Registry() + "{}", "layout registry must contain one JSON object"},
      {"object then garbage", Registry() + " x", "layout registry must contain one JSON object"},
      {"null then object", "null{}", "layout registry must contain one JSON object"},
      {"wrong schema", R"({"schemaVersion": "vellora-project-layout/v1"})",
       "unsupported project layout schema"},
      {"unsafe reference", Registry("../elsewhere"),
       "invalid referenceMaterials: unsafe project-relative path"},
      {"name with slash", Registry("references", R"(, {"name": "docs/api", "kind": "directory", "role": "r",
          "tracking": "tracked"})"),
       "root entry must be one name; .git is reserved"},
      {"name .git", Registry("references", R"(, {"name": ".git", "kind": "directory"})"),
       "root entry must be one name; .git is reserved"},
      {"name with colon", Registry("references", R"(, {"name": "a:b", "kind": "file"})"),
       "invalid root entry name"},
      {"empty name", Registry("references", R"(, {"name": ""})"), "invalid root entry name"},
      {"duplicate without case",
       Registry("references", R"(, {"name": "Docs", "kind": "directory", "role": "r",
          "tracking": "tracked"}, {"name": "docs", "kind": "directory", "role": "r", "tracking": "tracked"})"),
       "duplicate root entry: docs"},
      {"bad kind",
       Registry("references", R"(, {"name": "x", "kind": "folder", "role": "r", "tracking": "local"})"),
       "invalid root entry kind, role, or tracking: x"},
      {"blank role",
       Registry("references", R"(, {"name": "x", "kind": "file", "role": " ", "tracking": "local"})"),
       "invalid root entry kind, role, or tracking: x"},
      {"reference case differs", Registry("References/manuals"),
       "referenceMaterials must belong to a registered shared directory"},
      {"reference in a local folder",
       R"({"schemaVersion": "vellora-project-layout/v2", "referenceMaterials": "captures/x", "rootEntries": [
          {"name": "captures", "kind": "directory", "role": "r", "tracking": "local"}]})",
       "referenceMaterials must belong to a registered shared directory"},
  };
  for (const Case& c : cases) {
    TempProject project;
    project.Write("docs/project-layout.json", c.file);
    projectlayout::Loaded loaded = Load(project.path());
    // True for broken content as well: the file exists and was read, and what is wrong with it is
    // told by the error alone.
    EXPECT_TRUE(loaded.registered) << c.name;
    EXPECT_EQ(ErrorText(loaded.error), c.error) << c.name;
    if (c.error.empty()) {
      // Sizes tell the two registries apart: 1 entry comes from the file, 25 from the built-in
      // default. A caller that ignores the error would therefore work with the default and not
      // with an empty registry.
      EXPECT_EQ(loaded.registry.entries.size(), 1u) << c.name;
    } else {
      EXPECT_EQ(loaded.registry.entries.size(), 25u) << c.name << ": the default registry on failure";
    }
  }
}

// Separates the outcomes that leave `registered` false. An absent file has no error and gives the
// default registry, while a file that cannot be read, or a project that is not there, has an
// error.
TEST(RegistryLoadTest, AbsentOrUnreadableFile) {
  TempProject project;
  projectlayout::Loaded absent = Load(project.path());
  EXPECT_FALSE(absent.registered);
  EXPECT_FALSE(absent.error);
  EXPECT_EQ(absent.registry.entries.size(), 25u);

  // Making a folder at the registry's path gives something that exists but cannot be read as a
  // file.
  project.MakeDir("docs/project-layout.json");
  projectlayout::Loaded folder = Load(project.path());
  EXPECT_FALSE(folder.registered) << "a registry that cannot be read is not registered";
  EXPECT_NE(ErrorText(folder.error), "");

  projectlayout::Loaded missing = Load(project.Path("no-such-project"));
  EXPECT_FALSE(missing.registered);
  EXPECT_NE(ErrorText(missing.error), "") << "a missing project is an error, not an absent registry";
}

// A path is refused for its form or for where its existing part leads. A target that does not
// exist yet is fine, as callers may be about to create it.
TEST(SafePathTest, JoinsInsideAndRefusesEscapes) {
  TempDir outside;
  TempProject project;
  project.MakeDir("inner");
  // Three links for the three outcomes: one leads out of the project, one stays inside it and one
  // has no target.
  ASSERT_EQ(::symlink(outside.path().c_str(), project.Path("out-link").c_str()), 0);
  ASSERT_EQ(::symlink(project.Path("inner").c_str(), project.Path("in-link").c_str()), 0);
  ASSERT_EQ(::symlink(project.Path("gone").c_str(), project.Path("dangling").c_str()), 0);
  struct Case {
    std::string rel;
    std::string error;  // "" when the joined path is expected
  };
  // In "out-link/new/file" the last two parts do not exist, but the link before them does and
  // decides the matter. For "dangling/x" the message names the link, the part that cannot be
  // resolved. The text with a NUL byte is built with its length of 3, since it would otherwise end
  // after "a".
  const std::vector<Case> cases = {
      {"backend/classes/A.java", ""},
      {"in-link/deeper/file.txt", ""},
      {"in-link", ""},
      {"", "unsafe project-relative path"},
      {"../x", "unsafe project-relative path"},
      {"a/../b", "unsafe project-relative path"},
      {"./a", "unsafe project-relative path"},
      {"a//b", "unsafe project-relative path"},
      {"a/", "unsafe project-relative path"},
      {"/etc/passwd", "unsafe project-relative path"},
      {"a\\b", "unsafe project-relative path"},
      {"c:x", "unsafe project-relative path"},
      {std::string("a\0b", 3), "unsafe project-relative path"},
      {"a\nb", "unsafe project-relative path"},
      {"out-link", "project path escapes through symlink"},
      {"out-link/new/file", "project path escapes through symlink"},
      {"dangling/x",
       "unresolvable project path: realpath " + project.Path("dangling") + ": no such file or directory"},
  };
  for (const Case& c : cases) {
    std::string got;
    // `got` is set only when the call returns, so it is read only for the cases that expect no
    // error.
    std::string error = Thrown([&] { got = SafePath(project.path(), c.rel); });
    EXPECT_EQ(error, c.error) << c.rel;
    if (c.error.empty()) {
      EXPECT_EQ(got, project.path() + "/" + c.rel) << "the joined path, not the resolved one";
    }
  }
  EXPECT_NE(Thrown([&] { SafePath(project.Path("missing"), "a"); }), "") << "a missing project fails";
}

TEST(ScriptPathTest, LocatesClientScripts) {
  TempProject plain;
  // The default is returned although the folder does not exist in this project; a missing script
  // folder is no error.
  EXPECT_EQ(projectlayout::ScriptRoot(plain.path()), "frontend/scripts") << "no registry: no frontend check";
  EXPECT_EQ(projectlayout::ScriptPath(plain.path(), "Account/onLoad.js"),
            plain.path() + "/frontend/scripts/Account/onLoad.js");
  // A selector needs exactly one slash; these have none and two.
  for (std::string selector : {"Account", "a/b/c"}) {
    EXPECT_EQ(Thrown([&] { projectlayout::ScriptPath(plain.path(), selector); }),
              "script selector must be <object>/<name>")
        << selector;
  }
  // One slash, so the form of the selector passes, but the object part is empty and the path check
  // refuses the result.
  EXPECT_EQ(Thrown([&] { projectlayout::ScriptPath(plain.path(), "/onLoad.js"); }),
            "unsafe project-relative path");

  TempProject file_root;
  // Unlike a missing folder, a file in its place is an error.
  file_root.Write("frontend/scripts", "not a folder");
  EXPECT_EQ(Thrown([&] { projectlayout::ScriptRoot(file_root.path()); }),
            "frontend/scripts must be a directory");

  TempProject no_frontend;
  // This registry is valid but lists only references. Once a registry exists, frontend has to be
  // in it, whereas the project without one above got the default.
  no_frontend.Write("docs/project-layout.json", Registry());
  EXPECT_EQ(Thrown([&] { projectlayout::ScriptRoot(no_frontend.path()); }),
            "frontend must be registered as a shared source directory");

  TempProject invalid;
  // The message is the one that loading gives for a wrong schema: the error of the load is passed
  // on and the default registry is not used in its place.
  invalid.Write("docs/project-layout.json", "{}");
  EXPECT_EQ(Thrown([&] { projectlayout::ScriptRoot(invalid.path()); }), "unsupported project layout schema");
}

}  // namespace
}  // namespace vellora::test
