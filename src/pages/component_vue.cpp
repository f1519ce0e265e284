/*
 * Pulls object literals out of a .vue source with patterns and a small byte scanner, then rewrites
 * them into JSON text for the JSON reader. ParsePageComponentVueData narrows the source to a
 * script block, then to the data function, then to the returned object; ParsePageComponentInfo
 * goes straight to its keyword. Both end in ExtractBalancedJSObject followed by
 * ParseJSObjectLiteral. JsWalker holds the scanning state for brace matching and for comment
 * removal, so the two agree on what is a string or a comment. FillPageComponentDefaults is a
 * separate last step on the parsed object.
 */
#include "pages/component_vue.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/ascii.h"
#include "base/error.h"
#include "jsonx/jsonx.h"
#include "pages/component_regex.h"

namespace vellora::pages {
namespace {

using nlohmann::json;

re2::StringPiece VuePiece(std::string_view s) { return {s.data(), s.size()}; }

// The lexical states of JavaScript that matter for finding braces and comments.
class JsWalker {
 public:
  // True when the next byte is read as code (not inside a comment or a string).
  bool InCode() const { return state_ == state::kCode; }

  // Reads the bytes at `i` that form one step; returns how many. `kept` says whether they are
  // part of the text without comments (the line break that ends a line comment is).
  size_t Step(std::string_view text, size_t i, bool& kept) {
    const char c = text[i];
    const bool next_is = i + 1 < text.size();
    kept = true;
    switch (state_) {
      case state::kLineComment:
        // The line break is kept, so the words on either side of the comment stay apart. In a
        // "\r\n" pair the first byte ends the comment and the second is read as code.
        if (c == '\n' || c == '\r') {
          state_ = state::kCode;
        } else {
          kept = false;
        }
        return 1;
      case state::kBlockComment:
        kept = false;
        if (c == '*' && next_is && text[i + 1] == '/') {
          state_ = state::kCode;
          return 2;
        }
        return 1;
      case state::kCode:
        if (c == '/' && next_is && (text[i + 1] == '/' || text[i + 1] == '*')) {
          state_ = text[i + 1] == '/' ? state::kLineComment : state::kBlockComment;
          kept = false;
          return 2;
        }
        if (c == '\'' || c == '"' || c == '`') {
          state_ = state::kString;
          quote_ = c;
        }
        return 1;
      case state::kString:
        // The flag is tested first, so the byte after a backslash cannot end the string. In
        // `'it\'s'` the middle quote is skipped; in `'a\\'` the second backslash uses up the flag
        // and the last quote closes.
        if (escape_) {
          escape_ = false;
        } else if (c == '\\') {
          escape_ = true;
        } else if (c == quote_) {
          state_ = state::kCode;
        }
        return 1;
    }
    return 1;
  }

