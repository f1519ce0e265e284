// The evidence tree's path rules: manifest path, evidence files, contract paths, finding and
// resolving listed files, artifact types, shell quoting and file-name slugs.
#include "livereplay/contract/command_line.h"
#include "livereplay/contract/layout.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "support/temp_dir.h"

namespace vellora::test {
namespace {

using livereplay::contract::StringList;

// The argument is trimmed, one leading "@" is dropped, and a relative rest is joined to the
// project and cleaned, so "out/./m.json" gives "/p/out/m.json". An absolute path is returned
// uncleaned: "/abs//x/../m.json" keeps its double slash and "..". A blank argument picks the
// default manifest, but a bare "@" is not blank and yields the project folder itself.
TEST(LiveReplayLayout, ManifestPath) {
  struct Case {
    const char* project;
    const char* arg;
    const char* want;
  } cases[] = {
      {"/p", "  ", "/p/outputs/setup-svc-live-replay/manifest.json"},
      {"/p", "@out/m.json", "/p/out/m.json"},
      {"/p", "out/./m.json", "/p/out/m.json"},
      {"/p", "../m.json", "/m.json"},
      {"/p", "@", "/p"},
      {"/p", " /abs//x/../m.json ", "/abs//x/../m.json"},
      {"/p", "@/abs/m.json", "/abs/m.json"},
      {".", "m.json", "m.json"},
      // A relative project: the path its own commands print is taken as it is, anything else
      // stays under the project.
      {"p", "", "p/outputs/setup-svc-live-replay/manifest.json"},
      {"p", "p/outputs/setup-svc-live-replay/manifest.json", "p/outputs/setup-svc-live-replay/manifest.json"},
      {"./p", "@p/out/m.json", "p/out/m.json"},
      {"../p", "../p/out/m.json", "../p/out/m.json"},
      {"p", "out/m.json", "p/out/m.json"},
      {"p", "pq/m.json", "p/pq/m.json"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(livereplay::contract::ManifestPathFor(c.project, c.arg), c.want) << c.project << " " << c.arg;
  }
}

// The last argument decides whether cleanup.json is listed. It comes after the other four, so
// their positions do not depend on it.
TEST(LiveReplayLayout, EvidenceFiles) {
  EXPECT_EQ(livereplay::contract::EvidenceFiles("objects", "query", false),
            (StringList{"outputs/setup-svc-live-replay/objects/query/setup-svc.json",
                        "outputs/setup-svc-live-replay/objects/query/metadata-service.json",
                        "outputs/setup-svc-live-replay/objects/query/query-readback.json",
                        "outputs/setup-svc-live-replay/objects/query/normalized-diff.json"}));
  auto with = livereplay::contract::EvidenceFiles("objects", "physical-purge", true);
  // Stops the test here on a wrong count, since with[4] below would read past the end of a shorter
  // list.
  ASSERT_EQ(with.size(), 5u);
  EXPECT_EQ(with[4], "outputs/setup-svc-live-replay/objects/physical-purge/cleanup.json");
  // The words are joined verbatim, so ".." moves the folder (writers refuse what leaves the root).
  EXPECT_EQ(livereplay::contract::EvidenceFiles("..", "..", false)[0], "setup-svc.json");
}

// Both separators are accepted: the path is trimmed, backslashes become slashes, the result is
// cleaned, and the project prefix is cut off. A path outside the project keeps its form, so
// "/q/x.json" stays absolute and "../x.json" keeps its "..". The project folder itself stays "/p"
// instead of becoming empty or ".", and with the project "." an absolute path loses nothing.
TEST(LiveReplayLayout, ContractPath) {
  const char* rel = "outputs/setup-svc-live-replay/objects/create/setup-svc.json";
  struct Case {
    const char* project;
    const char* path;
    const char* want;
  } cases[] = {
      {"/p", "  outputs\\setup-svc-live-replay\\objects\\create\\.\\setup-svc.json ", rel},
      {"/p", "/p/outputs/setup-svc-live-replay/objects/create/setup-svc.json", rel},
      {"/p", "\\p\\outputs\\a\\..\\b.json", "outputs/b.json"},
      {"/p", "outputs\\a\\..\\b.json", "outputs/b.json"},
      {".", "/p/outputs/x.json", "/p/outputs/x.json"},
      {"/p", "/q/x.json", "/q/x.json"},
      {"/p", "/p", "/p"},
      {"/p", "../x.json", "../x.json"},
      {"/p", "  ", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(livereplay::contract::EvidencePathForContract(c.project, c.path), c.want)
        << c.project << " [" << c.path << "]";
  }
}

TEST(LiveReplayLayout, EvidenceFileMapAndContractIssues) {
  // The key is the contract path and the value is the text as listed. "a/b.json" and "/p/a/b.json"
  // share one key, so the later entry replaces the earlier value. The blank entry adds nothing.
  auto map = livereplay::contract::EvidenceFileMap("/p", {"a/b.json", " ", "/p/a/b.json", "c.json"});
  EXPECT_EQ(map, (std::map<std::string, std::string>{{"a/b.json", "/p/a/b.json"}, {"c.json", "c.json"}}));

  StringList expected = {"outputs/x/setup-svc.json", "outputs/x/cleanup.json"};
  // The backslash and slash spellings of setup-svc.json become one contract path, so the second is
  // a duplicate. It is reported once, by its normalized path, and does not also count as
  // unexpected.
  auto twice = livereplay::contract::EvidenceFileContractIssues(
      "/p", expected, {"outputs\\x\\setup-svc.json", "outputs/x/setup-svc.json", "outputs/x/cleanup.json"});
  EXPECT_EQ(twice.missing, StringList{});
  EXPECT_EQ(twice.unexpected, StringList{});
  EXPECT_EQ(twice.duplicate, StringList{"outputs/x/setup-svc.json"});

  // Whole contract paths are compared, not endings: the /q path ends like the expected one, yet
  // setup-svc.json is still missing and the /q entry is unexpected. For cleanup.json either
  // spelling satisfies the expectation.
  auto outside = livereplay::contract::EvidenceFileContractIssues(
      "/p", expected, {"/q/outputs/x/setup-svc.json", "/p/outputs/x/cleanup.json", "outputs/x/cleanup.json"});
  EXPECT_EQ(outside.missing, StringList{"outputs/x/setup-svc.json"});
  EXPECT_EQ(outside.unexpected, StringList{"/q/outputs/x/setup-svc.json"});
  // An absolute path and its relative twin are not duplicates.
  EXPECT_EQ(outside.duplicate, StringList{});
}

// The type is the last path element, without its .json ending in any letter case, in lower case
// and with underscores and spaces turned into hyphens. One ending is cut, so "archive.tar.json"
// leaves "archive.tar", and ".json" leaves nothing. A trailing slash does not hide the file name.
TEST(LiveReplayLayout, ArtifactType) {
  struct Case {
    const char* path;
    const char* want;
  } cases[] = {
      {"outputs\\x\\Query_Readback.JSON", "query-readback"},
      {"archive.tar.json", "archive.tar"},
      {".json", ""},
      {"", ""},
      {"a/b/normalized diff.json/", "normalized-diff"},
      {"noext", "noext"},
  };
  for (const auto& c : cases) EXPECT_EQ(livereplay::contract::ArtifactType(c.path), c.want) << c.path;
  EXPECT_EQ(livereplay::contract::NormalizeArtifactType("  Metadata_Service Snap "), "metadata-service-snap");
}

// Anything but a list yields no files, even a single text. Inside a list, texts are trimmed and
// blanks dropped, while repeats stay so that duplicates can still be found. An object gives its
// file, path or name; a blank path falls through to name, as with "n.json". Other kinds are
// skipped without an error.
TEST(LiveReplayLayout, EvidenceFileList) {
  using nlohmann::json;
  // nlohmann reads a braced list of pairs that start with a text as an object and other lists as
  // an array. So json{{"path", "a.json"}} is an object, while json{"x"} is the array ["x"], a
  // nested list that the reader must skip.
  struct Case {
    const char* name;
    json value;
    StringList want;
  } cases[] = {
      {"single text", "a.json", {}},
      {"null", nullptr, {}},
      {"object", json{{"path", "a.json"}}, {}},
      {"texts", json{" a.json ", "", "  ", "b.json", "b.json"}, {"a.json", "b.json", "b.json"}},
      {"mixed",
       json{json{{"file", "a.json"}}, " b.json ", 3, true, nullptr, json{"x"},
            json{{"path", ""}, {"name", "n.json"}}, json{{"other", "z"}}},
       {"a.json", "b.json", "n.json"}},
  };
  for (const auto& c : cases) EXPECT_EQ(livereplay::contract::EvidenceFileList(c.value), c.want) << c.name;
}

// Entries are compared in normalized form but returned exactly as listed, spaces and backslashes
// included, so a caller must still resolve the result.
TEST(LiveReplayLayout, FindEvidenceFile) {
  StringList listed = {"other/cleanup.json", " outputs\\x\\setup-svc.json ", "z/setup-svc.json"};
  EXPECT_EQ(livereplay::contract::FindEvidenceFile(listed, "setup-svc.json"), " outputs\\x\\setup-svc.json ");
  EXPECT_EQ(livereplay::contract::FindEvidenceFile(listed, "x/./setup-svc.json"),
            " outputs\\x\\setup-svc.json ");
  // No entry ends in other/setup-svc.json, so the search falls back to the file name and takes the
  // first entry that has it.
  EXPECT_EQ(livereplay::contract::FindEvidenceFile(listed, "other/setup-svc.json"),
            " outputs\\x\\setup-svc.json ");
  // A match on the longer ending beats the file-name fallback, which would have returned the
  // second entry.
  EXPECT_EQ(livereplay::contract::FindEvidenceFile(listed, "z/setup-svc.json"), "z/setup-svc.json");
  EXPECT_EQ(livereplay::contract::FindEvidenceFile(listed, "query-readback.json"), "");
  // The suffix must end at an element boundary.
  EXPECT_EQ(livereplay::contract::FindEvidenceFile({"ab/c.json", "b/c.json"}, "b/c.json"), "b/c.json");
}

TEST(LiveReplayLayout, ResolveAndReadArtifact) {
  TempDir dir;
  dir.Write("p/a.json", R"({"status":"passed","n":12345678901234567890})");
  dir.Write("p/null.json", "null");
  dir.Write("p/list.json", "[1]");
  dir.Write("p/bad.json", "{");
  dir.Write("outside.json", "{}");
  const std::string project = dir.Path("p");

  EXPECT_EQ(livereplay::contract::ResolveEvidenceFile(project, " a.json "), project + "/a.json");
  // A blank name resolves to the project folder, not to an error, so callers must be ready for a
  // path that is no file.
  EXPECT_EQ(livereplay::contract::ResolveEvidenceFile(project, " "), project);
  EXPECT_EQ(livereplay::contract::ResolveEvidenceFile(project, "/x//y"), "/x//y");

  auto a = livereplay::contract::ReadArtifactMap(project, "a.json");
  ASSERT_TRUE(a.has_value());
  // 12345678901234567890 exceeds the signed 64-bit range but is below 2^64. Reading it through a
  // double would lose its last digits.
  EXPECT_EQ((*a)["n"].dump(), "12345678901234567890");
  // A JSON null counts as an empty map, whereas a list, broken JSON and a missing file all give no
  // value. The caller cannot tell those three apart.
  EXPECT_EQ(livereplay::contract::ReadArtifactMap(project, "null.json"), nlohmann::json::object());
  EXPECT_EQ(livereplay::contract::ReadArtifactMap(project, "list.json"), std::nullopt);
  EXPECT_EQ(livereplay::contract::ReadArtifactMap(project, "bad.json"), std::nullopt);
  EXPECT_EQ(livereplay::contract::ReadArtifactMap(project, "missing.json"), std::nullopt);
  // Reading outside the project is allowed; only writers are confined.
  EXPECT_TRUE(livereplay::contract::ReadArtifactMap(project, "../outside.json").has_value());
}

// Blank input becomes "." so that the word does not vanish from the command. A path with a
// character outside the plain set is put in single quotes as a whole, and an inner quote closes
// the quoting, adds an escaped quote and opens it again. Nonblank text is not trimmed: " x" keeps
// its space. Bytes beyond ASCII are quoted too.
TEST(LiveReplayLayout, ShellPath) {
  struct Case {
    const char* path;
    const char* want;
  } cases[] = {
      {"", "."},
      {"  \t", "."},
      {"/home/dev/p1", "/home/dev/p1"},
      {"a_b@c%d+e=f:g,h.i/j-k", "a_b@c%d+e=f:g,h.i/j-k"},
      {"/tmp/my project", "'/tmp/my project'"},
      {"it's", "'it'\\''s'"},
      {" x", "' x'"},
      {"$HOME", "'$HOME'"},
      {"a;rm -rf /", "'a;rm -rf /'"},
      {"`id`", "'`id`'"},
      {"a\nb", "'a\nb'"},
      {"caf\xc3\xa9", "'caf\xc3\xa9'"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(livereplay::contract::ShellPath(c.path), c.want) << "[" << c.path << "]";
}

// A path given to mkdir, chmod or mv never reads as an option.
TEST(LiveReplayLayoutShellPath, ArgumentsOfOtherCommandsNeverBeginWithADash) {
  // Quoting alone would not help, because the shell strips the quotes before the command sees the
  // word. The "./" is therefore put in front first and then quoted with the rest. A dash after a
  // slash needs no change.
  const std::pair<const char*, const char*> cases[] = {
      {"-p x/outputs", "'./-p x/outputs'"}, {"-rf", "./-rf"}, {"p/-x", "p/-x"}, {"/abs/-x", "/abs/-x"}, {"", "."}};
  for (const auto& [path, want] : cases) EXPECT_EQ(livereplay::contract::ShellPathArgument(path), want) << path;
  EXPECT_EQ(livereplay::contract::MakeFolderCommand("-p/outputs"), "mkdir -p ./-p/outputs");
}

// A slug is lower case, with each run of other characters turned into one hyphen and none left at
// the ends: the bytes of the accented letter and the space make one hyphen in "caf-2". The token
// differs for blank input, where it is "all"; "___" is not blank and stays empty in both.
TEST(LiveReplayLayout, SlugAndFilenameToken) {
  struct Case {
    const char* name;
    const char* slug;
    const char* token;
  } cases[] = {
      {"Metadata-Service / tableSnapshots", "metadata-service-tablesnapshots",
       "metadata-service-tablesnapshots"},
      {"___", "", ""},
      {"  ", "", "all"},
      {"query-readback", "query-readback", "query-readback"},
      {"../../etc/passwd", "etc-passwd", "etc-passwd"},
      {"Caf\xc3\xa9 2", "caf-2", "caf-2"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(livereplay::contract::RepairQueueSlug(c.name), c.slug) << c.name;
    EXPECT_EQ(livereplay::contract::FilenameToken(c.name), c.token) << c.name;
  }
}

TEST(LiveReplayLayout, SuggestedSource) {
  const char* artifact = "outputs/setup-svc-live-replay/objects/create/setup-svc.json";
  const std::string want = std::string("captures/") + artifact;
  EXPECT_EQ(livereplay::contract::WorklistSuggestedSourcePath(artifact), want);
  EXPECT_EQ(livereplay::contract::WorklistSuggestedSourcePath(std::string(" @") + artifact), want);
  EXPECT_EQ(livereplay::contract::WorklistSuggestedSourcePath("  "), "captures");

  TempDir dir;
  dir.Write("p/" + want, "{}");
  dir.Write("target.json", "{}");
  dir.MakeDir("p/captures/dir");
  ASSERT_EQ(::symlink(dir.Path("target.json").c_str(), dir.Path("p/captures/link.json").c_str()), 0);
  ASSERT_EQ(::symlink(dir.Path("nowhere").c_str(), dir.Path("p/captures/dangling.json").c_str()), 0);
  // This link stays inside the project, so it is accepted, unlike link.json, which also leads to
  // an existing file.
  ASSERT_EQ(::symlink(dir.Path("p/" + want).c_str(), dir.Path("p/captures/inside.json").c_str()), 0);
  // Links a folder to the project's parent: captures/up/target.json exists and its text has no
  // "..", but it leads out of the project. Checking the path text alone would accept it.
  ASSERT_EQ(::symlink(dir.path().c_str(), dir.Path("p/captures/up").c_str()), 0);
  const std::string project = dir.Path("p");
  struct Case {
    const char* source;
    bool want;
  } cases[] = {
      {want.c_str(), true},
      {"captures", false},
      {"  ", false},
      {"captures/dir", false},
      {"captures/link.json", false},
      {"captures/dangling.json", false},
      {"captures/none.json", false},
      {"captures/inside.json", true},
      {"captures/up/target.json", false},
      {"../target.json", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(livereplay::contract::WorklistSuggestedSourceExists(project, c.source), c.want) << c.source;
  }
}

}  // namespace
}  // namespace vellora::test
