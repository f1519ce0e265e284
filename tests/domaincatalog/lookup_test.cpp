/*
 * Turns typed words into catalog domains and resources, and checks what a package kind makes of
 * them. The word lookups come first, then the package kind taken from the build's package name,
 * then the availability text and the effective route that follow from kind and entry together. The
 * availability and route tests dereference lookup results directly, so their tables may hold just
 * names the catalog knows. A broken catalog or another package name is put in place by a scoped
 * object, and the later tests count on its being gone again.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "builds.h"
#include "domaincatalog/domaincatalog.h"

namespace vellora::domaincatalog {
namespace {

using test::kUiapi;
using test::kUniversal;
using test::kVador;
using test::UseBuild;

// Outer blanks and letter case are ignored, but an inner blank counts: "  DATAINDEX \t" finds
// dataIndex, while "data Index" finds nothing. "objects" is a resource, so the domain lookup must
// not answer it.
TEST(LookupTest, FindMatchesDomainsOnly) {
  struct Case {
    std::string word;
    std::optional<std::string> domain;
  };
  const std::vector<Case> cases = {
      {"  DATAINDEX \t", "dataIndex"}, {"highcode", "highcode"}, {"Testing", "testing"},
      {"objects", std::nullopt},       {"", std::nullopt},       {"data Index", std::nullopt},
  };
  for (const Case& tc : cases) {
    auto found = Find(tc.word);
    EXPECT_EQ(found ? std::optional<std::string>(found->name) : std::nullopt, tc.domain) << tc.word;
  }
}

// Aliases lead to the resource's own name, as "schedule" does to timer. "detail-page-chart" finds
// nothing although it shares a long prefix with a known word, so a partial match is not enough.
TEST(LookupTest, FindResourceByNameThenAlias) {
  struct Case {
    std::string word;
    std::optional<std::string> resource;
  };
  const std::vector<Case> cases = {
      {"pagelayout", "layouts"},
      {"Field", "fields"},
      {" FIELDID ", "fields"},
      {"field-dependency", "field-dependencies"},
      {"detail-page-report", "detail-page-reports"},
      {"detail-page-chart", std::nullopt},
      {"plugin", "pagecomponent"},
      {"schedule", "timer"},
      {"sidecar", "sidecar"},
      {"metadata", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& tc : cases) {
    auto found = FindResource(tc.word);
    EXPECT_EQ(found ? std::optional<std::string>(found->name) : std::nullopt, tc.resource) << tc.word;
  }
}

TEST(LookupTest, FindResourceInIgnoresAliases) {
  const Catalog& c = Load();
  EXPECT_EQ(FindResourceIn(" LAYOUTS ", c)->name, "layouts");
  // The same word reaches layouts through FindResource, so the empty result here shows that
  // aliases are left out.
  EXPECT_FALSE(FindResourceIn("pagelayout", c));
}

// Both words resolve in the normal catalog, so the empty results come from the override. The
// lookups must also not throw on a catalog they cannot read.
TEST(LookupTest, LookupsOfABrokenCatalogFindNothing) {
  ScopedCatalogOverride broken("{\"schemaVersion\": \"x\"}");
  EXPECT_FALSE(Find("metadata"));
  EXPECT_FALSE(FindResource("objects"));
}

// The kind has to end the name and follow a prefix: "uiapi" alone and "vl-fernhollow-uiapi-beta"
// both fall back to vador, as does an empty name.
TEST(LookupTest, PackageKindFromThePackageName) {
  struct Case {
    std::string package_name, kind;
  };
  const std::vector<Case> cases = {
      {"vl-fernhollow-uiapi", "uiapi"},
      {"VL-FERNHOLLOW-UNIVERSAL ", "universal"},
      {"  vl-fernhollow-UiApi", "uiapi"},
      {"vl-fernhollow-uiapi-beta", "vador"},
      {"vl-fernhollow", "vador"},
      {"", "vador"},
      {"uiapi", "vador"},
  };
  for (const Case& tc : cases) {
    // Built inside the loop so that each row's override ends before the next row sets its own.
    cli::ScopedDistributionOverride build({tc.package_name, "", "auto", ""});
    EXPECT_EQ(PackageKind(), tc.kind) << tc.package_name;
  }
}

TEST(LookupTest, ShippedBuildIsUiapi) { EXPECT_EQ(PackageKind(), "uiapi"); }

TEST(LookupTest, AvailabilityPerPackageKind) {
  struct Case {
    std::string kind, name, availability;
  };
  const std::vector<Case> cases = {
      {"uiapi", "metadata", "provider-adapter"},   {" UIAPI ", "dataIndex", "unavailable"},
      {"universal", "dataBulk", "requires-vador"}, {"vador", "dataIndex", "enabled"},
      {"anything", "metadata", "enabled"},         {"uiapi", "openapi", "enabled"},
  };
  for (const Case& tc : cases) {
    EXPECT_EQ(AvailabilityFor(tc.kind, *Find(tc.name)), tc.availability) << tc.kind << " " << tc.name;
  }
  // Under universal the two filter and layout resources differ, so the answer depends on the entry
  // as well as on the kind.
  const std::vector<Case> resources = {
      {"uiapi", "lookup-filters", "unavailable"},
      {"uiapi", "search-layouts", "unavailable"},
      {"universal", "search-layouts", "requires-vador"},
      {"universal", "lookup-filters", "provider-selected"},
      {"uiapi", "roles", "provider-adapter"},
      {"uiapi", "classes", "enabled"},
      {"vador", "lookup-filters", "enabled"},
  };
  for (const Case& tc : resources) {
    EXPECT_EQ(AvailabilityForResource(tc.kind, *FindResource(tc.name)), tc.availability)
        << tc.kind << " " << tc.name;
  }
}

TEST(LookupTest, EffectiveRoutePerBuild) {
  struct Case {
    std::string entry, kind;
    std::string provider;  // of the effective route; empty for none
    std::string reason;
  };
  const std::string k_platform =
      "platform selection requires project context; inspect routes for solvane and meridane availability";
  const std::vector<Case> cases = {
      {"metadata", "uiapi", "uiapi", ""},
      {"metadata", "vador", "vador", ""},
      {"metadata", "universal", "", "provider selection requires project context"},
      {"metadata", " Universal ", "", "provider selection requires project context"},
      {"dataIndex", "uiapi", "", "no route is available for this package"},
      {"dataIndex", "vador", "vador", ""},
      {"projectOutputs", "universal", "all", ""},
      {"openapi", "vador", "", k_platform},
      {"highcode", "uiapi", "", k_platform},
      {"field-dependencies", "vador", "", k_platform},
      {"field-dependencies", "uiapi", "", k_platform},
      {"field-dependencies", "universal", "", k_platform},
      {"objects", "uiapi", "uiapi", ""},
      {"sidecar", "uiapi", "all", ""},
  };
  for (const Case& tc : cases) {
    std::vector<Route> routes;
    // Domains are tried first, then resources, so one table can mix both. An entry that is neither
    // would dereference an empty result.
    if (auto d = Find(tc.entry)) {
      routes = d->routes;
    } else {
      routes = FindResource(tc.entry)->routes;
    }
    EffectiveRoute got = ResolveEffectiveRoute(routes, tc.kind);
    EXPECT_EQ(got.route ? got.route->provider : "", tc.provider) << tc.entry << " in " << tc.kind;
    EXPECT_EQ(got.reason, tc.reason) << tc.entry << " in " << tc.kind;
  }
}

TEST(LookupTest, EffectiveRouteEdgeRules) {
  // The backends "b", "m" and "l" differ so that the result tells which route won. The vador route
  // stands first in both lists, so neither expected answer can come from simply taking the first
  // entry.
  Route all_platform{"all", " ALL ", "b", "t", "enabled", {}, ""};
  Route vador{"vador", "", "m", "vador", "enabled", {}, ""};
  Route everyone{"all", "", "l", "local", "enabled", {}, ""};
  // A platform of "all" names no platform.
  EXPECT_EQ(ResolveEffectiveRoute({vador, all_platform}, "uiapi").route->backend, "b");
  // A route for every provider wins over the package kind's own.
  EXPECT_EQ(ResolveEffectiveRoute({vador, everyone}, "vador").route->backend, "l");
  EXPECT_EQ(ResolveEffectiveRoute({}, "vador").reason, "no route is available for this package");
}

}  // namespace
}  // namespace vellora::domaincatalog
