// The access-control shortcuts through the whole command line: roles, permission sets, sharing
// rules and profiles, their unique selectors resolved against a fake MetadataService whose list
// answers are chosen by the selector sent, and the profile plans posted directly.
#include <map>

#include "shortcuts/read_fixture.h"

namespace vellora::test {
namespace {

using nlohmann::json;

// One command line and every request it must send, in order; `error` when it must fail (the
// requests then show how far it got).
struct AccessCase {
  // Appended to each expectation in RunAccessCases, so a failure tells which row of the table
  // broke.
  std::string name;
  // Run replaces a word that is exactly "P" with the project path. The other words go through
  // unchanged, blanks included.
  std::vector<std::string> words;
  // Compared with each RecordedRequest::Summary(): method, path and query as sent, still
  // percent-encoded. An empty list states that the command failed before it sent anything.
  std::vector<std::string> requests;
  // The bare message, which Printed turns into the expected stderr text. Empty means the command
  // must succeed, so a row that gives a plan has to write "" here to reach the next field.
  std::string error = {};
  // Null leaves the body unchecked. It is compared only in a row that succeeds, against the body
  // of the last request.
  json plan = nullptr;  // the plan request posted, when one is
};

// The rows a list answers for a selector; the list key holds them.
const std::map<std::string, std::string>& AccessRowsBySelector() {
  // The values are raw JSON pasted into the answer, so each id reaches the client exactly as typed
  // here. "Mixed" has five elements: the 7 counts as a match but adds no id to the message, the
  // missing and the null id both show as <nil>, and the number shows as 1.234567e+06. The single
  // row of "Int" must instead resolve to the path segment 1234567.
  static const std::map<std::string, std::string> kRows = {
      {"Sales", R"([{"id":"r1","name":"Sales"}])"},
      {"Sales Profile", R"([{"id":" p/1 "}])"},
      {"Two", R"([{"id":"r1"},{"id":"r2"}])"},
      {"Mixed", R"([{"id":"r1"},7,{"name":"x"},{"id":null},{"id":1234567}])"},
      {"Int", R"([{"id":1234567}])"},
      {"NoId", R"([{"name":"x"}])"},
      {"NullId", R"([{"id":null}])"},
      {"BlankId", R"([{"id":"  "}])"},
      {"DotDotId", R"([{"id":".."}])"},
      {"NotARow", R"(["r1"])"},
      {"Share1", R"([{"id":"s1"}])"},
  };
  return kRows;
}

// List reads and selector resolutions go to the same four paths and differ only in the query, so
// one handler per path serves both. Other paths, such as /metadata/v1/roles/r1 or the plan path,
// are not registered by this class, although a successful row needs an answer from them too.
class ShortcutAccessTest : public ShortcutReadTest {
 protected:
  ShortcutAccessTest() {
    // Pairs each path with the JSON key its list stands under. The two spellings differ where the
    // path has a hyphen: permission-sets against permissionSets.
    for (const auto& [path, key] :
         std::map<std::string, std::string>{{"/metadata/v1/roles", "roles"},
                                            {"/metadata/v1/permission-sets", "permissionSets"},
                                            {"/metadata/v1/sharing-rules", "sharingRules"},
                                            {"/metadata/v1/profiles", "profiles"}}) {
      // The handler outlives this loop and its temporary map, so it needs its own copy of the key.
      // The `key = key` form makes that copy, and C++17 does not let a lambda capture a structured
      // binding by its plain name.
      fake_.On("GET", path,
               [key = key](const RecordedRequest& request) { return ListAnswer(key, request.query); });
    }
  }

