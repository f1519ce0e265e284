// What the capture stages share: the record walk of a packet, record keys and labels, the id
// readers, the MetadataService fetch and the artifact writer.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/error.h"
#include "capture_fixture.h"
#include "jsonx/jsonx.h"
#include "livereplay/capture/apply_capture.h"
#include "livereplay/capture/records.h"
#include "livereplay/capture/service.h"

namespace vellora::test {
namespace {

using nlohmann::json;

// Builds a record from its three identifying members. Members in extra are merged afterwards and
// would replace these on a name clash.
json RecordsRecord(const std::string& domain, const std::string& op, const std::string& type,
                   const json& extra = json::object()) {
  json r = {{"domain", domain}, {"operation", op}, {"artifactType", type}};
  r.update(extra);
  return r;
}

// The walk of `document` as the records' "tag" members.
std::vector<std::string> RecordsWalkTags(const json& document) {
  // Collects tags in walk order, so comparing the result checks order and duplicates as well as
  // membership. A record without a tag shows up as "?" instead of throwing.
  std::vector<std::string> tags;
  // The walk returns pointers into the document, so the document must outlive them; here the
  // caller's reference does.
  for (const json* record : livereplay::capture::SnapshotFromChangesItems(document)) {
    tags.push_back(record->value("tag", "?"));
  }
  return tags;
}

TEST(LiveReplayCaptureRecords, WalkOrderDuplicatesAndContainers) {
  struct Case {
    std::string name;
    json document;
    std::vector<std::string> tags;
  };
  // Shared by several cases: as the whole document, as the winner over a duplicate, and under a
  // key that is not searched.
  json a = RecordsRecord("objects", "create", "setup-svc", {{"tag", "a"}});
  // In the duplicate case artifacts is searched before queues, so "a" beats "late". In the path
  // case, p1 and p2 differ by path and s1 and s2 by sourcePath, while "dup" repeats p1's path:
  // once a path is given, its different sourcePath is ignored and the record is dropped.
  const std::vector<Case> cases = {
      {"the document itself", a, {"a"}},
      {"the first of a key wins, in container order",
       {{"queues", {RecordsRecord("objects", "create", "setup-svc", {{"tag", "late"}})}}, {"artifacts", {a}}},
       {"a"}},
      {"paths tell records apart",
       {{"items",
         {RecordsRecord("sso", "Create", "metadata_service", {{"tag", "p1"}, {"path", "x.json"}}),
          RecordsRecord("sso", "create", "metadata-service", {{"tag", "p2"}, {"path", "y.json"}}),
          RecordsRecord("sso", "create", "metadata-service", {{"tag", "s1"}, {"sourcePath", "c/1.json"}}),
          RecordsRecord("sso", "create", "metadata-service", {{"tag", "s2"}, {"sourcePath", "c/2.json"}}),
          RecordsRecord("sso", "create", "metadata-service",
                        {{"tag", "dup"}, {"path", "x.json"}, {"sourcePath", "c/3.json"}})}}},
       {"p1", "p2", "s1", "s2"}},
      {"a query-readback object is walked, not taken",
       {{"records",
         {{{"artifactType", "query-readback"},
           {"domain", "objects"},
           {"operation", "query"},
           {"items", {RecordsRecord("roles", "update", "Metadata Service", {{"tag", "inner"}})}}}}}},
       {"inner"}},
      {"no operation: walked like any object",
       {{"artifacts",
         {{{"artifactType", "setup-svc"},
           {"domain", "objects"},
           {"batches",
            {{{"operatorBatch", {RecordsRecord("menus", "delete", "setup-svc", {{"tag", "deep"}})}}}}}}}}},
       {"deep"}},
      {"no descent into a record",
       {{"artifacts",
         {RecordsRecord("objects", "update", "setup-svc",
                        {{"tag", "outer"},
                         {"captureTask", RecordsRecord("roles", "create", "setup-svc", {{"tag", "x"}})},
                         {"items", {RecordsRecord("roles", "create", "setup-svc", {{"tag", "y"}})}}})}}},
       {"outer"}},
      {"other keys are not searched", {{"domains", {a}}, {"artifacts", json::array({1, "x", nullptr})}}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(RecordsWalkTags(c.document), c.tags) << c.name;

  // Parts are trimmed and normalized before they are joined: sso becomes single-sign-ons, Create
  // is lowercased, and the underscore in the type becomes a hyphen. The last part stays blank
  // although sourcePath is set, because path is present.
  json first = RecordsRecord(" sso ", " Create ", "Metadata_Service",
                             {{"path", "outputs/a.json"}, {"sourcePath", "s"}});
  EXPECT_EQ(livereplay::capture::SnapshotFromChangesItemKey(first),
            "single-sign-ons|create|metadata-service|outputs/a.json|");
  // Without a path the sourcePath fills the last part and the path part stays empty, so the two
  // kinds of path cannot be confused in a key. Domains that are not known pass through unchanged.
  EXPECT_EQ(livereplay::capture::SnapshotFromChangesItemKey(
                RecordsRecord("x", "y", "setup-svc", {{"sourcePath", "s"}})),
            "x|y|setup-svc||s");
  // The records handed out are the document's own objects.
  json doc = {{"artifacts", {a}}};
  // Compares addresses, not values. Callers get no copies, so changing or destroying the document
  // can leave the pointers dangling.
  EXPECT_EQ(livereplay::capture::SnapshotFromChangesItems(doc).at(0), &doc["artifacts"][0]);
}

TEST(LiveReplayCaptureRecords, LabelsUniqueTextsAndIds) {
  // Starts with both paths empty, where the record index is the only label available.
  livereplay::capture::SnapshotFromChangesWriteItem item;
  EXPECT_EQ(livereplay::capture::SnapshotFromChangesIssuePrefix(3, item), "artifact[3]: ");
  // A sourcePath of spaces counts as empty, so the label falls back to the target path, trimmed.
  // Once a real sourcePath is set it wins over both the target and the index.
  item.sourcePath = "  ";
  item.targetPath = " outputs/x.json ";
  EXPECT_EQ(livereplay::capture::SnapshotFromChangesIssuePrefix(0, item), "outputs/x.json: ");
  item.sourcePath = "captures/x.json";
  EXPECT_EQ(livereplay::capture::SnapshotFromChangesIssuePrefix(0, item), "captures/x.json: ");

  // Comparison ignores case and outer spaces, and the first spelling is kept: "tp_a" folds into
  // "Tp_A", and "TP_B " into "tp_b".
  EXPECT_EQ(livereplay::capture::UniqueNonEmptyStrings({" Tp_A", "tp_a", "", "  ", "tp_b", "TP_B "}),
            (livereplay::contract::StringList{"Tp_A", "tp_b"}));

  // Holds the expected result of both readers for one object; an empty string means that no id was
  // found.
  struct IdCase {
    std::string name;
    json object;
    std::string operation, plan;
  };
  // The 30-digit id is parsed with jsonx because nlohmann would turn it into a double and lose
  // digits. In the wrapper case operationResponse has no id and operation is text, so both are
  // skipped, and result gives "r" before response can give 7. For the plan, the blank id in
  // planResponse is skipped and metadataServicePlan gives "mp".
  const std::vector<IdCase> ids = {
      {"integers keep their digits", json::parse(R"({"operationId": 12345678901234, "planId": 1000000})"),
       "12345678901234", "1000000"},
      {"digits beyond 64 bits", jsonx::Parse(R"({"setupSvcOperationId": 123456789012345678901234567890})"),
       "123456789012345678901234567890", ""},
      {"own keys first",
       json::parse(R"({"operationID":" b ","result":{"id":"c"},"metadataServicePlanId":"m"})"), "b", "m"},
      {"wrappers in order, skipping those without an id",
       json::parse(R"({"operationResponse":{"x":1},"operation":"text","response":{"id":7},
                       "result":{"operationID":"r"},"planResponse":{"nothing":""},"result2":{},
                       "metadataServicePlan":{"id":"mp"}})"),
       "r", "mp"},
      {"plan id before id inside a wrapper", json::parse(R"({"plan":{"id":"i","planId":"p"}})"), "", "p"},
      {"nothing", json::parse(R"({"operationId":"  ","planId":null})"), "", ""},
  };
  // Both readers see the same object, so a case also shows that neither picks up the other's id.
  for (const IdCase& c : ids) {
    EXPECT_EQ(livereplay::capture::SnapshotFromChangesOperationID(c.object), c.operation) << c.name;
    EXPECT_EQ(livereplay::capture::MetadataServiceApplyCapturePlanID(c.object), c.plan) << c.name;
  }

  // Shared by the three calls below, because it is what tells a repeated name from a new one.
  std::map<std::string, int> counter;
  EXPECT_EQ(livereplay::capture::MetadataServiceApplyCaptureResultPath("d", "objects", "create", counter),
            "d/objects_create.json");
  // A trailing slash on the directory does not double up, and hyphens in the operation become
  // underscores in the file name.
  EXPECT_EQ(
      livereplay::capture::MetadataServiceApplyCaptureResultPath("d/", "objects", "physical-purge", counter),
      "d/objects_physical_purge.json");
  // Names are lowercased before counting, so this collides with the first call and gets the suffix
  // -2 instead of overwriting that file.
  EXPECT_EQ(livereplay::capture::MetadataServiceApplyCaptureResultPath("d", "Objects", "Create", counter),
            "d/objects_create-2.json");
  // The id is trimmed and then escaped as a single path segment: the slash becomes %2F and the
  // space %20, while the :apply suffix stays literal.
  EXPECT_EQ(livereplay::capture::PlanApplyPath(" a/b c "), "/metadata/v1/plans/a%2Fb%20c:apply");
  // An unescaped question mark would end the path and start a query string.
  EXPECT_EQ(livereplay::capture::OperationChangesPath("op?1"), "/metadata/v1/operations/op%3F1/changes");
}

// The fetch and the writer on a connection of their own.
class LiveReplayCaptureService : public LiveReplayCaptureTest {
 protected:
  // Points at the fake service and uses the test project as both project path and working
  // directory, so no setting is taken from where the tests happen to run.
  metadata::Client Client() const {
    metadata::Client c;
    c.baseURL = mds_.url();
    c.projectPath = project_.path();
    c.cwd = project_.path();
    return c;
  }
};

TEST_F(LiveReplayCaptureService, FetchSendsGetWithoutBodyAndWantsAnObject) {
  metadata::Client c = Client();
  // Passed to the GET calls too, where it must be dropped; the POST at the end shows the same
  // value being sent.
  const json body = {{"b", 1}};
  struct Case {
    std::string name, answer;
    int status;
    std::string result;  // the object's compact text, or the start of the error
  };
  // The number 12345678901234567890 is above the signed 64-bit maximum but fits an unsigned one,
  // so its digits must survive the round trip. A blank answer counts as an empty object, while an
  // array or HTML is an error even with status 200.
  const std::vector<Case> cases = {
      {"object", R"({"mode": "m", "n": 12345678901234567890})", 200,
       R"({"mode":"m","n":12345678901234567890})"},
      {"blank answer", "  ", 200, "{}"},
      {"array", "[1]", 200, "expected a JSON object, found an array"},
      {"not JSON", "<html>", 200, "invalid character '<' looking for beginning of value"},
      {"refused", "boom", 500, "metadata service http 500: boom"},
  };
  for (const Case& k : cases) {
    // Resets the log so that request(0) and the count belong to the current case.
    mds_.ClearRequests();
    mds_.Enqueue("GET", "/x", FakeResponse::Json(k.answer, k.status));
    std::string got;
    try {
      // The lowercase method checks that the name is normalized; the service must see GET.
      got = livereplay::capture::FetchJSON(c, "get", "/x", &body).dump();
    } catch (const Error& e) {
      // The error text goes into the same variable as a result, so one comparison serves both
      // outcomes. Exceptions of other types are not caught here and fail the test.
      got = e.what();
    }
    // Matches the beginning only, because an error may carry further detail after the expected
    // text.
    EXPECT_TRUE(got.starts_with(k.result)) << k.name << ": " << got;
    // Exactly one request even for the 500 answer: a failed fetch is not retried.
    ASSERT_EQ(mds_.request_count(), 1u) << k.name;
    EXPECT_EQ(mds_.request(0).method, "GET") << k.name;
    EXPECT_EQ(mds_.request(0).body, "") << k.name << ": a GET carries no body";
  }
  mds_.ClearRequests();
  mds_.Enqueue("POST", "/y", FakeResponse::Json(R"({"ok":true})"));
  // For a POST the body is sent as compact JSON, and the parsed object is returned.
  EXPECT_EQ(livereplay::capture::FetchJSON(c, "POST", "/y", &body), json({{"ok", true}}));
  EXPECT_EQ(mds_.request(0).body, R"({"b":1})");
}

TEST_F(LiveReplayCaptureService, ArtifactWriterStaysInsideTheProject) {
  const livereplay::contract::TreeWriter writer(project_.path());
  // The path has spaces around it and names directories that do not exist yet; the writer trims
  // the one and creates the other.
  livereplay::capture::WriteJSONArtifact(writer, project_.path(), " captures/a/b.json ", json{{"z", 1}, {"a", "<"}});
  EXPECT_EQ(project_.Read("captures/a/b.json"), "{\n  \"a\": \"\\u003c\",\n  \"z\": 1\n}\n");
  // The mask leaves just the permission bits, so the file type does not affect the comparison.
  EXPECT_EQ(project_.Mode("captures/a") & 0777, 0755u);
  EXPECT_EQ(project_.Mode("captures/a/b.json") & 0777, 0644u);

  TempDir elsewhere;
  // Makes out/x.json look like a path inside the project although it resolves to the other
  // directory.
  ASSERT_EQ(symlink(elsewhere.path().c_str(), project_.Path("out").c_str()), 0);
  // The same three ways out as in the query-scan test, but called directly: the writer itself
  // throws, so its callers have to turn the error into an issue.
  for (const std::string& path :
       {std::string("../x.json"), elsewhere.Path("x.json"), std::string("out/x.json")}) {
    EXPECT_THROW(livereplay::capture::WriteJSONArtifact(writer, project_.path(), path, json::object()), Error)
        << path;
  }
  // A throw alone would not prove that nothing was written first, so the outside directory is
  // checked as well.
  EXPECT_TRUE(elsewhere.Names().empty());
}

}  // namespace
}  // namespace vellora::test
