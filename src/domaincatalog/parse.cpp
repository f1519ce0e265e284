// Decoding of the catalog document into its structures.
#include <exception>
#include <nlohmann/json.hpp>
#include <string>

#include "base/error.h"
#include "domaincatalog/internal.h"

namespace vellora::domaincatalog::internal {
namespace {

using nlohmann::json;

// A member of the wrong type; `where` names it ("domains[2].actions").
struct TypeError {
  // Parse joins the two as "<where> must be <expected>", for example "catalog.domains[2].actions
  // must be an array of strings".
  std::string where, expected;
};

// An explicit null counts as absent, so the readers below treat both alike. The pointer refers
// into `object` and is valid only as long as that is.
const json* Member(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

std::string Where(const std::string& path, const char* key) { return path + "." + key; }

// An absent member leaves `out` as it was, so the field keeps its default; only a value of another
// type is an error.
void Text(const json& object, const std::string& path, const char* key, std::string& out) {
  const json* v = Member(object, key);
  if (v == nullptr) return;
  if (!v->is_string()) throw TypeError{Where(path, key), "a string"};
  out = v->get<std::string>();
}

// Appends to `out` and leaves it alone when the member is absent.
void Texts(const json& object, const std::string& path, const char* key, std::vector<std::string>& out) {
  const json* v = Member(object, key);
  if (v == nullptr) return;
  if (!v->is_array()) throw TypeError{Where(path, key), "an array of strings"};
  for (size_t i = 0; i < v->size(); ++i) {
    const json& item = (*v)[i];
    if (item.is_null()) {
      // A null element becomes an empty text instead of being dropped, so later elements keep
      // their positions.
      out.emplace_back();
      continue;
    }
    if (!item.is_string()) throw TypeError{Where(path, key) + "[" + std::to_string(i) + "]", "a string"};
    out.push_back(item.get<std::string>());
  }
}

// Calls `each(element, element path)` for the objects of the array member `key`.
template <class F>
void Objects(const json& object, const std::string& path, const char* key, F each) {
  // Indexes in the path count from zero, and the path is passed on so that nested errors name
  // their full place, such as "catalog.domains[0].routes[1].provider".
  const json* v = Member(object, key);
  if (v == nullptr) return;
  if (!v->is_array()) throw TypeError{Where(path, key), "an array of objects"};
  for (size_t i = 0; i < v->size(); ++i) {
    std::string where = Where(path, key) + "[" + std::to_string(i) + "]";
    const json& item = (*v)[i];
    if (item.is_null()) {
      // A null element is handed on as an empty object, so it still yields a record, with default
      // fields. The temporary lives only for this call, so the callback must not keep a reference
      // to it.
      each(json::object(), where);
      continue;
    }
    if (!item.is_object()) throw TypeError{where, "an object"};
    each(item, where);
  }
}

const json& Object(const json& object, const std::string& path, const char* key) {
  static const json kEmpty = json::object();
  const json* v = Member(object, key);
  if (v == nullptr) return kEmpty;
  if (!v->is_object()) throw TypeError{Where(path, key), "an object"};
  return *v;
}

// `path` is the path of the availability object itself, not of its owner, so that an error reads
// "catalog.domains[0].availability.vador".
Availability ParseAvailability(const json& o, const std::string& path) {
  Availability a;
  Text(o, path, "vador", a.vador);
  Text(o, path, "uiapi", a.uiapi);
  Text(o, path, "universal", a.universal);
  return a;
}

// Domains and resources share this reader: `o` is the owning entry, and its "routes" member may be
// absent, which gives an empty list.
std::vector<Route> ParseRoutes(const json& o, const std::string& path) {
  std::vector<Route> routes;
  Objects(o, path, "routes", [&](const json& r, const std::string& where) {
    Route route;
    Text(r, where, "provider", route.provider);
    Text(r, where, "platform", route.platform);
    Text(r, where, "backend", route.backend);
    Text(r, where, "transport", route.transport);
    Text(r, where, "availability", route.availability);
    Texts(r, where, "actions", route.actions);
    Text(r, where, "reason", route.reason);
    routes.push_back(std::move(route));
  });
  return routes;
}

// Checks types only, and ignores keys it doesn't read. LoadFrom runs Check on the result
// afterwards, so a change here must leave the catalog in a form that Check can judge.
Catalog Decode(const json& doc) {
  Catalog c;
  // A document that is just null decodes as an empty catalog. Empty text doesn't get this far,
  // since the JSON parser rejects it.
  if (doc.is_null()) return c;
  if (!doc.is_object()) throw TypeError{"the document", "an object"};
  const std::string root = "catalog";
  Text(doc, root, "schemaVersion", c.schema_version);
  Objects(doc, root, "categories", [&](const json& o, const std::string& where) {
    Category cat;
    Text(o, where, "name", cat.name);
    Text(o, where, "label", cat.label);
    Text(o, where, "description", cat.description);
    c.categories.push_back(std::move(cat));
  });
  Objects(doc, root, "domains", [&](const json& o, const std::string& where) {
    Domain d;
    Text(o, where, "name", d.name);
    Text(o, where, "label", d.label);
    Text(o, where, "level", d.level);
    Text(o, where, "kind", d.kind);
    Text(o, where, "category", d.category);
    Text(o, where, "backend", d.backend);
    Text(o, where, "transport", d.transport);
    d.availability = ParseAvailability(Object(o, where, "availability"), Where(where, "availability"));
    Text(o, where, "minimumBackendVersion", d.minimum_backend_version);
    Text(o, where, "documentationCommand", d.documentation_command);
    Texts(o, where, "actions", d.actions);
    Text(o, where, "actionSemantics", d.action_semantics);
    // These are only names; View later looks them up among the catalog's resources.
    Texts(o, where, "resources", d.resource_names);
    d.routes = ParseRoutes(o, where);
    c.domains.push_back(std::move(d));
  });
  Objects(doc, root, "resources", [&](const json& o, const std::string& where) {
    Resource r;
    Text(o, where, "name", r.name);
    Text(o, where, "label", r.label);
    Text(o, where, "kind", r.kind);
    Text(o, where, "parent", r.parent);
    Text(o, where, "category", r.category);
    Texts(o, where, "aliases", r.aliases);
    r.availability = ParseAvailability(Object(o, where, "availability"), Where(where, "availability"));
    Text(o, where, "minimumBackendVersion", r.minimum_backend_version);
    r.routes = ParseRoutes(o, where);
    Texts(o, where, "actions", r.actions);
    Texts(o, where, "commands", r.commands);
    // Refers either into `doc` or to the static empty object, so it stays valid for both reads
    // below.
    const json& documentation = Object(o, where, "documentation");
    Text(documentation, Where(where, "documentation"), "introduction", r.documentation.introduction);
    Text(documentation, Where(where, "documentation"), "devguide", r.documentation.devguide);
    c.resources.push_back(std::move(r));
  });
  return c;
}

// nlohmann prefixes its messages with "[json.exception.parse_error.101] "; users need only
// the part after it.
std::string ParserMessage(const std::exception& e) {
  std::string msg = e.what();
  // The prefix is cut only when its closing "] " is found too; otherwise the message is kept
  // whole. The 2 covers the bracket and the space.
  if (msg.starts_with("[json.exception.")) {
    auto end = msg.find("] ");
    if (end != std::string::npos) msg.erase(0, end + 2);
  }
  return msg;
}

}  // namespace

// Text that isn't JSON and JSON of the wrong shape fail in separate steps, but both leave as Error
// with the same prefix, so callers such as TryLoad need to catch one type only.
Catalog Parse(std::string_view bytes) {
  const std::string prefix = "embedded Domain catalog is invalid: ";
  json doc;
  try {
    doc = json::parse(bytes.begin(), bytes.end());
  } catch (const json::exception& e) {
    // The parser's own exception is passed along with the shortened message.
    throw Error(prefix + ParserMessage(e), std::current_exception());
  }
  try {
    // TypeError is a plain struct, not a std::exception, so it has to be turned into an Error
    // before it leaves this function.
    return Decode(doc);
  } catch (const TypeError& e) {
    throw Error(prefix + e.where + " must be " + e.expected);
  }
}

}  // namespace vellora::domaincatalog::internal
