// Reading artifacts without their row lists (verify/row_lists.h): the value read with the lists
// put back is the value jsonx::Parse reads, the judge's codes and the snapshot table set are the
// same either way (JudgedWithoutRows), and every text the ordinary reading refuses is declined.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/error.h"
#include "jsonx/jsonx.h"
#include "jsonx/writer.h"
#include "livereplay/contract/catalog.h"
#include "livereplay/verify/artifact.h"
#include "livereplay/verify/predicates.h"
#include "livereplay/verify/row_lists.h"
#include "support/json_shape.h"
#include "support/row_list_stand_ins.h"
#include "verify_tree.h"

namespace vellora::test {
namespace {

using livereplay::contract::StringList;
using livereplay::verify::RowListReader;
using nlohmann::json;

// The builder in Artifact and the judge in ExpectSameJudgement both get this one path. Were they
// to differ, the artifacts would no longer belong to the project they are judged for.
constexpr const char* kRowListsProject = "/srv/row-lists-project";

// Finds the catalog row by a linear search over a list built once. The list is static, so the
// returned reference stays valid for the whole run. A catalog without the row ends the calling
// test with an exception instead of handing back a null.
const livereplay::contract::Domain& ObjectsRow() {
  static const std::vector<livereplay::contract::Domain> kRows = livereplay::contract::CatalogDomains();
  for (const auto& row : kRows)
    if (row.domain == "objects") return row;
  throw std::out_of_range("objects");
}

// Reads `text` both ways as the file of `type` and compares everything the judge gives.
void ExpectSameJudgement(const std::string& text, std::string_view type, bool expect_read = true) {
  // Cut to 200 characters, since some callers pass whole artifacts and a failure message would
  // otherwise print them in full.
  SCOPED_TRACE(std::string(type) + ": " + text.substr(0, 200));
  // The rule depends on the file name at the end of the path, so the type given here decides both
  // the rule and the checks the judge makes.
  const std::string path = EvidenceTree::FilePath("objects", "create", type);
  const livereplay::verify::RowListRule* rule = livereplay::verify::JudgedWithoutRows(path);
  ASSERT_NE(rule, nullptr);
  // Parse throws on a text it refuses, so this helper serves texts that the ordinary reading
  // accepts.
  json full = jsonx::Parse(text);
  RowListReader reader;
  std::vector<std::vector<json>> rows;
  // The last argument of 0 lets small row lists be left out too. With the default, a text whose
  // rows are a small share of it is declined, as SmallRowListsAreNotLeftOut shows.
  bool read = reader.Read(text, *rule, 0);
  if (read) {
    // The callback gets each row with the number of its list, so there must be one slot per list
    // before the second pass starts.
    rows.resize(reader.lists());
    // The second pass hands over each row as its own piece of text, and its result replaces that
    // of the first, so a failure while reading rows counts as a refused text.
    read = reader.ReadRows([&](size_t list, std::string_view row) {
      EXPECT_TRUE(RowListReader::WellFormed(row));
      rows[list].push_back(jsonx::Parse(row));
      return true;
    });
  }
  ASSERT_EQ(read, expect_read);
  if (!read) return;
  // The value on its own lacks the rows. They are put back at their places first, so a list left
  // out at the wrong place or given to the wrong table shows up here.
  EXPECT_EQ(JsonShape(PutBackRows(reader, reader.value(), rows)), JsonShape(full));
  const auto& row = ObjectsRow();
  // The judge gets the value still without its rows. Equal codes here show that its verdict does
  // not depend on the rows having been decoded.
  EXPECT_EQ(livereplay::verify::VerifyEvidenceArtifact(kRowListsProject, path, "create", reader.value(), row),
            livereplay::verify::VerifyEvidenceArtifact(kRowListsProject, path, "create", full, row));
  EXPECT_EQ(livereplay::verify::SnapshotTableSet(reader.value()), livereplay::verify::SnapshotTableSet(full));
}

// The default of three rows is what the ListRows check in BuilderArtifactsCompactAndIndented
// counts on.
json Artifact(std::string_view type, size_t rows = 3) {
  return EvidenceTree::Artifact(kRowListsProject, ObjectsRow(), "create", type, rows);
}

TEST(LiveReplayVerifyRowLists, RulesFollowTheFileKind) {
  EXPECT_NE(livereplay::verify::JudgedWithoutRows("a/setup-svc.json"), nullptr);
  // A backslash separates folders as a slash does. Comparing pointers shows that the two snapshot
  // kinds share one rule object, while query-readback has its own.
  EXPECT_EQ(livereplay::verify::JudgedWithoutRows("a\\metadata-service.json"),
            livereplay::verify::JudgedWithoutRows("setup-svc.json"));
  EXPECT_NE(livereplay::verify::JudgedWithoutRows("x/query-readback.json"), nullptr);
  EXPECT_NE(livereplay::verify::JudgedWithoutRows("x/query-readback.json"),
            livereplay::verify::JudgedWithoutRows("setup-svc.json"));
  // Names match exactly: another case or a trailing blank gives no rule, and neither do the kinds
  // that are not read this way.
  for (const char* path : {"x/normalized-diff.json", "x/cleanup.json", "x/Setup-Svc.json",
                           "x/setup-svc.json ", "x/other.json", ""})
    EXPECT_EQ(livereplay::verify::JudgedWithoutRows(path), nullptr) << path;
}

TEST(LiveReplayVerifyRowLists, BuilderArtifactsCompactAndIndented) {
  for (const char* type : {"setup-svc", "metadata-service", "query-readback"}) {
    for (size_t rows : {0, 1, 5}) {
      json a = Artifact(type, rows);
      // The compact form has no white space between tokens and the indented one has much, so both
      // ways of finding the ends of lists and rows are tried, with lists of zero, one and five
      // rows.
      ExpectSameJudgement(a.dump(), type);
      ExpectSameJudgement(jsonx::MarshalIndent(a), type);
    }
  }
  // Only the row lists are left out: one per table.
  RowListReader reader;
  const std::string text = Artifact("setup-svc").dump();
  ASSERT_TRUE(reader.Read(text, *livereplay::verify::JudgedWithoutRows("setup-svc.json"), 0));
  EXPECT_EQ(reader.lists(), livereplay::contract::RequiredTablesForOperation("create", ObjectsRow()).size());
  EXPECT_EQ(reader.ListRows(0), 3u);
  EXPECT_TRUE(reader.CheckRows());
}

TEST(LiveReplayVerifyRowLists, TablesWhereverTheSnapshotReadersLook) {
  const char* snapshots[] = {
      // named tables in lists, at any depth, and an unnamed object of tables
      R"({"tables":[[{"tableName":" Orders ","rows":[{"id":1}],"columns":["id"]}],{"name":"empty"}],
          "snapshots":{"Lines":{"rows":[1],"columns":"id"},"lines":{"records":[2],"fields":["n"]}}})",
      // wrappers at any depth, later sources replacing earlier ones
      R"({"evidence":{"snapshot":{"tableSnapshots":{"t":{"rows":[{"a":1}],"columns":["a"]}}}},
          "summary":{"metadataTables":[{"table":"t","before":[{"a":2}],"after":[],"columns":["a"]}]},
          "tableSnapshots":{"t":{"sampleRows":[{"a":3}],"columns":["a"]}}})",
      // a table's wrappers, an object of rows, row lists under every row key
      R"({"tableSnapshots":{"t":{"snapshot":{"rows":[1,2],"columns":["x"]},"rows":{"a":{"rows":[9]},"b":[1]}},
          "u":{"readbackRows":[1],"queriedRows":[2],"changes":[3],"columns":{"k":1}}}})",
      // a name that is an object holding rows is read through its text form
      R"({"tableSnapshots":[{"name":{"rows":[1,2]},"rows":[3],"columns":["c"]},{"table":["x"],"rows":[4]}]})",
      // rows outside the tables' places: runtime effect checks read whole
      R"({"runtimeEffectChecks":[{"name":"e","status":"passed","tableSnapshots":{"t":{"rows":[{"name":"x","status":"passed"}]}}}],
          "result":{"rows":[1],"tables":{"rows":[2]}},"rows":[5]})",
      // repeated keys: the last one holds
      R"({"tableSnapshots":{"t":{"rows":[1],"rows":[2,3],"columns":["a"]},"t":{"rows":[4],"columns":["b"]}},
          "tableSnapshots":{"u":{"rows":[[5]],"columns":["c"]}}})",
      // escaped keys, texts and numbers of every kind inside rows
      R"({"table\u0053napshots":{"t":{"r\u006fws":[{"s":"<a>&\"\\\u00e9\ud83d\ude00\ud800","f":1.0,"g":-0,"h":1e300},
          {"big":123456789012345678901234567890,"n":null,"b":true,"l":[1,{"rows":[2]}]},"text",3,[],{}],
          "columns":["s"]}}})",
      // white space everywhere
      " \n{ \"tableSnapshots\" : { \"t\" : { \"rows\" : [ { \"b\" : 2 , \"a\" : 1 } , \n { } ] "
      ",\t\"columns\":[\"a\"] } } } \r\n",
      // empty lists, lists of blanks
      R"({"tableSnapshots":{"t":{"rows":[],"records":[ ],"columns":["a"]},"u":{"rows":[  ]}}})",
  };
  // Both kinds share one rule, but the judge takes its checks from the file name, so each text
  // goes through both.
  for (const char* text : snapshots) {
    ExpectSameJudgement(text, "setup-svc");
    ExpectSameJudgement(text, "metadata-service");
  }
  // Long texts, their quotes and backslashes escaped at every distance from the start.
  for (size_t at = 0; at < 70; at += 3) {
    // The run grows 0, 3, 6 and so on to 69. As 3 shares no factor with 16, these 24 lengths put
    // the first escape at every offset within a 16-byte block.
    const std::string a(at, 'a');
    // A row text holds an escaped quote followed by a closing bracket, which must not end the
    // list. The last key ends in a backslash and itself holds a row list, so a misread escape
    // would lose the key's end.
    json table = {{"columns", {a + "\"x"}},
                  {"rows", {{{"s", a + "\\"}}, a + "\\\"]\"", " " + a}},
                  {a + "\\", {{"rows", {1}}}}};
    ExpectSameJudgement(json{{"tableSnapshots", {{"t", table}}}}.dump(), "setup-svc");
  }
  const char* readbacks[] = {
      R"({"readbackTables":[{"table":"t","rows":[1],"rowCount":1,"fields":["a"]},{"name":"u","matchedRows":[2]}],
          "readback":{"tableChecks":{"v":{"tableRows":[3],"rowSamples":[4],"resultRows":[]}}},
          "relationships":[{"name":"r","status":"passed","rows":[1]}],
          "readbackExpectationChecks":[{"name":"x","status":"passed","readbackTables":[{"table":"t","rows":[1]}]}]})",
  };
  for (const char* text : readbacks) ExpectSameJudgement(text, "query-readback");
}

