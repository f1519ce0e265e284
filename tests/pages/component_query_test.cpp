/*
 * Exercises the page component queries against a fake console: the header they build, the list
 * request with its summaries, the rule that decides whether a detail answer succeeded, and the
 * lookup that picks a list entry and then fetches its detail by id. A test first registers canned
 * answers on `fake_`, then calls the query with the fixture project's path, and finally compares
 * the returned JSON or the `Error` message. The fake also records what was posted, so request
 * bodies are checked after the call. List and detail differ on the business status: only the
 * detail query rejects an answer because of its `returnCode`.
 */
#include "pages/component_query.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/error.h"
#include "jsonx/jsonx.h"
#include "modules/fixture.h"

namespace vellora::test {
namespace {

using nlohmann::json;

constexpr const char* kPcQueryListPath = "/devconsole/custom/pc/1.0/post/pageCustomComp";
constexpr const char* kPcQueryDetailPath = "/devconsole/custom/pc/1.0/post/detailCustomComp";

class PageComponentQueryTest : public ModulesTest {
 protected:
  // Registering an answer again for the same path has to replace the earlier one, since the
  // table-driven tests call these helpers once per case within a single test.
  void AnswerList(const json& answer) {
    fake_.On("POST", kPcQueryListPath, FakeResponse::Json(answer.dump()));
  }
  void AnswerDetail(const json& answer) {
    fake_.On("POST", kPcQueryDetailPath, FakeResponse::Json(answer.dump()));
  }

  // The bodies posted to `path`, decoded.
  std::vector<json> Posted(const std::string& path) const {
    // Keeps the order in which the fake lists the requests, which a caller relies on when it takes
    // element 0 as the first case's request.
    std::vector<json> got;
    for (const RecordedRequest& r : fake_.RequestsTo("POST", path)) got.push_back(jsonx::Parse(r.body));
    return got;
  }

