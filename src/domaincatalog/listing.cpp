// The `domains` and `domain` listings and the usage-text summary.
#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <string>

#include "base/error.h"
#include "base/gotext.h"
#include "base/unicode.h"
#include "cli/distribution.h"
#include "domaincatalog/internal.h"
#include "jsonx/writer.h"

namespace vellora::domaincatalog {
namespace {

using base::EqualFold;
using base::TrimSpace;
using nlohmann::ordered_json;

// Adds the separator before each item but the first: {"get", "list"} with "," gives "get,list", a
// single item comes back as it is, and an empty list gives "".
std::string Join(const std::vector<std::string>& items, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += sep;
    out += items[i];
  }
  return out;
}

// The RESOURCES figure counts the entries that View resolved into v.resources, not the names
// listed in the catalog entry.
std::string DomainTable(const DomainView& v) {
  const Domain& d = v.domain;
  std::string out = "NAME\tKIND\tCATEGORY\tRESOURCES\tAVAILABILITY\n";
  out += fmt::format("{}\t{}\t{}\t{}\t{}\n", d.name, d.kind, d.category, v.resources.size(),
                     v.package_availability);
  for (const ResourceSummary& s : v.resources) {
    // A child row puts "-" in the count column and repeats the Domain's own category and
    // availability, so it fills the same five columns.
    out += fmt::format("  {}\tresource\t{}\t-\t{}\n", s.name, d.category, v.package_availability);
  }
  return out;
}

// The actions share one cell, so they are joined with commas, as a tab would start a new column.
// The COMMANDS line is printed even when the resource has no commands.
std::string ResourceTable(const ResourceView& v) {
  const Resource& r = v.resource;
  std::string out = "NAME\tPARENT\tCATEGORY\tAVAILABILITY\tACTIONS\n";
  out += fmt::format("{}\t{}\t{}\t{}\t{}\n", r.name, r.parent, r.category, v.package_availability,
                     Join(r.actions, ","));
  out += "COMMANDS\n";
  for (const std::string& command : r.commands) out += command + "\n";
  return out;
}

}  // namespace

void WriteJSON(std::ostream& out, const ordered_json& value) {
  jsonx::Print(out, value, jsonx::kIndentedUnescaped);
}

// The format is never rejected: whatever doesn't match "table" here, an empty text included, makes
// the callers write JSON.
bool IsTableFormat(std::string_view format) { return EqualFold(TrimSpace(format), "table"); }

// Uses Load and not TryLoad, so a catalog that cannot be loaded raises its error here instead of
// looking like an empty list. The filter is checked before anything is written, so an unknown
// category leaves the stream untouched.
void WriteListWithOptions(std::ostream& out, std::string_view category, std::string_view format) {
  const Catalog& catalog = Load();
  std::string filter = TrimSpace(category);
  // A blank category means no filter. A known category without Domains is no error: it gives the
  // header row alone, or an empty "domains" array.
  if (!filter.empty()) {
    bool known = false;
    for (const Category& c : catalog.categories) known = known || EqualFold(c.name, filter);
    if (!known) throw Error("unknown Domain category " + base::Quote(filter));
  }
  std::vector<DomainView> views;
  for (const Domain& d : catalog.domains) {
    if (filter.empty() || EqualFold(d.category, filter)) views.push_back(View(d, catalog));
  }

  if (IsTableFormat(format)) {
    std::string table = "NAME\tCATEGORY\tRESOURCES\tAVAILABILITY\n";
    for (const DomainView& v : views) {
      table += fmt::format("{}\t{}\t{}\t{}\n", v.domain.name, v.domain.category, v.resources.size(),
                           v.package_availability);
    }
    out << table;
    return;
  }
  ordered_json categories = ordered_json::array();
  // The categories are listed in full even when the filter has narrowed the Domains.
  for (const Category& c : catalog.categories) {
    categories.push_back(ordered_json{{"name", c.name}, {"label", c.label}, {"description", c.description}});
  }
  ordered_json domains = ordered_json::array();
  for (const DomainView& v : views) domains.push_back(ToJSON(v));
  // ordered_json keeps insertion order, so the order of these assignments is the key order in the
  // output.
  ordered_json listing = ordered_json::object();
  listing["categories"] = std::move(categories);
  listing["domains"] = std::move(domains);
  listing["package"] = cli::CurrentDistribution().package_name;
  listing["schemaVersion"] = catalog.schema_version;
  WriteJSON(out, listing);
}

// A Domain wins over a resource that answers to the same name, because resources are searched only
// after Find returns nothing.
void WriteDetailWithFormat(std::ostream& out, std::string_view name, std::string_view format) {
  if (auto domain = Find(name)) {
    DomainView view = View(*domain);
    if (IsTableFormat(format)) {
      out << DomainTable(view);
    } else {
      WriteJSON(out, ToJSON(view));
    }
    return;
  }
  auto resource = FindResource(name);
  if (!resource) {
    // Both look-ups also return nothing when the catalog fails to load, so that case ends in this
    // message too.
    throw Error("unknown Domain or resource " + base::Quote(name) + "; run vellora domains");
  }
  ResourceView view = ResourceDetail(*resource);
  if (IsTableFormat(format)) {
    out << ResourceTable(view);
  } else {
    WriteJSON(out, ToJSON(view));
  }
}

// The text is built in full before it is written, so an error from Load prints nothing. Categories
// and the Domains within them keep their catalog order.
void WriteHelp(std::ostream& out) {
  const Catalog& catalog = Load();
  std::string kind = PackageKind();
  std::string text = "Domain discovery:\n  vellora domains\n  vellora domain <name>\n";
  for (const Category& c : catalog.categories) {
    std::vector<std::string> entries;
    for (const Domain& d : catalog.domains) {
      // This comparison is exact, unlike the case-folding filter in WriteListWithOptions.
      if (d.category != c.name) continue;
      std::string availability = AvailabilityFor(kind, d);
      // These three values leave the name bare. Any other is shown beside it: a Domain "x" with
      // availability "none" prints as "x [none]".
      bool served = availability == "enabled" || availability == "provider-adapter" ||
                    availability == "provider-selected";
      entries.push_back(served ? d.name : d.name + " [" + availability + "]");
    }
    if (!entries.empty()) text += fmt::format("  {}: {}\n", c.label, Join(entries, ", "));
  }
  text +=
      "  Use vellora domain <group-or-resource> for child resources, commands, routes, and documentation.\n";
  out << text;
}

}  // namespace vellora::domaincatalog