  // A list read without selector answers as every other read; a resolution's list answer holds
  // the selector's rows under `key`, an object there for "Object", no list key for "Missing", and
  // no rows for any other selector.
  static FakeResponse ListAnswer(const std::string& key, const std::string& query) {
    // Everything after "selector=" (9 characters) to the end of the query is taken, so the
    // selector has to be the last parameter. "object=acc1&selector=Share1" yields "Share1", while
    // "object=acc1" or "filter=Sales" has none and counts as a plain list read.
    size_t at = query.find("selector=");
    if (at == std::string::npos) return FakeResponse::Json(kAnswer);
    std::string selector = query.substr(at + 9);
    // Only "+" is turned back, which is enough for "Sales+Profile" to find "Sales Profile".
    // Percent escapes stay as sent, so "a%22b" matches no table entry and gets an empty list, as
    // the quote case expects.
    for (char& ch : selector) {
      if (ch == '+') ch = ' ';
    }
    // The object looks like a usable row, yet the role case expects 0 matches: only an array under
    // the list key counts as rows.
    if (selector == "Object") return FakeResponse::Json(R"({")" + key + R"(":{"id":"r1"}})");
    // The total claims one match but there is no list. The role case expects 0, so the count must
    // come from the list and not from this number.
    if (selector == "Missing") return FakeResponse::Json(R"({"total":1})");
    auto it = AccessRowsBySelector().find(selector);
    // An unknown selector gives an empty array rather than an error answer, which is how the
    // "matched 0" cases come about.
    std::string rows = it == AccessRowsBySelector().end() ? "[]" : it->second;
    // For key "roles" and selector "Int" this gives {"roles":[{"id":1234567}]}.
    return FakeResponse::Json(R"({")" + key + R"(":)" + rows + "}");
  }

