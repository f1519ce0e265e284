/*
 * Reads JSON texts into small records and writes them back, so that comparing one string shows
 * which key filled which member. Each record lists its members in a static Visit template, and
 * that listing serves both DecodeRecord and EncodeRecord. ReadBack chains parsing, decoding and
 * Written, while ErrorOf turns a thrown Error into its message for the tests that expect a
 * refusal. The ReadRules handed through select how keys match members, whether unknown keys fail
 * and how an error names the place.
 */
#include "jsonx/record_codec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "jsonx/jsonx.h"
#include "jsonx/writer.h"

namespace vellora::jsonx {
namespace {

// Used both as a single member and as a list element of Sample, so errors and unknown keys can be
// tested one level down.
struct Item {
  // Error messages in the record namings start with this name: a wrong "on" inside "item" is
  // reported as Item.item.on, the type that holds the member and then the way to it from the top.
  static constexpr std::string_view kTypeName = "Item";
  std::string name;
  bool on = false;

  // Self is deduced, so the one body can take a const record as well as one that is being filled.
  template <class V, class Self>
  static void Visit(V& v, Self& r) {
    v("name", r.name);
    // A false flag is left out of the output, so a default Item is written as {"name":""}.
    v("on", r.on, kOmitEmpty);
  }
};

// Members with and without kOmitEmpty stand side by side here, which is why a default Sample still
// writes fileName, item and tags but not flag, count or items.
struct Sample {
  static constexpr std::string_view kTypeName = "Sample";
  std::string fileName;
  bool flag = false;
  int64_t count = 0;
  Item item;
  std::optional<std::vector<std::string>> tags;
  std::vector<Item> items;

  template <class V, class Self>
  static void Visit(V& v, Self& r) {
    // The order of these calls is the order of the keys in the written text, so moving one changes
    // the expected strings of the tests below.
    v("fileName", r.fileName);
    v("flag", r.flag, kOmitEmpty);
    v("count", r.count, kOmitEmpty);
    v("item", r.item);
    // The optional keeps an absent list apart from an empty one: the first is written as null, the
    // second as [].
    v("tags", r.tags);
    // A plain vector has no absent state, and with kOmitEmpty an empty one leaves no key behind.
    v("items", r.items, kOmitEmpty);
  }
};

// Two members whose names differ only in letter case.
struct Twins {
  static constexpr std::string_view kTypeName = "Twins";
  std::string lower;
  std::string upper;

  template <class V, class Self>
  static void Visit(V& v, Self& r) {
    v("key", r.lower);
    v("KEY", r.upper);
  }
};

// Its list is read under kAppend, where repeated spellings of a key add up instead of replacing
// each other.
struct Gathered {
  static constexpr std::string_view kTypeName = "Gathered";
  std::vector<std::string> paths;

