/*
 * Words the note about a request whose outcome is unknown: a head naming the request, then lines
 * on how to find out, both passed through MessageText so that control characters appear escaped.
 */
#include "console/request_note.h"

#include <algorithm>
#include <sstream>

#include "console/guarded.h"

namespace vellora::console {

std::string ShellWord(std::string_view word) {
  auto safe = [](char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("_@%+=:,./-").find(c) != std::string_view::npos;
  };
  // An empty word falls through to the quotes and becomes '', since otherwise the shell would lose
  // the argument.
  if (!word.empty() && std::all_of(word.begin(), word.end(), safe)) return std::string(word);
  std::string out = "'";
  // A quote cannot be escaped inside single quotes, so the quoting is closed and reopened around
  // it: it's becomes 'it'\''s'.
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string MessageText(std::string_view text) {
  std::ostringstream shown;
  {
    GuardedStream guarded(shown, {.escape_controls = true});
    guarded << text;
    // Must run before shown is read: the stream buffers its bytes and may hold back a last 0xC2.
    guarded.Finish();
  }
  return shown.str();
}

std::string InFlightHead(std::string_view what) {
  return "sent with its outcome unknown: " + MessageText(what);
}

std::string InFlightLines(std::string_view check, std::string_view more) {
  std::string lines = check.empty() ? "" : "find out with: " + MessageText(check) + "\n";
  // "a\nb" and "a\nb\n" give the same two lines, as a final newline leaves start at the end; empty
  // lines in between are kept.
  for (size_t start = 0; start < more.size();) {
    size_t end = more.find('\n', start);
    if (end == std::string_view::npos) end = more.size();
    lines += MessageText(more.substr(start, end - start)) + "\n";
    start = end + 1;
  }
  return lines;
}

InFlightRequest::InFlightRequest(std::string_view what, std::string_view check, std::string_view more)
    : note_(InFlightHead(what), InFlightLines(check, more)) {}

}  // namespace vellora::console
