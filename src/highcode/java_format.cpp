/*
 * Lays out Java source again by its braces, semicolons and line breaks, and explains how a source
 * departs from that layout. For a file, FormatJavaFile reads it, formats it, compares the result
 * with the original bytes and then reports or writes. LayoutPass walks the text once as a state
 * machine, gathers a line in `buf_` and hands it to emit, which sets the indentation. It tells
 * code from literals, comments and text blocks but does not parse Java.
 */
#include "highcode/java_format.h"

#include <fmt/format.h>

#include <array>
#include <nlohmann/json.hpp>

#include "base/contained.h"
#include "base/error.h"
#include "base/files.h"

namespace vellora::highcode {
namespace {

constexpr size_t kMaxDiffIssues = 20;
constexpr int kIndentWidth = 4;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool HasContent(std::string_view s) { return !Trim(s).empty(); }

bool IsWordByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
         c >= 0x80;
}

// Returns views into `s`, one more than there are line feeds: "a\n" gives "a" and "", and empty
// text gives one empty part.
std::vector<std::string_view> SplitLines(std::string_view s) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    size_t end = s.find('\n', start);
    if (end == std::string_view::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, end - start));
    start = end + 1;
  }
}

constexpr std::array<std::string_view, 6> kContinuationStarts = {".", "+", "&&", "||", "?", ":"};
constexpr std::array<std::string_view, 13> kContinuationEnds = {"=", "(", "[",  ",",  ".", "+", "-",
                                                                "*", "/", "&&", "||", "?", ":"};

enum class Lexical { kCode, kString, kChar, kLineComment, kBlockComment, kTextBlock };

// One run of the layout pass; see FormatJavaLayout for the contract.
class LayoutPass {
 public:
  explicit LayoutPass(std::string_view text) : s_(text) {}

  std::string Run() {
    // Each state handler moves `i_` forward by at least one byte, which is what ends this loop.
    for (i_ = 0; i_ < s_.size();) step();
    // A line comment may end with the text; a literal, block comment or text block still open here
    // is an error.
    if (state_ != Lexical::kCode && state_ != Lexical::kLineComment) {
      throw Error("unterminated Java literal or block comment");
    }
    if (HasContent(buf_) || verbatim_line_) emit(verbatim_line_);
    std::string out;
    for (size_t k = 0; k < lines_.size(); ++k) {
      if (k > 0) out += '\n';
      out += lines_[k];
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    // The result ends in exactly one line feed, and empty input gives just that.
    out += '\n';
    return out;
  }

 private:
  char next() const { return i_ + 1 < s_.size() ? s_[i_ + 1] : '\0'; }
  bool TripleQuote() const { return i_ + 2 < s_.size() && s_.substr(i_, 3) == R"(""")"; }

  // Moves the gathered line to `lines_` and clears the verbatim flag, so a caller that needs the
  // flag for the next line must set it after this call. A verbatim line keeps its white space
  // apart from trailing carriage returns.
  void emit(bool verbatim) {
    std::string text = std::move(buf_);
    buf_.clear();
    verbatim_line_ = false;
    if (verbatim) {
      while (!text.empty() && text.back() == '\r') text.pop_back();
      lines_.push_back(std::move(text));
      return;
    }
    std::string_view t = Trim(text);
    if (t.empty()) return;
    int existing = 0;
    for (char c : text) {
      if (c == '\t') {
        existing += kIndentWidth;
      } else if (c == ' ') {
        existing += 1;
      } else {
        break;
      }
    }
    int indent = depth_ * kIndentWidth;
    // A continuation may keep its own deeper indentation: at depth 1, ".b()" found at column 8
    // stays there, while found at column 2 it moves to 4.
    if (existing > indent && JavaLayoutContinuation(t, lines_)) indent = existing;
    lines_.push_back(std::string(static_cast<size_t>(indent), ' ') + std::string(t));
  }

  void literal(char quote, const char* failure) {
    char c = s_[i_++];
    buf_ += c;
    if (c == '\n') throw Error(failure);
    if (escape_) {
      escape_ = false;
    } else if (c == '\\') {
      escape_ = true;
    } else if (c == quote) {
      state_ = Lexical::kCode;
    }
  }

  void step() {
    switch (state_) {
      case Lexical::kString:
        return literal('"', "unterminated Java string literal");
      case Lexical::kChar:
        return literal('\'', "unterminated Java character literal");
      case Lexical::kLineComment:
        return LineComment();
      case Lexical::kBlockComment:
        return BlockComment();
      case Lexical::kTextBlock:
        return TextBlock();
      case Lexical::kCode:
        return code();
    }
  }

  void LineComment() {
    char c = s_[i_++];
    if (c != '\n') {
      buf_ += c;
      return;
    }
    // A comment after a finished statement is alone in the buffer, as the semicolon has already
    // emitted the code: "a(); // x" becomes two lines.
    emit(verbatim_line_);
    just_ended_ = false;
    state_ = Lexical::kCode;
  }

  void BlockComment() {
    char c = s_[i_];
    if (c == '\n') {
      emit(verbatim_line_);
      just_ended_ = false;
      ++i_;
      return;
    }
    buf_ += c;
    if (c == '*' && next() == '/') {
      buf_ += '/';
      i_ += 2;
      state_ = Lexical::kCode;
      return;
    }
    ++i_;
  }

  void TextBlock() {
    char c = s_[i_];
    if (c == '"' && TripleQuote()) {
      buf_ += R"(""")";
      i_ += 3;
      state_ = Lexical::kCode;
      return;
    }
    ++i_;
    if (c != '\n') {
      buf_ += c;
      return;
    }
    // The line that opens the block is laid out as code. The lines after it, including the one
    // with the closing quotes, are kept verbatim, because their white space can be part of the
    // string's value.
    emit(!text_block_opening_);
    verbatim_line_ = true;
    just_ended_ = false;
    text_block_opening_ = false;
  }

