/*
 * Runs the customPage commands of the vellora command line against a fake service and checks exit
 * status, output and the requests that arrived. A test may replace the fixture's canned answers
 * through fake_, then runs a command and looks at what fake_ recorded, so the answers must be in
 * place before the run. Create posts a save and then a detail read for the view it prints; update
 * puts another detail read in front, to merge the patch into the current page. Loops that count
 * requests themselves clear the record before each run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/temp_guard.h"
#include "custom_page_fixture.h"
#include "jsonx/jsonx.h"
#include "support/saved_record_lines.h"

namespace vellora::test {
namespace {

using nlohmann::json;

// Each of these reading commands sends a single POST; list and get print an array, detail the bare
// object. Blanks around a filter or selector are cut before sending, so " home " goes out as
// "home".
TEST_F(CustomPageTest, ListAndDetailPrintSummaries) {
  // The stray 3 after the page is no object and has to drop out: the expected output holds one
  // summary.
  fake_.On("POST", kCustomPageList,
           FakeResponse::Json(std::string(R"({"result":true,"data":{"records":[)") + kCustomPageHome +
                              R"(,3]}})"));
  struct Case {
    const char* name;
    std::vector<std::string> words;
    std::string cwd;  // "" for the project
    const char* path;
    std::string body;
    std::string out;
  };
  // The filter case runs from this directory, which is not the project, so the command cannot lean
  // on its working directory.
  const TempDir elsewhere;
  // Both list cases post the same condition, with pageApi empty when no filter is given. For
  // detail, a selector of 24 hex digits is sent as id and other text as pageApi.
  const Case cases[] = {
      {"list without arguments works in the working directory",
       {"list", "customPage"},
       "",
       kCustomPageList,
       R"({"condition":{"pageApi":"","pageLabel":""},"pageNo":1,"pageSize":2000})",
       "[" + HomeSummary() + "]\n"},
      {"get with a filter",
       {"get", "customPage", "P", " home "},
       elsewhere.path(),
       kCustomPageList,
       R"({"condition":{"pageApi":"home","pageLabel":""},"pageNo":1,"pageSize":2000})",
       "[" + HomeSummary() + "]\n"},
      {"detail by name",
       {"detail", "customPage", "P", "home"},
       "",
       kCustomPageDetail,
       R"({"pageApi":"home"})",
       HomeSummary() + "\n"},
      {"detail by id",
       {"detail", "customPage", "", " 65a000000000000000000001 "},
       "",
       kCustomPageDetail,
       R"({"id":"65a000000000000000000001"})",
       HomeSummary() + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordedRequest req = ExpectOnePost(c.words, c.out, c.cwd);
    EXPECT_EQ(req.path, c.path);
    EXPECT_EQ(req.body, CustomPageEnvelope(c.body));
    // The token travels inside the body, under head, so the HTTP header of that name must come
    // back empty.
    EXPECT_EQ(req.Header("accessToken"), "");
  }
  // An answer without a list still prints an array.
  fake_.On("POST", kCustomPageList, FakeResponse::Json(R"({"code":"OK","data":{}})"));
  ExpectOnePost({"list", "customPage", "P"}, "[]\n");
}

// The view in the report comes from a second request, the detail read, and not from the save's
// answer.
TEST_F(CustomPageTest, CreateSavesAndReadsThePageBack) {
  // The layout is an array and compList a lone object, so the save has to turn the first into JSON
  // text and wrap the second in an array.
  project_.Write(
      "page.json",
      R"({"pageApi":"home","pageLabel":"Home","pageContent":[{"comId":"c1"}],"compList":{"id":"c1","compUniName":"x"}})");
  CliResult r = Run({"create", "customPage", project_.path(), "@page.json"});
  ASSERT_EQ(r.status, 0) << r;
  EXPECT_EQ(r.out, SaveReport(HomeSummary()));
  std::vector<RecordedRequest> requests = ServiceRequests();
  // Save first, read-back second; the indexes below rely on that order.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].path, kCustomPageSave);
  // Bodies are compared as text, so key order counts: the keys go out sorted, compList before
  // pageApi, although the payload has them the other way round.
  EXPECT_EQ(
      requests[0].body,
      CustomPageEnvelope(
          R"({"compList":[{"compUniName":"x","id":"c1"}],"pageApi":"home","pageContent":"[{\"comId\":\"c1\"}]","pageLabel":"Home"})"));
  // The page is read back by the pageApi of the payload.
  EXPECT_EQ(requests[1].path, kCustomPageDetail);
  EXPECT_EQ(requests[1].body, CustomPageEnvelope(R"({"pageApi":"home"})"));
}

// By the time the detail read fails the page is already saved, so the command still exits with 0
// and prints {} in place of the view. An exit status of 1 would invite a second create.
TEST_F(CustomPageTest, FailedReadBackLeavesTheViewEmpty) {
  fake_.On("POST", kCustomPageDetail, FakeResponse::Json(R"({"code":"500","msg":"gone"})"));
  CliResult r = Run({"create", "customPage", "", R"({"pageApi":"home","pageLabel":"Home"})"});
  ASSERT_EQ(r.status, 0) << r;
  EXPECT_EQ(r.out, SaveReport("{}"));
}

// From the save's answer on, the page exists: its read-back names it, so that a stop or a failure
// there leaves the read that goes on, never a second create. Run as printed, that read shows the
// page and saves nothing.
TEST_F(CustomPageTest, TheSavedPageIsNamedWhileItIsReadBack) {
  // The hook's lambda holds a reference to this vector, so it is declared first and destroyed
  // after the hook.
  std::vector<std::string> notes;
  // Head and lines are joined by a newline, which gives a note the same shape as the text on
  // stderr; one expected string then serves both checks.
  base::ScopedSignalNoteHookForTesting hook(
      [&](const std::string& head, const std::string& lines) { notes.push_back(head + "\n" + lines); });
  fake_.On("POST", kCustomPageSave,
           FakeResponse::Json(R"({"returnCode":"200","data":{"id":"65a000000000000000000001"}})"));
  // With the read-back failing, the lines that name the page must reach stderr as well, while the
  // command still exits with 0.
  fake_.On("POST", kCustomPageDetail, FakeResponse::Json(R"({"code":"500","msg":"gone"})"));
  CliResult r = Run({"create", "customPage", project_.path(), R"({"pageApi":"home","pageLabel":"Home"})"});
  ASSERT_EQ(r.status, 0) << r;
  // The id is known only from the save's answer, as the payload gave just pageApi; the go-on
  // command selects by that id.
  const std::string named = "saved with id 65a000000000000000000001: customPage home\n"
                            "go on with: vellora detail customPage " +
                            project_.path() + " 65a000000000000000000001\n";
  // Only the note's presence is checked, so other notes may come before or after it.
  EXPECT_NE(std::find(notes.begin(), notes.end(), named), notes.end()) << "a stop at the read-back names it";
  EXPECT_EQ(r.err, named) << "so does the read-back's failure";

  HoldPage(kCustomPageHome);
  // Drops the save of the create above; otherwise the check that the go-on command saves nothing
  // would find it.
  fake_.ClearRequests();
  // The command is taken from stderr and run as it stands, so a line that does not work as printed
  // fails here.
  const CliResult found = Run(ReadSavedRecordLines(r.err).goOn);
  ASSERT_EQ(found.status, 0) << found;
  EXPECT_EQ(found.out, HomeSummary() + "\n");
  EXPECT_TRUE(fake_.RequestsTo("POST", kCustomPageSave).empty());

  // An answer that names no id: the page goes by the pageApi the payload gave.
  notes.clear();
  fake_.On("POST", kCustomPageSave, FakeResponse::Json(R"({"returnCode":"200","data":"saved"})"));
  ASSERT_EQ(Run({"create", "customPage", ".", R"({"pageApi":"home","pageLabel":"Home"})"}).status, 0);
  // The project is repeated as it was typed: "." stays "." and is not turned into a full path.
  EXPECT_NE(std::find(notes.begin(), notes.end(),
                      "saved with id home: customPage home\ngo on with: vellora detail customPage . home\n"),
            notes.end());
}

// The merge needs the stored page, so a detail read comes before the save and another after it,
// three requests in all.
TEST_F(CustomPageTest, UpdateMergesIntoTheCurrentPage) {
  // A null in the patch is a value to store, not an order to remove the member as in JSON Merge
  // Patch. The orgId does not fit in 32 bits and must arrive digit for digit.
  project_.Write("patch.json", R"({"pageLabel":"Start","renderVersion":null,"orgId":1234567890124})");
  CliResult r = Run({"update", "customPage", project_.path(), "home", "@patch.json"});
  ASSERT_EQ(r.status, 0) << r;
  // The fake's detail answer does not change with the save, so the report still shows the home
  // summary: the view is what was read back, not what was sent.
  EXPECT_EQ(r.out, SaveReport(HomeSummary()));
  std::vector<RecordedRequest> requests = ServiceRequests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].path, kCustomPageDetail);
  EXPECT_EQ(requests[1].path, kCustomPageSave);
  // Members the patch leaves out, such as compList and canvasStyleData, are carried over from the
  // page just read, and pageContent goes out as JSON text.
  EXPECT_EQ(
      requests[1].body,
      CustomPageEnvelope(
          R"({"canvasStyleData":"{}","compList":[{"compUniName":"component-sales-card","id":"c1"}],)"
          R"("id":"65a000000000000000000001","orgId":1234567890124,"pageApi":"home",)"
          R"("pageContent":"[{\"comId\":\"c1\",\"name\":\"component-sales-card\",\"version\":\"1.0.0\"}]",)"
          R"("pageLabel":"Start","renderVersion":null})"));
  EXPECT_EQ(requests[2].path, kCustomPageDetail);
}

// The way back the guide gives: the payload detail prints with --payload, saved before an update
// and sent back with update, puts the label, layout, canvas and component list back as they were
// stored, and takes away what the update added. The console stores what a save sends.
TEST_F(CustomPageTest, UpdatingBackWithTheSavedPayloadRestoresThePage) {
  const json before = jsonx::Parse(
      R"({"id":"65a000000000000000000001","pageApi":"home","pageLabel":"Home","orgId":1234567890123,)"
      R"("compList":[{"id":"c1","compUniName":"component-sales-card"}],)"
      R"("pageContent":"[{\"comId\":\"c1\",\"name\":\"component-sales-card\",\"embedded\":true,)"
      R"(\"propObj\":{\"workspaceUrl\":\"https://w\"}}]"})");
  // Held by both handlers while they use stored, and by the test for its final checks.
  std::mutex mutex;
  // Stands in for the service's one record: detail answers with it and save overwrites it, so each
  // command sees what the one before it left.
  json stored = before;
  fake_.On("POST", kCustomPageDetail, [&](const RecordedRequest&) {
    std::lock_guard lock(mutex);
    return FakeResponse::Json(json{{"code", "200"}, {"data", stored}}.dump());
  });
  fake_.On("POST", kCustomPageSave, [&](const RecordedRequest& r) {
    std::lock_guard lock(mutex);
    // The request's body member replaces the whole record, with no merging here. A member the
    // update failed to send would be gone, which is why id and orgId are checked at the end.
    stored = jsonx::Parse(r.body)["body"];
    return FakeResponse::Json(R"({"returnCode":"200"})");
  });

  // Without --payload the command prints the summary, which update refuses because of its
  // componentRefs.
  CliResult r = Run({"detail", "customPage", project_.path(), "home", "--payload"});
  ASSERT_EQ(r.status, 0) << r;
  project_.Write("home.before.json", r.out);
  // Changes the label, layout and component list and adds a canvas the page did not have, so the
  // way back has both values to restore and a member to take away.
  r = Run({"update", "customPage", project_.path(), "home",
           R"({"pageLabel":"Start","pageContent":[{"comId":"c2","name":"other"}],)"
           R"("compList":[{"id":"c2","compUniName":"other"}],"canvasStyleData":{"bg":"#fff"}})"});
  ASSERT_EQ(r.status, 0) << r;
  // Proves that the update reached the record; if it had not, the checks after the way back would
  // pass without testing anything.
  ASSERT_EQ(stored["pageLabel"], "Start");
  r = Run({"update", "customPage", project_.path(), "home", "@home.before.json"});
  ASSERT_EQ(r.status, 0) << r;

  std::lock_guard lock(mutex);
  EXPECT_EQ(stored["pageLabel"], "Home");
  // Compared as parsed JSON, since a save may write the text with other spacing or key order. If
  // pageContent were missing, the default "null" would parse and fail the comparison instead of
  // throwing.
  EXPECT_EQ(jsonx::Parse(stored.value("pageContent", "null")),
            jsonx::Parse(before["pageContent"].get<std::string>()));
  EXPECT_EQ(stored["compList"], before["compList"]);
  // The page had no canvas before the update. A null and a missing member both pass, because
  // operator[] on this non-const object yields null for a key it lacks.
  EXPECT_EQ(stored["canvasStyleData"], nullptr);
  EXPECT_EQ(stored["id"], before["id"]);
  EXPECT_EQ(stored["orgId"], before["orgId"]);
  // componentRefs belongs to the printed summary; finding it here would mean that a view had been
  // stored as page data.
  EXPECT_FALSE(stored.contains("componentRefs")) << stored;
}

TEST_F(CustomPageTest, DeleteSendsTheTrimmedSelectorAndReportsItAsTyped) {
  fake_.On("POST", kCustomPageDelete, FakeResponse::Json(R"({"result":true})"));
  // The service's answer is passed on whole under response, and target keeps the blanks that the
  // request drops. One POST is expected, so no read of the page goes before or after the delete.
  RecordedRequest req = ExpectOnePost({"delete", "customPage", "P", " home "},
                                      R"({"response":{"result":true},"status":"deleted","target":" home "})"
                                      "\n");
  EXPECT_EQ(req.path, kCustomPageDelete);
  EXPECT_EQ(req.body, CustomPageEnvelope(R"({"pageApi":"home"})"));
}

TEST_F(CustomPageTest, BadInputIsRefusedBeforeAnyRequest) {
  // Valid JSON of the wrong kind, for the case whose payload file holds a list.
  project_.Write("list.json", "[1]");
  struct Case {
    const char* name;
    std::vector<std::string> words;
    std::string error;
  };
  // A missing or blank selector gets the usage line, while other faults get a message of their
  // own. In "ho\xc3me" the byte C3 opens a two-byte UTF-8 sequence, but m cannot continue it; the
  // message shows such bytes as escapes. The last case is judged from the patch alone: its layout
  // mentions c9 and no compList comes with it, so the current page need not be read first.
  const Case cases[] = {
      {"other verb", {"publish", "customPage", "P"}, "unsupported customPage action: publish"},
      {"detail without selector",
       {"detail", "customPage", "P"},
       "vellora detail customPage <projectPath> <pageApi|id> [--payload]"},
      {"create without payload",
       {"create", "customPage", "P"},
       "vellora create customPage <projectPath> <payload|@file>"},
      {"update without payload",
       {"update", "customPage", "P", "home"},
       "vellora update customPage <projectPath> <pageApi|id> <payload|@file>"},
      {"delete without selector",
       {"delete", "customPage", "P"},
       "vellora delete customPage <projectPath> <pageApi|id>"},
      {"delete with a blank selector",
       {"delete", "customPage", "P", " "},
       "vellora delete customPage <projectPath> <pageApi|id>"},
      // Sent, the bytes would become U+FFFD and name another page.
      {"delete of a name that is not UTF-8",
       {"delete", "customPage", "P", "\xff"},
       R"(customPage selector "\xff" is not valid UTF-8)"},
      {"detail of a name that is not UTF-8",
       {"detail", "customPage", "P", "ho\xc3me"},
       R"(customPage selector "ho\xc3me" is not valid UTF-8)"},
      {"missing pageLabel",
       {"create", "customPage", "P", R"({"pageApi":"p"})"},
       "customPage pageLabel is required"},
      {"empty payload",
       {"create", "customPage", "P", ""},
       "vellora create customPage: encodedBodyJson is required"},
      {"payload file of a list",
       {"create", "customPage", "P", "@list.json"},
       "expected a JSON object, found an array"},
      {"bad compList",
       {"create", "customPage", "P", R"({"pageApi":"p","pageLabel":"L","compList":[{"id":"c"}]})"},
       "customPage compList entries must include compUniName; compName alone is not accepted"},
      // What detail prints is a view: sent back, its componentRefs would be stored in the page.
      {"a summary sent back",
       {"update", "customPage", "P", "home", HomeSummary()},
       "customPage componentRefs is a summary member, not a page field: the payload that restores a page is "
       "printed by vellora detail customPage <projectPath> <pageApi|id> --payload"},
      {"invalid update payload",
       {"update", "customPage", "P", "home", R"({"pageContent":[{"comId":"c9"}]})"},
       R"(customPage compList is required when pageContent references comId "c9")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectRefused(c.words, c.error);
  }
}

// On a failed answer the command exits with 1, keeps stdout empty and puts the reason on stderr.
TEST_F(CustomPageTest, FailedAnswersFailTheCommand) {
  const std::string page = R"({"pageApi":"home","pageLabel":"Home"})";
  struct Case {
    const char* name;
    std::vector<std::string> words;
    // The endpoint that gives the answer below; for an update this is the detail read that comes
    // before the save.
    const char* path;
    const char* answer;
    std::string error;
    // It is 1 in each case: a failed save is not followed by a read-back, and a failed or
    // mismatched read is not followed by a save.
    size_t requests;
  };
  // The service's own message is used where there is one, otherwise "unknown error", followed by
  // the answer as responseBody. A null answer and a detail whose data is an empty list have
  // messages without a body; the latter fails although its code is 200.
  const Case cases[] = {
      {"save answered NOK",
       {"create", "customPage", "P", page},
       kCustomPageSave,
       R"({"code":"NOK","msg":"denied"})",
       R"(Save CustomPage Failed: denied; responseBody={"code":"NOK","msg":"denied"})",
       1},
      {"save answered 0",
       {"create", "customPage", "P", page},
       kCustomPageSave,
       R"({"returnCode":"0"})",
       R"(Save CustomPage Failed: unknown error; responseBody={"returnCode":"0"})",
       1},
      {"save answered null",
       {"create", "customPage", "P", page},
       kCustomPageSave,
       "null",
       "Save CustomPage Failed: empty response",
       1},
      {"list failed",
       {"list", "customPage", "P"},
       kCustomPageList,
       R"({"status":"500"})",
       R"(Get CustomPage List Failed: unknown error; responseBody={"status":"500"})",
       1},
      {"detail without data",
       {"detail", "customPage", "P", "home"},
       kCustomPageDetail,
       R"({"code":"200","data":[]})",
       "Get CustomPage Details Failed: empty response data",
       1},
      {"update of a page that cannot be read",
       {"update", "customPage", "P", "home", "{}"},
       kCustomPageDetail,
       R"({"error":null,"message":"no page"})",
       R"(Get CustomPage Details Failed: no page; responseBody={"error":null,"message":"no page"})",
       1},
      {"mismatched update reads the page and saves nothing",
       {"update", "customPage", "P", "home", R"({"pageApi":"away"})"},
       kCustomPageDetail,
       R"({"code":"200","data":{"pageApi":"home"}})",
       R"(customPage update pageApi "away" does not match current pageApi "home")",
       1},
      {"delete refused",
       {"delete", "customPage", "P", "home"},
       kCustomPageDelete,
       R"({"message":"locked"})",
       R"(Delete CustomPage Failed: locked; responseBody={"message":"locked"})",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake_.Enqueue("POST", c.path, FakeResponse::Json(c.answer));
    // Leaves only this case's requests to be counted.
    fake_.ClearRequests();
    CliResult r = Run(Words(c.words));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, Routed(c.error));
    EXPECT_EQ(ServiceRequests().size(), c.requests);
  }
}

// The head takes accessToken, then pluginToken, and null when both are empty; a version that is
// not configured becomes "public".
TEST_F(CustomPageTest, HeadTokenFallsBackToThePluginToken) {
  fake_.On("POST", kCustomPageDelete, FakeResponse::Json(R"({"code":"ok"})"));
  struct Case {
    const char* name;
    nlohmann::json env;  // without clientId and username nothing is renewed; own safetyMark, own cache entry
    nlohmann::json token;
    const char* version;
  };
  // The first case leaves pluginToken out of its overrides, so the expected "PT" is the value Env
  // supplies; the second empties it to reach the null.
  const Case cases[] = {
      {"plug-in token",
       {{"accessToken", ""}, {"clientId", ""}, {"safetyMark", "SM1"}, {"version", "v9"}},
       "PT",
       "v9"},
      {"no token",
       {{"accessToken", ""}, {"pluginToken", ""}, {"clientId", ""}, {"username", ""}, {"safetyMark", "SM2"}},
       nullptr,
       "public"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The configuration has to be in place before Run, and each case replaces the one before it.
    Configure(Env(c.env));
    fake_.ClearRequests();
    CliResult r = Run({"delete", "customPage", "", "home"});
    ASSERT_EQ(r.status, 0) << r;
    // The delete alone: a request to renew the token would make it two.
    ASSERT_EQ(fake_.request_count(), 1u);
    nlohmann::json sent = jsonx::Parse(fake_.last_request().body);
    // With no token the member is sent as JSON null, which is not equal to an empty string.
    EXPECT_EQ(sent["head"]["accessToken"], c.token);
    EXPECT_EQ(sent["head"]["version"], c.version);
  }
}

}  // namespace
}  // namespace vellora::test
