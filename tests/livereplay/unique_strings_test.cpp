// The unique append and the manifest operation map that the planning and evidence stages share.
#include "livereplay/contract/unique_strings.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "livereplay/verify/manifest_operations.h"

namespace vellora::test {
namespace {

using livereplay::contract::StringList;
using nlohmann::json;

TEST(LiveReplayPlanningShared, UniqueAppendTrimsSkipsAndKeepsExistingEntries) {
  // Existing entries stay as they are (a padded or repeated entry is not touched), new values are
  // trimmed and compared exactly, blanks dropped, and a value appended earlier in the call counts.
  StringList got = livereplay::contract::AppendUniqueStrings({" a ", "b", "b"},
                                                             {"a", " b", "", "  ", "C", "c", " C ", "a"});
  EXPECT_EQ(got, (StringList{" a ", "b", "b", "a", "C", "c"}));

  // The kept list appends by the same rule across calls: what an earlier call appended, and every
  // entry it started from, counts as taken in later ones.
  livereplay::contract::UniqueStringList unique({" a ", "b", "b"});
  unique.Append({"a", " b", "", "  "});
  unique.Append({"C", "c", " C ", "a", " a "});
  unique.Append({});
  EXPECT_EQ(unique.Take(), got);
}

TEST(LiveReplayPlanningShared, OperationMapFilesEachCatalogOperationOnce) {
  json entry = json::parse(R"({"operations": [
      {"operation": " Create ", "tag": 1},
      {"name": "update"},
      {"mode": "CREATE", "tag": 2},
      {"operation": "rename"},
      {"operation": "  "},
      "not an object",
      {"operation": "", "name": "query"}]})");
  StringList issues;
  auto map = livereplay::verify::ManifestOperationMap(&entry, &issues, "fields");
  ASSERT_EQ(map.size(), 3u);
  EXPECT_EQ((*map.at("create"))["tag"], 1);  // the first object per name wins
  EXPECT_TRUE(map.contains("update"));
  EXPECT_TRUE(map.contains("query"));
  EXPECT_EQ(issues, (StringList{"fields/create: duplicate operation", "fields/rename: unexpected operation",
                                "fields: missing operation name"}));

  // Without an issue list nothing is reported; the domain name is matched exactly, so a
  // differently written name allows no operation.
  EXPECT_EQ(livereplay::verify::ManifestOperationMap(&entry, nullptr, "fields").size(), 3u);
  issues.clear();
  EXPECT_TRUE(livereplay::verify::ManifestOperationMap(&entry, &issues, "Fields").empty());
  EXPECT_EQ(issues.size(), 6u);  // five unexpected names and one blank

  for (const json& none : {json(), json::array(), json::object()}) {
    issues.clear();
    EXPECT_TRUE(livereplay::verify::ManifestOperationMap(&none, &issues, "fields").empty());
    EXPECT_TRUE(issues.empty());
  }
  EXPECT_TRUE(livereplay::verify::ManifestOperationMap(nullptr, &issues, "fields").empty());
}

}  // namespace
}  // namespace vellora::test
