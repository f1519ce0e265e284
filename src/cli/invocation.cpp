/*
 * Splits a command line into verb, target and rest, tests words against space-separated lists, and
 * runs the first table row that accepts the command. The public refusals pass through a few
 * private builders, so that their common wording stays in one place. An Invocation holds
 * references to its two streams, which must outlive it.
 */
#include "cli/invocation.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/error.h"
#include "base/unicode.h"

namespace vellora::cli {

Invocation Invocation::From(std::vector<std::string> words, std::ostream& out, std::ostream& err,
                            std::string cwd) {
  // The parameter is emptied by this move, so the fields below are copied from inv.words instead.
  // Absent words leave their fields empty.
  Invocation inv{std::move(words), "", "", {}, out, err, std::move(cwd)};
  if (!inv.words.empty()) inv.verb = inv.words[0];
  if (inv.words.size() >= 2) inv.target = inv.words[1];
  if (inv.words.size() >= 3) inv.rest.assign(inv.words.begin() + 2, inv.words.end());
  return inv;
}

std::vector<std::string> Invocation::AfterVerb() const {
  // The offset is 0 for an empty command line, as begin() + 1 would step past the end.
  return {words.begin() + (words.empty() ? 0 : 1), words.end()};
}

namespace {

// Every "unsupported command" refusal: "<lead>unsupported <kind>command<tail>". `lead` names the
// package that refuses ("version: "), `kind` the service (empty or ending in a space).
[[noreturn]] void RefuseCommand(std::string_view lead, std::string_view kind, std::string_view tail) {
  throw Error(fmt::format("{}unsupported {}command{}", lead, kind, tail));
}

// The refusal of a command line: "unsupported <kind>command: vellora <command>".
[[noreturn]] void Refuse(std::string_view kind, std::string_view command) {
  RefuseCommand("", kind, fmt::format(": vellora {}", command));
}

// Every refusal of a verb: "unsupported <subject> action<separator><verb>".
[[noreturn]] void RefuseAction(std::string_view subject, std::string_view separator, std::string_view verb) {
  throw Error(fmt::format("unsupported {} action{}{}", subject, separator, verb));
}

}  // namespace

void Unsupported(std::string_view verb, std::string_view target) {
  Refuse("", fmt::format("{} {}", verb, target));
}

void UnsupportedServiceCommand(std::string_view service, std::string_view verb, std::string_view target) {
  // The space after the service separates it from "command"; the general refusal passes an empty
  // kind and so gets no doubled space.
  Refuse(fmt::format("{} ", service), fmt::format("{} {}", verb, target));
}

void UnsupportedWord(std::string_view package, std::string_view word) {
  RefuseCommand(fmt::format("{}: ", package), "", fmt::format(" {}", word));
}

void UnsupportedAction(std::string_view subject, std::string_view verb) { RefuseAction(subject, ": ", verb); }

void UnsupportedFamilyAction(std::string_view family, std::string_view verb) {
  // The separator goes when the verb is empty, so the message does not end in a space.
  RefuseAction(family, verb.empty() ? "" : " ", verb);
}

void UnsupportedLine(const Invocation& inv) { Refuse("", fmt::format("{}", fmt::join(inv.words, " "))); }

namespace {

// True when `word` is one of the space-separated `list`, compared exactly.
bool InListAsTyped(std::string_view list, std::string_view word) {
  while (!list.empty()) {
    size_t space = list.find(' ');
    std::string_view item = list.substr(0, space);
    // For "init doctor" and the word "doctor", "init" fails, five characters are dropped, and
    // "doctor" then matches. Skipping empty items keeps a doubled space in a list from accepting
    // an absent word.
    if (!item.empty() && item == word) return true;
    if (space == std::string_view::npos) break;
    list.remove_prefix(space + 1);
  }
  return false;
}

}  // namespace

bool InList(std::string_view list, std::string_view word, Match match) {
  if (list.empty()) return true;
  switch (match) {
    case Match::kAsTyped:
      return InListAsTyped(list, word);
    case Match::kTrimmed:
      return InListAsTyped(list, base::TrimSpaceView(word));
    case Match::kTrimmedLowerCase:
      // Only the word is folded, not the list, so a table using this mode must spell its items in
      // lower case.
      return InListAsTyped(list, base::ToLower(base::TrimSpaceView(word)));
  }
  return false;
}

void Dispatch(std::span<const Row> rows, const Invocation& inv) {
  const Row* row = Find(rows, inv);
  // Unsupported does not return, so row is not null below.
  if (row == nullptr) Unsupported(inv);
  row->handler(inv);
}

}  // namespace vellora::cli
