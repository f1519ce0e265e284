/*
 * Runs `doctor test-governance` in-process on temporary projects and compares the exit status, the
 * JSON report and the error text with fixed expectations. Cases usually scaffold a project through
 * `init`, fill the two catalogs so that their warning goes away, plant a defect and compare the
 * (code, path) pairs. Those comparisons depend on order, so a change in the order in which the
 * doctor examines things shows up here too. The last test installs a read hook to raise faults
 * that files on disk cannot cause.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <new>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/files.h"
#include "fixture.h"

namespace vellora::test {
namespace {

using Json = nlohmann::json;
using Issues = std::vector<std::pair<std::string, std::string>>;  // code, path

// Relative to the project folder, because the same text serves as the place to write and as the
// path expected in a reported issue.
constexpr const char* kImpact = "test-assets/catalog/impact-map.json";
constexpr const char* kScenarios = "test-assets/catalog/scenario-index.json";

// The inherited project has no scaffold at first. Tests that need an adopted project call
// Scaffold(), then Populate(), before they plant anything.
class DoctorTest : public TestGovernanceTest {
 protected:
  // ASSERT_EQ needs a void function and returns only from this one: if init fails, the test is
  // marked failed but its caller still goes on to the next line.
  void Scaffold() const {
    CliResult r = RunCli({"init", "test-governance", project_.path(), "P-1"}, project_.path());
    ASSERT_EQ(r.status, 0) << r;
  }
  // The exit status is left to the caller, since a report with errors exits 1 and is just as much
  // an expected outcome as a pass.
  CliResult Doctor() const { return RunCli({"doctor", "test-governance", project_.path()}, project_.path()); }

  // Flattens an issue list of the report into pairs, keeping order and duplicates. The report
  // prints an empty list as null, which becomes an empty Issues, so a case without errors can
  // expect `{}`.
  static Issues Codes(const Json& list) {
    Issues out;
    if (list.is_null()) return out;
    // An issue may lack a path and then gets "". The code has no such fallback: operator[] on a
    // const object requires the key to exist.
    for (const Json& i : list) out.emplace_back(i["code"], i.value("path", ""));
    return out;
  }

  // Populated catalogs, so that the only issues are the ones a case adds.
  void Populate() const {
    // One entry in each catalog is enough to silence `catalog_not_populated`. The kind "field" and
    // the id "S1" are the ones the fixture's change sets and runs use, so recorded evidence fits
    // these catalogs.
    project_.Write(kImpact,
                   R"({"schemaVersion":"vellora-test-impact-map/v1","resources":[{"kind":"field"}]})");
    project_.Write(kScenarios,
                   R"({"schemaVersion":"vellora-test-scenario-index/v1","scenarios":[{"scenarioId":"S1"}]})");
  }
};

// Empty catalogs are advice, not an error: the status stays "passed" and the exit status 0.
TEST_F(DoctorTest, FreshScaffoldPassesWithOneWarning) {
  Scaffold();
  CliResult r = Doctor();
  ASSERT_EQ(r.status, 0) << r;
  // Compared as text rather than as parsed JSON, which also pins the key order, the null for an
  // empty error list and the final newline.
  EXPECT_EQ(r.out, R"({"status":"passed","projectPath":")" + project_.path() +
                       R"(","readOnly":true,"projectCode":"P-1","errors":null,"warnings":[{"code":)"
                       R"("catalog_not_populated","path":"test-assets/catalog","message":"advisory )"
                       R"(recommendations will report catalog gaps until impact and scenario catalogs are )"
                       R"(populated"}],"summary":{"decisionCount":0,"errorCount":0,"impactEntryCount":0,)"
                       R"("runCount":0,"scenarioCount":0,"warningCount":1}})"
                       "\n");
}

// Having no testing adoption is a normal answer with exit status 0. The second round adds a
// delivery folder for P-1 that holds only 00-governance, and that alone does not count as an
// adoption either.
TEST_F(DoctorTest, NotAdoptedWithoutDeliveryRoot) {
  for (bool with_delivery : {false, true}) {
    if (with_delivery) project_.MakeDir("docs/delivery/P-1/00-governance");
    CliResult r = Doctor();
    ASSERT_EQ(r.status, 0) << r;
    Json report = Json::parse(r.out);
    EXPECT_EQ(report["status"], "not_adopted");
    EXPECT_FALSE(report.contains("projectCode"));
    EXPECT_TRUE(report["errors"].is_null());
    EXPECT_EQ(report["summary"]["warningCount"], 0);
  }
}

// A project folder that is not there is a typo, and the doctor fails on it as the other doctors
// do, rather than calling the project "not adopted"; so does a file where the folder belongs.
TEST_F(DoctorTest, AProjectFolderThatIsNotThereFails) {
  project_.Write("file", "x");
  struct Case {
    std::string typed;
    std::string message;
  };
  // The message names the full path, not the typed one: "./no-such-project" comes back joined to
  // the working directory, with the "./" gone.
  const std::string missing = project_.Path("no-such-project");
  const std::vector<Case> cases = {
      {"./no-such-project", "test-governance doctor cannot read project path " + missing + ": stat " + missing +
                                ": no such file or directory"},
      {"file", "test-governance doctor requires a directory: " + project_.Path("file")},
  };
  for (const Case& c : cases) {
    // The typed path is relative, so the working directory passed here decides which folder is
    // examined.
    CliResult r = RunCli({"doctor", "test-governance", c.typed}, project_.path());
    EXPECT_EQ(r.status, 1) << c.typed << r;
    EXPECT_EQ(Json::parse(r.out)["status"], "failed") << c.typed;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.typed << r;
    // The project-outputs doctor, the other one that looks for an adoption, in the same words.
    CliResult outputs = RunCli({"doctor", "project-outputs", c.typed}, project_.path());
    EXPECT_EQ(outputs.status, 1) << c.typed << outputs;
    EXPECT_EQ(Json::parse(outputs.out)["status"], "failed") << c.typed;
    // Both messages start with the name of their doctor, so swapping that first word gives the
    // other doctor's text. Only the prefix is replaced; the rest, paths included, has to match
    // exactly.
    std::string words = c.message;
    words.replace(0, std::string("test-governance").size(), "project-outputs");
    EXPECT_NE(outputs.err.find(words), std::string::npos) << c.typed << outputs;
  }
}

// Each case starts from a populated project that would pass, breaks it in one area and lists the
// complete errors expected, so an extra issue fails the case just as a missing one does.
TEST_F(DoctorTest, ReportsEachBrokenPart) {
  // `setup` is a std::function and not a plain function pointer because one of the cases captures
  // a string. `errors` is in report order.
  struct Case {
    const char* name;
    std::function<void(const TempProject&)> setup;
    Issues errors;
  };
  const std::string runs = "evidence/testing/runs/";
  const Case cases[] = {
      // The first root by name is examined; a 07-testing-cutover file adopts a root as well.
      {"two roots",
       [](const TempProject& p) { p.Write("docs/delivery/Z/07-testing-cutover", "a file"); },
       {{"multiple_testing_delivery_roots", "docs/delivery"}}},
      {"missing asset",
       [](const TempProject& p) { ::unlink(p.Path("test-assets/schemas/run.schema.json").c_str()); },
       {{"required_asset_missing", "test-assets/schemas/run.schema.json"}}},
      {"impact map schema",
       [](const TempProject& p) {
         // The resource entry is well formed, so the wrong schemaVersion alone accounts for the
         // single issue.
         p.Write(kImpact, R"({"schemaVersion":"x","resources":[{"kind":"field"}]})");
       },
       {{"impact_map_invalid", kImpact}}},
      {"impact entries",
       [](const TempProject& p) {
         // Four entries give three issues: the blank kind counts as missing, "Skip" and
         // "everything" are refused as scopes, and " SMOKE " is accepted. Since blanks and case
         // are forgiven there, "Skip" fails because skip is not a scope that an entry may
         // recommend, though a decision may select it.
         p.Write(kImpact, R"({"schemaVersion":"vellora-test-impact-map/v1","resources":[)"
                          R"({"kind":" "},{"kind":"field","recommendedScope":"Skip"},)"
                          R"({"kind":"field","recommendedScope":"everything"},)"
                          R"({"kind":"field","recommendedScope":" SMOKE "}]})");
       },
       {{"impact_entry_kind_missing", kImpact},
        {"impact_entry_scope_invalid", kImpact},
        {"impact_entry_scope_invalid", kImpact}}},
      {"scenario ids and paths",
       [](const TempProject& p) {
         // A folder is a valid scenario asset, so the first S1 is fine and the second is the
         // duplicate. "-x" is invalid both times and is not also counted as a duplicate. An
         // invalid id does not stop the path check: "nowhere.md" is still reported, under its own
         // path instead of the catalog's.
         p.MakeDir("test-assets/scenarios/s1");
         p.Write(kScenarios, R"({"schemaVersion":"vellora-test-scenario-index/v1","scenarios":[)"
                             R"({"scenarioId":"S1","path":"test-assets/scenarios/s1"},{"scenarioId":"S1"},)"
                             R"({"scenarioId":"-x"},{"scenarioId":"-x","path":"nowhere.md"}]})");
       },
       {{"scenario_id_duplicate", kScenarios},
        {"scenario_id_invalid", kScenarios},
        {"scenario_id_invalid", kScenarios},
        {"scenario_asset_missing", "nowhere.md"}}},
      {"scenario assets outside the project are missing ones",
       [](const TempProject& p) {
         // The two ways out of the project are covered: ".." steps in the path itself, and a path
         // that looks internal but passes through a symbolic link. The target normally exists on a
         // Unix system, so "missing" here comes from its place and not from its absence.
         p.MakeDir("test-assets/scenarios");
         // This ASSERT returns from the lambda only; the case would then still run the doctor,
         // without the link.
         ASSERT_EQ(::symlink("/etc", p.Path("test-assets/scenarios/linked").c_str()), 0);
         p.Write(kScenarios, R"({"schemaVersion":"vellora-test-scenario-index/v1","scenarios":[)"
                             R"({"scenarioId":"S1","path":"../../../../../../../../../../etc/passwd"},)"
                             R"({"scenarioId":"S2","path":"test-assets/scenarios/linked/passwd"}]})");
       },
       {{"scenario_asset_missing", "../../../../../../../../../../etc/passwd"},
        {"scenario_asset_missing", "test-assets/scenarios/linked/passwd"}}},
      {"bad decision folders",
       [](const TempProject& p) {
         // Three folders, two issues. For an invalid folder name only the id is reported, though
         // the content is not JSON either. CS-2 has a good name and a truncated recommendation,
         // which is reported once, with no second issue for its absent human decision. The ".tmp-"
         // folder is passed over without any issue.
         p.Write("evidence/testing/decisions/-bad/recommendation.json", "not read");
         p.Write("evidence/testing/decisions/CS-2/recommendation.json", "{");
         p.MakeDir("evidence/testing/decisions/.tmp-CS-3-abc");
       },
       {{"decision_id_invalid", "evidence/testing/decisions/-bad"},
        {"recommendation_invalid", "evidence/testing/decisions/CS-2/recommendation.json"}}},
      {"bad run folders",
       [runs](const TempProject& p) {
         // Valid JSON of the wrong shape: an array is refused as a manifest, and no contract or
         // decision issue follows for R-1.
         p.Write(runs + "R-1/manifest.json", "[]");
         // This manifest is an object, so it gets as far as the later checks, and they report
         // separately: one issue for the contract and one for a decision path that leads out of
         // the project. Both carry the manifest's path.
         p.Write(
             runs + "R-2/manifest.json",
             R"({"schemaVersion":"vellora-test-run/v1","runId":"R-2","changeSetId":"CS-1","status":"Passed",)"
             R"("decisionPath":"../outside/human-decision.json"})");
         p.MakeDir(runs + ".tmp-R-3-xyz");
       },
       {{"run_manifest_invalid", "evidence/testing/runs/R-1/manifest.json"},
        {"run_contract_invalid", "evidence/testing/runs/R-2/manifest.json"},
        {"run_decision_missing", "evidence/testing/runs/R-2/manifest.json"}}},
      {"sensitive files",
       [](const TempProject& p) {
         // Four of the six names are forbidden. The match ignores case ("server.KEY"), while
         // "credential.txt" in the singular and "x.env" are allowed. The issues come back sorted
         // by name, not in the order of writing.
         for (const char* name :
              {"server.KEY", ".env", "db.pem", "my-credentials.txt", "credential.txt", "x.env"}) {
           p.Write(std::string("test-assets/fixtures/") + name, "x");
         }
         // The closing brace is missing on purpose: a file that does not parse yields no
         // sensitive-value issue, even with a password in its text.
         p.Write("test-assets/broken.json", R"({"password":"x")");
         // Three values count: the empty object under "Private-Key", "p" inside the list and "q"
         // in the nested object. The blank access_token and the null token do not. Each value
         // gives its own issue, so the same path appears three times, and ".JSON" is matched in
         // spite of its capitals.
         p.Write(
             "evidence/testing/a.JSON",
             R"({"access_token":" ","Private-Key":{},"list":[{"password":"p","token":null}],"x":{"password":"q"}})");
       },
       {{"sensitive_file_forbidden", "test-assets/fixtures/.env"},
        {"sensitive_file_forbidden", "test-assets/fixtures/db.pem"},
        {"sensitive_file_forbidden", "test-assets/fixtures/my-credentials.txt"},
        {"sensitive_file_forbidden", "test-assets/fixtures/server.KEY"},
        {"sensitive_json_value_forbidden", "evidence/testing/a.JSON"},
        {"sensitive_json_value_forbidden", "evidence/testing/a.JSON"},
        {"sensitive_json_value_forbidden", "evidence/testing/a.JSON"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new project for each case, in place of the fixture's, keeps one case's defect out of the
    // next one's error list.
    TempProject project;
    ASSERT_EQ(RunCli({"init", "test-governance", project.path(), "P-1"}).status, 0);
    project.Write(kImpact,
                  R"({"schemaVersion":"vellora-test-impact-map/v1","resources":[{"kind":"field"}]})");
    project.Write(kScenarios,
                  R"({"schemaVersion":"vellora-test-scenario-index/v1","scenarios":[{"scenarioId":"S1"}]})");
    // Runs after the catalogs are written, because several cases replace one of them.
    c.setup(project);
    CliResult r = RunCli({"doctor", "test-governance", project.path()});
    EXPECT_EQ(r.status, 1) << r;
    Json report = Json::parse(r.out);
    EXPECT_EQ(report["status"], "failed");
    EXPECT_EQ(Codes(report["errors"]), c.errors);
    EXPECT_EQ(report["summary"]["errorCount"], c.errors.size());
    // The error text repeats the count; two expected issues, for example, need "found 2 error(s)".
    EXPECT_NE(r.err.find("test-governance doctor found " + std::to_string(c.errors.size()) + " error(s)"),
              std::string::npos)
        << r;
  }
}

TEST_F(DoctorTest, SensitiveMessagesNameTheKeyAsWritten) {
  Scaffold();
  Populate();
  // The keys are found whatever their spelling or depth, yet the message quotes the key itself as
  // written: "Private-Key" keeps its capitals, and the nested one is plain "password" without the
  // way to it.
  project_.Write("evidence/testing/a.json", R"({"Private-Key":{},"b":[{"password":"p"}]})");
  CliResult r = Doctor();
  Json errors = Json::parse(r.out)["errors"];
  ASSERT_EQ(errors.size(), 2u) << r;
  EXPECT_EQ(errors[0]["message"], "non-empty sensitive field is forbidden: Private-Key");
  EXPECT_EQ(errors[1]["message"], "non-empty sensitive field is forbidden: password");
}

TEST_F(DoctorTest, RecordedDecisionsAndRunsPass) {
  Scaffold();
  Populate();
  // Must precede the record: a run is only accepted for a change set with a valid decision, and
  // Run() names CS-1 by default.
  Decided("CS-1", "smoke");
  ASSERT_EQ(Testing("record", Run().dump()).status, 0);
  CliResult r = Doctor();
  ASSERT_EQ(r.status, 0) << r;
  Json report = Json::parse(r.out);
  EXPECT_EQ(report["summary"]["decisionCount"], 1);
  EXPECT_EQ(report["summary"]["runCount"], 1);
  EXPECT_TRUE(report["warnings"].is_null());

  // A decision that no longer matches its recommendation, and a run pointing out of the project
  // at a decision that would otherwise be valid.
  const std::string decision = "evidence/testing/decisions/CS-1/human-decision.json";
  // The copy outside the project is written before the hash is changed, so it stays a valid
  // decision. The run is therefore refused because of where its decision lies, not because of what
  // it says.
  Json stored = Json::parse(project_.Read(decision));
  TempDir outside;
  outside.Write("human-decision.json", stored.dump());
  stored["recommendationHash"] = "0";
  project_.Write(decision, stored.dump());
  const std::string manifest = "evidence/testing/runs/RUN-1/manifest.json";
  Json run = Json::parse(project_.Read(manifest));
  // Two ways of pointing outside: an absolute path and a relative one that climbs. The changed
  // decision stays in place for both rounds, so its mismatch is expected each time.
  for (const std::string& path : {outside.Path("human-decision.json"), std::string("../") + "x.json"}) {
    run["decisionPath"] = path;
    project_.Write(manifest, run.dump());
    r = Doctor();
    EXPECT_EQ(Codes(Json::parse(r.out)["errors"]),
              (Issues{{"decision_recommendation_mismatch", decision}, {"run_decision_missing", manifest}}))
        << r;
  }
}

// The doctor's walks over the evidence tree skip or report a file that cannot be read, and nothing
// else: a fault (a library's exception, out of memory, a logic error) while a walk reads a file
// reaches the one error report instead of passing for a skipped file. The walks' readers are
// typed (a JSON file of the wrong shape is an issue of the report, never a library's exception),
// so no file on disk raises such a fault: the read itself is made to raise it.
TEST_F(DoctorTest, FaultsInTheTreeWalksAreReportedNotSkipped) {
  Scaffold();
  Populate();
  Decided("CS-1", "smoke");
  ASSERT_EQ(Testing("record", Run().dump()).status, 0);
  // One file for each walk: the sensitive-value walk reads this one, the run walk the manifest and
  // the decision walk the decision. The password planted here also shows, by its issue, that the
  // last walk was still reached after an earlier file was refused.
  const std::string secret = "evidence/testing/a.json";
  const std::string manifest = "evidence/testing/runs/RUN-1/manifest.json";
  const std::string decision = "evidence/testing/decisions/CS-1/human-decision.json";
  project_.Write(secret, R"({"password":"p"})");

  using Fault = std::function<void(const std::string& path)>;
  // The one fault that stands for an unreadable file; the other three stand for errors in the
  // program and must not be absorbed by a walk.
  const Fault refused = [](const std::string& path) { throw base::PathError("open", path, EACCES); };
  // Asking a JSON number for a string makes the library throw its own type error; the cast marks
  // the result as unused on purpose.
  const Fault type_error = [](const std::string&) { (void)Json(1).get<std::string>(); };
  const Fault no_memory = [](const std::string&) { throw std::bad_alloc(); };
  const Fault logic_error = [](const std::string&) { throw std::logic_error("a fault in the walk"); };
  // The library's text is replaced by a fixed sentence, whereas the message of a logic error is
  // passed on as it is.
  const std::string type_report = Routed("a value could not be read or written as JSON");
  // `err` selects the branch: when it is set, no report is expected and `errors` is not looked at.
  struct Case {
    const char* name;
    std::string file;  // "": no fault
    Fault fault;
    Issues errors;    // the report's, when there is one
    std::string err;  // the error report, when the fault reaches it
  };
  // The refused decision shows how one unreadable file spreads: the decision is invalid, and the
  // run that points to it loses its decision as well. A refused file in the sensitive-value walk
  // is just skipped, which leaves no errors and a passing report.
  const Case cases[] = {
      {"no fault", "", nullptr, {{"sensitive_json_value_forbidden", secret}}, ""},
      {"refused file in the sensitive-value walk", secret, refused, {}, ""},
      {"refused run manifest",
       manifest,
       refused,
       {{"run_manifest_invalid", manifest}, {"sensitive_json_value_forbidden", secret}},
       ""},
      {"refused decision",
       decision,
       refused,
       {{"decision_invalid", decision},
        {"run_decision_missing", manifest},
        {"sensitive_json_value_forbidden", secret}},
       ""},
      {"JSON type error in the sensitive-value walk", secret, type_error, {}, type_report},
      {"out of memory in the sensitive-value walk", secret, no_memory, {}, Routed("out of memory")},
      {"logic error in the sensitive-value walk", secret, logic_error, {}, Routed("a fault in the walk")},
      {"JSON type error in the run walk", manifest, type_error, {}, type_report},
      {"JSON type error in the decision walk", decision, type_error, {}, type_report},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Lives for one round of the loop, so a fault cannot leak into the next case. The path is
    // compared in full, since the hook sees other files read by the doctor too. The "no fault"
    // case has an empty std::function, and calling that would throw, so the file name is tested
    // first.
    base::ScopedReadFileHookForTesting hook([&](const std::string& path) {
      if (!c.file.empty() && path == project_.Path(c.file)) c.fault(path);
    });
    CliResult r = Doctor();
    // A fault leaves standard output completely empty, not with half a report. The loop moves on
    // here because there is no JSON to parse.
    if (!c.err.empty()) {
      EXPECT_EQ(r.status, 1) << r;
      EXPECT_EQ(r.out, "") << r;
      EXPECT_EQ(r.err, c.err) << r;
      continue;
    }
    EXPECT_EQ(r.status, c.errors.empty() ? 0 : 1) << r;
    Json report = Json::parse(r.out);
    EXPECT_EQ(report["status"], c.errors.empty() ? "passed" : "failed");
    EXPECT_EQ(Codes(report["errors"]), c.errors);
  }
}

}  // namespace
}  // namespace vellora::test
