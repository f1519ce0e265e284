// The dataIndex actions: the request each sends, their argument checks, the two output forms and
// following an index job with --wait.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "data/fixture.h"

namespace vellora::test {
namespace {

// Drives the index commands through the router with the fixture's Index helper and judges them by
// exit status, printed text and the requests the fake service recorded. Each test first registers
// canned answers on mds_, where its commands need any, then runs the commands and compares. Tables
// of cases cover the accepted and refused command lines and the successful waits; the failures
// after sending are written out one by one. Cases of one test share mds_ and the fixed clock, so
// loops that count requests clear them per case, and elapsed time is measured from a fresh start.
class DataIndexTest : public DataTest {};

// The keys are deliberately out of alphabetical order, with a space inside the empty array: the
// output then tells whether a command laid out the answer in the order received (z, a, id) or
// printed the decoded object with sorted keys (a, id, z).
constexpr const char* kAnswer = R"({"z": 1, "a": [ ], "id": 1234567})";
constexpr const char* kAsReceived = "{\n  \"z\": 1,\n  \"a\": [],\n  \"id\": 1234567\n}\n";

TEST_F(DataIndexTest, EachActionSendsItsRequestAndPrintsTheAnswer) {
  struct Case {
    std::string name, verb;
    std::vector<std::string> args;
    std::string method, path;
    std::string body;  // "" = no body
    // A case that leaves this out expects the received key order; the create and approve-delete
    // cases override it with the sorted form.
    std::string out = kAsReceived;
  };
  const std::string sorted = "{\n  \"a\": [],\n  \"id\": 1234567,\n  \"z\": 1\n}\n";
  // The arguments also show how input is normalised. " a/b " is trimmed and its slash escaped to
  // a%2Fb, so the name stays one path segment. "a,,b, " gives the fields a and b, as blank entries
  // are dropped, while a repeated a is kept. An absent --name leaves the key out of the body, but
  // unique is sent as false regardless. For status, the start of the id picks the collection
  // whatever its letter case: DIO-7 goes to the optimization jobs, dIj9 to the delete jobs, and
  // plain di to the index jobs.
  const std::vector<Case> cases = {
      {"get", "get", {"Account"}, "GET", "/metadata/v1/data/objects/Account/indexes", ""},
      {"list is get; extra words ignored",
       "list",
       {" a/b ", "x"},
       "GET",
       "/metadata/v1/data/objects/a%2Fb/indexes",
       ""},
      {"plan",
       "plan",
       {"Account", "--fields", "a,,b, ", "--name", " ix "},
       "POST",
       "/metadata/v1/data/objects/Account/indexes:plan",
       R"({"fields":["a","b"],"name":"ix","unique":false})"},
      {"plan accepts a poll interval",
       "plan",
       {"Account", "--fields", "a", "--poll-interval-ms", "5"},
       "POST",
       "/metadata/v1/data/objects/Account/indexes:plan",
       R"({"fields":["a"],"unique":false})"},
      {"repeated fields add, duplicates kept",
       "plan",
       {"A", "--fields", "a,b", "--fields", "a"},
       "POST",
       "/metadata/v1/data/objects/A/indexes:plan",
       R"({"fields":["a","b","a"],"unique":false})"},
      {"create prints as decoded",
       "create",
       {"Account", "--fields", "a", "--confirm"},
       "POST",
       "/metadata/v1/data/objects/Account/indexes",
       R"({"fields":["a"],"unique":false})",
       sorted},
      {"status of an index job", "status", {"di"}, "GET", "/metadata/v1/data/index-jobs/di", ""},
      {"status of an optimisation job",
       "status",
       {"DIO-7"},
       "GET",
       "/metadata/v1/data/index-optimization-jobs/DIO-7",
       ""},
      {"status of a delete job", "status", {"dIj9"}, "GET", "/metadata/v1/data/index-delete-jobs/dIj9", ""},
      {"analyze sends an empty object",
       "analyze",
       {"Account"},
       "POST",
       "/metadata/v1/data/objects/Account/indexes:analyze",
       "{}"},
      {"optimization-plan",
       "optimization-plan",
       {"p1"},
       "GET",
       "/metadata/v1/data/index-optimization-plans/p1",
       ""},
      {"plan-delete",
       "plan-delete",
       {"Account", "--indexes", "i1, i2", "--reason", " old ", "--ticket", "T-1"},
       "POST",
       "/metadata/v1/data/objects/Account/indexes:delete-plan",
       R"({"indexRefs":["i1","i2"],"reason":"old","ticketId":"T-1"})"},
      {"delete-plan", "delete-plan", {"p1"}, "GET", "/metadata/v1/data/index-delete-plans/p1", ""},
      {"delete-events", "delete-events", {"p1"}, "GET", "/metadata/v1/data/index-delete-plans/p1/events", ""},
      {"approve-delete prints as decoded",
       "approve-delete",
       {"p 1", "--challenge", "c", "--fingerprint", " f "},
       "POST",
       "/metadata/v1/data/index-delete-plans/p%201:approve",
       R"({"approvalChallenge":"c","confirmed":true,"expectedFingerprint":"f"})",
       sorted},
  };
  // Any method and path gets this answer, so a command that calls the wrong address still succeeds
  // and the mistake shows up in the method and path comparison below.
  mds_.On("*", "*", FakeResponse::Json(kAnswer));
  for (const Case& c : cases) {
    // Drops only the recorded requests; the route registered before the loop must survive for the
    // later cases.
    mds_.ClearRequests();
    CliResult r = Index(c.verb, c.args);
    EXPECT_EQ(r.status, 0) << c.name << r;
    EXPECT_EQ(r.out, c.out) << c.name;
    // An ASSERT because request(0) below needs an entry to read. A failure here ends the whole
    // test, not just this case.
    ASSERT_EQ(mds_.request_count(), 1u) << c.name;
    RecordedRequest q = mds_.request(0);
    EXPECT_EQ(q.method + " " + q.path, c.method + " " + c.path) << c.name;
    // Bodies are compared as text, so key order and spacing count: the expected strings have
    // sorted keys and no blanks. For a GET the empty string demands that no body was sent.
    EXPECT_EQ(q.body, c.body) << c.name;
    EXPECT_EQ(q.Header("accessToken"), "MST") << c.name;
    if (!c.body.empty()) {
      EXPECT_EQ(q.Header("Content-Type"), "application/json; charset=utf-8") << c.name;
    }
  }
}

// No route is registered and requests are not cleared between cases. ExpectRefused wants a total
// of zero, so one stray request would also fail the cases after it.
TEST_F(DataIndexTest, BadArgumentsFailBeforeAnyRequest) {
  // These usage texts start the expected messages, and a specific complaint follows after a colon.
  // A missing object or plan id gives the usage alone. The comparison is exact, so the blanks at
  // the ends of the split literals matter.
  const std::string plan_u = "vellora plan dataIndex <object> --fields <field1,field2> [--name <name>]";
  const std::string create_u =
      "vellora create dataIndex <object> --fields <field1,field2> [--name <name>] --confirm "
      "[--wait] [--poll-interval-ms <n>]";
  const std::string delete_u =
      "vellora plan-delete dataIndex [projectPath] <object> --indexes <indexRef,...> "
      "--reason <text> [--ticket <id>]";
  const std::string approve_u =
      "vellora approve-delete dataIndex [projectPath] <planId> --challenge <value> "
      "--fingerprint <value> [--wait] [--poll-interval-ms <n>]";
  struct Case {
    std::string name, verb;
    std::vector<std::string> args;
    std::string message;
  };
  // Several cases hold more than one mistake and so pin which is reported. With --bogus before a
  // valueless --fields, the unknown option wins. A bad interval is reported ahead of the missing
  // fields, and for create the field count comes before the missing --confirm. The limit of four
  // applies to the sum over repeated options: "a" plus "b,c,d,e" makes five and is refused.
  const std::vector<Case> cases = {
      {"list names the get usage", "list", {}, "vellora get dataIndex [projectPath] <object>"},
      {"blank object", "get", {"  "}, "vellora get dataIndex [projectPath] <object>"},
      {"status", "status", {}, "vellora status dataIndex [projectPath] <jobId>"},
      {"analyze", "analyze", {}, "vellora analyze dataIndex [projectPath] <object>"},
      {"optimization-plan",
       "optimization-plan",
       {},
       "vellora optimization-plan dataIndex [projectPath] <planId>"},
      {"delete-plan", "delete-plan", {}, "vellora delete-plan dataIndex [projectPath] <planId>"},
      {"delete-events", "delete-events", {}, "vellora delete-events dataIndex [projectPath] <planId>"},
      {"plan without object", "plan", {}, plan_u},
      {"fields without value",
       "plan",
       {"A", "--fields"},
       plan_u + ": --fields requires a comma-separated field list"},
      {"five fields",
       "plan",
       {"A", "--fields", "a", "--fields", "b,c,d,e"},
       plan_u + ": --fields requires one to four fields"},
      {"no fields", "plan", {"A", "--fields", " , "}, plan_u + ": --fields requires one to four fields"},
      {"blank name", "plan", {"A", "--name", " "}, plan_u + ": --name requires an index name"},
      {"unknown option comes first",
       "plan",
       {"A", "--bogus", "--fields"},
       plan_u + ": unsupported option --bogus"},
      {"plan with wait",
       "plan",
       {"A", "--fields", "a", "--wait"},
       plan_u + ": --confirm and --wait apply only to create dataIndex"},
      {"zero interval",
       "plan",
       {"A", "--poll-interval-ms", "0"},
       plan_u + ": --poll-interval-ms requires a positive integer"},
      {"negative interval",
       "create",
       {"A", "--poll-interval-ms", "-5"},
       create_u + ": --poll-interval-ms requires a positive integer"},
      {"word interval",
       "create",
       {"A", "--poll-interval-ms", "abc"},
       create_u + ": --poll-interval-ms requires a positive integer"},
      {"field count before confirm", "create", {"A"}, create_u + ": --fields requires one to four fields"},
      {"create without confirm",
       "create",
       {"A", "--fields", "a", "--wait"},
       create_u + ": --confirm is required because index creation changes the tenant database schema"},
      {"plan-delete without object", "plan-delete", {}, delete_u},
      {"ticket without value",
       "plan-delete",
       {"A", "--indexes", "i", "--reason", "r", "--ticket"},
       delete_u + ": --ticket requires a value"},
      {"indexes without value",
       "plan-delete",
       {"A", "--indexes"},
       delete_u + ": --indexes requires comma-separated indexRef values"},
      {"blank reason", "plan-delete", {"A", "--reason", " "}, delete_u + ": --reason is required"},
      {"reason missing",
       "plan-delete",
       {"A", "--indexes", "i"},
       delete_u + ": --indexes and --reason are required"},
      {"plan-delete unknown", "plan-delete", {"A", "--wait", "x"}, delete_u + ": unsupported option --wait"},
      {"approve without plan", "approve-delete", {}, approve_u},
      {"only a challenge",
       "approve-delete",
       {"p", "--challenge", "c"},
       approve_u + ": --challenge and --fingerprint are required after human review"},
      {"blank fingerprint",
       "approve-delete",
       {"p", "--fingerprint", ""},
       approve_u + ": --fingerprint is required"},
      {"approve unknown", "approve-delete", {"p", "--confirm"}, approve_u + ": unsupported option --confirm"},
      {"optimize never sends",
       "optimize",
       {"A"},
       "vellora optimize dataIndex no longer deletes indexes; use plan-delete, review the plan, then "
       "approve-delete "
       "with a human approval credential"},
      {"actions match exactly", "Get", {"A"}, "unsupported dataIndex domain action: Get"},
  };
  for (const Case& c : cases) {
    ExpectRefused(Index(c.verb, c.args), c.message, c.name);
  }
}

TEST_F(DataIndexTest, ArgumentErrorsNeverRenewTheToken) {
  // No token anywhere: ensuring one would go to the platform and fail with another message.
  nlohmann::json env = Env();
  // The token is removed at both levels of the configuration, since one left behind would spare
  // the command from having to obtain one and the test would show nothing.
  env["metadataService"].erase("accessToken");
  env.erase("accessToken");
  Configure(env);
  ExpectRefused(Index("get", {}), "vellora get dataIndex [projectPath] <object>", "get");
  // Here the plan id is present, so the refusal comes from the later check on the two required
  // options; that one too has to run before a token is sought.
  ExpectRefused(
      Index("approve-delete", {"p"}),
      "vellora approve-delete dataIndex [projectPath] <planId> --challenge <value> --fingerprint <value> "
      "[--wait] [--poll-interval-ms <n>]: --challenge and --fingerprint are required after human review",
      "approve-delete");
}

TEST_F(DataIndexTest, WaitFollowsTheJobUntilATerminalStatus) {
  struct Case {
    std::string name, verb;
    std::vector<std::string> args;
    std::string first;               // the creation or approval answer
    std::vector<std::string> polls;  // the job documents in turn
    std::string job_path;            // "" when no poll is expected
    std::string out;                 // the final document as decoded
  };
  // The interval is spelled out so that the elapsed time checked below can be computed from the
  // number of polls.
  const std::vector<std::string> create = {"Account", "--fields",           "a",  "--confirm",
                                           "--wait",  "--poll-interval-ms", "250"};
  const std::vector<std::string> approve = {"p1",     "--challenge",        "c",  "--fingerprint", "f",
                                            "--wait", "--poll-interval-ms", "250"};
  // Statuses are compared trimmed and without regard to case: " succeeded " ends the wait at once
  // with no poll, yet is printed with its blanks intact. FAILED and partial are terminal as well,
  // while running, QUEUED and VERIFYING keep the wait going. The numeric id 1234567 must reach the
  // path as those digits, and "dij 2" is escaped to dij%202.
  const std::vector<Case> cases = {
      {"create already succeeded, lower case",
       "create",
       create,
       R"({"jobId":"j1","status":" succeeded "})",
       {},
       "",
       "{\n  \"jobId\": \"j1\",\n  \"status\": \" succeeded \"\n}\n"},
      {"create polls until FAILED",
       "create",
       create,
       R"({"jobId":"j1","status":"RUNNING"})",
       {R"({"status":"running"})", R"({"status":"FAILED","z":1,"a":2})"},
       "/metadata/v1/data/index-jobs/j1",
       "{\n  \"a\": 2,\n  \"status\": \"FAILED\",\n  \"z\": 1\n}\n"},
      {"a numeric id keeps its digits",
       "create",
       create,
       R"({"jobId":1234567,"status":"QUEUED"})",
       {R"({"status":"SUCCEEDED"})"},
       "/metadata/v1/data/index-jobs/1234567",
       "{\n  \"status\": \"SUCCEEDED\"\n}\n"},
      {"approval polls until PARTIAL",
       "approve-delete",
       approve,
       R"({"jobId":"dij 2","status":"RUNNING"})",
       {R"({"status":"VERIFYING"})", R"({"status":"partial"})"},
       "/metadata/v1/data/index-delete-jobs/dij%202",
       "{\n  \"status\": \"partial\"\n}\n"},
  };
  for (const Case& c : cases) {
    // Routes go too, unlike in the first test: each case has its own creation answer and its own
    // queue of polls, and leftovers would mix into the next one.
    mds_.ClearRoutes();
    mds_.ClearRequests();
    mds_.On("POST", "*", FakeResponse::Json(c.first));
    // Queued answers are handed out one per request, in order, which lets the same job path report
    // a changing status.
    for (const std::string& poll : c.polls) mds_.Enqueue("GET", c.job_path, FakeResponse::Json(poll));
    // Taken anew for each case because waiting moves the overridden clock forward and the cases
    // share it.
    base::MonotonicTime before = base::MonotonicNow();
    CliResult r = Index(c.verb, c.args);
    // Status 0 holds for the FAILED and partial cases too: the exit status tells that the job was
    // followed to its end, and the printed document tells how it ended.
    EXPECT_EQ(r.status, 0) << c.name << r;
    EXPECT_EQ(r.out, c.out) << c.name;
    // One creation or approval plus the polls. Together with the next check this rules out a GET
    // to some other path, and a further poll after the terminal status.
    EXPECT_EQ(mds_.request_count(), 1 + c.polls.size()) << c.name;
    EXPECT_EQ(mds_.RequestsTo("GET", c.job_path).size(), c.polls.size()) << c.name;
    // One full interval passes per poll: two polls take 500 ms, and a job that is already finished
    // takes none.
    EXPECT_EQ(base::MonotonicNow() - before,
              std::chrono::milliseconds(250 * static_cast<int64_t>(c.polls.size())))
        << c.name;
  }
}

TEST_F(DataIndexTest, WaitFailures) {
  // Each scenario uses its own object or plan name, so the routes can stand side by side in one
  // test. This answer is unfinished but has no jobId, which leaves nothing to poll.
  mds_.On("POST", "/metadata/v1/data/objects/A/indexes", FakeResponse::Json(R"({"status":"RUNNING"})"));
  mds_.On("POST", "/metadata/v1/data/index-delete-plans/p:approve", FakeResponse::Json(R"({"jobId":"j"})"));
  mds_.On("GET", "/metadata/v1/data/index-delete-jobs/j", FakeResponse::Json(R"(["not an object"])"));
  mds_.On("POST", "/metadata/v1/data/objects/B/indexes", FakeResponse::Json("[1]"));

  CliResult r = Index("create", {"A", "--fields", "a", "--confirm", "--wait"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, Routed("business data index response did not include jobId"));
  EXPECT_EQ(r.out, "");

  // The job was accepted before the poll failed: it is named as accepted and again in the error.
  r = Index("approve-delete", {"p", "--challenge", "c", "--fingerprint", "f", "--wait"});
  // The approval answer carried no status, so the accepted line ends after the id; the next
  // scenario has one and prints "accepted: RUNNING".
  EXPECT_EQ(r.err, "job j accepted\n" +
                       Routed("metadata service response is not a JSON object; jobs already accepted: j"));
  EXPECT_EQ(r.out, "");

  mds_.On("POST", "/metadata/v1/data/objects/D/indexes", FakeResponse::Json(R"({"jobId":"k","status":"RUNNING"})"));
  mds_.On("GET", "/metadata/v1/data/index-jobs/k", FakeResponse::Json("down", 503));
  // The 503 stays in place for further requests, so the command can finish only by giving up on
  // the poll. The job id must still be reported, as the job goes on without the command.
  r = Index("create", {"D", "--fields", "a", "--confirm", "--wait", "--poll-interval-ms", "1"});
  EXPECT_EQ(r.err, "job k accepted: RUNNING\n" +
                       Routed("metadata service http 503: down; jobs already accepted: k"));
  EXPECT_EQ(r.out, "");

  // Without --wait the answer must be a JSON object just the same; an array is refused even though
  // it is valid JSON.
  r = Index("create", {"B", "--fields", "a", "--confirm"});
  EXPECT_EQ(r.err, Routed("metadata service response is not a JSON object"));

  // A refusal is a plain failure; a 500 does not show one: the index may be on its way.
  mds_.On("POST", "/metadata/v1/data/objects/C/indexes", FakeResponse::Json(R"({"error":"no"})", 409));
  r = Index("create", {"C", "--fields", "a", "--confirm"});
  EXPECT_EQ(r.err, Routed(R"(metadata service http 409: {"error":"no"})"));
  // Registered for the same path as the 409 above, this answer takes its place for the second
  // attempt.
  mds_.On("POST", "/metadata/v1/data/objects/C/indexes", FakeResponse::Json(R"({"error":"no"})", 500));
  r = Index("create", {"C", "--fields", "a", "--confirm"});
  // With the outcome unknown, the error names the request that was sent and a read-only command
  // that shows whether the index exists, so that the user can look before creating it again.
  EXPECT_EQ(r.err, Routed("metadata service http 500: {\"error\":\"no\"}\nsent with its outcome unknown: POST "
                          "/metadata/v1/data/objects/C/indexes\nfind out with: vellora get dataIndex C"));
}

// A poll whose answer was cut off inside its header block is a failed fetch, which ends the wait;
// taken as an empty answer it would poll for ever.
TEST_F(DataIndexTest, AWaitEndsOnAnAnswerCutOffInItsHead) {
  mds_.On("POST", "/metadata/v1/data/objects/A/indexes", FakeResponse::Json(R"({"jobId":"j","status":"RUNNING"})"));
  // The raw answer stops after one header line, without the blank line that would close the header
  // block, although its status line already says 200.
  mds_.On("GET", "/metadata/v1/data/index-jobs/j",
          FakeResponse::Raw("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"));
  CliResult r = Index("create", {"A", "--fields", "a", "--confirm", "--wait"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  // Only the parts that matter are searched for: the full URL of the failed poll and the mention
  // of the header block.
  EXPECT_NE(r.err.find(mds_.url() + "/metadata/v1/data/index-jobs/j"), std::string::npos) << r;
  EXPECT_NE(r.err.find("header block"), std::string::npos) << r;
  // Exactly one poll was sent, so the cut-off answer was neither retried nor taken for a job still
  // running.
  EXPECT_EQ(mds_.RequestsTo("GET", "/metadata/v1/data/index-jobs/j").size(), 1u);
}

TEST_F(DataIndexTest, ApprovalWithoutIdFailsWithItsOwnText) {
  // The key is present but null, which has to count as no id, just like the missing key in the
  // create case of WaitFailures. The approval reports it in different words, and no "accepted"
  // line comes before the error.
  mds_.On("POST", "*", FakeResponse::Json(R"({"status":"RUNNING","jobId":null})"));
  CliResult r = Index("approve-delete", {"p", "--challenge", "c", "--fingerprint", "f", "--wait"});
  EXPECT_EQ(r.err, Routed("dataIndex delete approval response did not include jobId"));
  EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace vellora::test
