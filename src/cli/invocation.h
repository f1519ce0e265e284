// The one shape of a command handler: what every package's entry point receives, the table rows
// a package routes with, and the one refusal of a command this build does not serve.
#pragma once

#include <ostream>
#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vellora::cli {

// One command line as a handler sees it. `words` are every word after the program name; `verb`
// is the first ("" when absent), `target` the second ("" when absent) and `rest` the words after
// the target. Results go to `out`; prompts, progress, warnings and the changelog go to `err`.
// `cwd` is the absolute working directory: handlers resolve relative paths against it and never
// change the process's own.
struct Invocation {
  std::vector<std::string> words;
  std::string verb;
  std::string target;
  std::vector<std::string> rest;
  std::ostream& out;
  std::ostream& err;
  std::string cwd;

  // Builds the verb, target and rest from `words`.
  static Invocation From(std::vector<std::string> words, std::ostream& out, std::ostream& err,
                         std::string cwd);

  // The words after the verb (the target first).
  std::vector<std::string> AfterVerb() const;
};

// Throws the vellora::Error that refuses "vellora <verb> <target>" (an absent word is empty, so
// its separating space stays). The wording lives in invocation.cpp alone.
[[noreturn]] void Unsupported(std::string_view verb, std::string_view target);
[[noreturn]] inline void Unsupported(const Invocation& inv) { Unsupported(inv.verb, inv.target); }

// The same refusal naming the whole command line: "vellora" and every word of `inv.words`, each
// after one space.
[[noreturn]] void UnsupportedLine(const Invocation& inv);

// The refusal of a package that serves single words: "<package>: unsupported command <word>".
[[noreturn]] void UnsupportedWord(std::string_view package, std::string_view word);

// The refusal of a verb a command family does not serve: "unsupported <subject> action: <verb>".
[[noreturn]] void UnsupportedAction(std::string_view subject, std::string_view verb);

// The same refusal in the words of the project-level families: "unsupported <family> action
// <verb>", or "unsupported <family> action" when `verb` is empty.
[[noreturn]] void UnsupportedFamilyAction(std::string_view family, std::string_view verb);

// The refusal of a command line a service's dispatcher does not know: "unsupported <service>
// command: vellora <verb> <target>".
[[noreturn]] void UnsupportedServiceCommand(std::string_view service, std::string_view verb,
                                            std::string_view target);

using Handler = void (*)(const Invocation&);

// How a row's word lists are compared with a command's word. Each is a rule some table routes by.
enum class Match : unsigned char {
  kAsTyped,           // the word exactly as typed
  kTrimmed,           // the word without its leading and trailing white space
  kTrimmedLowerCase,  // the word trimmed, then lower-cased
};

// True when `word`, read as `match` says, is one of the space-separated `list` (an empty list
// holds every word).
bool InList(std::string_view list, std::string_view word, Match match = Match::kAsTyped);

// One row of a routing table. `verbs` and `targets` are space-separated word lists; a row is
// selected when the verb is one of `verbs` and the target one of `targets` (an empty list
// accepting any word), both read as `match` says, and `when`, if given, holds for the subject
// the table routes. `Action` is what a selected row does: a handler, or a record of the handler
// and how the table runs it. `usage` is the row's one-line usage text ("" when the row has none).
template <class Action, class Subject = Invocation>
struct BasicRow {
  std::string_view verbs = {};
  std::string_view targets = {};
  Action handler;
  std::string_view usage = {};
  Match match = Match::kAsTyped;
  bool (*when)(const Subject&) = nullptr;  // nullptr: the words alone select the row
};

// The row of a package that routes an invocation to its handler.
using Row = BasicRow<Handler>;

// True when `row`'s lists hold `verb` and `target`, each read as the row's `match` says.
template <class AnyRow>
bool SelectsWords(const AnyRow& row, std::string_view verb, std::string_view target) {
  return InList(row.verbs, verb, row.match) && InList(row.targets, target, row.match);
}

// The first row whose lists hold `verb` and `target` and whose `when` holds for `subject`, or
// nullptr.
template <class Rows, class Subject>
auto Find(const Rows& rows, std::string_view verb, std::string_view target, const Subject& subject)
    -> decltype(&*std::ranges::begin(rows)) {
  for (const auto& row : rows) {
    if (SelectsWords(row, verb, target) && (row.when == nullptr || row.when(subject))) return &row;
  }
  return nullptr;
}

// The first row whose lists hold `verb` and `target`, or nullptr; a row with a `when` is never
// selected, as there is no subject to ask. For tables that route a word other than the
// invocation's verb (a mode word, say).
template <class Rows>
auto Find(const Rows& rows, std::string_view verb, std::string_view target)
    -> decltype(&*std::ranges::begin(rows)) {
  for (const auto& row : rows) {
    if (row.when == nullptr && SelectsWords(row, verb, target)) return &row;
  }
  return nullptr;
}

// The first row that selects `inv` by its verb, target and `when`, or nullptr.
template <class Rows>
auto Find(const Rows& rows, const Invocation& inv) -> decltype(&*std::ranges::begin(rows)) {
  return Find(rows, inv.verb, inv.target, inv);
}

// Runs the first row that selects `inv`. Throws Unsupported(inv) when no row does; otherwise
// whatever the handler throws.
void Dispatch(std::span<const Row> rows, const Invocation& inv);

}  // namespace vellora::cli
