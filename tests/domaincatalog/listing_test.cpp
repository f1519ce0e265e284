/*
 * Pins the exact text and JSON that the Domain catalog prints for its listing, its help summary
 * and the detail of one entry. Small helpers run a writer into a string, and the tests compare
 * that string or parse it again. Output depends on the package kind of the process, which a
 * UseBuild object switches until its scope ends; a test without one relies on the default, the
 * uiapi package. The catalog is the shipped one except where a ScopedCatalogOverride replaces it,
 * so a change to the shipped data also changes the counts and rows expected here.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "base/error.h"
#include "builds.h"
#include "domaincatalog/domaincatalog.h"

namespace vellora::domaincatalog {
namespace {

using nlohmann::ordered_json;
using test::Build;
using test::kUiapi;
using test::kUniversal;
using test::kVador;
using test::UseBuild;

// Returns what the listing prints; an empty category means no filter. An Error passes through to
// the caller, and partial output is lost with it, so tests that check for partial output use their
// own stream.
std::string List(std::string_view category, std::string_view format) {
  std::ostringstream out;
  WriteListWithOptions(out, category, format);
  return out.str();
}

std::string Detail(std::string_view name, std::string_view format) {
  std::ostringstream out;
  WriteDetailWithFormat(out, name, format);
  return out.str();
}

std::string Help() {
  std::ostringstream out;
  WriteHelp(out);
  return out.str();
}

TEST(ListingTest, DomainsTablePerBuild) {
  struct Case {
    Build build;
    std::string table;
  };
  // Only the availability of metadata, dataIndex and dataBulk differs between the builds; the
  // other four rows are the same in all three tables.
  const std::vector<Case> cases = {
      {kUiapi,
       "NAME\tCATEGORY\tRESOURCES\tAVAILABILITY\n"
       "metadata\tmetadata\t32\tprovider-adapter\n"
       "dataIndex\tdata-extension\t0\tunavailable\n"
       "dataBulk\tdata-extension\t0\tunavailable\n"
       "openapi\tintegration\t0\tenabled\n"
       "highcode\thigh-code\t11\tenabled\n"
       "projectOutputs\tgovernance\t0\tenabled\n"
       "testing\tgovernance\t0\tenabled\n"},
      {kVador,
       "NAME\tCATEGORY\tRESOURCES\tAVAILABILITY\n"
       "metadata\tmetadata\t32\tenabled\n"
       "dataIndex\tdata-extension\t0\tenabled\n"
       "dataBulk\tdata-extension\t0\tenabled\n"
       "openapi\tintegration\t0\tenabled\n"
       "highcode\thigh-code\t11\tenabled\n"
       "projectOutputs\tgovernance\t0\tenabled\n"
       "testing\tgovernance\t0\tenabled\n"},
      {kUniversal,
       "NAME\tCATEGORY\tRESOURCES\tAVAILABILITY\n"
       "metadata\tmetadata\t32\tprovider-selected\n"
       "dataIndex\tdata-extension\t0\trequires-vador\n"
       "dataBulk\tdata-extension\t0\trequires-vador\n"
       "openapi\tintegration\t0\tenabled\n"
       "highcode\thigh-code\t11\tenabled\n"
       "projectOutputs\tgovernance\t0\tenabled\n"
       "testing\tgovernance\t0\tenabled\n"},
  };
  for (const Case& tc : cases) {
    // Must be a named object inside the loop body: it holds the build for this pass and ends
    // before the next pass sets its own.
    UseBuild build(tc.build);
    // The padded, mixed-case format word also shows that the format is trimmed and compared
    // without regard to case.
    EXPECT_EQ(List("", " Table "), tc.table) << tc.build.kind;
  }
}

TEST(ListingTest, HelpSummaryPerBuild) {
  // Only the data extension line varies by build, so the text before and after it is shared. The
  // metadata line has no bracketed mark in any build, although its availability is
  // provider-adapter for uiapi and provider-selected for universal.
  const std::string head =
      "Domain discovery:\n  vellora domains\n  vellora domain <name>\n  Metadata Domains: metadata\n";
  const std::string tail =
      "  Integration Domains: openapi\n"
      "  High-code Domains: highcode\n"
      "  Governance Domains: projectOutputs, testing\n"
      "  Use vellora domain <group-or-resource> for child resources, commands, routes, and documentation.\n";
  struct Case {
    Build build;
    std::string data_extension;
  };
  // A Domain that is enabled is named alone; dataIndex and dataBulk get their availability in
  // brackets when it is anything else.
  const std::vector<Case> cases = {
      {kUiapi, "  Data Extension Domains: dataIndex [unavailable], dataBulk [unavailable]\n"},
      {kVador, "  Data Extension Domains: dataIndex, dataBulk\n"},
      {kUniversal, "  Data Extension Domains: dataIndex [requires-vador], dataBulk [requires-vador]\n"},
  };
  for (const Case& tc : cases) {
    UseBuild build(tc.build);
    EXPECT_EQ(Help(), head + tc.data_extension + tail) << tc.build.kind;
  }
}

TEST(ListingTest, DomainsJSON) {
  ordered_json listing = ordered_json::parse(List("", "json"));
  std::vector<std::string> keys;
  for (auto& [key, value] : listing.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"categories", "domains", "package", "schemaVersion"}));
  // No UseBuild is active here, so this is the default package of the test process.
  EXPECT_EQ(listing["package"], "vl-fernhollow-uiapi");
  EXPECT_EQ(listing["schemaVersion"], "vellora-domain-catalog/v2");
  EXPECT_EQ(listing["domains"].size(), 7u);
  EXPECT_EQ(
      listing["categories"][3].dump(),
      R"({"name":"high-code","label":"High-code Domains","description":"Platform development and deployable code assets."})");

  // A filter keeps matching Domains but every category is still listed.
  ordered_json filtered = ordered_json::parse(List(" HIGH-CODE ", "json"));
  EXPECT_EQ(filtered["categories"].size(), 5u);
  ASSERT_EQ(filtered["domains"].size(), 1u);
  EXPECT_EQ(filtered["domains"][0]["name"], "highcode");
  // The rows that pass the filter keep their catalog order, and the header line is printed as
  // usual.
  EXPECT_EQ(List("Governance", "table"),
            "NAME\tCATEGORY\tRESOURCES\tAVAILABILITY\nprojectOutputs\tgovernance\t0\tenabled\n"
            "testing\tgovernance\t0\tenabled\n");
}

TEST(ListingTest, UnknownCategoryFailsBeforePrinting) {
  std::ostringstream out;
  try {
    // The word is only the start of data-extension, which shows that a category must match as a
    // whole. The message then quotes it without the spaces around it.
    WriteListWithOptions(out, "  data ", "table");
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "unknown Domain category \"data\"");
  }
  // Not even the table header may be written before the category has been checked.
  EXPECT_EQ(out.str(), "");
}

// The whole record of a Domain, in the key order and with the omissions the listing promises.
TEST(ListingTest, DomainDetailJSONOfDataIndex) {
  // The name is found in any case, but the record shows the catalog spelling. The availability
  // object lists all three builds, while packageAvailability is the value for the running one,
  // here uiapi. The only route belongs to vador, so effectiveRoute is left out and a reason takes
  // its place.
  EXPECT_EQ(Detail("dataindex", "json"), R"({
  "name": "dataIndex",
  "label": "Database index lifecycle and optimization",
  "level": "first-class",
  "kind": "resource",
  "category": "data-extension",
  "backend": "metadata-service",
  "transport": "vador",
  "availability": {
    "vador": "enabled",
    "uiapi": "unavailable",
    "universal": "requires-vador"
  },
  "minimumBackendVersion": "1.1.93",
  "documentationCommand": "vellora doc dataIndex",
  "actions": [
    "get",
    "plan",
    "create",
    "analyze",
    "optimization-plan",
    "plan-delete",
    "delete-plan",
    "approve-delete",
    "delete-events",
    "status"
  ],
  "routes": [
    {
      "provider": "vador",
      "backend": "metadata-service",
      "transport": "vador",
      "availability": "enabled"
    }
  ],
  "package": "vl-fernhollow-uiapi",
  "packageAvailability": "unavailable",
  "effectiveRouteReason": "no route is available for this package"
}
)");
}

TEST(ListingTest, DomainDetailPerBuild) {
  struct Case {
    Build build;
    std::string name;
    std::string effective_route;  // compact JSON, or "" for none
    std::string reason;
  };
  // Used where the route also depends on the platform of a project, which the build alone cannot
  // tell.
  const std::string k_platform =
      "platform selection requires project context; inspect routes for solvane and meridane availability";
  // Each case expects either a route or a reason, not both. A universal build reports provider
  // selection for dataIndex even though its single route is a vador one, while testing resolves
  // there because its route has the provider "all". Resources go through the same lookup as
  // Domains, as lookup-filters and objects show.
  const std::vector<Case> cases = {
      {kUiapi, "metadata",
       R"({"provider":"uiapi","backend":"setup-svc","transport":"uiapi","availability":"provider-adapter"})",
       ""},
      {kVador, "metadata",
       R"({"provider":"vador","backend":"metadata-service","transport":"vador","availability":"enabled"})",
       ""},
      {kUniversal, "metadata", "", "provider selection requires project context"},
      {kUiapi, "dataIndex", "", "no route is available for this package"},
      {kVador, "dataBulk",
       R"({"provider":"vador","backend":"metadata-service","transport":"vador","availability":"enabled"})",
       ""},
      {kUniversal, "dataIndex", "", "provider selection requires project context"},
      {kUiapi, "openapi", "", k_platform},
      {kUniversal, "testing",
       R"({"provider":"all","backend":"local","transport":"local","availability":"enabled"})", ""},
      {kUiapi, "lookup-filters", "", k_platform},
      {kVador, "objects",
       R"({"provider":"vador","backend":"metadata-service","transport":"vador","availability":"enabled"})",
       ""},
  };
  for (const Case& tc : cases) {
    UseBuild build(tc.build);
    ordered_json view = ordered_json::parse(Detail(tc.name, "json"));
    std::string label = tc.name + " in " + tc.build.kind;
    EXPECT_EQ(view["package"], tc.build.package_name) << label;
    // The key is tested first because operator[] on a mutable JSON object adds a missing key as
    // null, which would dump as "null" and not as the empty string expected for no route.
    EXPECT_EQ(view.contains("effectiveRoute") ? view["effectiveRoute"].dump() : "", tc.effective_route)
        << label;
    // An absent reason reads as "", so this line cannot tell a missing member from an empty one;
    // the key lists in the tests below do that.
    EXPECT_EQ(view.value("effectiveRouteReason", ""), tc.reason) << label;
  }
}

TEST(ListingTest, GroupDetail) {
  ordered_json view = ordered_json::parse(Detail("metadata", "json"));
  EXPECT_EQ(view["resourceCount"], 32);
  // Stops the test on a wrong count, before the first element is read.
  ASSERT_EQ(view["resourceDetails"].size(), 32u);
  EXPECT_EQ(
      view["resourceDetails"][0].dump(),
      R"({"name":"objects","label":"Objects","aliases":["object"],"actions":["get","detail","create","update","delete","plan"],"documentationCommand":"vellora doc platform/object introduction"})");
  std::vector<std::string> keys;
  for (auto& [key, value] : view.items()) keys.push_back(key);
  // The parsed object keeps the printed order, so this pins the order as well as the set of keys.
  // effectiveRoute stands last, and effectiveRouteReason is missing because a route was found.
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "name", "label", "level", "kind", "category", "backend", "transport", "availability",
                      "documentationCommand", "actions", "actionSemantics", "resources", "routes", "package",
                      "packageAvailability", "resourceCount", "resourceDetails", "effectiveRoute"}));
  // The summary of a resource without aliases leaves the member out.
  ordered_json highcode = ordered_json::parse(Detail("highcode", "json"));
  // Index 10 is the last of the 11 highcode resources.
  EXPECT_FALSE(highcode["resourceDetails"][10].contains("aliases"));
  EXPECT_EQ(highcode["resourceDetails"][10]["name"], "sidecar");

  std::string table = Detail("HighCode", "table");
  EXPECT_TRUE(
      table.starts_with("NAME\tKIND\tCATEGORY\tRESOURCES\tAVAILABILITY\n"
                        "highcode\tgroup\thigh-code\t11\tenabled\n"
                        "  classes\tresource\thigh-code\t-\tenabled\n"))
      << table;
  // 13 line ends: one for the header, one for the Domain itself and 11 for its resources.
  EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 13);

  // Takes effect from here to the end of the test; the checks above ran with the default package.
  UseBuild build(kUniversal);
  // Child lines repeat the Domain's availability, not the resource's.
  std::string metadata = Detail("metadata", "table");
  // The line breaks at both ends of the searched text make it match one whole row, including the
  // two spaces that indent a child.
  EXPECT_NE(metadata.find("\n  search-layouts\tresource\tmetadata\t-\tprovider-selected\n"),
            std::string::npos)
      << metadata;
}

TEST(ListingTest, ResourceDetail) {
  // The name given is not the resource's own: the row shows it as layouts, under its parent
  // metadata. Actions are joined by commas without spaces, and the command lines follow one per
  // line under COMMANDS.
  EXPECT_EQ(
      Detail("pagelayout", "TABLE"),
      "NAME\tPARENT\tCATEGORY\tAVAILABILITY\tACTIONS\n"
      "layouts\tmetadata\tmetadata\tprovider-adapter\tget,detail,create,update,delete,assign\n"
      "COMMANDS\n"
      "vellora get pagelayout <projectPath> <object-id-apiName-or-prefix>\n"
      "vellora create pagelayout <projectPath> <object> <layoutName> [sourceLayoutId] [isCloneDynamic] "
      "[--assign] [--profile <profileId>]... [--record-type <recordTypeId>]... [--include-main-record-type]\n"
      "vellora assign pagelayout <projectPath> <object> <layoutId> --profile <profileId>... "
      "[--record-type <recordTypeId>]... [--include-main-record-type]\n");

  std::string json = Detail("lookup-filters", "json");
  // HTML characters of the command lines stand as they are.
  EXPECT_NE(json.find("\"vellora get lookupFilter <projectPath> <object>\""), std::string::npos) << json;
  EXPECT_EQ(json.find("\\u003c"), std::string::npos);
  ordered_json view = ordered_json::parse(json);
  EXPECT_EQ(view["packageAvailability"], "unavailable");
  // Uses contains because operator[] would add the key as null, and it would then show up in the
  // key list built below.
  EXPECT_FALSE(view.contains("effectiveRoute"));
  std::vector<std::string> keys;
  for (auto& [key, value] : view.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"name", "label", "kind", "parent", "category", "aliases",
                                            "availability", "minimumBackendVersion", "routes", "actions",
                                            "commands", "documentation", "package", "packageAvailability",
                                            "effectiveRouteReason"}));
  // The second route names a platform, which is why the record above has a reason instead of one
  // effective route.
  EXPECT_EQ(
      view["routes"][1].dump(),
      R"({"provider":"uiapi","platform":"solvane","backend":"setup-svc","transport":"uiapi","availability":"unavailable"})");

  // The opposite case: a route is found, so the reason is left out, and a resource without aliases
  // has no aliases member at all.
  ordered_json sidecar = ordered_json::parse(Detail("sidecar", "json"));
  EXPECT_FALSE(sidecar.contains("aliases"));
  EXPECT_FALSE(sidecar.contains("effectiveRouteReason"));
  EXPECT_EQ(sidecar["effectiveRoute"]["backend"], "external-runtime");
}

TEST(ListingTest, UnknownNameFails) {
  // The padded name stays padded in the message, unlike an unknown category, which is quoted after
  // trimming. The empty name is an error too and does not stand for the whole listing.
  for (std::string name : {"nothing", " detail-page-chart ", ""}) {
    std::ostringstream out;
    try {
      WriteDetailWithFormat(out, name, "json");
      ADD_FAILURE() << name;
    } catch (const Error& e) {
      EXPECT_EQ(e.what(), "unknown Domain or resource \"" + name + "\"; run vellora domains");
    }
    EXPECT_EQ(out.str(), "") << name;
  }
}

TEST(ListingTest, UnknownNameIsQuotedWithEscapes) {
  std::ostringstream out;
  try {
    // The tab, the quotes and the control byte come back as \t, \" and \x01, while the letter é is
    // printed unchanged.
    WriteDetailWithFormat(out, "a\t\"b\"\x01é", "json");
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "unknown Domain or resource \"a\\t\\\"b\\\"\\x01é\"; run vellora domains");
  }
}

TEST(ListingTest, BrokenCatalog) {
  // The schema version is fine, but the categories are empty and there are no domains or
  // resources, so loading fails as incomplete. The override lasts to the end of this test.
  ScopedCatalogOverride broken(R"({"schemaVersion": "vellora-domain-catalog/v2", "categories": []})");
  const std::string load_error = "embedded Domain catalog is incomplete";
  // Runs one writer and returns its error text, with anything it printed in `printed`. The stream
  // is local, so its text has to be copied on both ways out. The "(no error)" result differs from
  // every message expected below, so a writer that succeeds fails the comparison.
  auto error_of = [](const std::function<void(std::ostream&)>& write, std::string& printed) {
    std::ostringstream out;
    try {
      write(out);
    } catch (const Error& e) {
      printed = out.str();
      return std::string(e.what());
    }
    printed = out.str();
    return std::string("(no error)");
  };
  std::string printed;
  EXPECT_EQ(error_of([](std::ostream& o) { WriteListWithOptions(o, "", "table"); }, printed), load_error);
  EXPECT_EQ(printed, "");
  EXPECT_EQ(error_of([](std::ostream& o) { WriteHelp(o); }, printed), load_error);
  EXPECT_EQ(printed, "");
  // The detail writer does not pass the load error on: with no usable catalog, even a name that
  // normally exists is reported as unknown.
  EXPECT_EQ(error_of([](std::ostream& o) { WriteDetailWithFormat(o, "metadata", "table"); }, printed),
            "unknown Domain or resource \"metadata\"; run vellora domains");
}

TEST(ListingTest, TableFormatWord) {
  EXPECT_TRUE(IsTableFormat("table"));
  // Surrounding white space, including a line end, is ignored, but the word itself must match
  // completely, so "tables" and the empty string below are refused.
  EXPECT_TRUE(IsTableFormat(" TaBlE\n"));
  EXPECT_FALSE(IsTableFormat("json"));
  EXPECT_FALSE(IsTableFormat("tables"));
  EXPECT_FALSE(IsTableFormat(""));
}

}  // namespace
}  // namespace vellora::domaincatalog