  // The message of what `call` throws, or "" when it succeeds.
  template <class F>
  static std::string ErrorOf(F call) {
    // Only `Error` is turned into text; another exception type, such as a JSON type error, leaves
    // the helper and fails the test. An `Error` with an empty message would look the same as
    // success.
    try {
      call();
    } catch (const Error& e) {
      return e.what();
    }
    return "";
  }
};

TEST_F(PageComponentQueryTest, HeaderPrefersAccessTokenAndIsNullWithoutTokens) {
  struct Case {
    const char* name;
    json env;
    // Typed as JSON rather than text so that a case can expect null, which is what the header
    // carries when neither token is set.
    json token;
  };
  // The access token is skipped only when it is missing or empty. A single space is not trimmed,
  // so " " wins over "PT".
  const Case cases[] = {
      {"access token first", {{"accessToken", "AT"}, {"pluginToken", "PT"}}, "AT"},
      {"plugin token when access is empty", {{"accessToken", ""}, {"pluginToken", "PT"}}, "PT"},
      {"blank text counts", {{"accessToken", " "}, {"pluginToken", "PT"}}, " "},
      {"neither", json::object(), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pages::PageComponentQueryHeader(config::Config(c.env)), (json{{"accessToken", c.token},
                                                                            {"appType", "solvane-setup"},
                                                                            {"appVersion", "0.0.1"},
                                                                            {"source", "vellora_cli"},
                                                                            {"version", "public"}}));
  }
}

// The list request's envelope, and summaries that skip entries that are not objects and ignore
// the business status.
TEST_F(PageComponentQueryTest, ListSendsTheConditionAndSummarisesEntries) {
  // The first entry shows `compUniName` beating `name` and also filling `component`. In the third,
  // an empty `component` and a null `compUniName` give null, while `name` still supplies "b". In
  // the last, the text "<nil>" counts as no name, and `component` does not stand in for it. Ids
  // keep their JSON type: the number stays a number and "7" stays text.
  AnswerList({{"returnCode", "500"},
              {"data",
               {{"list", json::array({{{"compUniName", "component-a"}, {"name", "n"}, {"id", 1234567890123}},
                                      "not an object",
                                      {{"name", "b"}, {"component", ""}, {"compUniName", nullptr}},
                                      {{"name", "<nil>"}, {"component", "component-c"}, {"id", "7"}}})}}}});
  std::vector<json> got = pages::PageComponentList({project_.path(), project_.path()}, "flt");
  EXPECT_EQ(got, (std::vector<json>{
                     {{"name", "component-a"}, {"component", "component-a"}, {"id", 1234567890123}},
                     {{"name", "b"}, {"component", nullptr}, {"id", nullptr}},
                     {{"name", nullptr}, {"component", "component-c"}, {"id", "7"}},
                 }));
  std::vector<RecordedRequest> sent = fake_.RequestsTo("POST", kPcQueryListPath);
  // Asserted rather than expected, because `sent[0]` below would read past the end of an empty
  // vector.
  ASSERT_EQ(sent.size(), 1u);
  // Compares parsed JSON, so key order in the body is free. The filter "flt" travels as
  // `compName`, and the date bounds are sent as empty strings rather than left out.
  EXPECT_EQ(jsonx::Parse(sent[0].body),
            (json{{"head",
                   {{"accessToken", "AT0"},
                    {"appType", "solvane-setup"},
                    {"appVersion", "0.0.1"},
                    {"source", "vellora_cli"},
                    {"version", "public"}}},
                  {"body",
                   {{"pageNo", 1},
                    {"pageSize", 2000},
                    {"condition", {{"compName", "flt"}, {"dtBegin", ""}, {"dtEnd", ""}}}}}}));
}

TEST_F(PageComponentQueryTest, ListOfAnotherShapeHasNoEntries) {
  // Null, text, an object whose `list` is itself an object, and a bare array: each must give an
  // empty result instead of an error.
  for (const json& data : {json(nullptr), json("x"), json{{"list", {{"a", 1}}}}, json::array()}) {
    SCOPED_TRACE(data.dump());
    AnswerList({{"returnCode", "200"}, {"data", data}});
    EXPECT_TRUE(pages::PageComponentList({project_.path(), project_.path()}, "").empty());
  }
}

TEST_F(PageComponentQueryTest, DetailByIDSuccessRuleAndFailures) {
  struct Case {
    const char* name;
    json answer;
    std::string error;  // "" for success with data {"id": "9"}
  };
  const json data = {{"id", "9"}};
  // Success needs a boolean `result` of true or a `returnCode` of 200, as number or text, and then
  // `data` must be an object. For a failure the reason is `returnInfo`, then `msg`, then "unknown
  // error", with empty text passed over. A numeric reason prints in full, so 1000000 does not
  // become 1e+06.
  const Case cases[] = {
      {"result true", {{"result", true}, {"data", data}}, ""},
      {"returnCode 200 as a number", {{"returnCode", 200}, {"data", data}}, ""},
      {"returnCode text", {{"returnCode", "200"}, {"data", data}}, ""},
      {"result false",
       {{"result", false}, {"data", data}, {"returnInfo", "denied"}},
       "Get PageComponent Details Failed: denied"},
      {"result text true is not a boolean",
       {{"result", "true"}, {"msg", "m"}},
       "Get PageComponent Details Failed: m"},
      {"blank returnInfo passes to msg",
       {{"returnCode", "500"}, {"returnInfo", ""}, {"msg", "m2"}},
       "Get PageComponent Details Failed: m2"},
      {"no reason", {{"returnCode", "201"}}, "Get PageComponent Details Failed: unknown error"},
      {"numeric reason",
       {{"returnCode", "500"}, {"returnInfo", 1000000}},
       "Get PageComponent Details Failed: 1000000"},
      {"data missing", {{"returnCode", "200"}}, "Get PageComponent Details Failed: empty response data"},
      {"data a list",
       {{"result", true}, {"data", json::array()}},
       "Get PageComponent Details Failed: empty response data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnswerDetail(c.answer);
    json got;
    std::string error = ErrorOf([&] {
      got = pages::PageComponentDetailByID({project_.path(), project_.path()}, "9");
    });
    EXPECT_EQ(error, c.error);
    // After a throw `got` is still null, so the data is compared only for the successful cases.
    if (c.error.empty()) {
      EXPECT_EQ(got, data);
    }
  }
  for (const json& body : Posted(kPcQueryDetailPath)) EXPECT_EQ(body["body"], (json{{"id", "9"}}));
}

TEST_F(PageComponentQueryTest, DetailFromListMatchesIdComponentOrNameExactly) {
  // The fake returns these five entries whatever filter is posted, so the exact matching shown by
  // the cases below has to happen on the caller's side.
  AnswerList({{"returnCode", "200"},
              {"data",
               {{"list", json::array({{{"compUniName", "component-a"}, {"id", 11}},
                                      {{"name", "label-b"}, {"component", "component-b"}, {"id", " 12 "}},
                                      {{"compUniName", "component-blank"}, {"id", ""}},
                                      {{"compUniName", "component-blank"}, {"id", 99}},
                                      {{"compUniName", "x"}, {"id", 1000000}}})}}}});
  // Echoes the requested id back as `got`, which lets each case see which entry was chosen.
  fake_.On("POST", kPcQueryDetailPath, [](const RecordedRequest& r) {
    json id = jsonx::Parse(r.body)["body"]["id"];
    return FakeResponse::Json(json{{"returnCode", "200"}, {"data", {{"got", id}}}}.dump());
  });
  struct Case {
    const char* text;
    std::string want;  // the id fetched, or the error
  };
  // Matching uses the id's raw text, but the id is trimmed before it is fetched: " 12 " and
  // "component-b" both fetch "12", while "12" itself matches nothing. Case matters too.
  // "component-blank" stops at its first entry, whose id is empty, and fails without going on to
  // the entry with id 99.
  const Case cases[] = {
      {"11", "11"},
      {"component-a", "11"},
      {"component-b", "12"},
      {"label-b", "12"},
      {"1000000", "1000000"},  // an integer id keeps its digits
      {" 12 ", "12"},          // the id's own text, untrimmed, matches
      {"12", "pagecomponent \"12\" not found"},
      {"Component-A", "pagecomponent \"Component-A\" not found"},
      {"component-blank", "pagecomponent \"component-blank\" not found"},  // first match wins
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string got;
    std::string error = ErrorOf([&] {
      // `get<std::string>()` throws on a JSON number, so this also pins that the numeric ids 11
      // and 1000000 are posted as text.
      got = pages::PageComponentDetailFromList({project_.path(), project_.path()}, c.text)["got"]
                .get<std::string>();
    });
    EXPECT_EQ(error.empty() ? got : error, c.want);
  }
  std::vector<json> lists = Posted(kPcQueryListPath);
  ASSERT_FALSE(lists.empty());
  // The first case searched for "11", which shows that the search text is also sent as the list
  // filter.
  EXPECT_EQ(lists[0]["body"]["condition"]["compName"], "11");
}

TEST_F(PageComponentQueryTest, FailuresOfTheEnvelopeAndConfigurationPassUnchanged) {
  // A `code` of 500 fails the list call, unlike the `returnCode` of "500" in the list test, and
  // its message arrives without the "Get PageComponent Details Failed" prefix.
  fake_.On("POST", kPcQueryListPath, FakeResponse::Json(R"({"code":500,"msg":"boom"})"));
  EXPECT_EQ(ErrorOf([&] {
              pages::PageComponentDetailFromList({project_.path(), project_.path()}, "a");
            }),
            "boom");
  // A directory with no configuration must fail before anything is sent, hence the count of zero
  // detail requests. The wording of that error is left open.
  TempDir empty;
  EXPECT_NE(ErrorOf([&] { pages::PageComponentDetailByID({empty.path(), empty.path()}, "1"); }), "");
  EXPECT_EQ(fake_.RequestsTo("POST", kPcQueryDetailPath).size(), 0u);
}

}  // namespace
}  // namespace vellora::test
