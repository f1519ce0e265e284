#include "livereplay/contract/unique_strings.h"

#include <algorithm>

#include "base/unicode.h"

namespace vellora::livereplay::contract {

StringList AppendUniqueStrings(StringList list, const StringList& values) {
  // Most lists are a few entries long: a walk costs less than building a set for them.
  if (list.size() + values.size() > 32) {
    UniqueStringList unique(std::move(list));
    unique.Append(values);
    return unique.Take();
  }
  for (const std::string& value : values) {
    const std::string_view trimmed = base::TrimSpaceView(value);
    if (trimmed.empty() || std::find(list.begin(), list.end(), trimmed) != list.end()) continue;
    list.emplace_back(trimmed);
  }
  return list;
}

UniqueStringList::UniqueStringList(StringList list)
    : list_(std::move(list)), taken_(0, Hash{&list_}, Equal{&list_}) {
  for (size_t i = 0; i < list_.size(); ++i) taken_.insert(i);
}

void UniqueStringList::Append(const StringList& values) {
  for (const std::string& value : values) {
    const std::string_view trimmed = base::TrimSpaceView(value);
    if (trimmed.empty()) continue;
    // Filed by position: the candidate goes in first and comes out again when it was taken.
    list_.emplace_back(trimmed);
    if (!taken_.insert(list_.size() - 1).second) list_.pop_back();
  }
}

StringList UniqueStringList::Take() {
  taken_.clear();
  return std::move(list_);
}

}  // namespace vellora::livereplay::contract
