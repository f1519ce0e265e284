#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture.h"

namespace vellora::test {
namespace {

constexpr const char* kSubmit = "/apisvc/api/approval/submitApproval";

class ApprovalTest : public OpenApiTest {
 protected:
  ApprovalTest() {
    api_.On("POST", kSubmit, FakeResponse::Json(R"({"result":true,"data":{"flowId":"F&1"}})"));
  }

  CliResult Submit(std::vector<std::string> args) const { return Run("submitApproval", std::move(args)); }
};

TEST_F(ApprovalTest, PostsTheBodyUnchangedAndPrintsTheAnswer) {
  project_.Write("approval.json", R"({"relatedId":"a01","comments":"","appPath":"/p","fprId":"u9"})");
  CliResult r = Submit({"@approval.json"});
  ASSERT_EQ(r.status, 0) << r;
  EXPECT_EQ(r.out, "{\"data\":{\"flowId\":\"F\\u00261\"},\"result\":true}\n");
  EXPECT_EQ(r.err, "");
  ASSERT_EQ(api_.request_count(), 1u);
  EXPECT_EQ(api_.request(0).path, kSubmit);
  EXPECT_EQ(api_.request(0).Header("accessToken"), kToken);
  EXPECT_EQ(api_.request(0).body, R"({"appPath":"/p","comments":"","fprId":"u9","relatedId":"a01"})");
}

TEST_F(ApprovalTest, RefusesBadBodiesBeforeAnyRequest) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string message;
  };
  const std::string failed = "Submit Approval OpenAPI Failed: ";
  const Case cases[] = {
      {"no body", {}, "usage: vellora submitApproval openapi <projectPath> <bodyJson|@file>"},
      {"empty body", {""}, "Submit Approval OpenAPI: encodedBodyJson is required"},
      {"unsupported field, first in ascending order",
       {R"({"relatedId":"a","zz":1,"RelatedId":"b"})"},
       failed + "unsupported field \"RelatedId\""},
      {"relatedId blank", {R"({"relatedId":"  "})"}, failed + "relatedId is required"},
      {"relatedId a number", {R"({"relatedId":5})"}, failed + "relatedId is required"},
      {"relatedId missing", {R"({"fprId":"u"})"}, failed + "relatedId is required"},
      {"fprId null", {R"({"relatedId":"a","fprId":null})"}, failed + "fprId must be a string"},
      {"fprId before appPath",
       {R"({"relatedId":"a","appPath":1,"fprId":2})"},
       failed + "fprId must be a string"},
      {"comments", {R"({"relatedId":"a","comments":false})"}, failed + "comments must be a string"},
  };
  for (const Case& c : cases) {
    CliResult r = Submit(c.args);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.err, Routed(c.message)) << c.name;
  }
  Configure({{"platformMode", "meridane"}, {"mainAppUrl", api_.url()}});
  EXPECT_EQ(Submit({R"({"relatedId":"a","fprId":null})"}).err, Routed(failed + "fprId must be a string"))
      << "body checks come before the project";
  EXPECT_EQ(Submit({R"({"relatedId":"a"})"}).err,
            Routed("this OpenAPI action is not yet supported for platformMode=meridane"));
  EXPECT_EQ(api_.request_count(), 0u);
}

TEST_F(ApprovalTest, FailedSubmissions) {
  struct Case {
    const char* name;
    FakeResponse answer;
    std::string message;
  };
  const Case cases[] = {
      {"manual approver",
       FakeResponse::Json(R"({"result":false,"returnCode":"Manual","returnInfo":"pick one"})"),
       "Submit Approval OpenAPI Failed [Manual]: the approval process requires an explicit next approver; "
       "retry "
       "with fprId"},
      {"manual is exact", FakeResponse::Json(R"({"returnCode":"manual"})"),
       "Submit Approval OpenAPI Failed [manual]: submission failed"},
      {"code and message", FakeResponse::Json(R"({"code":500,"message":"no flow"})"),
       "Submit Approval OpenAPI Failed [500]: no flow"},
      {"nothing said", FakeResponse::Json("{}"), "Submit Approval OpenAPI Failed: submission failed"},
      {"status", FakeResponse::Text("gone", 404), "Submit Approval OpenAPI Failed: http 404: gone"},
  };
  for (const Case& c : cases) {
    api_.On("POST", kSubmit, c.answer);
    CliResult r = Submit({R"({"relatedId":"a"})"});
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_EQ(r.err, Routed(c.message)) << c.name;
  }
}

}  // namespace
}  // namespace vellora::test
