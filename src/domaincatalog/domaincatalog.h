// The built-in Domain catalog: the top-level areas of the tool and their child resources, with
// each entry's actions, routes, documentation commands and availability per package kind.
#pragma once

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

// The built-in catalog, checked. Throws vellora::Error with the check's message
// ("embedded Domain catalog ...") when the document is broken.
const Catalog& Load();

// The first Domain whose name equals `name` (trimmed) ignoring case; nullopt when there is none
// or the catalog cannot be loaded.
std::optional<Domain> Find(std::string_view name);

// The first resource whose name, then aliases, equal `name` (trimmed) ignoring case; nullopt
// when there is none or the catalog cannot be loaded.
std::optional<Resource> FindResource(std::string_view name);

// "uiapi", "universal" or "vador", from the build's package name.
std::string PackageKind();

// The entry's availability for a package kind.
std::string AvailabilityFor(std::string_view package_kind, const Domain& domain);

// `domains`: the listing in "json" or "table" format, optionally filtered by category.
// Throws on a broken catalog or an unknown category; prints nothing before failing.
void WriteListWithOptions(std::ostream& out, std::string_view category, std::string_view format);

// `domain <name>`: one Domain or resource in "json" or "table" format.
void WriteDetailWithFormat(std::ostream& out, std::string_view name, std::string_view format);

// The catalog summary printed by the usage text ("Domain discovery:" ...).
void WriteHelp(std::ostream& out);

}  // namespace vellora::domaincatalog
