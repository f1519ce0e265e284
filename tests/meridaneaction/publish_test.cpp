/*
 * Runs a whole publish against a fake page that answers by the form's m: list, detail or save. A
 * publish without an id first looks the record up in the list and confirms it on the detail page,
 * then saves once. If no id is known after the save, it takes one from the answer or asks the list
 * again after set waits, and confirms that too. Tests script the answers, then check the receipt,
 * the error and the number of requests of each kind. The fixture's clock stands still, so waits
 * take no real time but can be measured.
 */
#include "meridaneaction/publish.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/clock.h"
#include "jsonx/writer.h"
#include "meridaneaction/fake_app.h"

namespace vellora::test {
namespace {

using meridaneaction::PublishRequest;
using meridaneaction::Receipt;
using std::chrono::milliseconds;

struct ListRow {
  std::string id;
  std::string name;
  std::string api_name;
};

// A list page as the main application renders it: one dataRow per record, its edit link of
// class xxx carrying the id.
std::string ListPage(const std::vector<ListRow>& rows) {
  // The heading row has no dataRow class, so it can't be taken for a record.
  std::string page = "<table><tr class=\"head\"><th>Name</th></tr>\n";
  for (const ListRow& r : rows) {
    // The name cell has blanks around its text and the row has a second class word, so matching
    // has to trim cells and compare class words one by one.
    page += R"(<tr class="dataRow odd"><td><a class="xxx" id=")" + r.id + R"(" href="#">Edit</a></td><td> )" +
            r.name + " </td><td>" + r.api_name + "</td></tr>\n";
  }
  return page + "</table>";
}

const std::string kNoRows = ListPage({});
const std::string kOneRow = ListPage({{"T1", "My Trigger", "MyTrigger"}});
// The second row differs from the first in letter case and id alone. As matching folds case, one
// identity fits both rows and the lookup is ambiguous.
const std::string kTwoRows = ListPage({{"T1", "My Trigger", "MyTrigger"}, {"T2", "my trigger", "MYTRIGGER"}});
// The API name stands just in an input's value here, so confirming a record has to look at
// attribute values as well as at visible text.
const std::string kDetail =
    R"(<h1>Trigger</h1><input name="trigger.name" value="MyTrigger"><p>My Trigger</p>)";

// The trigger page of the fake main application: answers by the form's `m`.
class PublishTest : public MainAppTest {
 protected:
  PublishTest() {
    // The handler captures this and reads the members at each request, so a test can change the
    // answers after construction.
    app_.On("POST", "/trigger.action", [this](const RecordedRequest& r) {
      std::lock_guard lock(mutex_);
      std::string m = FormValue(r, "m");
      if (m == "save") return save_;
      if (m == "detail") return FakeResponse::Text(detail_);
      // Counts the list queries of a run, the lookup before the save included. Once the script
      // runs out, its last answer repeats: with four answers, query 4 and all later ones get the
      // fourth. lists_ must hold at least one answer, since size() - 1 would wrap round on an
      // empty vector.
      size_t n = lists_served_++;
      return lists_[std::min(n, lists_.size() - 1)];
    });
  }

  // Leaves out trigger.id, so that a publish has to look the record up; a test that wants a known
  // id adds the field itself.
  PublishRequest Request() const {
    PublishRequest r;
    r.ResourceKey = "trigger";
    r.ActionPath = "/trigger.action";
    r.FormValues = {{"m", {"save"}}, {"trigger.name", {"MyTrigger"}}};
    r.IDField = "trigger.id";
    r.Identity = {"My Trigger", "MyTrigger", "", ""};
    return r;
  }

  // Takes the request by value because a publish may write into its form values; the test's own
  // copy stays as it was.
  Receipt Publish(PublishRequest request) {
    meridaneaction::PublishOptions options;
    // Five waits mean up to five list queries after the save. With the one before it, a search
    // that finds nothing makes six.
    options.secondary_waits.assign(5, milliseconds(0));
    return meridaneaction::ExecuteResolvedPublish(project_.path(), Settings(), request, options);
  }

  std::vector<RecordedRequest> ByMethod(const std::string& m) const {
    std::vector<RecordedRequest> out;
    for (RecordedRequest& r : ActionRequests()) {
      // Moving out of r is allowed: ActionRequests returns a fresh vector, which lives until the
      // loop ends, and the server's own record is not touched.
      if (FormValue(r, "m") == m) out.push_back(std::move(r));
    }
    return out;
  }

