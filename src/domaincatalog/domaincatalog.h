// The built-in Domain catalog: the top-level areas of the tool and their child resources, with
// each entry's actions, routes, documentation commands and availability per package kind, and
// the `domains` / `domain` listings and usage summary that print it.
#pragma once

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace vellora::domaincatalog {

struct Availability {
  std::string vador, uiapi, universal;
};

struct Route {
  std::string provider, platform, backend, transport, availability;
  std::vector<std::string> actions;
  std::string reason;
};

struct Category {
  std::string name, label, description;
};

struct Domain {
  std::string name, label, level, kind, category, backend, transport;
  Availability availability;
  std::string minimum_backend_version, documentation_command;
  std::vector<std::string> actions;
  std::string action_semantics;
  std::vector<std::string> resource_names;
  std::vector<Route> routes;
};

struct Documentation {
  std::string introduction, devguide;
};

struct Resource {
  std::string name, label, kind, parent, category;
  std::vector<std::string> aliases;
  Availability availability;
  std::string minimum_backend_version;
  std::vector<Route> routes;
  std::vector<std::string> actions, commands;
  Documentation documentation;
};

struct Catalog {
  std::string schema_version;
  std::vector<Category> categories;
  std::vector<Domain> domains;
  std::vector<Resource> resources;
};

// ---- Loading -------------------------------------------------------------------------------

// The built-in catalog, parsed and checked at most once per process (the outcome, success or
// failure, is kept). Throws vellora::Error with the check's message ("embedded Domain catalog
// ...") when the document is broken; the same error again on every later call.
const Catalog& Load();

// Parses and checks `bytes` as a catalog document, with no caching. Throws as Load does.
Catalog LoadFrom(std::string_view bytes);

// Test seam: for its lifetime, Load reads `bytes` instead of the embedded document (parsed at
// most once per override). Not for production code.
class ScopedCatalogOverride {
 public:
  explicit ScopedCatalogOverride(std::string bytes);
  ~ScopedCatalogOverride();
  ScopedCatalogOverride(const ScopedCatalogOverride&) = delete;
  ScopedCatalogOverride& operator=(const ScopedCatalogOverride&) = delete;

  struct State;  // the bytes and the parse outcome

 private:
  std::unique_ptr<State> state_;
  State* previous_;
};

// ---- Look-ups ------------------------------------------------------------------------------

// The first Domain whose name equals `name` (trimmed) ignoring case (Unicode simple folding);
// nullopt when there is none or the catalog cannot be loaded.
std::optional<Domain> Find(std::string_view name);

// The first resource whose name, then aliases in order, equal `name` (trimmed) ignoring case;
// nullopt when there is none or the catalog cannot be loaded.
std::optional<Resource> FindResource(std::string_view name);

// In `catalog`: the first resource whose name (aliases are not consulted) equals `name`
// (trimmed) ignoring case.
std::optional<Resource> FindResourceIn(std::string_view name, const Catalog& catalog);

// "uiapi", "universal" or "vador", from the build's package name (the current distribution).
std::string PackageKind();

// The entry's availability for a package kind: "uiapi" and "universal" (trimmed, any case)
// select their own value, anything else the vador one.
std::string AvailabilityFor(std::string_view package_kind, const Domain& domain);
std::string AvailabilityForResource(std::string_view package_kind, const Resource& resource);

struct EffectiveRoute {
  std::optional<Route> route;  // none when the route depends on what only a project can tell
  std::string reason;          // why there is none; empty when there is a route
};

// The route that a build of `package_kind` takes among `routes`, or none with the reason.
EffectiveRoute ResolveEffectiveRoute(const std::vector<Route>& routes, std::string_view package_kind);

// ---- Listings ------------------------------------------------------------------------------

struct ResourceSummary {
  std::string name, label;
  std::vector<std::string> aliases;
  std::vector<std::string> actions;
  std::string documentation_command;  // the resource's introduction command
};

// A Domain as this build sees it.
struct DomainView {
  Domain domain;
  std::string package;                     // the distribution's package name
  std::string package_availability;        // AvailabilityFor(PackageKind(), domain)
  std::vector<ResourceSummary> resources;  // one per child resource found, in list order
  EffectiveRoute effective_route;
};

// A resource as this build sees it.
struct ResourceView {
  Resource resource;
  std::string package;
  std::string package_availability;
  EffectiveRoute effective_route;
};

// The view of `domain`; its child resources are looked up by name in the built-in catalog
// (none when it cannot be loaded), or in `catalog`.
DomainView View(const Domain& domain);
DomainView View(const Domain& domain, const Catalog& catalog);
ResourceView ResourceDetail(const Resource& resource);

// The JSON records of the listings, keys in declared order, empty optional members left out.
nlohmann::ordered_json ToJSON(const DomainView& view);
nlohmann::ordered_json ToJSON(const ResourceView& view);

// Writes `value` two-space-indented with a line end, "<", ">" and "&" left as they are.
void WriteJSON(std::ostream& out, const nlohmann::ordered_json& value);

// True when `format`, trimmed, equals "table" ignoring case; any other value means JSON.
bool IsTableFormat(std::string_view format);

// `domains`: the listing in "json" or "table" format, optionally filtered by category.
// Throws the load error, or "unknown Domain category %q"; prints nothing before failing.
void WriteListWithOptions(std::ostream& out, std::string_view category, std::string_view format);

// `domain <name>`: one Domain, else one resource (by name or alias), in "json" or "table"
// format. Throws "unknown Domain or resource %q; run vellora domains" when neither is found
// (also when the catalog cannot be loaded); prints nothing before failing.
void WriteDetailWithFormat(std::ostream& out, std::string_view name, std::string_view format);

// The catalog summary printed by the usage text ("Domain discovery:" ...). Throws the load
// error before printing anything.
void WriteHelp(std::ostream& out);

}  // namespace vellora::domaincatalog
