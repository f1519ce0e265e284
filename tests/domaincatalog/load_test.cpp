/*
 * Checks the loading of the Domain catalog: the content of the shipped document, the rules that
 * tie its entries together and the message for each broken rule. Load returns the catalog the
 * program uses and keeps its outcome, while LoadFrom parses whatever bytes it is given. The
 * failure tests copy the shipped document, make one small edit, turn it back into text and pass it
 * to LoadFrom. Since everything else in the copy stays valid, the message can be traced to that
 * edit. The edits address entries by position or by name, so reordering or renaming shipped
 * entries affects these tests too.
 */
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "assets/assets.h"
#include "base/error.h"
#include "domaincatalog/domaincatalog.h"

namespace vellora::domaincatalog {
namespace {

using nlohmann::json;

// Returns a copy, so a caller can edit its document without changing the one kept here. The asset
// is read and parsed on the first call only; if that throws, the static stays unset and the next
// call tries again.
json ShippedDocument() {
  static const json kShipped = [] {
    auto bytes = assets::Read("domaincatalog/catalog.json");
    if (!bytes) throw std::runtime_error("the catalog asset is missing");
    return json::parse(*bytes);
  }();
  return kShipped;
}

// Turns the outcome into one string: the message of an Error, or "(loaded)" on success. An
// exception of another type is not caught and fails the calling test, so a raw JSON parser
// exception must not escape from LoadFrom.
std::string LoadError(std::string_view bytes) {
  try {
    LoadFrom(bytes);
  } catch (const Error& e) {
    return e.what();
  }
  return "(loaded)";
}

TEST(CatalogLoadTest, ShippedCatalogHasTheDocumentedShape) {
  const Catalog& c = Load();
  EXPECT_EQ(c.schema_version, "vellora-domain-catalog/v2");
  // These three size checks stop the test on a mismatch, because fixed positions are read further
  // down.
  ASSERT_EQ(c.categories.size(), 5u);
  ASSERT_EQ(c.domains.size(), 7u);
  ASSERT_EQ(c.resources.size(), 43u);

  size_t commands = 0, plan_only = 0;
  for (const Resource& r : c.resources) {
    commands += r.commands.size();
    // The two spaces before # are part of the marker, so a line with only one would not be
    // counted.
    for (const std::string& line : r.commands) plan_only += line.ends_with("  # VADOR: plan only");
  }
  EXPECT_EQ(commands, 151u);
  EXPECT_EQ(plan_only, 11u);

  const Domain& metadata = c.domains[0];
  ASSERT_EQ(metadata.resource_names.size(), 32u);
  // A Domain lists its children in an order of its own: position 10 here is the resource at
  // position 24 of the catalog. Children therefore have to be matched by name and not by position.
  EXPECT_EQ(metadata.resource_names[10], "detail-page-reports");
  EXPECT_EQ(c.resources[23].name, "reports");
  EXPECT_EQ(c.resources[24].name, "detail-page-reports");
  EXPECT_EQ(c.domains[4].resource_names.size(), 11u);
  for (size_t i = 0; i < c.resources.size(); ++i) {
    // Resources 0 to 31 belong to metadata and 32 to 42 to highcode, which accounts for the 32 and
    // 11 children counted above.
    EXPECT_EQ(c.resources[i].parent, i < 32 ? "metadata" : "highcode") << c.resources[i].name;
  }

  // The example lines quoted for roles, lookup filters and static resources, in order.
  auto commands_of = [&](std::string_view name) {
    for (const Resource& r : c.resources) {
      if (r.name == name) return r.commands;
    }
    // An unknown name gives an empty list, so the comparison fails with a readable difference.
    return std::vector<std::string>{};
  };
  EXPECT_EQ(commands_of("roles"),
            (std::vector<std::string>{"vellora get role <projectPath> [filter]",
                                      "vellora detail role <projectPath> <selector>",
                                      "vellora capabilities role <projectPath>",
                                      "vellora candidates role <projectPath> <purpose> [selector]",
                                      "vellora create role <projectPath> <@spec.json>",
                                      "vellora update role <projectPath> <selector> <@patch.json>",
                                      "vellora move role <projectPath> <selector> <newParentSelector>",
                                      "vellora assign role <projectPath> <selector> <@assignment.json>",
                                      "vellora delete role <projectPath> <selector>"}));
  EXPECT_EQ(commands_of("lookup-filters"),
            (std::vector<std::string>{
                "vellora get lookupFilter <projectPath> <object>",
                "vellora detail lookupFilter <projectPath> <object> <field>",
                "vellora candidates lookupFilter <projectPath> <object> <field>",
                "vellora create lookupFilter <projectPath> <@filter.json>  # VADOR: plan only",
                "vellora update lookupFilter <projectPath> <@filter.json>  # VADOR: plan only",
                "vellora delete lookupFilter <projectPath> <object> <field>  # VADOR: plan only",
                "vellora doc lookupFilter devguide"}));
  EXPECT_EQ(commands_of("staticResource"),
            (std::vector<std::string>{
                "vellora create staticResource <name> <filePath> [description]",
                "vellora update staticResource <projectPath> <resourceId> <name> <filePath> [description]",
                "vellora get staticResource <projectPath>",
                "vellora detail staticResource <projectPath> <resourceId>",
                "vellora pull staticResource <projectPath> <resourceId> <outputPath>",
                "vellora delete staticResource <projectPath> <resourceId>"}));
  EXPECT_EQ(commands_of("sidecar"), std::vector<std::string>{"vellora scan vador <projectPath> highcode"});
}

// Every line a user is told to run is a command of this tool, and its verb is one of the
// entry's actions (or the documentation command).
TEST(CatalogLoadTest, EveryCommandLineIsAVelloraCommandOfTheEntry) {
  const Catalog& c = Load();
  auto verb_of = [](const std::string& line) {
    // For "vellora get role <projectPath>" the first space is at 7, so start is 8; the next space
    // is at 11, and the three characters between them are "get". If no second space follows, the
    // huge count makes substr run to the end of the line.
    auto start = line.find(' ') + 1;
    return line.substr(start, line.find(' ', start) - start);
  };
  auto has = [](const std::vector<std::string>& list, const std::string& word) {
    return std::find(list.begin(), list.end(), word) != list.end();
  };
  for (const Domain& d : c.domains) {
    EXPECT_TRUE(d.documentation_command.starts_with("vellora doc ")) << d.name;
  }
  for (const Resource& r : c.resources) {
    EXPECT_TRUE(r.documentation.introduction.starts_with("vellora doc ")) << r.name;
    EXPECT_TRUE(r.documentation.introduction.ends_with(" introduction")) << r.name;
    EXPECT_TRUE(r.documentation.devguide.starts_with("vellora doc ")) << r.name;
    EXPECT_TRUE(r.documentation.devguide.ends_with(" devguide")) << r.name;
    for (const std::string& line : r.commands) {
      EXPECT_TRUE(line.starts_with("vellora ")) << r.name << ": " << line;
      std::string verb = verb_of(line);
      // The verb doc is allowed without being an action, as in "vellora doc lookupFilter
      // devguide". Any other verb must be listed exactly as written, since this comparison
      // respects case.
      EXPECT_TRUE(verb == "doc" || has(r.actions, verb)) << r.name << ": " << line;
      // The listing tables separate their columns with tabs, so a tab inside a command would look
      // like a column break.
      EXPECT_EQ(line.find('\t'), std::string::npos) << r.name << ": " << line;
    }
  }
}

TEST(CatalogLoadTest, LoadParsesOnceAndKeepsTheOutcome) {
  // Equal addresses show that both calls return the same object and not two equal copies.
  EXPECT_EQ(&Load(), &Load());
  {
    // The braces around this block matter: the override ends with them, and the last check of the
    // test needs the shipped catalog back.
    ScopedCatalogOverride broken("{");
    std::string first, second;
    try {
      Load();
    } catch (const Error& e) {
      first = e.what();
    }
    try {
      Load();
    } catch (const Error& e) {
      second = e.what();
    }
    // If Load did not throw, `first` would still be empty and fail here. That also keeps the next
    // comparison from passing on two empty strings.
    EXPECT_TRUE(first.starts_with("embedded Domain catalog is invalid: ")) << first;
    EXPECT_EQ(first, second);
  }
  // Neither the broken text nor its error may stay behind once the override is gone.
  EXPECT_EQ(Load().domains.size(), 7u);
}

// One edit of the shipped document and the message it must lead to. The edit changes the document
// in place; the message stays empty in the test of accepted variants, which does not read it.
struct BrokenCase {
  std::string name;
  std::function<void(json&)> edit;
  std::string message;
};

// Returns a reference into `doc`, so an edit through it changes the document itself. It throws
// when the shipped catalog no longer has the name, so an outdated case fails loudly and does not
// test an unchanged document.
json& ResourceNamed(json& doc, const std::string& name) {
  for (json& r : doc["resources"]) {
    if (r["name"] == name) return r;
  }
  throw std::runtime_error("no resource " + name);
}

TEST(CatalogLoadTest, EachCheckReportsItsMessage) {
  // Messages quote names as written, as in " DATAINDEX", except that a duplicate category is shown
  // trimmed. When a name or alias is shared, the resource that comes first in the catalog is named
  // first: "object" already belongs to objects when fields claims it. A resource name counts as
  // well as an alias, so renaming sidecar to Plugin collides with pagecomponent. A Domain's
  // category must match exactly, and "high-code " with its trailing space is unknown.
  const std::vector<BrokenCase> cases = {
      {"no schema version", [](json& d) { d["schemaVersion"] = ""; },
       "embedded Domain catalog is incomplete"},
      {"no categories", [](json& d) { d.erase("categories"); }, "embedded Domain catalog is incomplete"},
      {"no domains", [](json& d) { d["domains"] = json::array(); }, "embedded Domain catalog is incomplete"},
      {"null resources", [](json& d) { d["resources"] = nullptr; }, "embedded Domain catalog is incomplete"},
      {"blank category label", [](json& d) { d["categories"][2]["label"] = " \t"; },
       "embedded Domain catalog contains an incomplete category"},
      {"category without description", [](json& d) { d["categories"][0].erase("description"); },
       "embedded Domain catalog contains an incomplete category"},
      {"duplicate category after trimming", [](json& d) { d["categories"][1]["name"] = " metadata "; },
       "embedded Domain catalog contains duplicate category \"metadata\""},
      {"domain without actions", [](json& d) { d["domains"][1]["actions"] = json::array(); },
       "embedded Domain catalog contains an incomplete Domain \"dataIndex\""},
      {"domain with blank transport", [](json& d) { d["domains"][3]["transport"] = "  "; },
       "embedded Domain catalog contains an incomplete Domain \"openapi\""},
      {"domain with blank name", [](json& d) { d["domains"][6]["name"] = " "; },
       "embedded Domain catalog contains an incomplete Domain \" \""},
      {"domain without documentation", [](json& d) { d["domains"][0].erase("documentationCommand"); },
       "embedded Domain catalog contains an incomplete Domain \"metadata\""},
      {"domain category padded", [](json& d) { d["domains"][4]["category"] = "high-code "; },
       "embedded Domain catalog Domain \"highcode\" has unknown category \"high-code \""},
      {"domain repeated ignoring case", [](json& d) { d["domains"][2]["name"] = " DATAINDEX"; },
       "embedded Domain catalog contains duplicate Domain \" DATAINDEX\""},
      {"domain without universal availability",
       [](json& d) { d["domains"][5]["availability"].erase("universal"); },
       "embedded Domain catalog Domain \"projectOutputs\" has incomplete package availability"},
      {"resource of another kind", [](json& d) { ResourceNamed(d, "roles")["kind"] = "group"; },
       "embedded Domain catalog contains an incomplete resource \"roles\""},
      {"resource without commands", [](json& d) { ResourceNamed(d, "html")["commands"] = json::array(); },
       "embedded Domain catalog contains an incomplete resource \"html\""},
      {"resource without devguide",
       [](json& d) { ResourceNamed(d, "menus")["documentation"]["devguide"] = " "; },
       "embedded Domain catalog contains an incomplete resource \"menus\""},
      {"resource with blank parent", [](json& d) { ResourceNamed(d, "areas")["parent"] = ""; },
       "embedded Domain catalog contains an incomplete resource \"areas\""},
      {"resource repeated ignoring case", [](json& d) { ResourceNamed(d, "buttons")["name"] = "MENUS"; },
       "embedded Domain catalog contains duplicate resource \"MENUS\""},
      {"resource named like a domain", [](json& d) { ResourceNamed(d, "sidecar")["name"] = "Testing"; },
       "embedded Domain catalog resource \"Testing\" conflicts with a top-level Domain"},
      {"blank alias", [](json& d) { ResourceNamed(d, "menus")["aliases"].push_back(" "); },
       "embedded Domain catalog resource \"menus\" has an empty alias"},
      {"alias shared with an earlier resource",
       [](json& d) { ResourceNamed(d, "fields")["aliases"].push_back("object"); },
       "embedded Domain catalog alias \"object\" is shared by \"objects\" and \"fields\""},
      {"alias equal to an earlier resource name",
       [](json& d) { ResourceNamed(d, "menus")["aliases"].push_back(" Applications"); },
       "embedded Domain catalog alias \" Applications\" is shared by \"applications\" and \"menus\""},
      {"later resource named like an earlier alias",
       [](json& d) { ResourceNamed(d, "menus")["aliases"].push_back("button"); },
       "embedded Domain catalog alias \"button\" is shared by \"menus\" and \"buttons\""},
      {"name equal to an earlier alias", [](json& d) { ResourceNamed(d, "sidecar")["name"] = "Plugin"; },
       "embedded Domain catalog alias \"Plugin\" is shared by \"pagecomponent\" and \"Plugin\""},
      {"unknown child", [](json& d) { d["domains"][4]["resources"].push_back("nothing"); },
       "embedded Domain catalog Domain \"highcode\" references invalid child resource \"nothing\""},
      {"child of another parent", [](json& d) { d["domains"][0]["resources"].push_back("classes"); },
       "embedded Domain catalog Domain \"metadata\" references invalid child resource \"classes\""},
      {"child found only by alias", [](json& d) { d["domains"][0]["resources"][0] = "object"; },
       "embedded Domain catalog Domain \"metadata\" references invalid child resource \"object\""},
      {"wrong member type", [](json& d) { d["domains"][1]["actions"] = "get"; },
       "embedded Domain catalog is invalid: catalog.domains[1].actions must be an array of strings"},
  };
  for (const BrokenCase& tc : cases) {
    // A fresh copy for each case keeps the edits from adding up, which would let an earlier fault
    // hide the one under test.
    json doc = ShippedDocument();
    tc.edit(doc);
    // The document goes back to text first, so each case takes the whole path through parsing,
    // member types and checks.
    EXPECT_EQ(LoadError(doc.dump()), tc.message) << tc.name;
  }
}

TEST(CatalogLoadTest, AcceptedVariants) {
  // These cases mark where the rules end. A resource may repeat its own name or alias, since only
  // sharing with another resource is an error. A child may be written " OBJECTS ", because its
  // name is trimmed and compared in any case, whereas the alias "object" is refused in the test
  // above.
  const std::vector<BrokenCase> cases = {
      {"alias repeating its own name",
       [](json& d) { ResourceNamed(d, "menus")["aliases"].push_back("MENUS"); }, ""},
      {"alias repeated", [](json& d) { ResourceNamed(d, "menus")["aliases"].push_back("Menu"); }, ""},
      {"resource label and availability unchecked",
       [](json& d) {
         // For a Domain, missing availability is an error; for a resource, neither this nor the
         // label is checked.
         ResourceNamed(d, "menus")["label"] = "";
         ResourceNamed(d, "menus").erase("availability");
       },
       ""},
      {"child referenced ignoring case", [](json& d) { d["domains"][0]["resources"][0] = " OBJECTS "; }, ""},
      {"unknown members ignored",
       [](json& d) {
         // The nested braces build the object {"x": 1}, because the JSON library reads a list of
         // pairs that start with a string as an object.
         d["extra"] = {{"x", 1}};
       },
       ""},
  };
  for (const BrokenCase& tc : cases) {
    json doc = ShippedDocument();
    tc.edit(doc);
    EXPECT_EQ(LoadError(doc.dump()), "(loaded)") << tc.name;
  }
}

TEST(CatalogLoadTest, TextThatIsNoJSONIsInvalid) {
  // The empty text counts as broken JSON here, and not as an incomplete catalog.
  for (std::string_view bytes : {"", "{", "[1, 2", "{\"schemaVersion\": }"}) {
    std::string msg = LoadError(bytes);
    EXPECT_TRUE(msg.starts_with("embedded Domain catalog is invalid: ")) << bytes << " -> " << msg;
    // Some detail must follow the fixed prefix, but its wording is left open.
    EXPECT_GT(msg.size(), std::string("embedded Domain catalog is invalid: ").size()) << bytes;
  }
  // A bare null is valid JSON and is treated like a document without members, so it fails as
  // incomplete. An array is valid JSON too, but it has the wrong type and is refused before the
  // content checks.
  EXPECT_EQ(LoadError("null"), "embedded Domain catalog is incomplete");
  EXPECT_EQ(LoadError("[]"), "embedded Domain catalog is invalid: the document must be an object");
}

}  // namespace
}  // namespace vellora::domaincatalog