TEST(LiveReplayVerifyRowLists, FailingArtifactsKeepTheirCodes) {
  json pending = Artifact("setup-svc");
  pending["status"] = "pending";
  json dropped = Artifact("metadata-service");
  dropped["tableSnapshots"].erase(dropped["tableSnapshots"].begin());
  json emptied = Artifact("metadata-service");
  // Every list is emptied and one table also loses its columns, so a list that is there but empty
  // must lead to the same codes in both readings.
  for (auto& [name, table] : emptied["tableSnapshots"].items()) table["rows"] = json::array();
  emptied["tableSnapshots"].begin().value().erase("columns");
  json readback = Artifact("query-readback");
  readback["relationships"].push_back({{"name", "broken"}, {"status", "failed"}});
  readback["readbackTables"][0]["rows"] = json::array();
  readback["readbackTables"][0].erase("fields");
  ExpectSameJudgement(pending.dump(), "setup-svc");
  ExpectSameJudgement(dropped.dump(), "metadata-service");
  ExpectSameJudgement(emptied.dump(), "metadata-service");
  ExpectSameJudgement(readback.dump(), "query-readback");
}

TEST(LiveReplayVerifyRowLists, TextsTheOrdinaryReadingRefusesAreDeclined) {
  const livereplay::verify::RowListRule& rule = *livereplay::verify::JudgedWithoutRows("setup-svc.json");
  const char* texts[] = {
      R"({"tableSnapshots":{"t":{"rows":[1,]}}})",
      R"({"tableSnapshots":{"t":{"rows":[1 2]}}})",
      R"({"tableSnapshots":{"t":{"rows":[1e400]}}})",
      R"({"tableSnapshots":{"t":{"rows":[{"a":}]}}})",
      R"({"tableSnapshots":{"t":{"rows":[{"a":1]]}}})",
      R"({"tableSnapshots":{"t":{"rows":[tru]}}})",
      R"({"tableSnapshots":{"t":{"rows":["a)",
      R"({"tableSnapshots":{"t":{"rows":[1]}}})"
      "x",
      R"({"tableSnapshots":{"t":{"rows":[1]},}})",
      R"({"tableSnapshots":{"t":{"rows":[1],"x":1e400}}})",
      "{\"tableSnapshots\":{\"t\":{\"rows\":[\"a\x01\"]}}}",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    // Shows first that the ordinary reading does refuse the text, so that declining it is the
    // right answer.
    EXPECT_THROW(jsonx::Parse(text), Error);
    RowListReader reader;
    // Either pass may decline: Read for the text around the lists, CheckRows for the rows
    // themselves. CheckRows runs only after Read has accepted the text.
    EXPECT_FALSE(reader.Read(text, rule, 0) && reader.CheckRows());
  }
  // Values that are not objects, and texts nested deeper than the reader goes, are read the
  // ordinary way.
  for (std::string text :
       {std::string("[]"), std::string("null"), std::string("\"x\""),
        R"({"tableSnapshots":{"t":{"rows":[)" + std::string(300, '[') + std::string(300, ']') + "]}}}",
        std::string(250, '[') + std::string(250, ']')}) {
    RowListReader reader;
    // Declining a text does not make it invalid. Parse accepts these same texts just below, so a
    // caller has to fall back to it before calling a file broken.
    EXPECT_FALSE(reader.Read(text, rule, 0)) << text.substr(0, 80);
    EXPECT_NO_THROW(jsonx::Parse(text));
  }
}