  std::string ReceiptText(const Receipt& r) const { return jsonx::Marshal(meridaneaction::ReceiptJSON(r)); }

  // The handler holds this while it reads the answers below and advances lists_served_.
  std::mutex mutex_;
  FakeResponse save_ = FakeResponse::Text("<p>saved</p>");
  std::vector<FakeResponse> lists_ = {FakeResponse::Text(kNoRows)};
  size_t lists_served_ = 0;
  std::string detail_ = kDetail;
};

TEST_F(PublishTest, ResolutionSequences) {
  struct Case {
    const char* name;
    // Empty means that the field is left out altogether, not sent blank.
    std::vector<std::string> form_id;  // trigger.id sent by the caller
    FakeResponse save;
    std::vector<FakeResponse> lists;
    std::string detail;
    std::string receipt;  // tail after the status members
    // Includes the lookup before the save, so an id found by the third query after it gives 4.
    size_t list_queries;
    // The field as the page received it, blanks included; empty when no id was sent.
    std::string saved_id;  // trigger.id in the save
  };
  const FakeResponse none = FakeResponse::Text(kNoRows);
  const FakeResponse one = FakeResponse::Text(kOneRow);
  const FakeResponse two = FakeResponse::Text(kTwoRows);
  const FakeResponse plain = FakeResponse::Text("<p>saved</p>");
  // An id found before the save is sent with it and outranks the header's 99, while a caller's T5
  // gives way to the header's T6. An id that the detail page does not confirm is dropped: the save
  // goes without it, and query 2 finds the same row and ends unresolved. Two matches after the
  // save end the search at once, but a failed query lets it go on. The last case shows that
  // confirming is looser than matching rows: a name inside a longer word or an attribute is
  // enough.
  const Case cases[] = {
      {"preflight id replaces the header's",
       {},
       FakeResponse::Text("ok").WithHeader("X-Vellora-Resource-Id", "99"),
       {one},
       kDetail,
       R"("idResolution":"resolved","id":"T1","configUpdated":false,"resolutionSource":"preflight_recovery","verification":"detail"})",
       1,
       "T1"},
      {"preflight id the detail page does not confirm",
       {},
       plain,
       {one},
       "<p>My Trigger</p>",
       R"("idResolution":"unresolved","configUpdated":false})",
       2,
       ""},
      {"caller's id skips the lookup",
       {" T5 "},
       plain,
       {none},
       kDetail,
       R"("idResolution":"resolved","id":"T5","configUpdated":false,"resolutionSource":"existing_config","verification":"detail"})",
       0,
       " T5 "},
      {"header id",
       {"T5"},
       FakeResponse::Text("ok").WithHeader("X-Vellora-Resource-Id", "T6"),
       {none},
       kDetail,
       R"("idResolution":"resolved","id":"T6","configUpdated":false,"resolutionSource":"response_header","verification":"detail"})",
       0,
       "T5"},
      {"relative redirect",
       {},
       FakeResponse::Redirect("/trigger.action?m=detail&id=T7"),
       {none},
       kDetail,
       R"("location":"/trigger.action","idResolution":"resolved","id":"T7","configUpdated":false,"resolutionSource":"redirect_location","verification":"detail"})",
       1,
       ""},
      {"save body",
       {},
       FakeResponse::Text(kOneRow),
       {none},
       kDetail,
       R"("idResolution":"resolved","id":"T1","configUpdated":false,"resolutionSource":"save_body","verification":"detail"})",
       1,
       ""},
      {"third list query",
       {},
       plain,
       {none, none, none, one},
       kDetail,
       R"("idResolution":"resolved","id":"T1","configUpdated":false,"resolutionSource":"secondary_query","verification":"detail"})",
       4,
       ""},
      {"failed queries go on",
       {},
       plain,
       {none, FakeResponse::Text("down", 503), FakeResponse::Drop(), one},
       kDetail,
       R"("idResolution":"resolved","id":"T1","configUpdated":false,"resolutionSource":"secondary_query","verification":"detail"})",
       4,
       ""},
      {"two matches only after the save",
       {},
       plain,
       {none, two},
       kDetail,
       R"("idResolution":"unresolved","configUpdated":false})",
       2,
       ""},
      {"nothing found",
       {},
       plain,
       {none},
       kDetail,
       R"("idResolution":"unresolved","configUpdated":false})",
       6,
       ""},
      {"name only inside a longer word and an input value",
       {"T5"},
       plain,
       {none},
       R"(<p>Trigger MyTriggerHandler</p><textarea value="my trigger"></textarea>)",
       R"("idResolution":"resolved","id":"T5","configUpdated":false,"resolutionSource":"existing_config","verification":"detail"})",
       0,
       "T5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // The block ends before the publish starts. Holding the lock any longer would block the
      // handler, which needs it to answer.
      std::lock_guard lock(mutex_);
      save_ = c.save;
      lists_ = c.lists;
      lists_served_ = 0;
      detail_ = c.detail;
    }
    app_.ClearRequests();
    PublishRequest request = Request();
    if (!c.form_id.empty()) request.FormValues["trigger.id"] = c.form_id;
    Receipt r = Publish(request);
    // Taken from the receipt because the cases differ: the redirect reports 302 and the others
    // 200.
    std::string status = std::to_string(r.HTTPStatus);
    EXPECT_EQ(ReceiptText(r),
              R"({"operation":"publish","resource":"trigger","status":"submitted","httpStatus":)" + status +
                  "," + c.receipt);
    auto saves = ByMethod("save");
    ASSERT_EQ(saves.size(), 1u) << "one save per publish";
    EXPECT_EQ(FormValue(saves[0], "trigger.id"), c.saved_id);
    EXPECT_EQ(ByMethod("list").size(), c.list_queries);
    // Requests were cleared before this publish, so the lookup, the save and the detail check
    // together used one binding.
    EXPECT_EQ(Logins(), 1u) << "one login per publish";
    app_.ClearRequests();
  }
}

TEST_F(PublishTest, ListQueriesAskForTheIdentityOnOnePage) {
  lists_ = {FakeResponse::Text(kNoRows)};
  PublishRequest request = Request();
  // The first text is searched for, while the blank second text and the label put nothing into the
  // query.
  request.Identity = {"My Trigger", "  ", " Label ", ""};
  Publish(request);
  auto lists = ByMethod("list");
  ASSERT_EQ(lists.size(), 6u);
  EXPECT_EQ(lists[0].body, "m=list&shownum=2000&showpage=1&sname=My+Trigger");
  EXPECT_EQ(lists[0].query, "binding=BIND1");
}

TEST_F(PublishTest, AmbiguousOrFailedLookupSavesNothing) {
  // Both scripts hold one answer, which repeats, so the count of lists served by the first publish
  // does not matter to the second.
  lists_ = {FakeResponse::Text(kTwoRows)};
  EXPECT_EQ(ErrorOf([&] { Publish(Request()); }), "meridane trigger identity is ambiguous: 2 exact matches");
  lists_ = {FakeResponse::Text("", 500)};
  // The inner part names the operation resolve-id, which tells a failed lookup from a failed save.
  EXPECT_EQ(
      ErrorOf([&] { Publish(Request()); }),
      "meridane trigger pre-publish id lookup failed: meridane trigger resolve-id Action returned HTTP 500");
  // Before the save, two matches are an error, as it would not be clear which record to change.
  // After it, the same finding just leaves the id unresolved.
  EXPECT_TRUE(ByMethod("save").empty());
}

TEST_F(PublishTest, WaitsBetweenSecondaryQueriesAndStopsWhenAsked) {
  std::stop_source stop;
  meridaneaction::PublishOptions options;
  options.secondary_waits = {milliseconds(0), milliseconds(30), milliseconds(60)};
  options.stop = stop.get_token();
  PublishRequest request = Request();
  const base::MonotonicTime started = base::MonotonicNow();
  Receipt r = meridaneaction::ExecuteResolvedPublish(project_.path(), Settings(), request, options);
  // 0 + 30 + 60 = 90 ms. The comparison can be exact because the fixed clock moves by the waits
  // and nothing else.
  EXPECT_EQ(base::MonotonicNow() - started, milliseconds(90));
  EXPECT_EQ(r.IDResolution, "unresolved");
  EXPECT_EQ(ByMethod("list").size(), 4u);

  // A stop request can't be taken back, and the token in options shares its state, so the second
  // publish starts already stopped.
  stop.request_stop();
  options.secondary_waits = {milliseconds(0), milliseconds(60'000)};
  try {
    meridaneaction::ExecuteResolvedPublish(project_.path(), Settings(), request, options);
    ADD_FAILURE() << "no cancellation";
  } catch (const meridaneaction::PublishCancelled& e) {
    // The stop does not prevent the save: the exception carries a receipt that says submitted,
    // with the id's resolution still unset. A caller must not take a cancelled publish for one
    // that changed nothing.
    EXPECT_EQ(e.receipt().Status, "submitted") << "the receipt so far";
    EXPECT_EQ(e.receipt().IDResolution, "");
  }
}

class StaticPublishTest : public MainAppTest {
 protected:
  // The contentType of old is there to be replaced by the file's own type, and the identity's last
  // text restricts matching to png rows.
  PublishRequest Request(const std::string& file) const {
    PublishRequest r;
    r.ResourceKey = "staticResource";
    r.ActionPath = "/staticResource.action";
    r.FormValues = {{"m", {"save"}}, {"apiName", {"logo"}}, {"contentType", {"old"}}};
    r.IDField = "_id";
    r.Identity = {"", "logo", "", "png"};
    r.FilePath = file;
    return r;
  }
};

TEST_F(StaticPublishTest, RowsAreIdentifiedByResourceIdAndType) {
  // Two records share the name logo and differ in type, so matching by name alone would find both
  // ids. The png row is the one to choose.
  const std::string list =
      R"(<tr class="dataRow"><td><a href="?m=detail&amp;resourceId=7">x</a></td><td>logo</td><td>js</td></tr>)"
      R"(<tr class="dataRow"><td><a href="/staticResource.action?m=detail&amp;resourceId=12%2B3">x</a></td>)"
      R"(<td>Logo</td><td>png</td></tr>)";
  // Saves arrive as multipart and lookups as plain forms, so a part named m marks a save. The list
  // is captured by reference and outlives the calls made here.
  app_.On("POST", "/staticResource.action", [&](const RecordedRequest& r) {
    if (r.Part("m") != nullptr) return FakeResponse::Text("saved");
    if (FormValue(r, "m") == "detail") return FakeResponse::Text("<td>logo</td><td>PNG</td>");
    return FakeResponse::Text(list);
  });
  std::string file = project_.Write("staticResource/LOGO.PNG", "png!");
  PublishRequest request = Request(file);
  Receipt r = meridaneaction::ExecuteResolvedPublish(project_.path(), Settings(), request);
  EXPECT_EQ(r.ID, "12+3");
  EXPECT_EQ(r.ResolutionSource, "preflight_recovery");
  // The request is passed by reference, and its contentType is overwritten with the file's
  // extension in lower case: LOGO.PNG gives png.
  EXPECT_EQ(request.FormValues["contentType"], std::vector<std::string>{"png"})
      << "the caller's values change";

  auto requests = ActionRequests();
  // The id was settled before the save, so no further list query follows; the last request
  // confirms the record as saved.
  ASSERT_EQ(requests.size(), 4u);  // list, detail, save, detail
  EXPECT_EQ(requests[0].body, "m=list");
  // The id is 12+3 once decoded and is escaped again for the form. A bare + would be read as a
  // blank.
  EXPECT_EQ(requests[1].body, "m=detail&resourceId=12%2B3");
  const RecordedRequest& save = requests[2];
  // A multipart field is not URL-escaped, so the same id travels as it is.
  EXPECT_EQ(save.Part("_id")->content, "12+3");
  EXPECT_EQ(save.Part("contentType")->content, "png");
  EXPECT_EQ(save.Part("file")->content, "png!");
}

TEST_F(StaticPublishTest, FileChecksComeFirst) {
  // Just the last extension counts, so archive.tar.gz is judged as gz. The limit is 5 * 1024 *
  // 1024 = 5242880 bytes, and the big file is one byte over it.
  const std::pair<std::string, std::string> cases[] = {
      {"", "stat : no such file or directory"},
      {project_.Write("a/archive.tar.gz", "x"),
       R"(meridane staticResource supports png, jpg, gif, js, css, or zip; got "gz")"},
      {project_.Write("a/big.png", std::string(5'242'881, 'x')),
       "meridane staticResource file exceeds 5 MiB: 5242881 bytes"},
  };
  for (const auto& [file, error] : cases) {
    PublishRequest request = Request(file);
    EXPECT_EQ(ErrorOf([&] { meridaneaction::ExecuteResolvedPublish(project_.path(), Settings(), request); }),
              error)
        << file;
  }
  // Not even the login was sent, so a file that can't be published costs no session.
  EXPECT_EQ(app_.request_count(), 0u);
}

}  // namespace
}  // namespace vellora::test
