// The organisation-data shortcuts through the whole command line: fiscal years, areas,
// currencies, API registrars, objects, fields and the field-id audit read by one GET each; the
// field-id repair and the dashboard writes filed as plans.
#include <sstream>

#include "base/error.h"
#include "cli/invocation.h"
#include "shortcuts/read_fixture.h"
#include "shortcuts/shortcuts.h"

namespace vellora::test {
namespace {

// Feeds tables of command lines to RunCases, which compares the single request sent, or the error
// printed, with each row. Rows that file a plan also compare the POST body with the text
// OrgPlanBody builds from a domain, an operation and a spec. The tables pin down how a verb and
// the number and blankness of its arguments choose between one item, a list and a usage message.
// The last test leaves RunCases aside: it rewrites the project configuration with an ftp address
// and calls HandleLowCodeShortcut itself, to see whether the arguments or the address are refused
// first.
class ShortcutOrgTest : public ShortcutReadTest {
 protected:
  // The compact plan request a shortcut files.
  static std::string OrgPlanBody(const std::string& domain, const std::string& operation,
                                 nlohmann::json spec) {
    // nlohmann::json sorts object keys as the spec is built, so the order in which a test lists
    // them has no effect on the text compared.
    return jsonx::Marshal(PlanRequest(domain, operation, std::move(spec)));
  }
};

// For get, the argument count picks the form: one argument names an item, while none or two mean
// the list, whose usage then refuses the second. So get with 2024 puts the year in the path, but
// getList with "FY 2024" sends it as a filter. A single blank word is a missing id to get and no
// filter at all to newInfo.
TEST_F(ShortcutOrgTest, OrgFiscalYearsAndAreas) {
  // Escaping follows the place a value lands in. In the path " East/1 " is trimmed and becomes
  // East%2F1, so its slash cannot start a new segment; in the query the space of "FY 2024" becomes
  // a plus sign. The usage names one fixed resource whatever alias was typed: fiscalYears is
  // answered with fiscalYear.
  RunCases({
      {"one fiscal year by get", {"get", "fiscalYear", "P", "2024"}, "GET /metadata/v1/fiscal-years/2024"},
      {"fiscal years without argument", {"get", "fiscal-years", "P"}, "GET /metadata/v1/fiscal-years"},
      {"fiscal years with a filter",
       {"getList", "fiscalYear", "P", "FY 2024"},
       "GET /metadata/v1/fiscal-years?filter=FY+2024"},
      {"blank filter lists all", {"newInfo", "companyFiscalYear", "P", " "}, "GET /metadata/v1/fiscal-years"},
      {"get with two arguments is a list",
       {"get", "fiscalYear", "P", "a", "b"},
       "",
       "vellora get fiscalYear <projectPath> [filter]"},
      {"get with a blank argument is a missing id",
       {"get", "fiscalYears", "P", " "},
       "",
       "vellora get fiscalYear <projectPath> <id-or-year-name>"},
      {"detail without id",
       {"detail", "fiscalYear", "P"},
       "",
       "vellora detail fiscalYear <projectPath> <id-or-year-name>"},
      {"one area, escaped", {"validDelete", "area", "P", " East/1 "}, "GET /metadata/v1/areas/East%2F1"},
      {"padded get is trimmed", {" get ", "areas", "P", "x"}, "GET /metadata/v1/areas/x"},
      {"area tree filtered", {"runtime", "region", "P", "East"}, "GET /metadata/v1/areas/tree?filter=East"},
      {"area tree", {"getList", "hierarchicalStructure", "P"}, "GET /metadata/v1/areas/tree"},
      {"area detail with two ids",
       {"editInfo", "area", "P", "a", "b"},
       "",
       "vellora editInfo area <projectPath> <area-id-or-name>"},
  });
}

// A lone argument to get is read in one of two ways: a JSON document selects the list or the dated
// rates, and other text is a currency code for the path. With getList the same kind of plain text
// is a filter instead, so "US D" ends up in the query.
TEST_F(ShortcutOrgTest, OrgCurrencies) {
  // Expected for a blank code: one argument was given, so get answers with the item usage and does
  // not fall back to the full list.
  const std::string item_usage = "vellora get currency <projectPath> <currency-code-or-id>";
  // Within a document a non-blank selectedDate wins and the filter is dropped, so 2024-01-01 with
  // CNY sends only the date. A blank date counts as absent and lets the filter through, and an
  // empty document gives the bare list. A document file that cannot be opened ends the command
  // with the open error before any request.
  RunCases({
      {"available currencies", {"newInfo", "currency", "P"}, "GET /metadata/v1/currencies:available"},
      {"newInfo with an argument",
       {"newInfo", "currencies", "P", "x"},
       "",
       "vellora newInfo currency <projectPath>"},
      {"one currency", {"get", "currency", "P", "CNY"}, "GET /metadata/v1/currencies/CNY"},
      {"get with a blank code", {"get", "currency", "P", " "}, "", item_usage},
      {"dated rates ignore the filter",
       {"get", "currency", "P", R"({"selectedDate":"2024-01-01","filter":"CNY"})"},
       "GET /metadata/v1/currencies/dated-rates?selectedDate=2024-01-01"},
      {"filter from a document",
       {"get", "currency", "P", R"({"filter":"CNY"})"},
       "GET /metadata/v1/currencies?filter=CNY"},
      {"a blank date is no date",
       {"runtime", "currency-management", "P", R"({"selectedDate":" ","filter":"US D"})"},
       "GET /metadata/v1/currencies?filter=US+D"},
      {"empty document", {"get", "currency", "P", "{}"}, "GET /metadata/v1/currencies"},
      {"plain filter",
       {"getList", "companyCurrency", "P", "US D"},
       "GET /metadata/v1/currencies?filter=US+D"},
      {"list without filter", {"get", "currency", "P"}, "GET /metadata/v1/currencies"},
      {"two arguments",
       {"get", "currency", "P", "a", "b"},
       "",
       "vellora get currency <projectPath> [filter-or-json]"},
      {"detail without code",
       {"editInfo", "currency", "P"},
       "",
       "vellora editInfo currency <projectPath> <currency-code-or-id>"},
      {"an unreadable document is no filter",
       {"get", "currency", "P", "@missing.json"},
       "",
       "open missing.json: no such file or directory"},
  });
}

// Here padding around the verb changes the outcome. Plain detail demands an id, but " detail "
// matches no item verb and falls through to the list, where x becomes the searchKeyword. Trimming
// the verb early would turn that row into a request for one registrar.
TEST_F(ShortcutOrgTest, OrgApiRegistrarsCompareTheVerbAsTyped) {
  const std::string list = "GET /metadata/v1/api-registrars";
  // Only known document keys reach the query, sorted by name: status, searchKeyword and page come
  // out as page, searchKeyword, status, and "other" is dropped. The pageSize 12345678901234567
  // lies above 2^53 and is odd, so a trip through a double would change its last digit. The usage
  // joins the verb unchanged, hence the two spaces before detail.
  RunCases({
      {"get with a blank argument lists all", {"get", "apiRegistrar", "P", " "}, list},
      {"one registrar", {"get", "api-registrars", "P", "pay now"}, list + "/pay%20now"},
      {"detail without id",
       {"detail", "apiRegister", "P"},
       "",
       "vellora detail apiRegistrar <projectPath> <id-apiCode-or-apiName>"},
      {"document keys in ascending order, no defaults",
       {"get", "apiRegistrar", "P", R"({"status":1,"searchKeyword":"pay","page":2,"other":"x"})"},
       list + "?page=2&searchKeyword=pay&status=1"},
      {"a whole page number keeps its digits",
       {"getList", "apiRegistrar", "P", R"({"pageSize":12345678901234567})"},
       list + "?pageSize=12345678901234567"},
      {"editInfo takes the list form",
       {"editInfo", "api-registrar", "P", "pay now"},
       list + "?searchKeyword=pay+now"},
      {"a padded detail is no detail", {" detail ", "apiRegistrar", "P", "x"}, list + "?searchKeyword=x"},
      {"the usage prints the verb as typed",
       {" detail", "apiRegistrar", "P", "a", "b"},
       "",
       "vellora  detail apiRegistrar <projectPath> [searchKeyword]"},
  });
}

// The checks run in a fixed order: getList and newInfo give the catalog before any argument is
// looked at, then a missing, blank or "standard" first argument does the same, and only then must
// there be exactly one argument. That is why "STANDARD" followed by x succeeds while a followed by
// b is refused.
TEST_F(ShortcutOrgTest, OrgObjects) {
  const std::string catalog = "GET /metadata/v1/scans/standard-catalog";
  // The padded " getList" misses the exact verb match, yet is still accepted as a read, so Account
  // is looked up as one object instead of being ignored.
  RunCases({
      {"getList whatever the arguments", {"getList", "object", "P", "a", "b", "c"}, catalog},
      {"newInfo", {"newInfo", "object", "P", "Account"}, catalog},
      {"standard in any case, the rest ignored", {"get", "object", "P", "STANDARD", "x"}, catalog},
      {"no argument", {"detail", "object", "P"}, catalog},
      {"a blank first argument", {"runtime", "object", "P", " ", "x"}, catalog},
      {"one object", {"get", "object", "P", "My Object"}, "GET /metadata/v1/objects/My%20Object"},
      {"a padded getList is no getList",
       {" getList", "object", "P", "Account"},
       "GET /metadata/v1/objects/Account"},
      {"two arguments",
       {"get", "object", "P", "a", "b"},
       "",
       "vellora get object <projectPath> [id-or-apiName]"},
  });
}

// The object is required for reading fields but optional for the audit. The audit's arguments are
// positional, so a blank first word is the way to ask for a field id without naming an object.
TEST_F(ShortcutOrgTest, OrgFieldsAndTheFieldIdAudit) {
  const std::string audit = "GET /metadata/v1/fields:id-audit";
  // The object travels in the query, not the path, so "Some Object" is sent as Some+Object. Audit
  // parameters are sorted by name, which puts fieldId ahead of object although the command line
  // gives them the other way round.
  RunCases({
      {"fields of an object",
       {"get", "fields", "P", "Some Object"},
       "GET /metadata/v1/fields?object=Some+Object"},
      {"every read verb alike",
       {"validDelete", "fields", "P", "Account"},
       "GET /metadata/v1/fields?object=Account"},
      {"fields without object",
       {" get", "fields", "P"},
       "",
       "vellora  get fields <projectPath> <object-id-apiName-or-prefix>"},
      {"fields of two objects",
       {"get", "fields", "P", "a", "b"},
       "",
       "vellora get fields <projectPath> <object-id-apiName-or-prefix>"},
      {"audit of one object", {"audit", "fields", "P", "Account"}, audit + "?object=Account"},
      {"fieldId before object",
       {"audit", "fieldId", "P", "Account", "F 1"},
       audit + "?fieldId=F+1&object=Account"},
      {"a blank object is left out", {"audit", "field", "P", " ", "F1"}, audit + "?fieldId=F1"},
      {"whole audit", {"audit", "fields", "P"}, audit},
      {"audit with three arguments",
       {"audit", "fields", "P", "a", "b", "c"},
       "",
       "vellora audit fields <projectPath> [object-id-apiName-or-prefix] [fieldId]"},
  });
}

// Positional values fill oldFieldId, newFieldId, objectId and expectedApiName in that order. A
// blank newFieldId becomes "auto", while a trailing value that was not given is left out of the
// spec altogether.
TEST_F(ShortcutOrgTest, OrgFieldIdRepairPlans) {
  const std::string plans = "POST /metadata/v1/plans";
  // One text answers every bad argument list: no old id, a blank one, or more than four values.
  const std::string usage =
      "vellora repair fields <projectPath> <oldFieldId> [newFieldId|auto] [objectId] [expectedApiName]";
  // A successful row leaves the error empty and gives the body last. The document row reads the
  // spec.json that the fixture writes into the project; its whole content becomes the spec, with
  // the long number intact, and the extra word x is not counted against it.
  RunCases({
      {"auto new id, object given",
       {"repair", "fields", "P", "old1", "", "obj1"},
       plans,
       "",
       OrgPlanBody("fields", "repair-id",
                   {{"newFieldId", "auto"}, {"objectId", "obj1"}, {"oldFieldId", "old1"}})},
      {"every positional value, trimmed",
       {"repair", "fieldId", "P", " old1 ", "new1", "obj1", "Api1"},
       plans,
       "",
       OrgPlanBody("fields", "repair-id",
                   {{"oldFieldId", "old1"},
                    {"newFieldId", "new1"},
                    {"objectId", "obj1"},
                    {"expectedApiName", "Api1"}})},
      {"a document, the rest ignored",
       {"repair", "field", "P", "@spec.json", "x"},
       plans,
       "",
       OrgPlanBody("fields", "repair-id",
                   {{"object", "Account"}, {"fields", {"Name"}}, {"n", 12345678901234567}})},
      {"five values", {"repair", "fields", "P", "a", "b", "c", "d", "e"}, "", usage},
      {"a blank old id", {"repair", "fields", "P", " ", "b"}, "", usage},
      {"no old id", {"repair", "fields", "P"}, "", usage},
  });
}

// The verb alone decides the operation filed: register gives create, editSave gives update and
// replace gives upsert. Unlike the registrar verbs, a padded " editSave " is trimmed before it is
// looked up.
TEST_F(ShortcutOrgTest, OrgDashboardWritesTakeTheirOperationFromTheirTable) {
  const std::string plans = "POST /metadata/v1/plans";
  // For editSave the positional id is merged into the document, so d1 and a name give one spec
  // holding both. An id inside a document keeps its JSON type: 1234567 stays a number. A bare id
  // works for delete but not for remove, which asks for a document.
  RunCases({
      {"delete by id",
       {"delete", "dashboard", "P", "d1"},
       plans,
       "",
       OrgPlanBody("dashboards", "delete", {{"id", "d1"}})},
      {"register a document",
       {"register", "dashboard", "P", R"({"name":"Sales"})"},
       plans,
       "",
       OrgPlanBody("dashboards", "create", {{"name", "Sales"}})},
      {"editSave is an update here",
       {" editSave ", "dashboard", "P", "d1", R"({"name":"Sales"})"},
       plans,
       "",
       OrgPlanBody("dashboards", "update", {{"id", "d1"}, {"name", "Sales"}})},
      {"replace is an upsert",
       {"replace", "dashboard", "P", R"({"id":1234567})"},
       plans,
       "",
       OrgPlanBody("dashboards", "upsert", {{"id", 1234567}})},
      {"remove takes no positional id",
       {"remove", "dashboard", "P", "d1"},
       "",
       "vellora remove dashboard legacy setup-svc shortcut is closed; provide a MetadataService spec JSON or "
       "use "
       "vellora plan vador <projectPath> dashboards @spec.json"},
      {"enable is no dashboard write",
       {"enable", "dashboard", "P", "d1"},
       "",
       "unsupported dashboard shortcut action: enable"},
  });
}

// The provider line refuses a bad address before any shortcut runs, so the dispatcher is called
// directly to show which handlers judge their arguments before they read the configuration.
TEST_F(ShortcutOrgTest, OrgArgumentsOrConfigurationFirst) {
  // Replaces the working address that the fixture constructor wrote; every case below runs against
  // this one.
  Configure("ftp://metadata.example");
  const std::string address_error =
      "MetadataService/VADOR URL must use http or https, got \"ftp://metadata.example\"";
  struct Case {
    std::vector<std::string> words;
    std::string message;
  };
  // Each row has unacceptable arguments as well as the bad address, so the message tells which
  // check came first. Reading and auditing fields judge the arguments first; the other rows stop
  // at the address.
  const std::vector<Case> cases = {
      {{"get", "fields", "P"}, "vellora get fields <projectPath> <object-id-apiName-or-prefix>"},
      {{"audit", "fields", "P", "a", "b", "c"},
       "vellora audit fields <projectPath> [object-id-apiName-or-prefix] [fieldId]"},
      {{"get", "fiscalYear", "P", "a", "b"}, address_error},
      {{"newInfo", "currency", "P", "x"}, address_error},
      {{"get", "object", "P", "a", "b"}, address_error},
      {{"detail", "role", "P", "a", "b"}, address_error},
      {{"delete", "profile", "P"}, address_error},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words = c.words;
    // The table is shared and const, so the project path goes into a copy, in place of the P at
    // index 2.
    words[2] = project_.path();
    std::ostringstream out, err;
    try {
      shortcuts::HandleLowCodeShortcut(cli::Invocation::From(words, out, err, project_.path()));
      // Reached only when nothing was thrown. It records a failure without leaving the loop, so
      // the remaining rows are still tried.
      ADD_FAILURE() << words[0] << " " << words[1] << ": no error";
    } catch (const Error& e) {
      // The exception holds the bare message; the provider line and help text that Printed adds
      // belong to the full command line.
      EXPECT_EQ(e.what(), c.message) << words[0] << " " << words[1];
    }
    EXPECT_EQ(out.str(), "");
  }
  // Checked once after the loop, so a request sent by any row fails the test.
  EXPECT_EQ(fake_.request_count(), 0u);
}

}  // namespace
}  // namespace vellora::test