TEST(LiveReplayVerifyRowLists, SmallRowListsAreNotLeftOut) {
  const livereplay::verify::RowListRule& rule = *livereplay::verify::JudgedWithoutRows("setup-svc.json");
  json a = Artifact("setup-svc", 1);
  // With one row per table and a note of 10000 characters, the rows are a small part of the text,
  // and the default limit declines it.
  a["notes"] = std::string(10000, 'x');
  const std::string text = a.dump();
  RowListReader reader;
  EXPECT_FALSE(reader.Read(text, rule));
  // The same reader takes the same text once the limit is 0, so a declined Read leaves it fit for
  // another.
  EXPECT_TRUE(reader.Read(text, rule, 0));
  const std::string rows = Artifact("setup-svc", 50).dump();
  EXPECT_TRUE(reader.Read(rows, rule));
}

TEST(LiveReplayVerifyRowLists, WellFormedRows) {
  // A row may be any JSON value, with blanks around it and keys in any order. An escape for half a
  // surrogate pair is accepted as well.
  for (const char* row : {R"({"id":1,"name":"a"})", " { } ", "[1,2]", "1", "\"x\"", R"({"b":1,"a":2})",
                          R"({"a":1.5})", "\"\\ud800\""})
    EXPECT_TRUE(RowListReader::WellFormed(row)) << row;
  // An empty text is no row, and 1e400 is refused although its grammar is right, because it is
  // beyond the range of a double.
  for (const char* row : {"", "{", R"({"a":1,})", "1e400", "01", "[1,]", "tru"})
    EXPECT_FALSE(RowListReader::WellFormed(row)) << row;
}

}  // namespace
}  // namespace vellora::test
