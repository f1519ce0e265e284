// The lightweight layout of high-code Java sources: one statement per line, braces opening a block
// at the end of their line, four spaces per brace level, no white space at either end of a line
// (text block bodies aside), at most one blank line in a row and one final line feed. A single
// byte-wise scan that knows only literals, comments, text blocks, parentheses and braces, so the
// content of a literal, a comment line or a text block never changes.
#pragma once

#include <exception>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace vellora::highcode {

struct JavaFormatIssue {
  int line = 1;  // 1-based, in the source as read
  std::string rule;
  std::string message;
};

inline constexpr std::string_view kStatusFormatClean = "format_clean";
inline constexpr std::string_view kStatusFormatted = "formatted";
inline constexpr std::string_view kStatusCheckFailed = "format_check_failed";
inline constexpr std::string_view kStatusFormatWarning = "format_warning";

inline constexpr std::string_view kJavaFormatter = "vellora-kiv-layout";
inline constexpr std::string_view kJavaFormatterVersion = "1";
inline constexpr std::string_view kJavaFormatStyle = "lightweight (4-space indentation)";

struct JavaFormatResult {
  std::string status = std::string(kStatusCheckFailed);
  std::string resource;  // "classes", "trigger" or "timer"
  std::string name;      // left out of the JSON form when empty
  std::string sourceFile;
  bool changed = false;
  bool written = false;
  std::vector<JavaFormatIssue> issues;  // left out when empty
  std::string repairCommand;            // left out when empty
};

// The record form, members in their fixed order.
nlohmann::ordered_json JavaFormatIssueJSON(const JavaFormatIssue& issue);
nlohmann::ordered_json JavaFormatResultJSON(const JavaFormatResult& result);
nlohmann::ordered_json JavaFormatIssuesJSON(const std::vector<JavaFormatIssue>& issues);

// Every CR LF pair becomes LF, then every remaining CR becomes LF.
std::string NormalizeJavaNewlines(std::string_view bytes);

// The formatted form of `source` (line ends normalised, a leading byte-order mark dropped when the
// text is longer than two bytes). Throws vellora::Error "unterminated Java string literal",
// "unterminated Java character literal" or "unterminated Java literal or block comment".
std::string FormatJavaSource(std::string_view source);

// The layout pass over a text whose line ends are already normalised; throws as FormatJavaSource.
std::string FormatJavaLayout(std::string_view text);

// True when the trimmed line `t` continues the last of `lines` (an operator or "." starts it, or
// the last line ends in an operator, an opening bracket or ",").
bool JavaLayoutContinuation(std::string_view t, const std::vector<std::string>& lines);

// Why `source` differs from `formatted`: at most 20 issues, one per line, tab indentation before
// trailing blanks before several statements; "readable_layout" alone when none of those is found.
std::vector<JavaFormatIssue> JavaFormatDiffIssues(std::string_view source, std::string_view formatted);

// The statement-ending semicolons of one line: outside literals and parentheses, before "//".
int OrdinaryJavaSemicolonCount(std::string_view line);

// The result of FormatJavaFile and the failure it reports, if any (null when it succeeded). The
// record always describes the file, so callers may print it before rethrowing.
struct JavaFormatOutcome {
  JavaFormatResult result;
  std::exception_ptr error;
};

// Formats the file at `source_file`, replacing it (atomically, its mode kept) when `write` is set
// and it changed. A file that lies outside the `project` folder once links are followed is neither
// read nor written ("refusing to read <file>: outside <project>"). Without `write` a file that needs cleanup
// fails with "<resource> source needs lightweight layout cleanup". Read, formatter and write failures come
// back in `error` with the record as far as it got; the status stays "format_check_failed" for them.
JavaFormatOutcome FormatJavaFile(const std::string& project, const std::string& source_file,
                                 std::string_view resource, std::string_view name, bool write);

}  // namespace vellora::highcode