  void code() {
    char c = s_[i_];
    if (c == '/' && (next() == '/' || next() == '*')) {
      buf_ += c;
      buf_ += next();
      state_ = next() == '/' ? Lexical::kLineComment : Lexical::kBlockComment;
      i_ += 2;
      return;
    }
    // Tested ahead of the case for one quote: otherwise three quotes would read as an empty string
    // followed by the start of another.
    if (c == '"' && TripleQuote()) {
      buf_ += R"(""")";
      i_ += 3;
      state_ = Lexical::kTextBlock;
      text_block_opening_ = true;
      return;
    }
    ++i_;
    switch (c) {
      case '\n':
        return LineFeed();
      case '"':
        buf_ += c;
        state_ = Lexical::kString;
        return;
      case '\'':
        buf_ += c;
        state_ = Lexical::kChar;
        return;
      case '(':
        buf_ += c;
        ++paren_;
        return;
      case ')':
        buf_ += c;
        if (paren_ > 0) --paren_;
        return;
      case ';':
        buf_ += c;
        // Semicolons inside parentheses do not end a line, so "for (i = 0; i < n; i++)" stays
        // whole.
        if (paren_ == 0) {
          emit(verbatim_line_);
          just_ended_ = true;
        }
        return;
      case '{':
        return OpenBrace();
      case '}':
        // What stands before the brace is emitted at the inner level, then the level drops. The
        // brace itself waits in the buffer, so "} else {" and "});" stay on one line.
        if (HasContent(buf_)) emit(verbatim_line_);
        if (depth_ > 0) --depth_;
        buf_ += '}';
        just_ended_ = false;
        return;
      default:
        // A closing brace that starts the line is set apart from the word after it.
        if (buf_ == "}" && IsWordByte(static_cast<unsigned char>(c))) buf_ += ' ';
        buf_ += c;
        return;
    }
  }

  void LineFeed() {
    if (HasContent(buf_) || verbatim_line_) {
      emit(verbatim_line_);
      just_ended_ = false;
      return;
    }
    buf_.clear();
    // The line feed right after an emitted ";" or "{" is not a blank line. In "a;\n\n\nb;" the
    // first is swallowed, the second adds an empty line and the third finds one already there, so
    // one blank line remains.
    if (just_ended_) {
      just_ended_ = false;
    } else if (lines_.empty() || !lines_.back().empty()) {
      lines_.emplace_back();
    }
  }

  // `i_` is already past the "{".
  void OpenBrace() {
    while (!buf_.empty() && (buf_.back() == ' ' || buf_.back() == '\t')) buf_.pop_back();
    if (!buf_.empty()) buf_ += ' ';
    // The look ahead crosses spaces and tabs but no line feed, so "{ }" is joined while a pair on
    // two lines is handled as a normal block.
    size_t j = i_;
    while (j < s_.size() && (s_[j] == ' ' || s_[j] == '\t')) ++j;
    if (j < s_.size() && s_[j] == '}') {
      // An empty block stays on its line and opens no level.
      buf_ += "{}";
      i_ = j + 1;
      return;
    }
    buf_ += '{';
    // Emitted before the level rises, so the line with the brace sits at the outer level.
    emit(verbatim_line_);
    ++depth_;
    just_ended_ = true;
  }

  std::string_view s_;
  size_t i_ = 0;
  std::vector<std::string> lines_;
  std::string buf_;
  int depth_ = 0;
  int paren_ = 0;
  Lexical state_ = Lexical::kCode;
  bool escape_ = false;
  bool just_ended_ = false;
  bool text_block_opening_ = false;
  // Set when the current line began inside a text block; such a line is emitted even if it is
  // empty.
  bool verbatim_line_ = false;
};

