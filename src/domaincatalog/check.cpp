// The consistency checks of a decoded catalog, in the order the loader reports them.
#include <map>
#include <set>
#include <string>

#include "base/error.h"
#include "base/gotext.h"
#include "base/unicode.h"
#include "domaincatalog/internal.h"

namespace vellora::domaincatalog::internal {
namespace {

using base::Quote;
using base::TrimSpace;

constexpr char kPrefix[] = "embedded Domain catalog";

// Each message passed in starts with its own space or would run into the prefix, which has none at
// its end.
[[noreturn]] void Fail(const std::string& rest) { throw Error(std::string(kPrefix) + rest); }

bool Blank(std::string_view s) { return TrimSpace(s).empty(); }

// Names that differ only in case or outer white space share a key, so " Fields" and "fields" count
// as duplicates.
std::string Key(std::string_view name) { return base::ToLower(TrimSpace(name)); }

// Collects the trimmed names for CheckDomains. Case is kept here, so "Data" and "data" are two
// categories, and a Domain must spell its category the same way.
void CheckCategories(const Catalog& c, std::set<std::string>& names) {
  for (const Category& cat : c.categories) {
    if (Blank(cat.name) || Blank(cat.label) || Blank(cat.description)) {
      Fail(" contains an incomplete category");
    }
    std::string name = TrimSpace(cat.name);
    if (!names.insert(name).second) Fail(" contains duplicate category " + Quote(name));
  }
}

// Fills `keys` as it goes, both to find duplicates among the Domains and to let CheckResources
// refuse a resource named like one of them.
void CheckDomains(const Catalog& c, const std::set<std::string>& categories, std::set<std::string>& keys) {
  for (const Domain& d : c.domains) {
    std::string key = Key(d.name);
    if (key.empty() || Blank(d.backend) || Blank(d.transport) || Blank(d.documentation_command) ||
        d.actions.empty()) {
      Fail(" contains an incomplete Domain " + Quote(d.name));
    }
    if (!categories.contains(d.category)) {
      Fail(" Domain " + Quote(d.name) + " has unknown category " + Quote(d.category));
    }
    if (!keys.insert(key).second) Fail(" contains duplicate Domain " + Quote(d.name));
    const Availability& a = d.availability;
    if (a.vador.empty() || a.uiapi.empty() || a.universal.empty()) {
      Fail(" Domain " + Quote(d.name) + " has incomplete package availability");
    }
  }
}

void CheckResources(const Catalog& c, const std::set<std::string>& domain_keys) {
  std::set<std::string> keys;
  std::map<std::string, std::string> alias_owner;  // alias key -> resource name as written
  for (const Resource& r : c.resources) {
    std::string key = Key(r.name);
    if (key.empty() || r.kind != "resource" || Blank(r.parent) || Blank(r.category) || r.routes.empty() ||
        r.actions.empty() || r.commands.empty() || Blank(r.documentation.introduction) ||
        Blank(r.documentation.devguide)) {
      Fail(" contains an incomplete resource " + Quote(r.name));
    }
    if (!keys.insert(key).second) Fail(" contains duplicate resource " + Quote(r.name));
    if (domain_keys.contains(key)) Fail(" resource " + Quote(r.name) + " conflicts with a top-level Domain");

    auto enter = [&](const std::string& alias) {
      std::string alias_key = Key(alias);
      if (alias_key.empty()) Fail(" resource " + Quote(r.name) + " has an empty alias");
      // emplace keeps the first owner when the key is taken. A resource may repeat its own name or
      // alias, as the owner is then itself, but once "report" is entered, an alias "Report" on
      // another resource fails.
      auto [it, inserted] = alias_owner.emplace(alias_key, r.name);
      if (!inserted && it->second != r.name) {
        Fail(" alias " + Quote(alias) + " is shared by " + Quote(it->second) + " and " + Quote(r.name));
      }
    };
    // The name is entered like an alias, so a clash with another resource's alias is found
    // whichever of the two comes first.
    enter(r.name);
    for (const std::string& alias : r.aliases) enter(alias);
  }
}

void CheckChildren(const Catalog& c) {
  for (const Domain& d : c.domains) {
    for (const std::string& child : d.resource_names) {
      // The look-up goes by resource name, so a child listed by its alias fails. The resource must
      // also point back: its parent has to equal the Domain's name as written, case included.
      auto found = FindResourceIn(child, c);
      if (!found || found->parent != d.name) {
        Fail(" Domain " + Quote(d.name) + " references invalid child resource " + Quote(child));
      }
    }
  }
}

}  // namespace

// The order matters: the category names must be complete before the Domains are checked, and the
// Domain keys before the resources. The first problem throws, so one error is reported at a time.
void Check(const Catalog& c) {
  if (c.schema_version.empty() || c.categories.empty() || c.domains.empty() || c.resources.empty()) {
    Fail(" is incomplete");
  }
  std::set<std::string> categories;
  CheckCategories(c, categories);
  std::set<std::string> domain_keys;
  CheckDomains(c, categories, domain_keys);
  CheckResources(c, domain_keys);
  CheckChildren(c);
}

}  // namespace vellora::domaincatalog::internal
