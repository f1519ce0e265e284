/*
 * Checks how slash-separated paths are cleaned, joined, split, and made relative or absolute,
 * mostly by Go's rules. The expected results follow from the argument strings alone, with the
 * working directory passed in, so the rows need no real folders. Cleaning comes first because the
 * join, directory, relative and absolute results build on it, whereas splitting keeps the input's
 * spelling.
 */
#include "base/paths.h"

#include <gtest/gtest.h>

#include "base/error.h"

namespace vellora::base {
namespace {

// A ".." removes the element before it. With nothing left to remove, it is dropped after a root
// but kept in a relative path. In abc/def/../../../ghi/jkl/../../../mno the first three leave
// "..", ghi and jkl are then removed, one more ".." stays, and the result is ../../mno. Names such
// as "..b" and "c.." are ordinary elements.
TEST(PathsTest, CleanPathFollowsGo) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", "."},
      {"abc", "abc"},
      {"a/b/c", "a/b/c"},
      {".", "."},
      {"..", ".."},
      {"../../abc", "../../abc"},
      {"/", "/"},
      {"abc/", "abc"},
      {"./", "."},
      {"../", ".."},
      {"/abc/", "/abc"},
      {"abc//def//ghi", "abc/def/ghi"},
      {"//abc", "/abc"},
      {"///abc//", "/abc"},
      {"abc/./def", "abc/def"},
      {"/./abc/def", "/abc/def"},
      {"abc/.", "abc"},
      {"abc/def/ghi/../jkl", "abc/def/jkl"},
      {"abc/def/../ghi/../jkl", "abc/jkl"},
      {"abc/def/../..", "."},
      {"/abc/def/../..", "/"},
      {"abc/def/../../..", ".."},
      {"/abc/def/../../..", "/"},
      {"abc/def/../../../ghi/jkl/../../../mno", "../../mno"},
      {"abc//./../def", "def"},
      {"abc/../../././../def", "../../def"},
      {"/..", "/"},
      {"a/..b/c..", "a/..b/c.."},
  };
  for (const auto& [input, want] : cases) EXPECT_EQ(CleanPath(input), want) << "CleanPath(" << input << ")";
}

// Empty elements are dropped before joining, so they add no slash, and the joined text is then
// cleaned: "/a" with "../../b" becomes /a/../../b, then /b. When nothing is left the result is
// empty, not the "." that CleanPath gives for empty input.
TEST(PathsTest, JoinPathIgnoresEmptyAndDoesNotResetOnAbsolute) {
  struct Case {
    std::vector<std::string_view> elements;
    std::string_view want;
  };
  const Case cases[] = {
      {{}, ""},
      {{""}, ""},
      {{"", ""}, ""},
      {{"/"}, "/"},
      {{"a", "b"}, "a/b"},
      {{"a", ""}, "a"},
      {{"", "b"}, "b"},
      {{"a", "", "b"}, "a/b"},
      {{"/", "a"}, "/a"},
      {{"/", ""}, "/"},
      {{"a", "/b"}, "a/b"},
      {{"/a", "/b"}, "/a/b"},
      {{"a/", "b"}, "a/b"},
      {{"//", "a"}, "/a"},
      {{"/a", "../../b"}, "/b"},
      {{"a", "../../b"}, "../b"},
  };
  for (const auto& c : cases) {
    std::string name;
    // Brackets keep element boundaries visible in a failure message, so an empty element shows as
    // [].
    for (auto e : c.elements) name += "[" + std::string(e) + "]";
    EXPECT_EQ(JoinPath(c.elements), c.want) << name;
  }
  // One call mixes a std::string, a literal and a string_view, so the variadic form has to accept
  // all three.
  EXPECT_EQ(JoinPaths(std::string("root"), "sub", std::string_view("f.txt")), "root/sub/f.txt");
}

// PathBase ignores trailing slashes but SplitPath does not: "x/" has base x and an empty file
// part. The two split parts put back together always spell the input, while PathDir cleans its
// result, turning a//b/ into a/b. The extension runs from the last dot after the final slash, so
// a.b/c has none and .env is all extension.
TEST(PathsTest, BaseDirExtSplitFollowGo) {
  struct Case {
    std::string_view path, base, dir, ext, split_dir, split_file;
  };
  const Case cases[] = {
      {"", ".", ".", "", "", ""},
      {".", ".", ".", ".", "", "."},
      {"/.", ".", "/", ".", "/", "."},
      {"/", "/", "/", "", "/", ""},
      {"////", "/", "/", "", "////", ""},
      {"/foo", "foo", "/", "", "/", "foo"},
      {"x/", "x", "x", "", "x/", ""},
      {"abc", "abc", ".", "", "", "abc"},
      {"abc/def", "def", "abc", "", "abc/", "def"},
      {"a/b/.x", ".x", "a/b", ".x", "a/b/", ".x"},
      {"a/b/c.", "c.", "a/b", ".", "a/b/", "c."},
      {"a/b/c.x", "c.x", "a/b", ".x", "a/b/", "c.x"},
      {"path.pb.go", "path.pb.go", ".", ".go", "", "path.pb.go"},
      {".env", ".env", ".", ".env", "", ".env"},
      {"a.b/c", "c", "a.b", "", "a.b/", "c"},
      {"a.dir/", "a.dir", "a.dir", "", "a.dir/", ""},
      {"a//b/", "b", "a/b", "", "a//b/", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PathBase(c.path), c.base) << "PathBase(" << c.path << ")";
    EXPECT_EQ(PathDir(c.path), c.dir) << "PathDir(" << c.path << ")";
    EXPECT_EQ(PathExt(c.path), c.ext) << "PathExt(" << c.path << ")";
    auto [dir, file] = SplitPath(c.path);
    EXPECT_EQ(dir, c.split_dir) << "SplitPath(" << c.path << ")";
    EXPECT_EQ(file, c.split_file) << "SplitPath(" << c.path << ")";
  }
  EXPECT_TRUE(IsAbsPath("/a"));
  EXPECT_FALSE(IsAbsPath("a/b"));
  EXPECT_FALSE(IsAbsPath(""));
}

