/*
 * Merges string lists without repeats and indexes the operations of a manifest's domain entry by
 * name. Short merges walk the list; longer ones go through UniqueStringList, which keeps the
 * strings in order beside a set of their positions. Both give the same result: entries already in
 * the list stay as they are, and new values are trimmed, then dropped when blank or present.
 */
#include "livereplay/planning/shared.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

#include "base/unicode.h"
#include "livereplay/verify/predicates.h"

namespace vellora::livereplay {

// The limit counts both inputs: 30 entries and 2 values make 32 and are walked, one value more
// goes through the set.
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

// The set holds positions, not strings, and its hash and equality are given the address of list_.
// A repeat already in the list stays there; only its position is refused.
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
  // Cleared before the strings are moved away, so that no position is left naming an entry that is
  // gone.
  taken_.clear();
  return std::move(list_);
}

// The pointers lead into domainEntry, which must outlive the map. Names are compared in lower
// case. Of two operations with one name the first is kept and the second reported; a missing entry
// or operations array gives an empty map and no report.
std::map<std::string, const nlohmann::json*> ManifestOperationMap(const nlohmann::json* domainEntry,
                                                                  StringList* issues,
                                                                  std::string_view catalogDomain) {
  std::map<std::string, const nlohmann::json*> filed;
  if (domainEntry == nullptr || !domainEntry->is_object()) return filed;
  std::set<std::string, std::less<>> allowed;
  for (const auto& row : setupSvcLiveReplayDomains()) {
    if (row.domain != catalogDomain) continue;
    for (const std::string& op : row.operations) allowed.insert(base::ToLower(op));
  }
  auto report = [&](std::string text) {
    if (issues != nullptr) issues->push_back(std::move(text));
  };
  const std::string domain(catalogDomain);
  auto ops = domainEntry->find("operations");
  if (ops == domainEntry->end() || !ops->is_array()) return filed;
  for (const nlohmann::json& op : *ops) {
    if (!op.is_object()) continue;
    std::string name = base::ToLower(FirstText(op, {"operation", "name", "mode"}));
    if (name.empty()) {
      report(domain + ": missing operation name");
    } else if (!allowed.contains(name)) {
      report(domain + "/" + name + ": unexpected operation");
    } else if (!filed.emplace(name, &op).second) {
      report(domain + "/" + name + ": duplicate operation");
    }
  }
  return filed;
}

}  // namespace vellora::livereplay
