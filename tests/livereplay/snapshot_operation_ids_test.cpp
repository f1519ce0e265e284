// The operation-id map of the snapshot-from-changes stage: key normalisation, candidate keys,
// the packet's id maps and result records, result files and folders, and change extraction.
#include "livereplay/capture/snapshot_operation_ids.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "jsonx/jsonx.h"
#include "support/temp_dir.h"

namespace vellora::test {
namespace {

using livereplay::contract::StringList;
using nlohmann::json;

// Covers how the snapshot stage learns which operation id belongs to an artifact. Keys are
// normalised so that different spellings meet, and candidate keys are derived from domain,
// operation, type and paths. The map is then filled from the packet's id maps, its inline result
// records, and the result files and folders it names or leaves to the default. Later sources can
// replace earlier ones, so the order of reading is part of the contract. Refused paths are
// collected as blocking issues next to the ids.
TEST(LiveReplaySnapshotOperationIds, KeysAndCandidates) {
  struct Case {
    std::string text, key;
  };
  // " ./a//b/../C.json " is trimmed, lower-cased and cleaned: "./" goes, the double slash
  // collapses and "b/.." cancels out, leaving "a/c.json". A leading ".." has nothing to cancel and
  // stays. Colons are not turned into slashes, so both forms need keys of their own.
  const std::vector<Case> cases = {
      {"Objects/Create", "objects/create"},
      {"objects/create/", "objects/create"},
      {".\\objects\\create", "objects/create"},
      {"objects:create", "objects:create"},
      {" ./a//b/../C.json ", "a/c.json"},
      {"./x", "x"},
      {"  ", ""},
      {"../up/x", "../up/x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(livereplay::capture::SnapshotFromChangesOperationIDKey(c.text), c.key) << c.text;
  }
  // The empty type becomes metadata-service. The source path is passed before the target path, yet
  // the target's key comes first in the result.
  EXPECT_EQ(livereplay::capture::SnapshotFromChangesOperationIDCandidateKeys("objects", " Create ", "",
                                                                             "src.json", "out.json"),
            (StringList{"objects/create", "objects:create", "objects/create/metadata-service",
                        "objects:create:metadata-service", "out.json", "src.json"}));
  // Without a domain no key can be built from the operation, and the blank source path is dropped,
  // so the target path is all that remains.
  EXPECT_EQ(
      livereplay::capture::SnapshotFromChangesOperationIDCandidateKeys("", "create", "setup_svc", " ", "t"),
      StringList{"t"});
}

TEST(LiveReplaySnapshotOperationIds, ChangesExtracted) {
  struct Case {
    std::string name, value, want;  // want: compact text, or "none"
  };
  // An empty top-level array is a list that happens to be empty, while an object without usable
  // changes gives no list. Within an object an empty list does not end the search: "changes":[]
  // passes on to "operationChanges". Wrappers are searched in the same way but must be objects
  // themselves.
  const std::vector<Case> cases = {
      {"an array is the list", R"([{"a":1}])", R"([{"a":1}])"},
      {"an empty array is the (empty) list", "[]", "[]"},
      {"first non-empty of the list keys", R"({"changes":[],"operationChanges":[1],"changeItems":[2]})",
       "[1]"},
      {"change items", R"({"changeItems":{"changes":[3]}})", "[3]"},
      {"inside a wrapper", R"({"changes":{},"operationResponse":{"x":1},"result":{"operationChanges":[4]}})",
       "[4]"},
      {"a wrapper that is no object", R"({"operation":[5]})", "none"},
      {"nothing", R"({"changes":null})", "none"},
      {"a text", R"("x")", "none"},
  };
  for (const Case& c : cases) {
    auto got = livereplay::capture::SnapshotFromChangesExtractChanges(json::parse(c.value));
    EXPECT_EQ(got ? got->dump() : "none", c.want) << c.name;
  }
}

TEST(LiveReplaySnapshotOperationIds, MapFromPacketFilesAndFolders) {
  // The second folder stands for a place outside the project. It is reached through a symbolic
  // link in results/, and its "leaked" id must not turn up in the map.
  TempDir project;
  TempDir elsewhere;
  elsewhere.Write("leak.json", R"({"domain":"roles","operation":"delete","operationId":"leaked"})");
  project.Write("results/b/deep/one.JSON",
                R"({"domain":"roles","operation":"create","operationId":"walked"})");
  project.Write("results/a.json", R"({"results":[{"domain":"menus","operation":"update","operationId":1}]})");
  project.Write("results/bad.json", "{not json");
  project.Write("results/notes.txt", R"({"domain":"fields","operation":"create","operationId":"txt"})");
  ASSERT_EQ(symlink(elsewhere.path().c_str(), project.Path("results/link").c_str()), 0);
  project.Write("single.json",
                R"([{"domain":"sso","operation":"update","key":"Custom/Key","operationId":"file"}])");

  json packet = jsonx::Parse(R"({
    "operationIds": {"z/clash": "from-z", "objects/create": {"operationId": 12345678901234567890,
                     "domain": "objects", "operation": "create", "artifactType": "setup-svc"}},
    "operationIDMap": {"z/clash": "later-map", "ignored": 5},
    "applyResults": [{"domain": "app", "operation": "create", "targetPath": "OUT/x.json",
                      "response": {"id": "nested-id"},
                      "operationResults": {"domain": "menus", "operation": "create", "operationId": "inner"}}],
    "applyResultsPath": "single.json",
    "applyResultPaths": ["missing.json", "<nil>", " "],
    "applyResultsDir": "results"})");
  // The numeric id in the packet, 12345678901234567890, is above the signed 64-bit maximum of
  // 9223372036854775807. It must still come back digit for digit as text.
  livereplay::capture::OperationIDMap map =
      livereplay::capture::SnapshotFromChangesOperationIDs(project.path(), packet);
  // The absent file, the "<nil>" and blank paths, the broken JSON and the link met during the walk
  // are passed over silently.
  EXPECT_TRUE(map.blockingIssues.empty());
  // Returns "-" for an absent key, so that a failed lookup cannot be mistaken for an empty id.
  auto id = [&](const std::string& key) {
    auto it = map.ids.find(key);
    return it == map.ids.end() ? std::string("-") : it->second;
  };
  EXPECT_EQ(id("objects/create"), "12345678901234567890");
  EXPECT_EQ(id("objects:create:setup-svc"), "12345678901234567890");
  EXPECT_EQ(id("z/clash"), "later-map") << "later maps replace earlier ones";
  EXPECT_EQ(id("ignored"), "-");
  // The record says "app" and carries its id inside "response". The domain alias is resolved
  // before the keys are built, so lookups use "applications".
  EXPECT_EQ(id("applications/create"), "nested-id");
  EXPECT_EQ(id("applications:create:metadata-service"), "nested-id")
      << "an empty type reads metadata-service";
  EXPECT_EQ(id("out/x.json"), "nested-id");
  EXPECT_EQ(id("menus/create"), "inner");
  EXPECT_EQ(id("single-sign-ons/update"), "file");
  // A record's own "key" is registered as well as the keys derived from its domain and operation,
  // and it is normalised like them.
  EXPECT_EQ(id("custom/key"), "file");
  EXPECT_EQ(id("roles/create"), "walked") << "nested folders and upper-case extensions";
  EXPECT_EQ(id("menus/update"), "1");
  EXPECT_EQ(id("fields/create"), "-") << "only .json files";
  EXPECT_EQ(id("roles/delete"), "-") << "a link out of the project is not followed";

  // The entries of one id map are visited in ascending key order, so a clash is settled the same
  // way on every run.
  json clash = json::parse(R"({"operationIds": {"Objects/Create": "upper", "objects/create": "lower"}})");
  // Both entries normalise to "objects/create". Capital O sorts before small o, so "lower" is
  // visited last and stays.
  EXPECT_EQ(
      livereplay::capture::SnapshotFromChangesOperationIDs(project.path(), clash).ids.at("objects/create"),
      "lower");

  // Packet-named paths outside the project are not read and block the stage.
  json outside = {{"applyResultsDir", "../" + elsewhere.Path().substr(elsewhere.Path().rfind('/') + 1)},
                  {"applyResultsFile", elsewhere.Path("leak.json")}};
  // One path climbs out with ".." and the other is absolute. Unlike the link met during the walk,
  // paths that the packet itself names must be reported.
  livereplay::capture::OperationIDMap refused =
      livereplay::capture::SnapshotFromChangesOperationIDs(project.path(), outside);
  EXPECT_TRUE(refused.ids.empty());
  ASSERT_EQ(refused.blockingIssues.size(), 2u);
  for (const std::string& issue : refused.blockingIssues) {
    EXPECT_TRUE(issue.starts_with("packet: refusing to read ")) << issue;
    EXPECT_TRUE(issue.ends_with(": outside " + project.path())) << issue;
  }
}

// The apply capture writes to its default folder when the packet names none, and the printed
// snapshot command names none either: that folder is searched then, below everything the packet
// gives, and not at all when the packet names a folder of its own.
TEST(LiveReplaySnapshotOperationIds, DefaultApplyResultsFolder) {
  struct Case {
    const char* name;
    const char* packet;
    const char* want;
  };
  // The default folder holds "from-default" and the folder "other" holds "from-other", so the id
  // found tells which one was searched. Naming a single result file does not switch the default
  // off, but naming a folder does.
  const Case cases[] = {
      {"no folder named", R"({})", "from-default"},
      {"only a result file named", R"({"applyResultsFile":"other/none.json"})", "from-default"},
      {"the packet's own id wins", R"({"operationIds":{"menus/create":"from-packet"}})", "from-packet"},
      {"a named folder replaces the default", R"({"applyResultsDir":"other"})", "from-other"},
      {"a named list of folders too", R"({"applyResultsDirs":["other"]})", "from-other"},
  };
  // The table runs twice: first with a real default folder, then with one that is a link leading
  // out of the project.
  for (bool link_out : {false, true}) {
    TempDir project;
    TempDir elsewhere;
    // Left open after the id's opening quote, so each file can append its own id and close the
    // object.
    const std::string record = R"({"domain":"menus","operation":"create","operationId":")";
    project.Write("other/x.json", record + R"(from-other"})");
    if (link_out) {
      elsewhere.Write("apply-results/menus_create.json", record + R"(from-default"})");
      project.MakeDir("outputs/setup-svc-live-replay");
      ASSERT_EQ(symlink(elsewhere.Path("apply-results").c_str(),
                        project.Path("outputs/setup-svc-live-replay/apply-results").c_str()),
                0);
    } else {
      project.Write("outputs/setup-svc-live-replay/apply-results/menus_create.json",
                    record + R"(from-default"})");
    }
    for (const Case& c : cases) {
      livereplay::capture::OperationIDMap map =
          livereplay::capture::SnapshotFromChangesOperationIDs(project.path(), json::parse(c.packet));
      // This holds for the linked folder too: the packet did not name it, so skipping it must not
      // block the stage.
      EXPECT_TRUE(map.blockingIssues.empty()) << c.name;
      auto it = map.ids.find("menus/create");
      std::string got = it == map.ids.end() ? "-" : it->second;
      std::string want = c.want;
      // Cases that relied on the default folder now expect no id, while the others must be
      // unaffected by the link.
      if (link_out && want == "from-default") want = "-";
      EXPECT_EQ(got, want) << c.name << (link_out ? " (default folder links out of the project)" : "");
    }
  }
}

}  // namespace
}  // namespace vellora::test