  // Every case sends exactly its requests; a success prints the last answer, a failure its
  // message and nothing else.
  void RunAccessCases(const std::vector<AccessCase>& cases) {
    for (const AccessCase& c : cases) {
      // One fake server serves the whole table, so without this the requests of earlier rows would
      // be counted in this one.
      fake_.ClearRequests();
      CliResult r = Run(c.words);
      std::vector<std::string> sent;
      for (const RecordedRequest& request : fake_.requests()) sent.push_back(request.Summary());
      // Comparing whole vectors checks number, order and text at once, so a missing, extra or
      // swapped request fails the row. The expectation is not fatal, and the checks below still
      // run after a mismatch.
      EXPECT_EQ(sent, c.requests) << c.name;
      // A failing row is finished here. The checks after this block expect status 0 and printed
      // output, which would contradict it.
      if (!c.error.empty()) {
        EXPECT_EQ(r.status, 1) << c.name << r;
        EXPECT_EQ(r.out, "") << c.name;
        // Equality, not a search: stderr may hold nothing beside the printed message.
        EXPECT_EQ(r.err, Printed(c.error)) << c.name;
        continue;
      }
      EXPECT_EQ(r.status, 0) << c.name << r;
      EXPECT_EQ(r.err, kProviderLine) << c.name;
      // All successful rows print the same text, whichever path came last. In a resolving read
      // this also shows that the list answer used to find the id is not printed.
      EXPECT_EQ(r.out, kPrintedAnswer) << c.name;
      // The check for an empty list keeps last_request() from being asked for when nothing was
      // sent, which can happen because the comparison above does not stop the row. The bodies are
      // compared as JSON values, so key order and spacing do not matter.
      if (!c.plan.is_null() && !sent.empty()) {
        EXPECT_EQ(json::parse(fake_.last_request().body), c.plan) << c.name;
      }
    }
  }
};

// A role selector is resolved in two steps: a list request with selector=, then a read by the id
// of the one row found. Rows that list a single request and an error check that no read follows
// when the answer holds no row, several rows, or one without a usable id.
TEST_F(ShortcutAccessTest, RolesResolveOneRow) {
  // Errors in the arguments carry this usage prefix and come before any request. Errors about what
  // the service answered come without it. The rows using it all run `detail`, so one prefix fits
  // them.
  const std::string usage = "vellora detail role <projectPath> <role-id-or-name>: ";
  // Traced: " Sales " is trimmed to selector=Sales, which finds r1, and /roles/r1 is read. In the
  // roleid case "Two" would fail with two matches, so success shows that roleid won over name.
  // "@missing.json" fails as a file that cannot be opened and is not sent as a selector text.
  RunAccessCases({
      {"detail by name",
       {"detail", "role", "P", "Sales"},
       {"GET /metadata/v1/roles?selector=Sales", "GET /metadata/v1/roles/r1"}},
      {"get with an argument resolves",
       {"get", "role", "P", " Sales "},
       {"GET /metadata/v1/roles?selector=Sales", "GET /metadata/v1/roles/r1"}},
      {"two rows",
       {"detail", "role", "P", "Two"},
       {"GET /metadata/v1/roles?selector=Two"},
       "role selector \"Two\" matched 2 roles: r1, r2"},
      {"every element counts, ids of objects only",
       {"runtime", "role", "P", "Mixed"},
       {"GET /metadata/v1/roles?selector=Mixed"},
       "role selector \"Mixed\" matched 5 roles: r1, <nil>, <nil>, 1.234567e+06"},
      {"no row",
       {"detail", "role", "P", "Nobody"},
       {"GET /metadata/v1/roles?selector=Nobody"},
       "role selector \"Nobody\" matched 0 roles"},
      {"a list key holding an object is no rows",
       {"detail", "role", "P", "Object"},
       {"GET /metadata/v1/roles?selector=Object"},
       "role selector \"Object\" matched 0 roles"},
      {"no list key",
       {"detail", "role", "P", "Missing"},
       {"GET /metadata/v1/roles?selector=Missing"},
       "role selector \"Missing\" matched 0 roles"},
      {"a row without id",
       {"detail", "role", "P", "NoId"},
       {"GET /metadata/v1/roles?selector=NoId"},
       "role selector \"NoId\" returned an invalid role"},
      {"a null id",
       {"editInfo", "role", "P", "NullId"},
       {"GET /metadata/v1/roles?selector=NullId"},
       "role selector \"NullId\" returned an invalid role"},
      {"a blank id",
       {"validDelete", "role", "P", "BlankId"},
       {"GET /metadata/v1/roles?selector=BlankId"},
       "role selector \"BlankId\" returned an invalid role"},
      {"an id that would climb out of the roles path",
       {"detail", "role", "P", "DotDotId"},
       {"GET /metadata/v1/roles?selector=DotDotId"},
       "role selector \"DotDotId\" returned an invalid role"},
      {"a row that is no object",
       {"detail", "role", "P", "NotARow"},
       {"GET /metadata/v1/roles?selector=NotARow"},
       "role selector \"NotARow\" returned an invalid role"},
      {"an integer id keeps its digits",
       {"detail", "role", "P", "Int"},
       {"GET /metadata/v1/roles?selector=Int", "GET /metadata/v1/roles/1234567"}},
      {"roleid precedes name",
       {"detail", "role", "P", R"({"name":"Two","roleid":"Sales"})"},
       {"GET /metadata/v1/roles?selector=Sales", "GET /metadata/v1/roles/r1"}},
      {"a document without a selector key",
       {"detail", "role", "P", R"({"description":"x"})"},
       {},
       usage + "role selector JSON must contain id, roleId, roleid, name, or rolename"},
      {"two arguments",
       {"detail", "role", "P", "a", "b"},
       {},
       usage + "role selector is required (role id or name)"},
      {"a blank argument",
       {"detail", "role", "P", " "},
       {},
       usage + "role selector is required (role id or name)"},
      {"an unreadable document is no selector",
       {"detail", "role", "P", "@missing.json"},
       {},
       usage + "open missing.json: no such file or directory"},
      {"a quote in the selector",
       {"detail", "role", "P", "a\"b"},
       {"GET /metadata/v1/roles?selector=a%22b"},
       R"(role selector "a\"b" matched 0 roles)"},
  });
}

// These commands send one request and resolve nothing. Lists carry filter= instead of selector=,
// so ListAnswer treats them as plain reads, and candidates hands its selector to the service as it
// is.
TEST_F(ShortcutAccessTest, RoleListsAndCandidates) {
  // A JSON argument to a list command is not taken apart: {"a":1} goes out whole as one encoded
  // filter. For candidates a blank selector is dropped from the query, but a blank purpose is
  // refused before sending. An unknown purpose such as "sideways" is passed on unchecked.
  RunAccessCases({
      {"get without argument lists", {"get", "role", "P"}, {"GET /metadata/v1/roles"}},
      {"getList filters", {"getList", "role", "P", "Sales"}, {"GET /metadata/v1/roles?filter=Sales"}},
      {"a document is filter text",
       {"newInfo", "role", "P", R"({"a":1})"},
       {"GET /metadata/v1/roles?filter=%7B%22a%22%3A1%7D"}},
      {"getList with two filters",
       {"getList", "role", "P", "a", "b"},
       {},
       "vellora getList role <projectPath> [filter]"},
      {"capabilities", {"capabilities", "role", "P"}, {"GET /metadata/v1/roles/capabilities"}},
      {"capabilities with an argument",
       {"capabilities", "role", "P", "x"},
       {},
       "vellora capabilities role <projectPath>"},
      {"candidates, purpose before selector",
       {"candidates", "role", "P", "parent", "Sales"},
       {"GET /metadata/v1/roles/candidates?purpose=parent&selector=Sales"}},
      {"any purpose goes out",
       {"candidates", "role", "P", "sideways", " "},
       {"GET /metadata/v1/roles/candidates?purpose=sideways"}},
      {"candidates with a blank purpose",
       {"candidates", "role", "P", " ", "Sales"},
       {},
       "vellora candidates role <projectPath> <parent|createParent|moveParent|assignmentFallback> "
       "[role-selector]"},
  });
}

// The same resolution as for roles, with other nouns: the word `permission` reads
// /permission-sets, and its messages say "permission-set selector" but "permission sets". Sharing
// rules add an object that narrows the list.
TEST_F(ShortcutAccessTest, PermissionSetsAndSharingRules) {
  // Prefix of the two sharing-rule errors found in the arguments, before a request is sent.
  const std::string rule_usage =
      "vellora detail sharingRule <projectPath> <rule-id-name-apiName-or-json-selector>: ";
  // An object id alone is a plain list with object=acc1 and ends after one request. With a rule
  // name as well, the list is narrowed by object and selector together, and then the one rule, s1,
  // is read by its id.
  RunAccessCases({
      {"permission set by name",
       {"detail", "permission", "P", "Sales"},
       {"GET /metadata/v1/permission-sets?selector=Sales", "GET /metadata/v1/permission-sets/r1"}},
      {"permission sets listed", {"get", "permission", "P"}, {"GET /metadata/v1/permission-sets"}},
      {"permission sets filtered",
       {"newInfo", "permission", "P", "a b"},
       {"GET /metadata/v1/permission-sets?filter=a+b"}},
      {"two permission sets",
       {"detail", "permission", "P", R"({"permsetsid":"Two"})"},
       {"GET /metadata/v1/permission-sets?selector=Two"},
       "permission-set selector \"Two\" matched 2 permission sets: r1, r2"},
      {"a permission set without id",
       {"detail", "permission", "P", "NullId"},
       {"GET /metadata/v1/permission-sets?selector=NullId"},
       "permission-set selector \"NullId\" returned an invalid permission set"},
      {"a permission-set document without a selector key",
       {"runtime", "permission", "P", "{}"},
       {},
       "vellora runtime permission <projectPath> <id-name-or-apiName>: permission-set selector JSON must "
       "contain "
       "id, permissionSetId, permsetsid, apiName, or name"},
      {"an object id alone lists its rules",
       {"detail", "sharingRule", "P", R"({"objectId":"acc1"})"},
       {"GET /metadata/v1/sharing-rules?object=acc1"}},
      {"a rule within an object",
       {"detail", "sharingRule", "P", R"({"apiName":"Share1","object":"acc1"})"},
       {"GET /metadata/v1/sharing-rules?object=acc1&selector=Share1", "GET /metadata/v1/sharing-rules/s1"}},
      {"sharing rules filtered",
       {"getList", "sharingRule", "P", "acc1"},
       {"GET /metadata/v1/sharing-rules?filter=acc1"}},
      {"no sharing rule",
       {"detail", "sharingRule", "P", "Nothing"},
       {"GET /metadata/v1/sharing-rules?selector=Nothing"},
       "sharing-rule selector \"Nothing\" matched 0 sharing rules"},
      {"a sharing-rule document with neither",
       {"detail", "sharingRule", "P", R"({"description":"x"})"},
       {},
       rule_usage + "sharing-rule selector JSON must contain id, ruleId, apiName, label, or objectId"},
      {"no sharing-rule selector",
       {"detail", "sharingRule", "P"},
       {},
       rule_usage + "sharing-rule selector is required (id, apiName, label, or JSON selector)"},
  });
}

// Profiles differ from roles in two ways: `get` with a value filters the list instead of resolving
// it, and writes post a plan of their own. A delete first resolves its selector and then posts the
// id found, so an ambiguous or unusable row stops it before any plan goes out.
TEST_F(ShortcutAccessTest, ProfilesReadAndPostTheirOwnPlans) {
  // Stands last in the request list of each successful write; for delete it follows the list
  // request that resolved the id.
  const std::string plans = "POST /metadata/v1/plans";
  // The row for "Sales Profile" has the id " p/1 ". In a path it is trimmed and escaped to p%2F1,
  // but in the body of a plan it is only trimmed, to "p/1". The numeric id 1234567 goes into the
  // plan as a string. The leading blank of " delete" does not hinder the command, yet the message
  // repeats the word untrimmed, hence the two blanks after "vellora".
  RunAccessCases({
      {"get lists with the value as filter",
       {"get", "profile", "P", "Standard"},
       {"GET /metadata/v1/profiles?filter=Standard"}},
      {"a document without selector keys lists all",
       {"getList", "profile", "P", R"({"description":"x"})"},
       {"GET /metadata/v1/profiles"}},
      {"a document's key is the filter, the rest ignored",
       {"newInfo", "profile", "P", R"({"profileName":"Std"})", "x"},
       {"GET /metadata/v1/profiles?filter=Std"}},
      {"detail resolves",
       {"detail", "profile", "P", "Sales"},
       {"GET /metadata/v1/profiles?selector=Sales", "GET /metadata/v1/profiles/r1"}},
      {"the resolved id trimmed and escaped",
       {"validDelete", "profile", "P", R"({"apiName":"Sales Profile"})"},
       {"GET /metadata/v1/profiles?selector=Sales+Profile", "GET /metadata/v1/profiles/p%2F1"}},
      {"detail without argument, unwrapped",
       {"detail", "profile", "P"},
       {},
       "profile selector is required (id, name, or apiName)"},
      {"two profiles",
       {"editInfo", "profile", "P", "Two"},
       {"GET /metadata/v1/profiles?selector=Two"},
       "profile selector \"Two\" matched 2 profiles (r1, r2); use a unique profile id or apiName"},
      {"a profile row without id",
       {"delete", "profile", "P", "NoId"},
       {"GET /metadata/v1/profiles?selector=NoId"},
       "profile selector \"NoId\" returned a row without id"},
      {"delete by the resolved id",
       {"delete", "profile", "P", "Sales Profile"},
       {"GET /metadata/v1/profiles?selector=Sales+Profile", plans},
       "",
       ShortcutCliTest::PlanRequest("profiles", "delete", {{"id", "p/1"}})},
      {"remove with an integer id",
       {"remove", "profile", "P", "Int"},
       {"GET /metadata/v1/profiles?selector=Int", plans},
       "",
       ShortcutCliTest::PlanRequest("profiles", "delete", {{"id", "1234567"}})},
      {"delete without argument, wrapped",
       {" delete", "profile", "P"},
       {},
       "vellora  delete profile <projectPath> <id-or-name-or-apiName>: profile selector is required (id, "
       "name, or "
       "apiName)"},
      {"create posts the document",
       {"create", "profile", "P", R"({"name":"New"})"},
       {plans},
       "",
       ShortcutCliTest::PlanRequest("profiles", "create", {{"name", "New"}})},
      {"runtime is an upsert",
       {"runtime", "profile", "P", R"({"id":"p1","name":"Std"})"},
       {plans},
       "",
       ShortcutCliTest::PlanRequest("profiles", "upsert", {{"id", "p1"}, {"name", "Std"}})},
      {"a write without a document",
       {"update", "profile", "P", "p1"},
       {},
       "vellora update profile legacy setup-svc shortcut is closed; provide a MetadataService spec JSON or "
       "use "
       "vellora plan vador <projectPath> profiles @spec.json"},
  });
}

}  // namespace
}  // namespace vellora::test
