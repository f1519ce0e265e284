// A document written in parts through JSONStream against jsonx's text of the whole document.
#include <gtest/gtest.h>

#include <algorithm>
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

// Each case pairs a finished document with the calls that should stream it. The expected text
// comes from MarshalIndent, so the test pins agreement between the two writers and holds no
// literal layout of its own.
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
         // The text is made before it is streamed, so its inner lines need the indent of the place
         // where it lands. The depth is read after Key and before Close, while the root object is
         // still open.
         s.Text(jsonx::Marshal(record, jsonx::IndentedAt(s.depth())));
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
         // The four closes end, in this order, the object under "in", the list item, the list and
         // the root object.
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
    // The text is read while the stream is still alive, so it must have reached the output without
    // help from a destructor. The scalar case has no Close either.
    EXPECT_EQ(out.str(), jsonx::MarshalIndent(c.whole)) << c.name;
  }
}

// A record's members put one by one print as the record the same calls build.
TEST(PlanningJSONStreamTest, PutMembersPrintAsTheirRecord) {
  // The generic lambda lets the same calls run against both a RecordTree and a JSONStream. The
  // nested lambdas take auto& too, so they fit whatever inner writer they are given.
  auto put = [](auto& w) {
    w.PutText("text", "a<b> \xe2\x80\xa8 \xff");
    w.PutInt("int", -12);
    w.PutBool("flag", false);
    // How an empty list prints is not stated here or for "noRecords"; the two writers must just
    // agree on it.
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
  // The calls in put add members without braces, so the stream has to open and close the object
  // around them.
  stream.OpenObject();
  put(stream);
  stream.Close();
  EXPECT_EQ(out.str(), jsonx::MarshalIndent(record));
}

// Members and items are written ahead and count only when plain: keys and values that need
// escaping, a list that fills the buffer many times over, and a text larger than the buffer.
TEST(PlanningJSONStreamTest, LongListsAndTextsThatNeedEscaping) {
  std::vector<std::string> texts;
  // Multiples of 97 give 207 texts with angle brackets, such as "x<97>", scattered among plain
  // ones such as "item-98".
  for (int i = 0; i < 20000; ++i)
    texts.push_back(i % 97 == 0 ? "x<" + std::to_string(i) + ">" : "item-" + std::to_string(i));
  texts.push_back(std::string(100000, 'z'));
  texts.push_back("\xe2\x80\xa8 after the large one");
  auto put = [&](auto& w) {
    w.PutText("a<key>", "plain");
    w.PutText("plain", "needs \"quotes\"");
    w.PutInt("n&", 7);
    w.PutTexts("texts", texts);
    w.PutRecords("records", texts, [](auto& record, const std::string& text) {
      record.PutText("text", text);
      record.PutInt("size", static_cast<int64_t>(text.size()));
    });
  };
  jsonx::RecordTree tree;
  put(tree);
  std::ostringstream out;
  JSONStream stream(out);
  stream.OpenObject();
  put(stream);
  stream.Close();
  // Megabytes of text: a difference is shown where it starts.
  const std::string got = out.str();
  const std::string want = jsonx::MarshalIndent(tree.Take());
  // The four-iterator mismatch stops at the shorter text. When both are equal, at is the full
  // length and the two excerpts are empty.
  const size_t at = static_cast<size_t>(
      std::mismatch(got.begin(), got.end(), want.begin(), want.end()).first - got.begin());
  EXPECT_EQ(got.size(), want.size());
  EXPECT_EQ(got.substr(at, 80), want.substr(std::min(at, want.size()), 80)) << "from byte " << at;
}

}  // namespace
}  // namespace vellora::test
