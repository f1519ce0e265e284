// Look-ups by name, the build's package kind and the route a build takes.
#include "base/error.h"
#include "base/unicode.h"
#include "cli/distribution.h"
#include "domaincatalog/internal.h"

namespace vellora::domaincatalog {

using base::EqualFold;
using base::TrimSpace;

// Returns a copy of the first match, so the result stays usable whatever happens to the catalog.
// An empty result means either no such name or a catalog that failed to load.
std::optional<Domain> Find(std::string_view name) {
  const Catalog* catalog = internal::TryLoad();
  if (catalog == nullptr) return std::nullopt;
  std::string wanted = TrimSpace(name);
  for (const Domain& d : catalog->domains) {
    if (EqualFold(d.name, wanted)) return d;
  }
  return std::nullopt;
}

// The name and aliases of one resource are tried before the next resource, so an alias on an
// earlier entry beats the same text as the name of a later one.
std::optional<Resource> FindResource(std::string_view name) {
  const Catalog* catalog = internal::TryLoad();
  if (catalog == nullptr) return std::nullopt;
  std::string wanted = TrimSpace(name);
  for (const Resource& r : catalog->resources) {
    if (EqualFold(r.name, wanted)) return r;
    for (const std::string& alias : r.aliases) {
      if (EqualFold(alias, wanted)) return r;
    }
  }
  return std::nullopt;
}

// Matches names only, not aliases, and searches the catalog it is given; View uses it to resolve a
// Domain's resource names.
std::optional<Resource> FindResourceIn(std::string_view name, const Catalog& catalog) {
  std::string wanted = TrimSpace(name);
  for (const Resource& r : catalog.resources) {
    if (EqualFold(r.name, wanted)) return r;
  }
  return std::nullopt;
}

// Gives one of three lower-case texts, with "vador" for a name that has neither suffix.
// ResolveEffectiveRoute relies on this spelling when it compares providers.
std::string PackageKind() {
  std::string name = base::ToLower(TrimSpace(cli::CurrentDistribution().package_name));
  if (name.ends_with("-uiapi")) return "uiapi";
  if (name.ends_with("-universal")) return "universal";
  return "vador";
}

namespace {

// The result refers into `a`, which must outlive it; both callers copy it at once. An unknown kind
// falls back to vador, as in PackageKind.
const std::string& ForKind(std::string_view package_kind, const Availability& a) {
  std::string kind = base::ToLower(TrimSpace(package_kind));
  if (kind == "uiapi") return a.uiapi;
  if (kind == "universal") return a.universal;
  return a.vador;
}

}  // namespace

std::string AvailabilityFor(std::string_view package_kind, const Domain& domain) {
  return ForKind(package_kind, domain.availability);
}

std::string AvailabilityForResource(std::string_view package_kind, const Resource& resource) {
  return ForKind(package_kind, resource.availability);
}

// Returns either a route with an empty reason or no route with a reason. The order of the checks
// decides: a platform-bound route anywhere in the list blocks a choice, even if another route
// would fit.
EffectiveRoute ResolveEffectiveRoute(const std::vector<Route>& routes, std::string_view package_kind) {
  for (const Route& r : routes) {
    std::string platform = TrimSpace(r.platform);
    if (!platform.empty() && !EqualFold(platform, "all")) {
      return {std::nullopt,
              "platform selection requires project context; inspect routes for solvane and meridane "
              "availability"};
    }
  }
  // Tried before the package's own kind, so for "uiapi" with routes [uiapi, all] the "all" route
  // is chosen.
  for (const Route& r : routes) {
    if (r.provider == "all") return {r, ""};
  }
  if (base::ToLower(TrimSpace(package_kind)) == "universal") {
    return {std::nullopt, "provider selection requires project context"};
  }
  // This comparison is exact, so package_kind must already be in the form that PackageKind
  // returns.
  for (const Route& r : routes) {
    if (r.provider == package_kind) return {r, ""};
  }
  return {std::nullopt, "no route is available for this package"};
}

}  // namespace vellora::domaincatalog
