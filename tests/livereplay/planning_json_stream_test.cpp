// A document written in parts through JSONStream against jsonx's text of the whole document.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "jsonx/record_tree.h"
#include "jsonx/writer.h"
#include "livereplay/planning/json_stream.h"

namespace vellora::test {
namespace {

using livereplay::planning::JSONStream;
using nlohmann::ordered_json;

TEST(PlanningJSONStreamTest, PartsPrintAsTheWholeDocument) {
  struct Case {
    std::string name;
    ordered_json whole;
    std::function<void(JSONStream&)> write;
  };
  const ordered_json record = {{"a", 1}, {"list", {1, {{"deep", ordered_json::array()}}}}, {"none", nullptr}};
  const std::vector<Case> cases = {
      {"empty object", ordered_json::object(),
       [](JSONStream& s) {
         s.OpenObject();
         s.Close();
       }},
      {"members, a streamed list, an empty one and a text made ahead",
       {{"head", "x<y>&"}, {"items", {record, record}}, {"empty", ordered_json::array()}, {"tail", record}},
       [&](JSONStream& s) {
         s.OpenObject();
         s.Member("head", "x<y>&");
         s.Key("items");
         s.OpenList();
         s.Value(record);
         s.Value(record);
         s.Close();
         s.Key("empty");
         s.OpenList();
         s.Close();
         s.Key("tail");
         s.Text(jsonx::Marshal(record, jsonx::WriteOptions{2, true, false, s.depth()}));
         s.Close();
       }},
      {"a key to escape and an object streamed inside a list",
       {{"<\"k\">", {{{"in", {{"n", 2}}}}}}},
       [](JSONStream& s) {
         s.OpenObject();
         s.Key("<\"k\">");
         s.OpenList();
         s.OpenObject();
         s.Key("in");
         s.OpenObject();
         s.Member("n", 2);
         s.Close();
         s.Close();
         s.Close();
         s.Close();
       }},
      {"a scalar alone", "text", [](JSONStream& s) { s.Value("text"); }},
  };
  for (const Case& c : cases) {
    std::ostringstream out;
    JSONStream stream(out);
    c.write(stream);
    EXPECT_EQ(out.str(), jsonx::MarshalIndent(c.whole)) << c.name;
  }
}

// A record's members put one by one print as the record the same calls build.
TEST(PlanningJSONStreamTest, PutMembersPrintAsTheirRecord) {
  auto put = [](auto& w) {
    w.PutText("text", "a<b> \xe2\x80\xa8 \xff");
    w.PutInt("int", -12);
    w.PutBool("flag", false);
    w.PutTexts("none", {});
    w.PutTexts("texts", {"x", "\"y\""});
    w.PutValue("value", ordered_json{{"k", {1, 2.5}}, {"empty", ordered_json::object()}});
    w.PutRecord("record", [](auto& inner) { inner.PutInt("n", 1); });
    w.PutRecord("emptyRecord", [](auto&) {});
    w.PutRecords("records", std::vector<int>{1, 2}, [](auto& inner, int i) { inner.PutInt("i", i); });
    w.PutRecords("noRecords", std::vector<int>{}, [](auto&, int) {});
  };
  jsonx::RecordTree tree;
  put(tree);
  const ordered_json record = tree.Take();

  std::ostringstream out;
  JSONStream stream(out);
  stream.OpenObject();
  put(stream);
  stream.Close();
  EXPECT_EQ(out.str(), jsonx::MarshalIndent(record));
}

}  // namespace
}  // namespace vellora::test
