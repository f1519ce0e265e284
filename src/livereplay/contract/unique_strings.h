// Lists of texts kept free of repeats, as the planning stages (gap report, worklist, checklists,
// capture plans) and the evidence stages (import, manifest sync, completion audit) build them.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

#include "livereplay/contract/catalog.h"

namespace vellora::livereplay::contract {

// `list` with each of `values`, trimmed, appended when it is not blank and not yet in the list
// (exact comparison, values appended earlier in this call included). Entries already in `list`
// are neither trimmed nor de-duplicated.
StringList AppendUniqueStrings(StringList list, const StringList& values);

// The list AppendUniqueStrings builds, for callers that append many times: a set of the entries
// beside the list, so each append costs the same however long the list has grown.
class UniqueStringList {
 public:
  // Starts from `list`, whose entries are kept as they are (repeats included) and count as taken.
  explicit UniqueStringList(StringList list = {});
  UniqueStringList(const UniqueStringList&) = delete;
  UniqueStringList& operator=(const UniqueStringList&) = delete;

  // Each of `values`, trimmed, appended when it is not blank and not yet in the list.
  void Append(const StringList& values);
  // The list; this one is left empty.
  StringList Take();

 private:
  // The entries are filed by their position, so the set holds no second copy of any text.
  struct Hash {
    const StringList* list;
    size_t operator()(size_t i) const { return std::hash<std::string>()((*list)[i]); }
  };
  struct Equal {
    const StringList* list;
    bool operator()(size_t a, size_t b) const { return (*list)[a] == (*list)[b]; }
  };
  StringList list_;
  std::unordered_set<size_t, Hash, Equal> taken_;
};

}  // namespace vellora::livereplay::contract
