/*
 * Tests the verify injectionPage command, which compares a page with an expected component and an
 * optional runtime snapshot and prints a report. The fixture adds a component list and a component
 * detail to the fake service of CustomPageTest. Verify runs the command on the page home and hands
 * the parsed report to the tests, which check its status, its issues and the component it
 * resolved. Staleness is judged first, and the snapshot's mount flags count only if nothing was
 * stale. Findings appear in the report alone; refused input and an unreadable page give an error
 * and no report.
 */
#include "pages/injection_page.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "custom_page_fixture.h"
#include "jsonx/jsonx.h"
#include "support/golden.h"

namespace vellora::test {
namespace {

using nlohmann::json;

constexpr const char* kInjectionCompList = "/devconsole/custom/pc/1.0/post/pageCustomComp";
constexpr const char* kInjectionCompDetail = "/devconsole/custom/pc/1.0/post/detailCustomComp";

// The platform's page components, by id: c1 is the one the page mounts, c3 the same component
// under another id, c2 another component altogether.
const json& InjectionComponents() {
  // Each entry keeps its version under another key, c2 pads it with blanks and has name where the
  // others have compUniName, so resolving must try several keys and trim.
  static const json kComponents = {
      {"c1", {{"id", "c1"}, {"compUniName", "component-sales-card"}, {"version", "1.0.0"}}},
      {"c2", {{"id", "c2"}, {"name", "component-other-card"}, {"buildVersion", " 9.9.9 "}}},
      {"c3", {{"id", "c3"}, {"compUniName", "component-sales-card"}, {"renderVersion", "1.0.0"}}},
  };
  return kComponents;
}

// Starts from the page and answers of CustomPageTest and adds the two component endpoints, so
// tests here may override either set.
class InjectionPageTest : public CustomPageTest {
 protected:
  void SetUp() override {
    CustomPageTest::SetUp();
    // The list carries no versions and leaves c3 out: a version can come only from a detail
    // request, and c3 can be found only by its id.
    fake_.On("POST", kInjectionCompList,
             FakeResponse::Json(
                 R"({"returnCode":"200","data":{"list":[{"id":"c1","compUniName":"component-sales-card"},)"
                 R"({"id":"c2","name":"component-other-card"}]}})"));
    fake_.On("POST", kInjectionCompDetail, [](const RecordedRequest& req) {
      // Requires an id in the request body; without one, get throws.
      const std::string id = jsonx::Parse(req.body)["body"]["id"].get<std::string>();
      const json& components = InjectionComponents();
      // Unknown ids have to leave here, because operator[] on a const json is undefined for a key
      // that does not exist.
      if (!components.contains(id))
        return FakeResponse::Json(R"({"result":false,"msg":"no such component"})");
      return FakeResponse::Json(json{{"result", true}, {"data", components[id]}}.dump());
    });
  }

