// The field-level shortcut reads through the whole command line: the request each verb and
// argument shape sends, and the usage messages that stop a command before any request.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <sstream>

#include "base/error.h"
#include "cli/invocation.h"
#include "shortcuts/read_fixture.h"
#include "shortcuts/shortcuts.h"

namespace vellora::test {
namespace {

// Runs the field-level reads as tables of command lines through RunCases, each row naming either
// the exact request or the exact error. The tables show which values go into the path and which
// into the query, where a blank word counts as missing, and whether a usage message repeats the
// verb as typed. Two tests then replace the fake server's answer to check how failures and
// non-JSON bodies are printed. The last one configures an unusable address and calls the
// dispatcher directly, to establish which error wins when both the address and the arguments are
// bad.
TEST_F(ShortcutReadTest, FormulaFieldCandidates) {
  // Shared by the missing and the blank object. Bad options and a second path have messages of
  // their own.
  const std::string usage =
      "vellora candidates fields <projectPath> <object> [relationship-path] [--current-field-id <id>] "
      "[--include-unsupported]";
  // Can end in a question mark because the object is mandatory, so no valid request has an empty
  // query.
  const std::string base = "GET /metadata/v1/fields:formula-candidates?";
  // Parameters are sorted by name, whatever the order of the words. The last --current-field-id
  // wins, so f1 then f2 sends f2, trimmed. A path may be replaced only while it is still empty: ""
  // followed by "a b/c" is accepted, but a.b followed by c.d is an error. An option and its value
  // must be separate words, since the equals form is refused as an unknown option.
  RunCases({
      {"path and option",
       {"candidates", "fields", "P", "Account", "a.b", "--current-field-id", "f1"},
       base + "currentFieldId=f1&object=Account&path=a.b"},
      {"a repeated option replaces the id",
       {"candidates", "field", "P", " Account ", "--include-unsupported", "--current-field-id", "f1",
        "--current-field-id", " f2 "},
       base + "currentFieldId=f2&includeUnsupported=true&object=Account"},
      {"a blank word sends an empty path",
       {"candidates", "fieldId", "P", "Account", " "},
       base + "object=Account&path="},
      {"a later path replaces the empty one",
       {"candidates", "fields", "P", "Account", "", "a b/c"},
       base + "object=Account&path=a+b%2Fc"},
      {"no object", {"candidates", "fields", "P"}, "", usage},
      {"blank object", {"candidates", "fields", "P", " ", "a.b"}, "", usage},
      {"option and id in one word",
       {"candidates", "fields", "P", "Account", "--current-field-id=f1"},
       "",
       "unsupported formula candidate option: --current-field-id=f1"},
      {"option without its id",
       {"candidates", "fields", "P", "Account", "--current-field-id"},
       "",
       "--current-field-id requires a field ID"},
      {"option with a blank id",
       {"candidates", "fields", "P", "Account", "--current-field-id", " "},
       "",
       "--current-field-id requires a field ID"},
      {"two paths",
       {"candidates", "fields", "P", "Account", "a.b", "c.d"},
       "",
       "only one relationship path may be provided"},
  });
}

// The two resources treat a padded verb differently in their usage. For " get " the dependency
// message prints the trimmed verb, while the tracking message keeps the padding and so shows two
// spaces on each side of it.
TEST_F(ShortcutReadTest, FieldDependenciesAndTracking) {
  const std::string deps = "GET /metadata/v1/field-dependencies";
  // The control and dependent fields are path segments, so the slash in a/b must become %2F or the
  // server would see three segments instead of two. The object goes into the query, where a space
  // is sent as a plus sign rather than %20. A blank dependent field counts as missing.
  RunCases({
      {"one dependency, path segments escaped",
       {"detail", "fieldDependency", "P", "Account", "a/b", "Dep c"},
       deps + "/a%2Fb/Dep%20c?object=Account"},
      {"list, object query-escaped",
       {" getList ", "field-dependency", "P", "Some Object"},
       deps + "?object=Some+Object"},
      {"candidates",
       {"candidates", "field-dependencies", "P", "Account"},
       deps + ":candidates?object=Account"},
      {"dependency with a blank field",
       {"editInfo", "fieldDependency", "P", "Account", "a", " "},
       "",
       "vellora editInfo fieldDependency <projectPath> <object> <control-field> <dependent-field>"},
      {"list without object",
       {" get ", "fieldDependency", "P"},
       "",
       "vellora get fieldDependency <projectPath> <object>"},
      {"tracking",
       {"get", "fieldTracking", "P", "Account"},
       "GET /metadata/v1/field-tracking?object=Account"},
      {"tracking candidates",
       {"candidates", "fieldTrack", "P", "Account"},
       "GET /metadata/v1/field-tracking:candidates?object=Account"},
      {"tracking with two arguments shows the verb as typed",
       {" get ", "fieldTracking", "P", "Account", "x"},
       "",
       "vellora  get  fieldTracking <projectPath> <object>"},
      {"tracking with a blank object",
       {"runtime", "field-tracking", "P", " "},
       "",
       "vellora runtime fieldTracking <projectPath> <object>"},
  });
}

// The list usage of lookup filters has get written into it, so a failing getList is also answered
// with get. The other messages here name the verb that was used.
TEST_F(ShortcutReadTest, LookupFiltersAndSearchLayouts) {
  // Candidates are addressed in two styles: for a lookup filter as a suffix on the field,
  // F1:candidates, and for search layouts as a path segment of their own, with object and section
  // in the query. Both the field and the section are mandatory for candidates, and a blank section
  // is refused like a missing one.
  RunCases({
      {"one filter",
       {"detail", "lookupFilter", "P", "Account", "F 1"},
       "GET /metadata/v1/lookup-filters/F%201?object=Account"},
      {"filter candidates",
       {"candidates", "lookup-filter", "P", "Account", "F1"},
       "GET /metadata/v1/lookup-filters/F1:candidates?object=Account"},
      {"filter list",
       {"validDelete", "lookup-filters", "P", "Account"},
       "GET /metadata/v1/lookup-filters?object=Account"},
      {"filter list usage names get",
       {"getList", "lookupFilter", "P"},
       "",
       "vellora get lookupFilter <projectPath> <object>"},
      {"filter candidates without the field",
       {"candidates", "lookupFilter", "P", "Account"},
       "",
       "vellora candidates lookupFilter <projectPath> <object> <field>"},
      {"layout candidates, object before section",
       {"candidates", "searchLayout", "P", "Account", "list view"},
       "GET /metadata/v1/search-layouts/candidates?object=Account&section=list+view"},
      {"layout capabilities",
       {"capabilities", "search-layout", "P", "Account"},
       "GET /metadata/v1/search-layouts/capabilities?object=Account"},
      {"layout list",
       {"newInfo", "search-layouts", "P", "Account"},
       "GET /metadata/v1/search-layouts?object=Account"},
      {"layout candidates without section",
       {"candidates", "searchLayout", "P", "Account", " "},
       "",
       "vellora candidates searchLayout <projectPath> <object> <section>"},
      {"layout capabilities without object",
       {"capabilities", "searchLayout", "P"},
       "",
       "vellora capabilities searchLayout <projectPath> <object>"},
  });
}

TEST_F(ShortcutReadTest, DetailPageReports) {
  const std::string reports = "GET /metadata/v1/detail-page-reports";
  // A template: the braces take the verb, so "get" yields the usage that starts with vellora get
  // detailPageReport.
  const std::string usage = "vellora {} detailPageReport <projectPath> <object> [record-type]";
  // fmt checks literal format strings at compile time; fmt::runtime is needed because this one is
  // held in a std::string.
  auto with_verb = [&](const std::string& verb) { return fmt::format(fmt::runtime(usage), verb); };
  // A bare list is valid, but candidates need an object. Blank words are judged by position: a
  // blank record type is dropped from the query, whereas a blank object before a record type is an
  // error, since the second value cannot stand alone. The usage says detailPageReport for the
  // chart aliases too.
  RunCases({
      {"bare list", {"getList", "detailPageReport", "P"}, reports},
      {"list of an object and a record type",
       {"get", "detail-page-report", "P", "Account", "RT 1"},
       reports + "?object=Account&recordType=RT+1"},
      {"a blank record type is left out",
       {"get", "detailPageChart", "P", "Account", " "},
       reports + "?object=Account"},
      {"candidates",
       {"candidates", "detail-page-chart", "P", "Account"},
       reports + ":candidates?object=Account"},
      {"one assignment", {"detail", "detailPageReport", "P", "A/1"}, reports + "/A%2F1"},
      {"candidates without arguments", {"candidates", "detailPageReport", "P"}, "", with_verb("candidates")},
      {"three arguments", {"get", "detailPageReport", "P", "a", "b", "c"}, "", with_verb("get")},
      {"blank object", {"get", "detailPageReport", "P", " ", "b"}, "", with_verb("get")},
      {"assignment missing",
       {"editInfo", "detailPageReport", "P"},
       "",
       "vellora editInfo detailPageReport <projectPath> <assignment-id>"},
  });
}

TEST_F(ShortcutReadTest, AnAnswerOutsideTwoHundredFailsAfterPrintingNothing) {
  // This answer for the exact path must take precedence over the catch-all GET answer that the
  // fixture constructor registered, otherwise the command would succeed.
  fake_.On("GET", "/metadata/v1/field-tracking", FakeResponse::Json(R"({"message":"no such object"})", 404));
  CliResult r = Run({"get", "fieldTracking", "P", "Nope"});
  EXPECT_EQ(r.status, 1) << r;
  EXPECT_EQ(r.out, "");
  // The message carries the status and the response body unchanged, so the server's own
  // explanation reaches the user.
  EXPECT_EQ(r.err, Printed(R"(metadata service http 404: {"message":"no such object"})"));
}

TEST_F(ShortcutReadTest, AnswersThatAreNoJsonOrBlankPrintAsTheyCome) {
  // The two queued answers are used up in order, one for each Run below, so the order of these
  // lines must match the order of the expectations.
  fake_.Enqueue("GET", "/metadata/v1/field-tracking", FakeResponse::Text("plain words"));
  fake_.Enqueue("GET", "/metadata/v1/field-tracking", FakeResponse::Text(""));
  EXPECT_EQ(Run({"get", "fieldTracking", "P", "Account"}).out, "plain words\n");
  // A blank body is printed as an empty JSON object, so the output still parses.
  EXPECT_EQ(Run({"get", "fieldTracking", "P", "Account"}).out, "{}\n");
}

// The provider check of the command line would refuse this address first, so the dispatcher is
// called directly.
TEST_F(ShortcutReadTest, AConfigurationErrorComesBeforeAUsageError) {
  Configure("ftp://metadata.example");
  // Takes the words by value because it writes the project path over P. Both returns build a
  // std::string, as the lambda's deduced return type requires, and "no error" equals none of the
  // expected messages, so a command that wrongly succeeds fails its comparison.
  auto error_of = [&](std::vector<std::string> words) {
    for (std::string& word : words) {
      if (word == "P") word = project_.path();
    }
    std::ostringstream out, err;
    try {
      shortcuts::HandleLowCodeShortcut(cli::Invocation::From(std::move(words), out, err, project_.path()));
    } catch (const Error& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  const std::string url_error =
      "MetadataService/VADOR URL must use http or https, got \"ftp://metadata.example\"";
  // These argument lists are unacceptable in themselves: candidates without an object, for one,
  // gives a usage message in the first test of this file. Getting the address error instead shows
  // that the configuration is read first. The element type is spelled out because a nested braced
  // list has no type the loop could deduce.
  for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
           {"candidates", "fields", "P"},
           {"get", "fieldTracking", "P"},
           {"detail", "lookupFilter", "P"},
           {"get", "validationRule", "P"},
           {"get", "pagelayout", "P", "desktop"},
           {"detail", "dashboard", "P"},
           {"get", "view", "P", "a", "b"},
           {"get", "button", "P", "a", "b"},
           {"get", "vlchat", "P", "settings", "x"},
       }) {
    EXPECT_EQ(error_of(words), url_error) << words[0] << " " << words[1];
  }
  // The chat resource and the global select list's arguments are checked before the client is made.
  EXPECT_EQ(error_of({"get", "vlchat", "P", "Settings"}),
            "vlchat_resource_invalid: expected settings or feedTracking, got \"Settings\"");
  // Zero is the nearest value outside the allowed pages, which start at 1.
  EXPECT_EQ(error_of({"getList", "globalSelectList", "P", "0"}),
            "globalSelectList page must be a positive integer");
  EXPECT_EQ(error_of({"detail", "globalSelectList", "P"}),
            "vellora detail globalSelectList <projectPath> <id-name-or-label>");
  // Covers the whole test: none of the calls above may have reached the fake server.
  EXPECT_EQ(fake_.request_count(), 0u);
}

}  // namespace
}  // namespace vellora::test
