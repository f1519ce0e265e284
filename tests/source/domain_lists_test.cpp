// The lists of MetadataService domains kept in four packages name the same domains: a domain
// added to one list and not to the others fails here, unless the table of exceptions says why
// that list leaves it out. An exception that no longer holds fails too, so the table stays true.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "domaincatalog/domaincatalog.h"
#include "livereplay/contract/catalog.h"
#include "metadata/domain_vocabulary.h"
#include "shortcuts/vocabulary.h"

namespace vellora {
namespace {

constexpr std::string_view kVocabulary = "metadata domain vocabulary";
constexpr std::string_view kCatalog = "Domain catalog";
constexpr std::string_view kShortcuts = "shortcut vocabulary";
constexpr std::string_view kLiveReplay = "live replay catalog";

// A domain that one list leaves out. `why` starts with "unclear:" where the code and the help
// texts give no reason, so the difference may be a slip.
struct Exception {
  std::string_view domain;
  std::string_view list;
  std::string_view why;
};

constexpr Exception kExceptions[] = {
    {"workflows", kVocabulary,
     "not a routing word: \"vellora plan workflows ...\" is no MetadataService command; workflow plans are "
     "filed by the workflow shortcut, which names the domain itself"},
    {"lookup-filters", kLiveReplay,
     "the setup service has no route for it (the catalog marks that route unavailable): no setup-service "
     "write to replay"},
    {"search-layouts", kLiveReplay,
     "the setup service has no route for it (the catalog marks that route unavailable): no setup-service "
     "write to replay"},
    {"api-registrars", kLiveReplay, "unclear: routed through the setup service like the replayed domains"},
    {"areas", kLiveReplay, "unclear: routed through the setup service like the replayed domains"},
    {"currencies", kLiveReplay, "unclear: routed through the setup service like the replayed domains"},
    {"fiscal-years", kLiveReplay, "unclear: routed through the setup service like the replayed domains"},
    {"detail-page-reports", kLiveReplay, "unclear: the setup service serves it on solvane projects only"},
    {"field-dependencies", kLiveReplay, "unclear: the setup service serves it on solvane projects only"},
    {"field-tracking", kLiveReplay, "unclear: the setup service serves it on solvane projects only"},
    {"vlchat", kLiveReplay, "unclear: the setup service serves it on solvane projects only"},
};

std::map<std::string_view, std::set<std::string>> DomainLists() {
  std::map<std::string_view, std::set<std::string>> lists;
  for (std::string_view d : metadata::CanonicalDomains()) lists[kVocabulary].emplace(d);
  for (const domaincatalog::Resource& r : domaincatalog::Load().resources) {
    if (r.parent == "metadata") lists[kCatalog].insert(r.name);
  }
  for (std::string_view d : shortcuts::ShortcutDomains()) lists[kShortcuts].emplace(d);
  for (const livereplay::contract::Domain& row : livereplay::contract::CatalogDomains()) {
    lists[kLiveReplay].insert(row.domain);
  }
  return lists;
}

const Exception* ExceptionFor(std::string_view domain, std::string_view list) {
  for (const Exception& e : kExceptions) {
    if (e.domain == domain && e.list == list) return &e;
  }
  return nullptr;
}

TEST(DomainLists, EveryListNamesEveryDomainSaveTheExceptions) {
  const auto lists = DomainLists();
  ASSERT_EQ(lists.size(), 4u);
  std::set<std::string> every;
  for (const auto& [name, domains] : lists) {
    EXPECT_FALSE(domains.empty()) << name;
    every.insert(domains.begin(), domains.end());
  }
  for (const std::string& domain : every) {
    std::string holders;
    for (const auto& [name, domains] : lists) {
      if (domains.contains(domain)) holders += (holders.empty() ? "" : ", ") + std::string(name);
    }
    for (const auto& [name, domains] : lists) {
      const Exception* e = ExceptionFor(domain, name);
      if (e == nullptr) {
        EXPECT_TRUE(domains.contains(domain))
            << domain << " is in the " << holders << " but not in the " << name
            << "; add it there or name the difference in kExceptions";
      } else {
        EXPECT_FALSE(domains.contains(domain))
            << domain << " is in the " << name << " now: drop its exception (" << e->why << ")";
      }
    }
  }
  for (const Exception& e : kExceptions) {
    EXPECT_TRUE(lists.contains(e.list)) << e.domain << ": no list " << e.list;
    EXPECT_TRUE(every.contains(std::string(e.domain))) << e.domain << " is in no list: drop its exception";
  }
}

}  // namespace
}  // namespace vellora