  // The report of "verify injectionPage P home" with `options`; expects exit status 0.
  json Verify(const std::vector<std::string>& options) {
    std::vector<std::string> words = {"verify", "injectionPage", project_.path(), "home"};
    words.insert(words.end(), options.begin(), options.end());
    // Lets the caller inspect the requests of this run alone, even after several calls in a loop.
    fake_.ClearRequests();
    CliResult r = Run(words);
    // Stale and missing components exit with 0 as well. EXPECT is needed rather than ASSERT, which
    // can only be used in functions that return void.
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.err, "");
    // Without output the caller gets a null and fails its comparisons, rather than an exception
    // from parsing empty text.
    return r.out.empty() ? json() : jsonx::Parse(r.out);
  }
};

TEST_F(InjectionPageTest, ReportsInFull) {
  struct Case {
    const char* golden;
    std::vector<std::string> words;
  };
  // The second case mixes a padded reference, a policy in capitals, a snapshot and a trailing word
  // that belongs to no option; none of these makes the command refuse.
  const Case cases[] = {
      {"passed_without_options.json", {"verify", "injectionPage", "", "home"}},
      {"stale_warning.json",
       {"verify", "injectionPage", project_.path(), "home", "--expected-component", " c2 ", "--stale-policy",
        "WARNING", "--snapshot", R"({"hasElement":false,"note":"<seen>"})", "stray"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    CliResult r = Run(c.words);
    EXPECT_EQ(r.status, 0) << r;
    ExpectGolden(r.out, std::string("tests/pages/testdata/injection_page/") + c.golden);
  }
}

// Id, name and version are all checked and their issues collected in that order. If one of them is
// stale the snapshot's flags are not looked at, whatever the policy; the policy only chooses
// between the status warning and stale_component_reference.
TEST_F(InjectionPageTest, StatusFollowsTheChecksInOrder) {
  const char* k_id = "stale_component_reference: customPage comId does not match expected pagecomponent id";
  const char* k_name =
      "stale_component_reference: customPage pageContent does not reference expected component name";
  const char* k_version =
      "stale_component_reference: customPage or runtime snapshot does not match expected pagecomponent "
      "version";
  struct Case {
    const char* name;
    std::vector<std::string> options;
    const char* status;
    std::vector<std::string> issues;
  };
  const std::vector<std::string> sales = {"--expected-component", "component-sales-card"};
  // Takes the first list by value, so sales stays unchanged for the next case.
  auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // hasElement and hasIframe count as missing only when they are exactly false, while hasContent
  // counts only when it is true, so "yes" ends in component_not_mounted. An expected version must
  // equal a version field after trimming: "2.0.0-rc" is no match for 2.0.0. In bundle, script and
  // resource values it may be part of a longer text, as in "v2.0.0". An unresolved reference is
  // compared as a name, unless an expected id was given too.
  const Case cases[] = {
      {"expected component mounted", sales, "passed", {}},
      {"element missing",
       with(sales, {"--snapshot", R"({"hasElement":false,"hasIframe":false})"}),
       "custom_page_missing",
       {"CRM injection route did not render target component element"}},
      {"iframe missing",
       with(sales, {"--snapshot", R"({"hasElement":true,"hasIframe":false,"hasContent":true})"}),
       "iframe_missing",
       {"component mounted but expected iframe was not detected"}},
      {"nothing mounted",
       {"--snapshot", R"({"hasIframe":false,"hasContent":"yes"})"},
       "component_not_mounted",
       {"component element exists but no iframe or mounted content was detected"}},
      {"iframe seen", {"--snapshot", R"({"hasIframe":true})"}, "passed", {}},
      {"non-boolean flags count as present",
       {"--snapshot", R"({"hasElement":"no","hasIframe":0})"},
       "passed",
       {}},
      {"empty snapshot is not checked", {"--snapshot", "{}"}, "passed", {}},
      {"same component under another id",
       {"--expected-component", "c3"},
       "stale_component_reference",
       {k_id}},
      {"every check fails",
       {"--expected-component", "c2", "--stale-policy", "failure"},
       "stale_component_reference",
       {k_id, k_name, k_version}},
      {"stale reference under warning skips the snapshot",
       {"--expected-component", "c3", "--stale-policy", " Warning ", "--snapshot", R"({"hasElement":false})"},
       "warning",
       {k_id}},
      {"given id wins over the resolved one",
       with(sales, {"--expected-component-id", "c9"}),
       "stale_component_reference",
       {k_id}},
      {"unresolved component is checked by name",
       {"--expected-component", "sales"},
       "stale_component_reference",
       {k_name}},
      {"unresolved component with a matching id",
       {"--expected-component", "sales", "--expected-component-id", " c1 "},
       "passed",
       {}},
      {"option values are taken whatever they are",
       {"--expected-component", "--stale-policy"},
       "stale_component_reference",
       {k_name}},
      {"expected version missing", {"--expected-version", "2.0.0"}, "stale_component_reference", {k_version}},
      {"version as given wins",
       with(sales, {"--expected-component-version", "2.0.0"}),
       "stale_component_reference",
       {k_version}},
      {"version exact in the snapshot",
       {"--expected-version", "2.0.0", "--snapshot", R"({"buildVersion":" 2.0.0 "})"},
       "passed",
       {}},
      {"version only near in the snapshot",
       {"--expected-version", "2.0.0", "--snapshot", R"({"version":"2.0.0-rc","hasElement":false})"},
       "stale_component_reference",
       {k_version}},
      {"version in the bundle address",
       {"--expected-version", "2.0.0", "--snapshot", R"({"bundleUrl":"https://cdn/c/2.0.0/index.js"})"},
       "passed",
       {}},
      {"version in one script address",
       {"--expected-version", "2.0.0", "--snapshot",
        R"({"scriptUrls":["https://cdn/a.js","https://cdn/2.0.0/b.js"]})"},
       "passed",
       {}},
      {"version nested in a resource object",
       {"--expected-version", "2.0.0", "--snapshot", R"({"resources":[{"meta":{"tag":"v2.0.0"}}]})"},
       "passed",
       {}},
      {"later option wins", {"--expected-version", "2.0.0", "--expected-version", "1.0.0"}, "passed", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json report = Verify(c.options);
    EXPECT_EQ(report["status"], c.status);
    // The whole list is compared, so an extra issue or another order fails the case.
    EXPECT_EQ(report["issues"], json(c.issues));
  }
}

TEST_F(InjectionPageTest, ResolutionTriesListAndIdOnce) {
  struct Case {
    const char* reference;
    std::vector<std::string> paths;  // the component requests, in order
    json resolved;
  };
  // References that start with component- try the list first and then a detail, by the id found or
  // else by the reference itself; the others try the detail first and turn to the list only if
  // that fails. Neither endpoint is asked twice. The fake returns the same two entries whatever is
  // searched for, so "component-gone" must stay unresolved although the list is not empty.
  const Case cases[] = {
      {" component-sales-card ",
       {kInjectionCompList, kInjectionCompDetail},
       {{"compUniName", "component-sales-card"}, {"id", "c1"}, {"version", "1.0.0"}}},
      {"c3",
       {kInjectionCompDetail},
       {{"compUniName", "component-sales-card"}, {"id", "c3"}, {"version", "1.0.0"}}},
      {"component-other-card",
       {kInjectionCompList, kInjectionCompDetail},
       {{"compUniName", "component-other-card"}, {"id", "c2"}, {"version", "9.9.9"}}},
      {"component-gone", {kInjectionCompList, kInjectionCompDetail}, json::object()},
      {"gone", {kInjectionCompDetail, kInjectionCompList}, json::object()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reference);
    json report = Verify({"--expected-component", c.reference});
    EXPECT_EQ(report["resolvedExpectedComponent"], c.resolved);
    std::vector<std::string> paths;
    for (const RecordedRequest& req : ServiceRequests()) {
      // The read of the page itself is left out, as only the component lookups are of interest
      // here.
      if (req.path != kCustomPageDetail) paths.push_back(req.path);
    }
    EXPECT_EQ(paths, c.paths);
  }
  // The list is searched with the trimmed reference.
  Verify({"--expected-component", " component-sales-card "});
  // Verify cleared the record before its run, so the earlier cases do not count.
  ASSERT_EQ(fake_.RequestsTo("POST", kInjectionCompList).size(), 1u);
  EXPECT_EQ(
      jsonx::Parse(fake_.RequestsTo("POST", kInjectionCompList)[0].body)["body"]["condition"]["compName"],
      "component-sales-card");
  EXPECT_EQ(pages::SnapshotContainsVersion(json::object(), "1"), false);
  // A blank version matches nothing; taken as a piece of text to search for, it would be found
  // almost anywhere.
  EXPECT_EQ(pages::SnapshotContainsVersion(json{{"version", "1"}}, " "), false);
}

// Covers faults in the words themselves, which the command refuses, and then a page that the
// service cannot deliver.
TEST_F(InjectionPageTest, RefusalsPrintNoReport) {
  project_.Write("list.json", "[1]");
  struct Case {
    const char* name;
    std::vector<std::string> words;
    std::string error;
  };
  const std::string usage =
      "vellora verify injectionPage <projectPath> <pageApi> [--expected-component <id|name>] "
      "[--expected-component-id <id>] [--expected-component-version <version>] [--stale-policy "
      "warning|failure] "
      "[--snapshot <@json|json>]";
  // --expected-version is accepted beside the longer name in the usage line, and its error repeats
  // the spelling that was typed. A value is missing only when the words end after the option. A
  // snapshot that is a list is refused both from a file and inline, but the inline message also
  // names the option.
  const Case cases[] = {
      {"other verb", {"check", "injectionPage", "P", "home"}, "unsupported injectionPage action: check"},
      {"no page", {"verify", "injectionPage", "P"}, usage},
      {"policy without value",
       {"verify", "injectionPage", "P", "home", "--stale-policy"},
       "--stale-policy requires warning or failure"},
      {"other policy",
       {"verify", "injectionPage", "P", "home", "--stale-policy", "lenient"},
       "--stale-policy requires warning or failure"},
      {"version without value",
       {"verify", "injectionPage", "P", "home", "--expected-version"},
       "--expected-version requires a value"},
      {"component without value",
       {"verify", "injectionPage", "P", "home", "--expected-component-id"},
       "--expected-component-id requires a value"},
      {"snapshot without value",
       {"verify", "injectionPage", "P", "home", "--snapshot"},
       "--snapshot requires a JSON value or @file"},
      {"snapshot of a list",
       {"verify", "injectionPage", "P", "home", "--snapshot", "@list.json"},
       "expected a JSON object, found an array"},
      {"snapshot text of a list",
       {"verify", "injectionPage", "P", "home", "--snapshot", "[1]"},
       "vellora verify injectionPage --snapshot: encodedBodyJson is not valid JSON: expected a JSON object, "
       "found an "
       "array"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectRefused(c.words, c.error);
  }
  // A page that cannot be read ends the command without a report.
  fake_.On("POST", kCustomPageDetail, FakeResponse::Json(R"({"returnCode":"404","returnInfo":"no page"})"));
  CliResult r = Run({"verify", "injectionPage", project_.path(), "gone"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(
      r.err,
      Routed(
          R"(Get CustomPage Details Failed: no page; responseBody={"returnCode":"404","returnInfo":"no page"})"));
}

}  // namespace
}  // namespace vellora::test
