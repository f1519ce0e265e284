/*
 * Checks the code that reads a component's data out of Vue source by scanning text, without
 * running any JavaScript. The stages are tested both together and alone: picking the script block,
 * finding the data function and its returned object, cutting out balanced braces, stripping
 * comments, and turning the object literal into JSON. Because nothing is evaluated, variables and
 * calls inside the literal end as JSON parse errors. Two further tests cover reading
 * `componentInfo` by itself, which reports failure as an empty optional instead of throwing, and
 * filling in default properties in place.
 */
#include "pages/component_vue.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "base/error.h"

namespace vellora::test {
namespace {

using nlohmann::json;

// The result of `call` as text: its value's dump, or the error's message.
template <class F>
std::string PcVueOutcome(F call) {
  try {
    // `dump()` writes object keys in sorted order, so expected texts list them alphabetically
    // whatever their order in the source: `note` comes before `title`.
    return call().dump();
  } catch (const Error& e) {
    return std::string("error: ") + e.what();
  }
}

TEST(PageComponentVueTest, ScriptBlock) {
  struct Case {
    const char* name;
    const char* source;
    const char* want;
  };
  // Tag and attribute names match in any case, and a block with `src` is skipped even when it
  // contains `export default`. The result is the text between the tags with its line breaks; when
  // no block qualifies, or the closing tag is missing, it is empty rather than an error.
  const Case cases[] = {
      {"first block with a src is passed over",
       "<script SRC=\"x.js\">export default 1</script>\n<SCRIPT lang=\"js\">\nexport default {}\n</Script>",
       "\nexport default {}\n"},
      {"a block without export default is passed over",
       "<script>var a</script><script>export default {b}</script>", "export default {b}"},
      {"none", "<script>module.exports = {}</script>", ""},
      {"unclosed", "<script>export default {}", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(pages::ExtractPageComponentScript(c.source), c.want) << c.name;
}

TEST(PageComponentVueTest, DataObject) {
  struct Case {
    const char* name;
    std::string script;  // the body of a <script> block
    std::string want;    // the JSON, or "error: ..."
  };
  // The search is purely textual. In `metadata() {` the tail `data() {` already matches, so that
  // function's object is returned. After the function's opening brace the first `return` is taken,
  // then the first brace after it: with `return; const y = { z: 1 }` that is the object of `y`,
  // not the later `{ a: 1 }`. An arrow function without a block body is not recognised. For
  // `foo()` the parser reads `f` as the start of `false` and stops at the `o`.
  const Case cases[] = {
      {"method", "export default { data() { return { a: 1 } } }", R"({"a":1})"},
      {"function member", "export default {\n  data : function ( ) {\n return {b: 'x'}; } }", R"({"b":"x"})"},
      {"arrow with a block body", "export default { data: () => { return { c: true } } }", R"({"c":true})"},
      {"arrow with a parenthesised object", "export default { data: () => ({ d: 1 }) }",
       "error: cannot find data function"},
      {"no word boundary: metadata comes first",
       "export default { metadata() { const x = 1; return { m: 1 } }, data() { return { a: 2 } } }",
       R"({"m":1})"},
      {"first return after the brace, then its first brace",
       "export default { data() { if (x) return; const y = { z: 1 }; return { a: 1 } } }", R"({"z":1})"},
      {"no return", "export default { data() { } }", "error: cannot find data return statement"},
      {"no brace after return", "export default { data() { return null } }",
       "error: cannot find data return object"},
      {"unbalanced", "export default { data() { return { a: '}' ", "error: object braces are not balanced"},
      {"expression value", "export default { data() { return { a: foo() } } }",
       "error: invalid character 'o' in literal false (expecting 'a')"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The script body is wrapped in a whole component, so each case also passes through the script
    // block search.
    const std::string source = "<template><div/></template>\n<script>\n" + c.script + "\n</script>\n";
    EXPECT_EQ(PcVueOutcome([&] { return pages::ParsePageComponentVueData(source); }), c.want);
  }
  EXPECT_EQ(PcVueOutcome([] { return pages::ParsePageComponentVueData("<template/>"); }),
            "error: cannot find script export default in vue file");
}

TEST(PageComponentVueTest, ObjectLiteralToJSON) {
  struct Case {
    const char* name;
    std::string literal;
    std::string want;
  };
  // Keys get quotes only after `{` or `,`, so `b` in `[ b: 1 ]` stays bare and fails.
  // Single-quoted strings change only their delimiters: in `'say "hi"'` the inner quote ends the
  // JSON string after `say `, and the parser stops at `h`. The large integer exceeds the signed
  // 64-bit range but fits the unsigned one, so its digits survive, while -0.5e2 becomes the float
  // -50.0. A literal `null` gives an empty object, but an array is refused.
  const Case cases[] = {
      {"comment, single quotes, brace in a string, trailing comma",
       "{\n  title: 'Sales', // the heading\n  note: \"a } b\",\n}", R"({"note":"a } b","title":"Sales"})"},
      {"nested with arrays and block comments",
       "{ a: [1, 2, ], /* x: 1, */ b: { $c_1: null, }, 'q': -0.5e2 }",
       R"({"a":[1,2],"b":{"$c_1":null},"q":-50.0})"},
      {"numbers keep their JSON form", "{ big: 12345678901234567890, small: 1e-7 }",
       R"({"big":12345678901234567890,"small":1e-07})"},
      {"keys quoted only after a comma or a brace", "{ a: [ b: 1 ] }",
       "error: invalid character 'b' looking for beginning of value"},
      {"a comment marker inside a string stays", "{ url: 'http://x/*y*/' }", R"({"url":"http://x/*y*/"})"},
      {"escaped quote in single quotes is copied unchanged", R"({ a: 'it\'s' })",
       "error: invalid character '\\'' in string escape code"},
      {"double quote inside single quotes", R"({ a: 'say "hi"' })",
       "error: invalid character 'h' after object key:value pair"},
      {"numeric key", "{ 1: 'x' }",
       "error: invalid character '1' looking for beginning of object key string"},
      {"member access", "{ a: this.b }", "error: invalid character 'h' in literal true (expecting 'r')"},
      {"variable", "{ a: value }", "error: invalid character 'v' looking for beginning of value"},
      {"null", "null", "{}"},
      {"an array", "[1]", "error: expected a JSON object, found an array"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PcVueOutcome([&] { return pages::ParseJSObjectLiteral(c.literal); }), c.want);
  }
}

TEST(PageComponentVueTest, CommentsAndBalancedObjects) {
  // A line comment ends before the `\r`, so the CRLF survives. A block comment is removed without
  // leaving a space, and an unclosed one runs to the end of the text. Comment markers inside the
  // three kinds of quotes stay, and the escaped backtick does not close its template string.
  EXPECT_EQ(pages::StripJSComments("a // x\r\nb /* c */d 'e//f' \"/*\" `g\\`//h` /* open"),
            "a \r\nb d 'e//f' \"/*\" `g\\`//h` ");
  EXPECT_EQ(pages::StripJSComments("x // to the end"), "x ");
  // The escaped quote keeps the string open, so what looks like a comment after it is string
  // content and must remain.
  EXPECT_EQ(pages::StripJSComments("'a\\'/*b*/'"), "'a\\'/*b*/'");

  struct Case {
    const char* name;
    std::string text;
    size_t start;
    std::string want;
  };
  // `start` has to point at the opening brace itself: index 4 in the first case, while "x{}" at 0
  // fails because there is no search forward. The result ends at the matching brace, dropping "
  // tail", and comments inside it are returned untouched, although their braces are not counted. A
  // start beyond the text gives the same error as a wrong character.
  const Case cases[] = {
      {"nested", "x = { a: { b: 1 } } tail", 4, "{ a: { b: 1 } }"},
      {"braces in strings and comments", "{ a: '}', b: \"{\", c: `}`, // }\n d: 1 /* } */ }", 0,
       "{ a: '}', b: \"{\", c: `}`, // }\n d: 1 /* } */ }"},
      {"escape in a string", R"({ a: "\"}" })", 0, R"({ a: "\"}" })"},
      {"not a brace", "x{}", 0, "error: object does not start with {"},
      {"past the end", "{}", 5, "error: object does not start with {"},
      {"unbalanced", "{ { }", 0, "error: object braces are not balanced"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string got;
    // Written out instead of using `PcVueOutcome`, because the result here is raw text, which has
    // no `dump()`.
    try {
      got = pages::ExtractBalancedJSObject(c.text, c.start);
    } catch (const Error& e) {
      got = std::string("error: ") + e.what();
    }
    EXPECT_EQ(got, c.want);
  }
}

TEST(PageComponentVueTest, ComponentInfoAlone) {
  // The script is never closed and its data function is an arrow without a block body, both of
  // which stop the full data parse. Reading `componentInfo` alone depends on neither.
  EXPECT_EQ(pages::ParsePageComponentInfo(
                "<template>x</template><script>\nconst componentInfo = { component: "
                "'component-x', n: 1 }; export default { data: () => ({ componentInfo }) }"),
            (json{{"component", "component-x"}, {"n", 1}}));
  EXPECT_EQ(pages::ParsePageComponentInfo("no info here"), std::nullopt);
  EXPECT_EQ(pages::ParsePageComponentInfo("componentInfo without a brace"), std::nullopt);
  // The object is balanced, but `b` is a variable and not a JSON value, so this too gives an empty
  // optional.
  EXPECT_EQ(pages::ParsePageComponentInfo("componentInfo = { a: b }"), std::nullopt);
}

TEST(PageComponentVueTest, Defaults) {
  json empty = json::object();
  pages::FillPageComponentDefaults(empty);
  EXPECT_EQ(empty["propObj"], json::object());
  EXPECT_EQ(empty["propOption"], json::object());
  EXPECT_EQ(empty["events"], json::object());
  EXPECT_EQ(empty["eventsOption"], json::object());
  // Comparing the dumped text also pins the number form: 100 and 100.0 are equal as JSON values
  // but print differently.
  EXPECT_EQ(empty["style"].dump(),
            R"({"height":100,"left":0,"opacity":1,"rotate":0,"top":0,"unit":"%","width":100})");
  const json& option = empty["styleOption"];
  EXPECT_EQ(option["unit"]["options"].dump(),
            R"([{"label":"label.custom.pixel","value":"px"},{"label":"label.percent","value":"%"},)"
            R"({"label":"label.custom.viewport","value":"hw"}])");
  EXPECT_EQ(option["width"],
            (json{{"lable", "label.custom.width"}, {"type", "input"}, {"inputType", "number"}}));
  EXPECT_EQ(option["top"]["lable"], "label.dev.y.coordinate");
  EXPECT_EQ(option["left"]["lable"], "label.dev.x.coordinate");
  EXPECT_EQ(option["word"]["type"], "word");
  // The count catches an added or dropped entry that the checks above do not name.
  EXPECT_EQ(option.size(), 6u);

  // A present key, null included, keeps its value and gains no option; a missing one replaces
  // the option that was there.
  json partial = {{"propObj", nullptr}, {"propOption", 1},        {"events", {{"e", 1}}},
                  {"style", nullptr},   {"eventsOption", "kept"}, {"styleOption", "kept too"}};
  // Copied before the call, since the defaults are written into the object that is passed in.
  json want = partial;
  pages::FillPageComponentDefaults(partial);
  EXPECT_EQ(partial, want);
  // `propObj` is missing here, so its default is added and the existing `propOption` of 1 gives
  // way to an empty object.
  json replaced = {{"propOption", 1}};
  pages::FillPageComponentDefaults(replaced);
  EXPECT_EQ(replaced["propOption"], json::object());
}

}  // namespace
}  // namespace vellora::test
