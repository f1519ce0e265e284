// The records that the listings print: an entry as this build sees it.
#include <nlohmann/json.hpp>

#include "cli/distribution.h"
#include "domaincatalog/internal.h"

namespace vellora::domaincatalog {
namespace {

using nlohmann::ordered_json;

// Starts from an explicit array, so an empty list is written as [] and not as null.
ordered_json Texts(const std::vector<std::string>& items) {
  ordered_json list = ordered_json::array();
  for (const std::string& s : items) list.push_back(s);
  return list;
}

// Leaves the key out altogether when the text is empty, so readers of the output must treat such
// keys as optional.
void PutIfSet(ordered_json& o, const char* key, const std::string& value) {
  if (!value.empty()) o[key] = value;
}

void PutIfAny(ordered_json& o, const char* key, const std::vector<std::string>& items) {
  if (!items.empty()) o[key] = Texts(items);
}

ordered_json ToJSON(const Availability& a) {
  return ordered_json{{"vador", a.vador}, {"uiapi", a.uiapi}, {"universal", a.universal}};
}

// Provider, backend, transport and availability are written even when empty; platform, actions and
// reason appear only when they hold something.
ordered_json ToJSON(const Route& r) {
  ordered_json o = ordered_json::object();
  o["provider"] = r.provider;
  PutIfSet(o, "platform", r.platform);
  o["backend"] = r.backend;
  o["transport"] = r.transport;
  o["availability"] = r.availability;
  PutIfAny(o, "actions", r.actions);
  PutIfSet(o, "reason", r.reason);
  return o;
}

ordered_json Routes(const std::vector<Route>& routes) {
  ordered_json list = ordered_json::array();
  for (const Route& r : routes) list.push_back(ToJSON(r));
  return list;
}

ordered_json ToJSON(const ResourceSummary& s) {
  ordered_json o = ordered_json::object();
  o["name"] = s.name;
  o["label"] = s.label;
  PutIfAny(o, "aliases", s.aliases);
  o["actions"] = Texts(s.actions);
  o["documentationCommand"] = s.documentation_command;
  return o;
}

// ResolveEffectiveRoute fills either the route or the reason, so one of the two keys appears in
// the output.
void PutEffectiveRoute(ordered_json& o, const EffectiveRoute& e) {
  if (e.route) o["effectiveRoute"] = ToJSON(*e.route);
  PutIfSet(o, "effectiveRouteReason", e.reason);
}

}  // namespace

// Copies the entry and adds what depends on this build: package name, availability and route. The
// view keeps no reference to `catalog`, which may therefore be a temporary.
DomainView View(const Domain& domain, const Catalog& catalog) {
  DomainView v;
  v.domain = domain;
  v.package = cli::CurrentDistribution().package_name;
  std::string kind = PackageKind();
  v.package_availability = AvailabilityFor(kind, domain);
  for (const std::string& name : domain.resource_names) {
    auto r = FindResourceIn(name, catalog);
    // A name without a matching resource is skipped silently. With three names and one of them
    // unmatched, "resources" would still list three while "resourceCount" says 2.
    if (!r) continue;
    // The values are matched to the fields of ResourceSummary by position, so their order must
    // follow its declaration; two swapped texts would still compile.
    v.resources.push_back({r->name, r->label, r->aliases, r->actions, r->documentation.introduction});
  }
  v.effective_route = ResolveEffectiveRoute(domain.routes, kind);
  return v;
}

DomainView View(const Domain& domain) {
  const Catalog* catalog = internal::TryLoad();
  // Without a loadable catalog the view is still built, but with no resolved resources. The
  // conditional yields a Catalog by value, so the loaded one is copied for the call.
  return View(domain, catalog != nullptr ? *catalog : Catalog{});
}

// Needs no catalog, since a resource carries its own routes, actions and commands.
ResourceView ResourceDetail(const Resource& resource) {
  ResourceView v;
  v.resource = resource;
  v.package = cli::CurrentDistribution().package_name;
  std::string kind = PackageKind();
  v.package_availability = AvailabilityForResource(kind, resource);
  v.effective_route = ResolveEffectiveRoute(resource.routes, kind);
  return v;
}

// The assignments fix the key order of the output. Fields set through PutIfSet or PutIfAny are
// optional; the other plain fields appear even when empty.
ordered_json ToJSON(const DomainView& v) {
  const Domain& d = v.domain;
  ordered_json o = ordered_json::object();
  o["name"] = d.name;
  o["label"] = d.label;
  o["level"] = d.level;
  PutIfSet(o, "kind", d.kind);
  o["category"] = d.category;
  o["backend"] = d.backend;
  o["transport"] = d.transport;
  o["availability"] = ToJSON(d.availability);
  PutIfSet(o, "minimumBackendVersion", d.minimum_backend_version);
  o["documentationCommand"] = d.documentation_command;
  o["actions"] = Texts(d.actions);
  PutIfSet(o, "actionSemantics", d.action_semantics);
  // These are the names as the catalog lists them, whereas "resourceDetails" below holds the
  // entries that were resolved.
  PutIfAny(o, "resources", d.resource_names);
  if (!d.routes.empty()) o["routes"] = Routes(d.routes);
  o["package"] = v.package;
  o["packageAvailability"] = v.package_availability;
  // The count and the details are written together or not at all, so a Domain without resolved
  // resources shows no zero count.
  if (!v.resources.empty()) {
    o["resourceCount"] = v.resources.size();
    ordered_json details = ordered_json::array();
    for (const ResourceSummary& s : v.resources) details.push_back(ToJSON(s));
    o["resourceDetails"] = std::move(details);
  }
  PutEffectiveRoute(o, v.effective_route);
  return o;
}

// Unlike the Domain record, this one writes "kind" and "routes" even when they are empty, the
// latter as [].
ordered_json ToJSON(const ResourceView& v) {
  const Resource& r = v.resource;
  ordered_json o = ordered_json::object();
  o["name"] = r.name;
  o["label"] = r.label;
  o["kind"] = r.kind;
  o["parent"] = r.parent;
  o["category"] = r.category;
  PutIfAny(o, "aliases", r.aliases);
  o["availability"] = ToJSON(r.availability);
  PutIfSet(o, "minimumBackendVersion", r.minimum_backend_version);
  o["routes"] = Routes(r.routes);
  o["actions"] = Texts(r.actions);
  o["commands"] = Texts(r.commands);
  o["documentation"] =
      ordered_json{{"introduction", r.documentation.introduction}, {"devguide", r.documentation.devguide}};
  o["package"] = v.package;
  o["packageAvailability"] = v.package_availability;
  PutEffectiveRoute(o, v.effective_route);
  return o;
}

}  // namespace vellora::domaincatalog