 private:
  enum class state { kCode, kLineComment, kBlockComment, kString };
  state state_ = state::kCode;
  // The quote that opened the current string; another kind inside it, as in `"it's"`, does not
  // close it.
  char quote_ = 0;
  bool escape_ = false;
};

// The text of `literal` converted into JSON text by the three rewriting passes after comments.
std::string LiteralAsJSONText(std::string_view literal) {
  static const RE2& single_quoted = CompilePageComponentPattern(R"('([^'\\]*(?:\\.[^'\\]*)*)')");
  static const RE2& bare_key = CompilePageComponentPattern(R"(([,{]\s*)([A-Za-z_$][A-Za-z0-9_$]*)\s*:)");
  static const RE2& trailing_comma = CompilePageComponentPattern(R"(,\s*([}\]]))");
  std::string text = StripJSComments(literal);
  text = PageComponentReplaceAll(std::move(text), single_quoted, "\"\\1\"");
  text = PageComponentReplaceAll(std::move(text), bare_key, "\\1\"\\2\":");
  return PageComponentReplaceAll(std::move(text), trailing_comma, "\\1");
}

const json& StyleDefaults() {
  static const json* value = new json{{"unit", "%"}, {"width", 100}, {"height", 100}, {"top", 0},
                                      {"left", 0},   {"rotate", 0},  {"opacity", 1}};
  return *value;
}

json NumberInput(const char* label) { return {{"lable", label}, {"type", "input"}, {"inputType", "number"}}; }

const json& StyleOptionDefaults() {
  static const json* value = new json{
      {"word", {{"lable", "label.help"}, {"type", "word"}, {"link", "https://www.bing.com/"}}},
      {"unit",
       {{"lable", "label.custom.unit"},
        {"type", "option"},
        {"options", json::array({{{"value", "px"}, {"label", "label.custom.pixel"}},
                                 {{"value", "%"}, {"label", "label.percent"}},
                                 {{"value", "hw"}, {"label", "label.custom.viewport"}}})}}},
      {"width", NumberInput("label.custom.width")},
      {"height", NumberInput("label.custom.height")},
      {"top", NumberInput("label.dev.y.coordinate")},
      {"left", NumberInput("label.dev.x.coordinate")},
  };
  return *value;
}

}  // namespace

std::string ExtractPageComponentScript(std::string_view source) {
  static const RE2& script = CompilePageComponentPattern(R"((?is)<script([^>]*)>(.*?)</script>)");
  re2::StringPiece input = VuePiece(source);
  re2::StringPiece attributes;
  re2::StringPiece body;
  // Each match moves `input` past its closing tag, so the blocks are tried in source order and the
  // loop ends when none is left.
  while (RE2::FindAndConsume(&input, script, &attributes, &body)) {
    if (base::AsciiToLower(std::string_view(attributes.data(), attributes.size())).find("src=") !=
        std::string::npos)
      continue;
    if (std::string_view(body.data(), body.size()).find("export default") != std::string_view::npos) {
      return std::string(body.data(), body.size());
    }
  }
  return "";
}

json ParsePageComponentVueData(std::string_view source) {
  static const RE2& data_function =
      CompilePageComponentPattern(R"((?s)data\s*(?:\(\s*\)|:\s*function\s*\(\s*\)|:\s*\(\s*\)\s*=>)\s*\{)");
  const std::string script = ExtractPageComponentScript(source);
  if (script.empty()) throw Error("cannot find script export default in vue file");
  re2::StringPiece match;
  if (!data_function.Match(VuePiece(script), 0, script.size(), RE2::UNANCHORED, &match, 1)) {
    throw Error("cannot find data function");
  }
  // The match points into `script`, so the pointer difference is its offset, and adding its size
  // gives the byte after the opening brace. For `data(){return {a:1}}` that is 0 + 7; the return
  // is found at 7 and the object's brace at 14.
  const size_t body = static_cast<size_t>(match.data() - script.data()) + match.size();
  const size_t ret = script.find("return", body);
  if (ret == std::string::npos) throw Error("cannot find data return statement");
  const size_t brace = script.find('{', ret);
  if (brace == std::string::npos) throw Error("cannot find data return object");
  return ParseJSObjectLiteral(ExtractBalancedJSObject(script, brace));
}

std::optional<json> ParsePageComponentInfo(std::string_view source) {
  const size_t at = source.find("componentInfo");
  if (at == std::string_view::npos) return std::nullopt;
  const size_t brace = source.find('{', at);
  if (brace == std::string_view::npos) return std::nullopt;
  try {
    return ParseJSObjectLiteral(ExtractBalancedJSObject(source, brace));
  } catch (const Error&) {
    return std::nullopt;
  }
}

std::string ExtractBalancedJSObject(std::string_view text, size_t start) {
  if (start >= text.size() || text[start] != '{') throw Error("object does not start with {");
  JsWalker walker;
  int depth = 0;
  bool kept = false;
  for (size_t i = start; i < text.size();) {
    // The state is asked before Step, which may change it, so it describes byte `i`. In
    // `{a:{b:1}}` the depth goes 1, 2, then back to 1 at the first `}`; the second finds depth 1
    // and returns all nine bytes.
    const bool code = walker.InCode();
    const size_t n = walker.Step(text, i, kept);
    if (code && n == 1) {
      if (text[i] == '{') {
        ++depth;
      } else if (text[i] == '}') {
        if (depth == 1) return std::string(text.substr(start, i - start + 1));
        --depth;
      }
    }
    i += n;
  }
  throw Error("object braces are not balanced");
}

// Values must already be literals: the passes quote keys but leave `{a: foo}` as `{"a": foo}`,
// which is not JSON and makes the reader throw.
json ParseJSObjectLiteral(std::string_view literal) {
  json value = jsonx::Parse(LiteralAsJSONText(literal));
  if (value.is_null()) return json::object();
  if (!value.is_object()) throw Error(jsonx::NotAnObjectText(value));
  return value;
}

std::string StripJSComments(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  JsWalker walker;
  bool kept = false;
  for (size_t i = 0; i < text.size();) {
    const size_t n = walker.Step(text, i, kept);
    if (kept) out.append(text.substr(i, n));
    i += n;
  }
  return out;
}

void FillPageComponentDefaults(json& vue_data) {
  if (!vue_data.is_object()) vue_data = json::object();
  if (!vue_data.contains("propObj")) {
    vue_data["propObj"] = json::object();
    vue_data["propOption"] = json::object();
  }
  if (!vue_data.contains("events")) {
    vue_data["events"] = json::object();
    vue_data["eventsOption"] = json::object();
  }
  if (!vue_data.contains("style")) {
    // Assignment copies the shared defaults, so later edits to one component's style leave them
    // unchanged.
    vue_data["style"] = StyleDefaults();
    vue_data["styleOption"] = StyleOptionDefaults();
  }
}

}  // namespace vellora::pages
