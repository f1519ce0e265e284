// A document written in parts through JSONStream against jsonx's text of the whole document.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "jsonx/writer.h"
#include "livereplay/planning/json_stream.h"

namespace vellora::test {
namespace {

using livereplay::JSONStream;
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

}  // namespace
}  // namespace vellora::test
