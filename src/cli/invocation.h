// The one shape of a command handler: what every package's entry point receives, the table rows
// a package routes with, and the one refusal of a command this build does not serve.
#pragma once

#include <ostream>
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

// One row of a package's routing table. `verbs` and `targets` are space-separated word lists; a
// row is selected when the verb is one of `verbs` and the target one of `targets`, an empty list
// accepting any word. `usage` is the row's one-line usage text ("" when the row has none).
struct Row {
  std::string_view verbs;
  std::string_view targets;
  Handler handler;
  std::string_view usage = {};
};

// True when `word` is one of the space-separated `list` (an empty list holds every word).
bool InList(std::string_view list, std::string_view word);

// The first row whose lists hold `verb` and `target`, or nullptr. For packages that match a
// word in another form than typed (trimmed, say).
const Row* Find(std::span<const Row> rows, std::string_view verb, std::string_view target);

// The first row whose words select `inv`, or nullptr.
const Row* Find(std::span<const Row> rows, const Invocation& inv);

// Runs the first row that selects `inv`. Throws Unsupported(inv) when no row does; otherwise
// whatever the handler throws.
void Dispatch(std::span<const Row> rows, const Invocation& inv);

}  // namespace vellora::cli