  template <class V, class Self>
  static void Visit(V& v, Self& r) {
    v("paths", r.paths, kAppend);
  }
};

// Under kEachMember a member picks one key for itself, the exact spelling first and otherwise the
// first that differs in case. Under the default rules each key in turn fills its member, so the
// last one read wins.
constexpr ReadRules kEachMemberRules{.match = KeyMatch::kEachMember};

// EncodeRecord keeps the order of Visit and Marshal writes the compact form, so the result can be
// compared with a one-line literal.
template <class R>
std::string Written(const R& record) {
  return Marshal(EncodeRecord(record));
}

// `text` read into a fresh R and written back. `document_order` reads the keys in the order
// written instead of ascending order.
template <class R = Sample>
std::string ReadBack(std::string_view text, const ReadRules& rules = {}, bool document_order = false) {
  // Members that no key fills keep the defaults of a new record, and these show up in the written
  // text.
  R record;
  // The order decides the result when two spellings meet. Upper case sorts before lower, so Parse
  // would hand over FILENAME before fileName whatever the text says, and the rows about the first
  // or the last spelling would no longer test what they name.
  if (document_order) {
    DecodeRecord(ParseInDocumentOrder(text), record, rules);
  } else {
    DecodeRecord(Parse(text), record, rules);
  }
  return Written(record);
}

// A call that does not throw yields "(no error)", which then fails the comparison with the
// expected message. An exception of another type is not caught here and fails the test itself.
std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(RecordCodecTest, WhichKeyFillsAMember) {
  struct Case {
    std::string name;
    std::string text;
    ReadRules rules;
    bool document_order;
    std::string written;
  };
  // The end of the written text when only members before "item" were filled. It closes the object
  // and brings no leading comma, so each row supplies the comma after its own last member.
  const std::string kEmptyRest = R"("item":{"name":""},"tags":null})";
  // Null counts as a choice in one matching and not in the other. For fileName null followed by
  // FILENAME "x", kEachMember settles on the exact key and the member stays "", while the default
  // rules pass over the null and then take "x".
  const std::vector<Case> cases = {
      {"letter case ignored",
       R"({"FILENAME":"a","Flag":true,"COUNT":2,"Item":{"NAME":"n"},"TAGS":["t"]})",
       {},
       false,
       R"({"fileName":"a","flag":true,"count":2,"item":{"name":"n"},"tags":["t"]})"},
      {"unknown keys skipped",
       R"({"fileName":"a","other":{"deep":[1]}})",
       {},
       false,
       R"({"fileName":"a",)" + kEmptyRest},
      {"each key: the later spelling wins",
       R"({"fileName":"exact","FILENAME":"folded"})",
       {},
       true,
       R"({"fileName":"folded",)" + kEmptyRest},
      {"each member: the exact spelling wins", R"({"fileName":"exact","FILENAME":"folded"})",
       kEachMemberRules, true, R"({"fileName":"exact",)" + kEmptyRest},
      {"each member: the first other spelling", R"({"FILENAME":"first","FileName":"second"})",
       kEachMemberRules, true, R"({"fileName":"first",)" + kEmptyRest},
      {"each key: the last other spelling",
       R"({"FILENAME":"first","FileName":"second"})",
       {},
       true,
       R"({"fileName":"second",)" + kEmptyRest},
      {"each member: null under the exact spelling hides the others", R"({"fileName":null,"FILENAME":"x"})",
       kEachMemberRules, true, R"({"fileName":"",)" + kEmptyRest},
      {"each key: null then a value",
       R"({"fileName":null,"FILENAME":"x"})",
       {},
       true,
       R"({"fileName":"x",)" + kEmptyRest},
      {"whole numbers in any form",
       R"({"count":2.2e1})",
       {},
       false,
       R"({"fileName":"","count":22,)" + kEmptyRest},
      {"the lowest integer",
       R"({"count":-9223372036854775808})",
       {},
       false,
       R"({"fileName":"","count":-9223372036854775808,)" + kEmptyRest},
      {"null list items read empty",
       R"({"tags":["a",null],"items":[null]})",
       {},
       false,
       R"({"fileName":"","item":{"name":""},"tags":["a",""],"items":[{"name":""}]})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadBack(c.text, c.rules, c.document_order), c.written) << c.name;
  }

  // A key fills the member spelt the same before one that differs only in case.
  EXPECT_EQ(ReadBack<Twins>(R"({"KEY":"u","key":"l"})"), R"({"key":"l","KEY":"u"})");
  // "Key" equals neither name exactly, and the value goes to the member visited first, leaving the
  // other empty.
  EXPECT_EQ(ReadBack<Twins>(R"({"Key":"f"})"), R"({"key":"f","KEY":""})");

  // kAppend: every spelling of the key adds its items; null adds none.
  EXPECT_EQ(ReadBack<Gathered>(R"({"paths":["a"],"PATHS":["b"],"Paths":null})", {}, true),
            R"({"paths":["a","b"]})");
}

// Decodes into a record that already holds values, which ReadBack cannot do because it starts from
// a new one.
TEST(RecordCodecTest, NullKeepsMembers) {
  // Each key: null empties a list. Each member: null leaves a list as it was too.
  for (const ReadRules& rules : {ReadRules{}, kEachMemberRules}) {
    Sample s;
    s.fileName = "kept";
    s.flag = true;
    s.count = 5;
    s.item.name = "kept";
    // One default element is enough to tell a kept list from an emptied one further down.
    s.items = {Item{}};
    // The text does not mention "items", so that list stays as it is under both rules, and tags
    // was absent to begin with.
    DecodeRecord(Parse(R"({"fileName":null,"flag":null,"count":null,"item":null,"tags":null})"), s, rules);
    // A null in place of the whole record is accepted and changes nothing.
    DecodeRecord(Parse("null"), s, rules);
    EXPECT_EQ(Written(s), R"({"fileName":"kept","flag":true,"count":5,"item":{"name":"kept"},"tags":null,)"
                          R"("items":[{"name":""}]})");
    // tags needs a value before the next read, or keeping it and clearing it would look the same.
    s.tags = std::vector<std::string>{"a"};
    DecodeRecord(Parse(R"({"items":null,"tags":null})"), s, rules);
    // With the default rules the null empties items and takes the value out of tags. With
    // kEachMember items still has its one element and tags its "a".
    const bool kept = rules.match == KeyMatch::kEachMember;
    EXPECT_EQ(s.items.size(), kept ? 1u : 0u);
    EXPECT_EQ(s.tags.has_value(), kept);
  }
}

TEST(RecordCodecTest, Writing) {
  // Empty kOmitEmpty members left out, a nested record always written, an absent list null.
  EXPECT_EQ(Written(Sample{}), R"({"fileName":"","item":{"name":""},"tags":null})");
  Sample s;
  // Makes the list present but empty, which must come out as [] and not as null.
  s.tags.emplace();
  s.items = {Item{"i", true}};
  EXPECT_EQ(Written(s), R"({"fileName":"","item":{"name":""},"tags":[],"items":[{"name":"i","on":true}]})");
}

// Strictness reaches into records held in lists, and the message gives the key alone without its
// path. A key that differs from a member only in letter case still counts as known.
TEST(RecordCodecTest, UnknownKeysWhenStrict) {
  constexpr ReadRules kStrict{.strict = true};
  EXPECT_EQ(ErrorOf([&] { ReadBack(R"({"fileName":"a","bogus":1})", kStrict); }), R"(unknown field "bogus")");
  EXPECT_EQ(ErrorOf([&] { ReadBack(R"({"items":[{"nam":"x"}]})", kStrict); }), R"(unknown field "nam")");
  EXPECT_EQ(ReadBack(R"({"FileName":"a"})", kStrict), R"({"fileName":"a",)"
                                                      R"("item":{"name":""},"tags":null})");
}

// Reads each text under three namings and compares the whole message, so a change of wording in
// one naming shows up apart from the others.
TEST(RecordCodecTest, MismatchWordsInEachNaming) {
  struct Case {
    std::string name;
    std::string text;
    std::string record_members;
    std::string record_members_arrays;
    std::string path;
  };
  // The record namings leave out list positions and the path naming gives them: a boolean for the
  // name of the first item is Item.items.name in the former and items[0].name in the latter. The
  // two record namings differ where a list was expected, one saying what the list holds and the
  // other just "an array". Only the path naming tells a fraction from a number that is out of
  // range.
  const std::vector<Case> cases = {
      {"top is a list", "[]", "expected a JSON object, found an array",
       "expected a JSON object, found an array", "sample: expected an object, found an array"},
      {"number for a text", R"({"fileName":1})", "Sample.fileName: expected a string, found a number",
       "Sample.fileName: expected a string, found a number", "fileName: expected a string, found a number"},
      {"fraction for a text", R"({"fileName":1.5})", "Sample.fileName: expected a string, found a number",
       "Sample.fileName: expected a string, found a number",
       "fileName: expected a string, found a fractional number"},
      {"text for a flag in a record", R"({"item":{"on":"yes"}})",
       "Item.item.on: expected a boolean, found a string", "Item.item.on: expected a boolean, found a string",
       "item.on: expected a boolean, found a string"},
      {"list for a record", R"({"item":[]})", "Sample.item: expected a JSON object, found an array",
       "Sample.item: expected a JSON object, found an array", "item: expected an object, found an array"},
      {"record for a list of texts", R"({"tags":{}})",
       "Sample.tags: expected a list of strings, found a JSON object",
       "Sample.tags: expected an array, found a JSON object", "tags: expected an array, found an object"},
      {"text for a list of records", R"({"items":"x"})",
       "Sample.items: expected a list of JSON objects, found a string",
       "Sample.items: expected an array, found a string", "items: expected an array, found a string"},
      {"text for a record in a list", R"({"items":[{},"x"]})",
       "Sample.items: expected a JSON object, found a string",
       "Sample.items: expected a JSON object, found a string",
       "items[1]: expected an object, found a string"},
      {"number in a list of texts", R"({"tags":["a",2]})", "Sample.tags: expected a string, found a number",
       "Sample.tags: expected a string, found a number", "tags[1]: expected a string, found a number"},
      {"member of a record in a list", R"({"items":[{"name":true}]})",
       "Item.items.name: expected a string, found a boolean",
       "Item.items.name: expected a string, found a boolean",
       "items[0].name: expected a string, found a boolean"},
      {"fraction for an integer", R"({"count":2.5})",
       "Sample.count: expected a whole number, found the number 2.5",
       "Sample.count: expected a whole number, found the number 2.5",
       "count: expected a whole number, found a fractional number"},
      {"2^63 for an integer", R"({"count":9223372036854775808})",
       "Sample.count: expected a whole number, found the number 9223372036854775808",
       "Sample.count: expected a whole number, found the number 9223372036854775808",
       "count: number out of range"},
      {"1e21 for an integer", R"({"count":1e21})",
       "Sample.count: expected a whole number, found the number 1e+21",
       "Sample.count: expected a whole number, found the number 1e+21", "count: number out of range"},
      {"integer beyond 64 bits for a text", R"({"fileName":100000000000000000000})",
       "Sample.fileName: expected a string, found a number",
       "Sample.fileName: expected a string, found a number", "fileName: expected a string, found a number"},
      {"integer beyond 64 bits for a record", R"({"item":-100000000000000000000})",
       "Sample.item: expected a JSON object, found a number",
       "Sample.item: expected a JSON object, found a number", "item: expected an object, found a number"},
      {"text for an integer", R"({"count":"3"})", "Sample.count: expected a whole number, found a string",
       "Sample.count: expected a whole number, found a string",
       "count: expected a whole number, found a string"},
  };
  const ReadRules record_members{.naming = Naming::kRecordMembers};
  const ReadRules record_members_arrays{.naming = Naming::kRecordMembersArrays};
  // The word in top stands in for the path when the document itself has the wrong type, as in
  // "sample: expected an object", and deeper errors start at the member. No row repeats a key, so
  // the different matching does not affect the messages.
  const ReadRules path{.match = KeyMatch::kEachMember, .naming = Naming::kPath, .top = "sample"};
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorOf([&] { ReadBack(c.text, record_members); }), c.record_members) << c.name;
    EXPECT_EQ(ErrorOf([&] { ReadBack(c.text, record_members_arrays); }), c.record_members_arrays) << c.name;
    EXPECT_EQ(ErrorOf([&] { ReadBack(c.text, path); }), c.path) << c.name;
  }
}

}  // namespace
}  // namespace vellora::jsonx