struct RuleText {
  std::string_view rule;
  std::string_view message;
};

constexpr RuleText kTabIndentation = {"tab_indentation",
                                      "use four spaces for indentation; tabs are not allowed"};
constexpr RuleText kTrailingWhitespace = {"trailing_whitespace", "remove trailing whitespace"};
constexpr RuleText kMultipleStatements = {"multiple_statements_on_line",
                                          "ordinary Java statements must occupy separate lines"};
constexpr RuleText kReadableLayout = {"readable_layout",
                                      "source differs from the lightweight readable Java layout"};

JavaFormatIssue IssueOf(int line, const RuleText& rule) {
  return {line, std::string(rule.rule), std::string(rule.message)};
}

// Gives one issue at most, trying tabs, then trailing blanks, then several statements: a line
// holding just a tab is reported for the tab. The pointer refers to a constant, and null means no
// finding.
const RuleText* LineIssue(std::string_view line) {
  size_t indent_end = line.find_first_not_of(" \t");
  std::string_view indent = line.substr(0, indent_end == std::string_view::npos ? line.size() : indent_end);
  if (indent.find('\t') != std::string_view::npos) return &kTabIndentation;
  if (!line.empty() && (line.back() == ' ' || line.back() == '\t')) return &kTrailingWhitespace;
  if (OrdinaryJavaSemicolonCount(line) >= 2) return &kMultipleStatements;
  return nullptr;
}

}  // namespace

nlohmann::ordered_json JavaFormatIssueJSON(const JavaFormatIssue& issue) {
  return nlohmann::ordered_json{{"line", issue.line}, {"rule", issue.rule}, {"message", issue.message}};
}

nlohmann::ordered_json JavaFormatIssuesJSON(const std::vector<JavaFormatIssue>& issues) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const JavaFormatIssue& issue : issues) list.push_back(JavaFormatIssueJSON(issue));
  return list;
}

nlohmann::ordered_json JavaFormatResultJSON(const JavaFormatResult& r) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["status"] = r.status;
  out["resource"] = r.resource;
  if (!r.name.empty()) out["name"] = r.name;
  out["sourceFile"] = r.sourceFile;
  out["changed"] = r.changed;
  out["written"] = r.written;
  out["formatter"] = kJavaFormatter;
  out["formatterVersion"] = kJavaFormatterVersion;
  out["style"] = kJavaFormatStyle;
  if (!r.issues.empty()) out["issues"] = JavaFormatIssuesJSON(r.issues);
  if (!r.repairCommand.empty()) out["repairCommand"] = r.repairCommand;
  return out;
}

// A CRLF pair counts once and a lone CR is a line break too: "a\r\nb\rc" becomes "a\nb\nc".
std::string NormalizeJavaNewlines(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\r') {
      out += bytes[i];
    } else if (i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      // The LF of the pair is copied on the next round.
    } else {
      out += '\n';
    }
  }
  return out;
}

std::string FormatJavaSource(std::string_view source) {
  std::string text = NormalizeJavaNewlines(source);
  std::string_view view = text;
  // The byte order mark is dropped, so a source that has one differs from its formatted text even
  // if its layout is right.
  if (view.size() > 2 && view.substr(0, 3) == "\xEF\xBB\xBF") view.remove_prefix(3);
  return FormatJavaLayout(view);
}