// Both paths are compared in cleaned form, by whole elements. Shared leading elements drop out,
// each remaining base element becomes a "..", and the rest of the target follows: a/b/c to a/c/d
// shares a, giving ../../c/d. It fails when just one path is absolute, or when the base keeps a
// ".." the target does not share, because the folder to step back into has no known name.
TEST(PathsTest, RelPathFollowsGo) {
  struct Case {
    std::string_view base, target, want;  // want "" means an error
  };
  const Case cases[] = {
      {"a/b", "a/b", "."},
      {"a/b/.", "a/b", "."},
      {"./a/b", "a/b", "."},
      {"ab/cd", "ab/cde", "../cde"},
      {"ab/cd", "ab/c", "../c"},
      {"a/b", "a/b/c/d", "c/d"},
      {"a/b", "a/b/../c", "../c"},
      {"a/b/../c", "a/b", "../b"},
      {"a/b/c", "a/c/d", "../../c/d"},
      {"a/b", "c/d", "../../c/d"},
      {"a/b/c/d/", "a/b", "../.."},
      {"../../a/b", "../../a/b/c/d", "c/d"},
      {"/a/b", "/a/b/c/d", "c/d"},
      {"/a/b/c", "/a/c/d", "../../c/d"},
      {"/a/b/c/d/", "/a/b/", "../.."},
      {"/../../a/b", "/../../a/b/c/d", "c/d"},
      {"/", "/a", "a"},
      {"/a", "/", ".."},
      {".", "a/b", "a/b"},
      {".", "..", ".."},
      {"a", ".", "../."},
      {"..", ".", ""},
      {"..", "a", ""},
      {"../..", "..", ""},
      {"a", "/a", ""},
      {"/a", "a", ""},
  };
  for (const auto& c : cases) {
    std::string name = "RelPath(" + std::string(c.base) + ", " + std::string(c.target) + ")";
    if (c.want.empty()) {
      try {
        RelPath(c.base, c.target);
        // Reached only if RelPath returned normally. This records a failure and lets the remaining
        // rows run.
        ADD_FAILURE() << name << " did not fail";
      } catch (const Error& e) {
        // The message names the target before the base, the reverse of the argument order: base
        // ".." with target "a" reads "Rel: can't make a relative to ..".
        EXPECT_EQ(std::string(e.what()),
                  "Rel: can't make " + std::string(c.target) + " relative to " + std::string(c.base))
            << name;
      }
    } else {
      EXPECT_EQ(RelPath(c.base, c.target), c.want) << name;
    }
  }
}

TEST(PathsTest, AbsPathJoinsRelativePathsToTheWorkingDirectory) {
  struct Case {
    std::string_view path, cwd, want;
  };
  // An absolute path ignores cwd but is still cleaned, and an empty path yields the cleaned cwd.
  // Climbing stops at the root: "../.." from /a gives "/".
  const Case cases[] = {
      {"a/../b", "/home/u", "/home/u/b"},
      {"/x/./y/", "/cwd", "/x/y"},
      {"", "/cwd/", "/cwd"},
      {"../..", "/a", "/"},
      {"./f.txt", "/w", "/w/f.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(AbsPath(c.path, c.cwd), c.want) << "AbsPath(" << c.path << ")";
}

// A relative path is read against the run's folder; an absolute one, or any path in a run with
// no folder of its own, keeps the spelling it was typed in.
TEST(PathsTest, PathFromCwdReadsRelativePathsAgainstTheRunsFolder) {
  struct Case {
    std::string_view path, cwd, want;
  };
  // Unlike AbsPath, which turns /x/./y/ into /x/y, this leaves an absolute path untouched. Only
  // the joined form is cleaned, so proj/../p under /w becomes /w/p.
  const Case cases[] = {
      {"proj/../p", "/w", "/w/p"},
      {".", "/w/", "/w"},
      {"/x/./y/", "/w", "/x/./y/"},
      {"proj/./p", "", "proj/./p"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PathFromCwd(c.path, c.cwd), c.want) << "PathFromCwd(" << c.path << ", " << c.cwd << ")";
  }
}

}  // namespace
}  // namespace vellora::base
