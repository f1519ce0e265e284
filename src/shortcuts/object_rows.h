// The shortcut tables whose rows name object words or their domains: what a row's targets name,
// and the search of the tables whose rows have no `when` (the dispatch rows, which have, search
// with the domain their call already holds).
#pragma once

#include <iterator>
#include <string_view>

#include "base/unicode.h"
#include "cli/invocation.h"
#include "shortcuts/vocabulary.h"

namespace vellora::shortcuts {

// What the `targets` list of a shortcut routing row names.
enum class Targets : unsigned char {
  kWords,    // object words, compared with the object word as the row's match mode reads it
  kDomains,  // MetadataService domains, compared with the domain of the trimmed object word
};

// The first row of a shortcut table (rows whose action names its `targets`) whose verbs hold
// `verb` and whose targets hold the object word or its domain, as the row says; nullptr if none.
template <class Rows>
auto FindByObjectWord(const Rows& rows, std::string_view verb, std::string_view object_word)
    -> decltype(&*std::begin(rows)) {
  const std::string_view domain = ShortcutObjectDomain(base::TrimSpaceView(object_word));
  for (const auto& row : rows) {
    const std::string_view target = row.handler.targets == Targets::kDomains ? domain : object_word;
    if (row.when == nullptr && cli::SelectsWords(row, verb, target)) return &row;
  }
  return nullptr;
}

}  // namespace vellora::shortcuts