std::string FormatJavaLayout(std::string_view text) { return LayoutPass(text).Run(); }

bool JavaLayoutContinuation(std::string_view t, const std::vector<std::string>& lines) {
  for (std::string_view start : kContinuationStarts) {
    if (t.starts_with(start)) return true;
  }
  if (lines.empty()) return false;
  // An empty last line ends with none of the entries, so a blank line breaks off this kind of
  // continuation.
  std::string_view last = Trim(lines.back());
  for (std::string_view end : kContinuationEnds) {
    if (last.ends_with(end)) return true;
  }
  return false;
}

// Counts statement ends on one line, taken alone. Semicolons in quotes, in parentheses or after
// "//" are passed over: "a(); b(); // c;" gives 2 and a "for" header gives 0.
int OrdinaryJavaSemicolonCount(std::string_view line) {
  bool in_string = false;
  bool in_char = false;
  bool escape = false;
  int paren = 0;
  int count = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (escape) {
      escape = false;
      continue;
    }
    if (in_string || in_char) {
      if (c == '\\') {
        escape = true;
      } else if (in_string && c == '"') {
        in_string = false;
      } else if (in_char && c == '\'') {
        in_char = false;
      }
      continue;
    }
    if (c == '/' && i + 1 < line.size() && line[i + 1] == '/') break;
    if (c == '"') {
      in_string = true;
    } else if (c == '\'') {
      in_char = true;
    } else if (c == '(') {
      ++paren;
    } else if (c == ')') {
      if (paren > 0) --paren;
    } else if (c == ';' && paren == 0) {
      ++count;
    }
  }
  return count;
}

// Expects a source that differs from `formatted` and returns at least one issue. The line rules
// run on the source with normalized line ends, up to the limit; the comparison of both texts is
// reached only when no rule applies.
std::vector<JavaFormatIssue> JavaFormatDiffIssues(std::string_view source, std::string_view formatted) {
  std::string normalized = NormalizeJavaNewlines(source);
  std::vector<std::string_view> lines = SplitLines(normalized);
  std::vector<JavaFormatIssue> issues;
  for (size_t k = 0; k < lines.size() && issues.size() < kMaxDiffIssues; ++k) {
    if (const RuleText* rule = LineIssue(lines[k])) issues.push_back(IssueOf(static_cast<int>(k + 1), *rule));
  }
  if (!issues.empty()) return issues;
  std::vector<std::string_view> want = SplitLines(formatted);
  size_t shorter = std::min(lines.size(), want.size());
  size_t k = 0;
  while (k < shorter && lines[k] == want[k]) ++k;
  return {IssueOf(static_cast<int>(k + 1), kReadableLayout)};
}

// Errors of the read, the formatter and the write are kept in `out.error` instead of thrown, so
// the caller can still print the record with what was found.
JavaFormatOutcome FormatJavaFile(const std::string& project, const std::string& source_file,
                                 std::string_view resource, std::string_view name, bool write) {
  JavaFormatOutcome out;
  JavaFormatResult& r = out.result;
  r.resource = resource;
  r.name = name;
  r.sourceFile = source_file;
  std::string content;
  try {
    content = base::ReadFile(base::ContainedPath(project, source_file, "read"));
  } catch (const Error&) {
    out.error = std::current_exception();
    return out;
  }
  std::string formatted;
  try {
    formatted = FormatJavaSource(content);
  } catch (const Error& e) {
    r.issues = {{1, "formatter_error", e.what()}};
    out.error = std::current_exception();
    return out;
  }
  // Compares with the raw bytes, so CRLF line ends alone make the file count as changed.
  if (formatted == content) {
    r.status = kStatusFormatClean;
    return out;
  }
  r.changed = true;
  r.issues = JavaFormatDiffIssues(content, formatted);
  if (!write) {
    out.error =
        std::make_exception_ptr(Error(fmt::format("{} source needs lightweight layout cleanup", resource)));
    return out;
  }
  try {
    base::WriteFileAtomic(source_file, formatted, 0644, true);
  } catch (const Error&) {
    out.error = std::current_exception();
    return out;
  }
  // Set after the write has returned, so a failed write leaves a record that is marked as changed
  // but not as written.
  r.written = true;
  r.status = kStatusFormatted;
  return out;
}

}  // namespace vellora::highcode
