/*
 * Splits a command line into verb, target and rest and routes it through a table of rows. Dispatch
 * asks Find for the first row whose two word lists accept the verb and the target, then calls its
 * handler, or refuses the command when there is none. Where rows overlap their order decides, so a
 * narrow row must stand before a broad one.
 */
#include "command/invocation.h"

#include <fmt/format.h>

#include "base/error.h"

namespace vellora::command {

Invocation Invocation::From(std::vector<std::string> words, std::ostream& out, std::ostream& err,
                            std::string cwd) {
  Invocation inv{std::move(words), "", "", {}, out, err, std::move(cwd)};
  if (!inv.words.empty()) inv.verb = inv.words[0];
  if (inv.words.size() >= 2) inv.target = inv.words[1];
  if (inv.words.size() >= 3) inv.rest.assign(inv.words.begin() + 2, inv.words.end());
  return inv;
}

std::vector<std::string> Invocation::AfterVerb() const {
  return {words.begin() + (words.empty() ? 0 : 1), words.end()};
}

void Unsupported(std::string_view verb, std::string_view target) {
  throw Error(fmt::format("unsupported command: vellora {} {}", verb, target));
}

bool InList(std::string_view list, std::string_view word) {
  if (list.empty()) return true;
  while (!list.empty()) {
    size_t space = list.find(' ');
    std::string_view item = list.substr(0, space);
    // Words are compared exactly, case included. An empty item is passed over, so an absent word
    // is accepted only by an empty list.
    if (!item.empty() && item == word) return true;
    if (space == std::string_view::npos) break;
    list.remove_prefix(space + 1);
  }
  return false;
}

const Row* Find(std::span<const Row> rows, const Invocation& inv) {
  for (const Row& row : rows) {
    if (InList(row.verbs, inv.verb) && InList(row.targets, inv.target)) return &row;
  }
  return nullptr;
}

void Dispatch(std::span<const Row> rows, const Invocation& inv) {
  const Row* row = Find(rows, inv);
  if (row == nullptr) Unsupported(inv);
  row->handler(inv);
}

}  // namespace vellora::command
