// The metadata verbs: the request each verb sends, its usage texts and argument labels, the
// local checks made before a plan leaves the machine, and the meridane write limits.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/temp_guard.h"
#include "livereplay/apply_modes.h"
#include "metadata/fixture.h"

namespace vellora::test {
namespace {

// Runs the verbs against a fake service and compares the request, the output and the error text,
// one table row per case. DispatcherTest gives every request the same answer, so the tables turn
// on what is sent; MeridaneLimitsTest inherits that answer and switches the project to meridane. A
// request count of zero proves that a refusal came before anything was sent. The order of the
// checks is part of what is tested: configuration errors come before usage errors, and a high-code
// word is refused before its document is decoded.
constexpr const char* kContext = R"("context":{"locale":"zh-CN","source":"cli"})";

class DispatcherTest : public MetadataTest {
 protected:
  // The answer is chosen to show any rewriting: its members are not in name order, its array has a
  // blank inside, and its id has 18 digits. A double is exact only up to about 9.007e15, so an id
  // that passed through one would print as 123456789012345680.
  void SetUp() override {
    mds_.On("*", "*", FakeResponse::Json(R"({"z": 1, "a": [ ], "id": 123456789012345678})"));
  }
};

// With a domain word in front, the tool wraps the document in a request of its own, adding the
// context and the normalised domain. With a single argument, the document is the whole request and
// goes out as given, so "field" stays "field" there and a 17-digit number keeps its digits.
TEST_F(DispatcherTest, EachVerbSendsItsRequestAndPrintsTheAnswerAsReceived) {
  // An id becomes one path segment, so the expected path is the encoded form: "a/b c" turns into
  // "a%2Fb%20c", since a bare slash would address another resource.
  struct Case {
    std::string name, verb;
    std::vector<std::string> args;
    std::string method, path;
    std::string body;  // "" = no body at all
  };
  // Bodies are compared as text, so the order of members matters: they are sorted by name, which
  // puts the context first. The operation is written twice, as mode and as operation, and "upsert"
  // is used when it is blank or not given.
  const std::string fields_plan =
      std::string(R"({)") + kContext +
      R"(,"domain":"fields","mode":"upsert","operation":"upsert","spec":{"name":"A"}})";
  const std::vector<Case> cases = {
      {"get", "get", {"op-1"}, "GET", "/metadata/v1/operations/op-1", ""},
      {"operation keeps an id with a slash and a blank as one segment",
       "operation",
       {"a/b c"},
       "GET",
       "/metadata/v1/operations/a%2Fb%20c",
       ""},
      {"id is placed untrimmed; path-safe signs stay",
       "changes",
       {" x:y@z$&=+~"},
       "GET",
       "/metadata/v1/operations/%20x:y@z$&=+~/changes",
       ""},
      {"rollback", "rollback", {"op-1"}, "POST", "/metadata/v1/operations/op-1:rollback", "{}"},
      {"rollback-plan",
       "rollback-plan",
       {"op-1"},
       "POST",
       "/metadata/v1/operations/op-1:rollback-plan",
       "{}"},
      {"plan normalises the domain word",
       "plan",
       {"field", R"({"name":"A"})"},
       "POST",
       "/metadata/v1/plans",
       fields_plan},
      {"blank operation is upsert",
       "plan",
       {"fields", "%7B%22name%22%3A%22A%22%7D", " "},
       "POST",
       "/metadata/v1/plans",
       fields_plan},
      {"operation as given in both members",
       "plan",
       {"field", R"({"id":"f1"})", "delete"},
       "POST",
       "/metadata/v1/plans",
       std::string("{") + kContext +
           R"(,"domain":"fields","mode":"delete","operation":"delete","spec":{"id":"f1"}})"},
      {"one argument is the whole request, sent as given",
       "plan",
       {R"({"domain":"field","n":12345678901234567})"},
       "POST",
       "/metadata/v1/plans",
       R"({"domain":"field","n":12345678901234567})"},
      {"validate",
       "validate",
       {"object", R"({"b":"<&>"})"},
       "POST",
       "/metadata/v1/intents:validate",
       std::string("{") + kContext +
           R"(,"domain":"objects","mode":"upsert","operation":"upsert","spec":{"b":"\u003c\u0026\u003e"}})"},
      {"normalize",
       "normalize",
       {"reports", "{}"},
       "POST",
       "/metadata/v1/intents:normalize",
       std::string("{") + kContext +
           R"(,"domain":"reports","mode":"upsert","operation":"upsert","spec":{}})"},
      {"apply with a plan id alone", "apply", {"P1"}, "POST", "/metadata/v1/plans/P1:apply", "{}"},
      {"apply with a blank request", "apply", {"P1", "  "}, "POST", "/metadata/v1/plans/P1:apply", "{}"},
      {"apply with a request",
       "apply",
       {"P1", R"({"dryRun":true})"},
       "POST",
       "/metadata/v1/plans/P1:apply",
       R"({"dryRun":true})"},
      {"mutate puts the domain in the path",
       "mutate",
       {"field", "rename", R"({"a":1})"},
       "POST",
       "/metadata/v1/fields:mutate",
       std::string("{") + kContext + R"(,"mutation":"rename","patch":{"a":1}})"},
      {"mutate without a domain leaves the segment empty",
       "mutate",
       {R"({"mutation":"m"})"},
       "POST",
       "/metadata/v1/:mutate",
       R"({"mutation":"m"})"},
      {"mutate takes a text domain out of a whole request",
       "mutate",
       {R"({"domain":"a b","m":1})"},
       "POST",
       "/metadata/v1/a%20b:mutate",
       R"({"m":1})"},
      {"capability", "capability", {}, "GET", "/metadata/v1/capabilities", ""},
      {"capabilities ignores arguments", "capabilities", {"x"}, "GET", "/metadata/v1/capabilities", ""},
      {"resolve", "resolve", {R"({"refs":[]})"}, "POST", "/metadata/v1/references:resolve", R"({"refs":[]})"},
      {"references",
       "references",
       {R"({"refs":[1]})"},
       "POST",
       "/metadata/v1/references:resolve",
       R"({"refs":[1]})"},
      {"draft-create",
       "draft-create",
       {"layout", "create", R"({"a":1})"},
       "POST",
       "/metadata/v1/drafts",
       std::string("{") + kContext + R"(,"domain":"layouts","draft":{"a":1},"operation":"create"})"},
      {"draft-update",
       "draft-update",
       {"D 1", R"({"p":1})"},
       "PATCH",
       "/metadata/v1/drafts/D%201",
       R"({"p":1})"},
      {"draft-delete", "draft-delete", {"D1"}, "DELETE", "/metadata/v1/drafts/D1", ""},
      {"draft-plan", "draft-plan", {"D1"}, "POST", "/metadata/v1/drafts/D1:plan", "{}"},
      {"draft-validate", "draft-validate", {"D1"}, "POST", "/metadata/v1/drafts/D1:validate", "{}"},
  };
  for (const Case& c : cases) {
    // Makes request(0) below the request of this row; without it the count would grow from row to
    // row.
    mds_.ClearRequests();
    CliResult r = Handle(c.verb, c.args);
    // ASSERT rather than EXPECT, because a failed command may have sent nothing and the later
    // checks read a recorded request.
    ASSERT_EQ(r.status, 0) << c.name << "\n" << r;
    // The answer is indented anew, but order and digits stay as received; "[ ]" closes up to "[]".
    EXPECT_EQ(r.out, "{\n  \"z\": 1,\n  \"a\": [],\n  \"id\": 123456789012345678\n}\n") << c.name;
    EXPECT_EQ(r.err, "") << c.name;
    ASSERT_EQ(mds_.request_count(), 1u) << c.name;
    RecordedRequest req = mds_.request(0);
    EXPECT_EQ(req.method, c.method) << c.name;
    EXPECT_EQ(req.path, c.path) << c.name;
    // An id that contains "&" and "=" has to stay in the path and must not spill into a query.
    EXPECT_EQ(req.query, "") << c.name;
    EXPECT_EQ(req.body, c.body) << c.name;
    if (!c.body.empty()) {
      EXPECT_EQ(req.Header("Content-Type"), "application/json; charset=utf-8") << c.name;
    } else {
      // Without a body the header must be absent, not merely empty.
      EXPECT_FALSE(req.headers.Has("Content-Type")) << c.name;
    }
    // The token is configured as "Bearer MST". The prefix is cut off for this header and appears
    // once, not twice, in Authorization, while the user token travels in a header of its own.
    EXPECT_EQ(req.Header("accessToken"), "MST") << c.name;
    EXPECT_EQ(req.Header("Authorization"), "Bearer MST") << c.name;
    EXPECT_EQ(req.Header("X-Vellora-User-AccessToken"), "UT") << c.name;
  }
}

// Until its answer comes, a stop names a request that changes the tenant as sent with its outcome
// unknown, and the command of this tool that finds out, with the project as typed; reads name
// nothing.
TEST_F(DispatcherTest, ARequestThatChangesTheTenantIsNamedWhileInFlight) {
  struct Case {
    std::string verb;
    std::vector<std::string> args;
    std::string note;  // "" = none; "@" stands for the project as typed
  };
  // The HTTP method does not decide whether there is a note: validate and draft-validate are POST
  // requests and have none, while draft-plan has one. A blank in an id shows up twice in different
  // dress, as "op%201" in the path and as 'op 1' in the suggested command, which is quoted so that
  // a shell keeps it as one word.
  const Case cases[] = {
      {"apply", {"P 1"},
       "sent with its outcome unknown: POST /metadata/v1/plans/P%201:apply\nfind out with: vellora scan vador @ "
       "summary\nplan P 1 may have been applied: look for its operation on the service before applying it "
       "again\n"},
      {"plan", {"objects", R"({"name":"A"})"},
       "sent with its outcome unknown: POST /metadata/v1/plans\nfind out with: vellora scan vador @ summary\nthe "
       "service may hold a new plan: nothing changes until a plan is applied, so filing it again applies "
       "nothing twice\n"},
      {"rollback", {"op 1"},
       "sent with its outcome unknown: POST /metadata/v1/operations/op%201:rollback\nfind out with: vellora "
       "operation vador @ 'op 1'\n"},
      {"mutate", {"objects", "upsert", R"({"name":"A"})"},
       "sent with its outcome unknown: POST /metadata/v1/objects:mutate\nfind out with: vellora scan vador @ "
       "summary\nlook at objects on the service before sending it again\n"},
      {"draft-plan", {"D1"},
       "sent with its outcome unknown: POST /metadata/v1/drafts/D1:plan\nfind out with: vellora draft-validate "
       "vador @ D1\n"},
      {"get", {"op1"}, ""},
      {"draft-validate", {"D1"}, ""},
      {"validate", {"objects", R"({"name":"A"})"}, ""},
  };
  for (const Case& c : cases) {
    std::string note;
    // Notes are appended, so a second note during the same command would show up as a mismatch
    // instead of replacing the first. The hook lasts for one row.
    base::ScopedSignalNoteHookForTesting hook(
        [&](const std::string& head, const std::string& lines) { note += head + "\n" + lines; });
    CliResult r = Handle(c.verb, c.args);
    ASSERT_EQ(r.status, 0) << c.verb << "\n" << r;
    std::string expected = c.note;
    // Searching with the blanks around the sign avoids other uses of it; at + 1 steps over the
    // leading blank, so just the sign is replaced. Rows with an empty note are left alone.
    if (size_t at = expected.find(" @ "); at != std::string::npos) expected.replace(at + 1, 1, project_.path());
    EXPECT_EQ(note, expected) << c.verb;
  }
}

// A missing or blank argument gives the bare usage text. A document that cannot be decoded gives a
// label and the reason instead, and the label is mostly the verb with its target.
TEST_F(DispatcherTest, UsageAndArgumentErrorsSendNothingAndPrintNothing) {
  // The target is a column because it is echoed in most usage texts and labels; draft-create is an
  // exception and names vador whichever target was typed.
  struct Case {
    std::string name, verb, target;
    std::vector<std::string> args;
    std::string err;
  };
  // Requests that delete or purge must name a record: a missing spec, an empty id and a null id
  // are all refused, in a wrapped request as well as in a whole one. Formula checks trim the type,
  // so " Z " counts as "Z", and pass over a blank type member to the next, so "fdtype":"" gives
  // way to "schemefieldType":"Z". Where several fields are listed, the entry 1 is skipped as no
  // object, "Q" in the second is reported, and the third is not reached.
  const std::vector<Case> cases = {
      {"get names the operation verb", "get", "vador", {}, "vellora operation vador <operationId>"},
      {"blank id is missing", "operation", "metadata", {" \t"}, "vellora operation metadata <operationId>"},
      {"changes", "changes", "vador", {}, "vellora changes vador <operationId>"},
      {"rollback", "rollback", "vador", {""}, "vellora rollback vador <operationId>"},
      {"rollback-plan", "rollback-plan", "metadata", {}, "vellora rollback-plan metadata <operationId>"},
      {"plan without arguments",
       "plan",
       "vador",
       {},
       "vellora plan vador <domain> <encodedSpecJson> [operation]"},
      {"validate names its target",
       "validate",
       "metadata",
       {},
       "vellora validate metadata <domain> <encodedSpecJson> [operation]"},
      {"apply", "apply", "vador", {" "}, "vellora apply vador <planId> [encodedApplyRequest]"},
      {"mutate with two arguments",
       "mutate",
       "metadata",
       {"field", "m"},
       "vellora mutate metadata <domain> <mutation> <encodedPatchOrSpecJson>"},
      {"draft-create always names vador",
       "draft-create",
       "metadata",
       {"field", "create"},
       "vellora draft-create vador <domain> <operation> <encodedDraftJson>"},
      {"draft-update needs two arguments",
       "draft-update",
       "vador",
       {"D1"},
       "vellora draft-update vador <draftId> <encodedPatchJson>"},
      {"draft-update with a blank patch", "draft-update", "vador", {"D1", " "}, "vellora draft-update vador"},
      {"draft-update with a blank id",
       "draft-update",
       "vador",
       {" ", "{}"},
       "vellora draft-update vador <draftId> <encodedPatchJson>"},
      {"draft-delete", "draft-delete", "vador", {}, "vellora draft-delete vador <draftId>"},
      // A dot segment would be resolved away: "drafts/." is the collection, "drafts/.." its parent.
      {"draft-delete of .", "draft-delete", "vador", {"."}, "vellora draft-delete vador <draftId>"},
      {"draft-delete of ..", "draft-delete", "vador", {".."}, "vellora draft-delete vador <draftId>"},
      {"draft-update of ..",
       "draft-update",
       "vador",
       {"..", "{}"},
       "vellora draft-update vador <draftId> <encodedPatchJson>"},
      {"operation of .", "operation", "vador", {"."}, "vellora operation vador <operationId>"},
      {"apply of ..", "apply", "vador", {".."}, "vellora apply vador <planId> [encodedApplyRequest]"},
      {"delete plan without a record",
       "plan",
       "vador",
       {"roles", R"({"id":""})", "delete"},
       "vellora plan vador: a delete request must name its record (give a non-blank \"id\")"},
      {"whole purge request without a spec",
       "plan",
       "vador",
       {R"({"domain":"objects","operation":"physical-purge"})"},
       "vellora plan vador: a physical-purge request must name its record (give a non-blank \"id\")"},
      {"delete mutation with a null id",
       "mutate",
       "vador",
       {"roles", "delete", R"({"id":null})"},
       "vellora mutate vador: a delete request must name its record (give a non-blank \"id\")"},
      {"draft-plan names its verb", "draft-plan", "vador", {}, "vellora draft-plan vador <draftId>"},
      {"draft-validate", "draft-validate", "metadata", {}, "vellora draft-validate metadata <draftId>"},
      {"resolve", "resolve", "vador", {}, "vellora resolve vador <encodedReferencesJson>"},
      {"references names resolve",
       "references",
       "metadata",
       {" "},
       "vellora resolve metadata <encodedReferencesJson>"},
      {"high-code word before the document is decoded",
       "plan",
       "vador",
       {"Static_Resource", "not json"},
       "high-code writes stay on existing Vellora resource/API paths; \"Static_Resource\" is not a "
       "MetadataService domain for vellora plan vador"},
      {"high-code domain of a whole request",
       "draft-create",
       "vador",
       {R"({"domain":" PAGE-COMPONENT "})"},
       "high-code writes stay on existing Vellora resource/API paths; \"PAGE-COMPONENT\" is not a "
       "MetadataService domain for vellora draft-create vador"},
      {"high-code word for mutate",
       "mutate",
       "vador",
       {"static resources", "m", "{}"},
       "high-code writes stay on existing Vellora resource/API paths; \"static resources\" is not a "
       "MetadataService domain for vellora mutate vador"},
      {"bad JSON spec",
       "plan",
       "vador",
       {"objects", "{bad"},
       "vellora plan vador: JSON is invalid: invalid character 'b' looking for beginning of object key "
       "string"},
      {"bad escape in an apply request",
       "apply",
       "metadata",
       {"P1", "%zz"},
       "vellora apply metadata: encodedBodyJson is not valid URI-encoded JSON: invalid URL escape \"%zz\""},
      {"a patch that is no object",
       "mutate",
       "vador",
       {"field", "m", "[1]"},
       "vellora mutate vador: encodedBodyJson is not valid JSON: expected a JSON object, found an array"},
      {"draft label is fixed",
       "draft-create",
       "metadata",
       {"field", "op", "{"},
       "vellora draft-create vador: JSON is invalid: unexpected end of JSON input"},
      {"resolve labels with its usage",
       "resolve",
       "vador",
       {"{x"},
       "vellora resolve vador <encodedReferencesJson>: JSON is invalid: invalid character 'x' looking for "
       "beginning of object key string"},
      {"missing @ file",
       "validate",
       "vador",
       {"objects", "@no-such.json"},
       "open no-such.json: no such file or directory"},
      {"formula result type outside the set",
       "plan",
       "vador",
       {"field", R"({"fields":[{"type":" Z ","formulaType":"X"}]})"},
       "formula_result_type_unsupported: formulaType X is not supported; use one of S, c, D, F, N, P, U, or "
       "L"},
      {"formula result letters are case-sensitive",
       "validate",
       "vador",
       {"fields", R"({"fields":[{"fdtype":"","schemefieldType":"Z","expressionType":"s"}]})"},
       "formula_result_type_unsupported: formulaType s is not supported; use one of S, c, D, F, N, P, U, or "
       "L"},
      {"executeExpression present even as null",
       "plan",
       "vador",
       {"field", R"({"fields":[{"type":"Z","formulaType":"N","executeExpression":null}]})"},
       "formula_execute_expression_internal: provide formulaText and formulaType; do not supply "
       "executeExpression"},
      {"first failing field ends the check",
       "normalize",
       "vador",
       {R"({"domain":"field","spec":{"fields":[1,{"type":"Z","formulaType":"Q"},{"type":"Z","executeExpression":1}]}})"},
       "formula_result_type_unsupported: formulaType Q is not supported; use one of S, c, D, F, N, P, U, or "
       "L"},
      {"unknown verb",
       "frobnicate",
       "vador",
       {},
       "unsupported MetadataService command: vellora frobnicate vador"},
      {"verbs are matched exactly",
       "Plan",
       "metadata",
       {"field", "{}"},
       "unsupported MetadataService command: vellora Plan metadata"},
  };
  // Output must be empty as well, so that a script reading it does not mistake part of a failed
  // command for an answer.
  for (const Case& c : cases) {
    mds_.ClearRequests();
    CliResult r = Handle(c.verb, c.args, c.target);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_EQ(mds_.request_count(), 0u) << c.name;
  }
}

// Each document comes close to one that is refused but misses one condition, so these rows mark
// where the formula check ends. A blank formulaType counts as not given, and a "fields" member
// that is an object instead of a list is left to the service.
TEST_F(DispatcherTest, FormulaFieldsThatPassAreSent) {
  const std::vector<std::string> specs = {
      R"({"fields":[{"fieldType":"Z","expressionType":"N"}]})",
      R"({"fields":[{"type":"z","executeExpression":1}]})",               // only an upper-case Z is a formula
      R"({"fields":[{"type":"Z","formulaType":"","formulaText":"1"}]})",  // no result type given
      R"({"fields":{"type":"Z","executeExpression":1}})",                 // other shapes pass unchecked
  };
  for (const std::string& spec : specs) {
    mds_.ClearRequests();
    CliResult r = Handle("plan", {"field", spec});
    EXPECT_EQ(r.status, 0) << spec << "\n" << r;
    EXPECT_EQ(mds_.request_count(), 1u) << spec;
  }
  // The same list under "field" would be refused for its executeExpression; under "objects" it is
  // sent.
  CliResult other = Handle("plan", {"objects", R"({"fields":[{"type":"Z","executeExpression":1}]})"});
  EXPECT_EQ(other.status, 0) << "only fields plans are checked\n" << other;
}

TEST_F(DispatcherTest, ApplyModeWordsGoToTheirEntriesInOrder) {
  struct Case {
    std::string word, entry;
    // Left empty when the entry answers with its usage line instead, which the test then builds
    // from the entry name.
    std::string refusal = "";  // a built stage's own refusal of "--execute" alone
  };
  // Several words lead to one entry, and blanks and letter case are ignored: "
  // Parity-Live-Replay-Packet " finds "setup-svc-live-replay-packet". The refusals are compared by
  // their beginning, so some rows give just the first words.
  const std::vector<Case> cases = {
      {"setup-svc-live-replay-packet", "setup-svc-live-replay-packet"},
      {" Parity-Live-Replay-Packet ", "setup-svc-live-replay-packet"},
      {"setup-svc-live-replay-evidence-workspace", "setup-svc-live-replay-workspace",
       "refusing to prepare setup-svc evidence workspace without --approval "},
      {"setup-svc-live-replay-capture-workspace", "setup-svc-live-replay-capture-source-workspace",
       "refusing to prepare setup-svc capture source workspace without --approval "},
      {"parity-live-replay-diff", "setup-svc-live-replay-normalized-diff",
       "refusing to write setup-svc normalized diff evidence without --approval "},
      {"setup-svc-live-replay-sync", "setup-svc-live-replay-manifest-sync",
       "refusing to sync setup-svc live replay manifest without --approval "},
      {"setup-svc-live-replay-checksum", "setup-svc-live-replay-evidence-bundle", "refusing to "},
      {"setup-svc-live-replay-import", "setup-svc-live-replay-evidence-import"},
      {"setup-svc-live-replay-query-capture", "setup-svc-live-replay-query-readback-capture",
       "refusing to capture setup-svc query-readback evidence without --approval "},
      {"setup-svc-live-replay-vador-query-scan-capture",
       "setup-svc-live-replay-metadata-service-query-scan-capture"},
      {"setup-svc-live-replay-apply-capture", "setup-svc-live-replay-metadata-service-apply-capture"},
      {"setup-svc-live-replay-snapshot-capture", "setup-svc-live-replay-snapshot-from-changes"},
      {"setup-svc-live-replay-promote-matrix", "setup-svc-live-replay-promotion", "refusing to "},
  };
  for (const Case& c : cases) {
    const livereplay::ApplyMode* mode = livereplay::FindApplyMode(c.word);
    // Has to stop the test, because an unknown word gives a null pointer and the next line reads
    // through it.
    ASSERT_NE(mode, nullptr) << c.word;
    EXPECT_EQ(mode->name, c.entry) << c.word;
    // "--execute" alone is a complete request for no entry: each refuses in its own words and
    // sends nothing; one that needs a packet names it with its usage.
    CliResult r = Handle("apply", {c.word, "--execute"});
    EXPECT_EQ(r.status, 1) << c.word;
    // The usage line shows the name of the entry and not the word that was typed, so an alias is
    // answered with its full name.
    EXPECT_TRUE(r.err.starts_with(c.refusal.empty() ? "vellora apply vador [projectPath] " + c.entry + " <@"
                                                    : c.refusal))
        << c.word << "\n"
        << r.err;
    EXPECT_EQ(r.out, "") << c.word;
  }
  // A word with the common prefix is not enough; one that is not in the list gives null.
  EXPECT_EQ(livereplay::FindApplyMode("setup-svc-live-replay-readiness"), nullptr);
  // The requests are not cleared between the rows, so this covers the whole loop.
  EXPECT_EQ(mds_.request_count(), 0u);
}

// Both commands are wrong in themselves, one for its missing id and one for its verb, yet the
// configuration message comes first in each case.
TEST_F(DispatcherTest, ConfigurationAndTokenErrorsComeBeforeUsageErrors) {
  project_.WriteConfig(R"({"use":"dev","dev":{"platformMode":"weird"}})");
  CliResult r = Handle("get", {});
  EXPECT_EQ(r.err, "unsupported platformMode \"weird\"; use solvane or meridane");
  r = Handle("frobnicate", {});
  EXPECT_EQ(r.err, "unsupported platformMode \"weird\"; use solvane or meridane")
      << "an unknown verb reads the configuration first";

  // Restores a valid configuration, so that the next failure can come only from the variable set
  // below. That variable outranks the address in the configuration, which is a working one.
  Configure(Env());
  env_.Set("VELLORA_METADATA_SERVICE_URL", "ftp://mds.example.test");
  r = Handle("frobnicate", {});
  EXPECT_EQ(r.err, "MetadataService/VADOR URL must use http or https, got \"ftp://mds.example.test\"");
}

TEST_F(DispatcherTest, PlanFollowedByADomainWordReachesMetadataServiceWithoutProviderCheck) {
  // The shipped build refuses the vador target, but not a plan verb followed by a domain word;
  // the project is then the working directory.
  CliResult r = RunCli({"plan", "objects", R"({"name":"A"})"}, project_.path());
  ASSERT_EQ(r.status, 0) << r;
  EXPECT_EQ(r.out, "{\n  \"z\": 1,\n  \"a\": [],\n  \"id\": 123456789012345678\n}\n");
  ASSERT_EQ(mds_.request_count(), 1u);
  // The body is the same as for a plan that names its target, so the short form differs in routing
  // but not in what it sends.
  EXPECT_EQ(mds_.request(0).body,
            std::string("{") + kContext +
                R"(,"domain":"objects","mode":"upsert","operation":"upsert","spec":{"name":"A"}})");
}

// A meridane project: writes of reports and dashboards wait for the main application.
class MeridaneLimitsTest : public DispatcherTest {
 protected:
  // The base constructor has already written a configuration; this overwrites it with the same
  // environment plus the platform mode. The service address and its token stay, so allowed
  // requests still reach the fake.
  MeridaneLimitsTest() {
    nlohmann::json env = Env();
    env["platformMode"] = "meridane";
    Configure(env);
  }
};

TEST_F(MeridaneLimitsTest, RestrictedWritesAreRefusedBeforeAnyRequest) {
  // Written into the project directory, where "@d.json" is looked up.
  project_.Write("d.json", R"({"domain":"dashboards","mutation":"m","patch":{}})");
  struct Case {
    std::string name, verb;
    std::vector<std::string> args;
    std::string err;
  };
  // The domain is normalised before it is judged: "report" is refused as "reports" and " dashboard
  // " as "dashboards". The limit therefore cannot depend on the raw argument, since a file or
  // percent-encoded text hides the word until it is decoded. A document that cannot be decoded
  // fails in this earlier step, which is why its label reads "meridane mutate preflight" and not
  // "vellora mutate vador".
  const std::vector<Case> cases = {
      {"plan report",
       "plan",
       {"report", "{}"},
       "meridane reports writes are pending a verified main-app persistence projection"},
      {"mutate dashboards",
       "mutate",
       {"dashboards", "m", "{}"},
       "meridane dashboards writes are pending a verified main-app persistence projection"},
      {"whole request",
       "plan",
       {R"( {"domain":" dashboard "})"},
       "meridane dashboards writes are pending a verified main-app persistence projection"},
      // The limits hold for the body as decoded, whatever form the word took.
      {"whole request from a file",
       "mutate",
       {"@d.json"},
       "meridane dashboards writes are pending a verified main-app persistence projection"},
      {"whole request from a file after a blank",
       "plan",
       {" @d.json"},
       "meridane dashboards writes are pending a verified main-app persistence projection"},
      {"percent-encoded whole request",
       "mutate",
       {"%7B%22domain%22%3A%22reports%22%7D"},
       "meridane reports writes are pending a verified main-app persistence projection"},
      {"preflight decodes with its own label",
       "mutate",
       {"{oops"},
       "meridane mutate preflight: JSON is invalid: invalid character 'o' looking for beginning of object "
       "key "
       "string"},
  };
  for (const Case& c : cases) {
    CliResult r = Handle(c.verb, c.args);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
  }
  // Counted once for the whole table, as nothing is cleared in between; the two allowed verbs
  // below then bring the total to 2.
  EXPECT_EQ(mds_.request_count(), 0u);

  for (const std::string verb : {"validate", "normalize"}) {
    CliResult r = Handle(verb, {"report", "{}"});
    EXPECT_EQ(r.status, 0) << verb << " is never limited\n" << r;
  }
  EXPECT_EQ(mds_.request_count(), 2u);
}

// The argument of apply is a plan id and says nothing about the domain, so the plan is fetched
// first and its domain is judged like that of a direct write.
TEST_F(MeridaneLimitsTest, ApplyReadsThePlanFirst) {
  // These exact routes win over the general answer from SetUp, which still serves the apply
  // request itself.
  mds_.On("GET", "/metadata/v1/plans/P%201", FakeResponse::Json(R"({"domain":"report"})"));
  mds_.On("GET", "/metadata/v1/plans/P2", FakeResponse::Json(R"({"domain":"fields"})"));
  mds_.On("GET", "/metadata/v1/plans/P3", FakeResponse::Json("missing", 404));

  // The id is trimmed before it is encoded, so " P 1 " asks for "P%201"; the blank inside is kept.
  CliResult r = Handle("apply", {" P 1 "});
  EXPECT_EQ(r.err, "meridane reports writes are pending a verified main-app persistence projection");
  // The one request is the reading of the plan; the apply was not sent.
  EXPECT_EQ(mds_.request_count(), 1u);

  // A plan that cannot be read has an unknown domain, so the command stops with the reason instead
  // of applying it unchecked.
  r = Handle("apply", {"P3"});
  EXPECT_EQ(r.err, "cannot verify meridane plan domain before apply: metadata service http 404: missing");

  mds_.ClearRequests();
  r = Handle("apply", {"P2"});
  ASSERT_EQ(r.status, 0) << r;
  // An allowed plan costs two requests, and their order matters: the reading has to come before
  // the apply, or the limit would be checked after the change.
  ASSERT_EQ(mds_.request_count(), 2u);
  EXPECT_EQ(mds_.request(0).Summary(), "GET /metadata/v1/plans/P2");
  EXPECT_EQ(mds_.request(1).Summary(), "POST /metadata/v1/plans/P2:apply");
}

}  // namespace
}  // namespace vellora::test
