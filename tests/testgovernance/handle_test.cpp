/*
 * Checks how command words reach the testing actions: which words are required, how the JSON
 * argument may be given, and which project folder is meant. Most tests go through RunCli and see
 * the printed error, while two call testgovernance::Handle directly with their own streams to see
 * the exception and the raw output. Advise feeds decide in the later tests, because a decision
 * request carries the whole recommendation.
 */
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "fixture.h"
#include "testgovernance/testgovernance.h"

namespace vellora::test {
namespace {

using Json = nlohmann::json;

class HandleTest : public TestGovernanceTest {};

// The number of words and their content fail in different ways. An absent argument or a blank
// project without one gives the usage line, while an argument that is present but empty gets as
// far as the body check and is named there.
TEST_F(HandleTest, MissingArgumentsGiveTheUsageLine) {
  struct Case {
    std::vector<std::string> words;
    std::string error;
  };
  // JSON null and an array are both refused, but with different messages. A missing "@" file is
  // named as typed, not by its full path.
  const std::vector<Case> cases = {
      {{"advise", "testing", "."}, "vellora advise testing <projectPath> <@change.json|json>"},
      {{"decide", "testing"}, "vellora decide testing <projectPath> <@decision.json|json>"},
      {{"record", "testing", ""}, "vellora record testing <projectPath> <@run.json|json>"},
      {{"advise", "testing", ".", ""}, "testing change: encodedBodyJson is required"},
      {{"record", "testing", ".", "null"}, "testing run: request body must be a JSON object"},
      {{"decide", "testing", ".", "[1]"},
       "testing decision: encodedBodyJson is not valid JSON: expected a JSON object, found an array"},
      {{"advise", "testing", ".", "@missing.json"}, "open missing.json: no such file or directory"},
  };
  for (const Case& c : cases) {
    CliResult r = RunCli(c.words, project_.path());
    EXPECT_EQ(r.status, 1) << c.words[0];
    EXPECT_EQ(r.out, "") << c.words[0];
    // The word count is added to the failure text because the same verb appears in several cases.
    EXPECT_EQ(r.err, Routed(c.error)) << c.words[0] << " " << c.words.size();
  }
}

TEST_F(HandleTest, UnknownActionsAreRefused) {
  std::ostringstream out, err;
  const auto inv = cli::Invocation::From({"verify", "testing", ".", "{}"}, out, err, project_.path());
  try {
    // Called directly, the handler throws instead of printing, so the bare message is checked
    // without the help line around it.
    testgovernance::Handle(inv);
    ADD_FAILURE() << "no error";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "unsupported testing governance action verify");
  }
  EXPECT_EQ(out.str(), "");
}

TEST_F(HandleTest, TheScaffoldAndTheDoctorAreServedByTheSameHandler) {
  std::ostringstream out, err;
  // Comes first so that the doctor below finds an adopted project.
  const auto init = cli::Invocation::From({"init", "test-governance", ".", "P1"}, out, err, project_.path());
  testgovernance::Handle(init);
  EXPECT_EQ(Json::parse(out.str())["projectCode"], "P1") << out.str();
  std::ostringstream doctor_out;
  const auto doctor =
      cli::Invocation::From({"doctor", "test-governance", "."}, doctor_out, err, project_.path());
  // The doctor may return or throw here; either is accepted as long as the action is known. Its
  // output has a stream of its own, so what init printed cannot satisfy the last check.
  try {
    testgovernance::Handle(doctor);
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()).find("unsupported"), std::string::npos) << e.what();
  }
  EXPECT_NE(doctor_out.str(), "");
}

TEST_F(HandleTest, ArgumentFromAFileOrPercentEncodedTextAndProjectFromTheWorkingDirectory) {
  const std::string change = Change({{{"kind", "view"}}}).dump();
  project_.Write("in/change.json", change);
  // "@file" is read from the working directory, the relative project is joined to it, and
  // words after the argument are ignored.
  project_.MakeDir("proj");
  CliResult from_file =
      RunCli({"advise", "testing", "proj", "@in/change.json", "extra", "words"}, project_.path());
  ASSERT_EQ(from_file.status, 0) << from_file;
  // The decoded text is the same change set as in the file, with its keys in another order, and
  // the blank project means the working directory. The outputs must still be identical, so neither
  // key order nor project folder affects a recommendation.
  CliResult encoded = RunCli({"advise", "testing", "",
                              "%7B%22schemaVersion%22%3A%22vellora-test-change%2Fv1%22%2C"
                              "%22changeSetId%22%3A%22CS-1%22%2C%22phase%22%3A%22sit%22%2C"
                              "%22resources%22%3A%5B%7B%22kind%22%3A%22view%22%7D%5D%7D"},
                             project_.path());
  ASSERT_EQ(encoded.status, 0) << encoded;
  EXPECT_EQ(from_file.out, encoded.out);

  // The project path decides where the decision goes.
  Json decision = DecisionFor(Json::parse(from_file.out));
  CliResult decided = RunCli({"decide", "testing", "proj", decision.dump()}, project_.path());
  ASSERT_EQ(decided.status, 0) << decided;
  // The relative "proj" is reported as a full path.
  EXPECT_EQ(Json::parse(decided.out)["projectPath"], project_.Path("proj"));
  EXPECT_TRUE(project_.Exists("proj/evidence/testing/decisions/CS-1/human-decision.json"));
}

TEST_F(HandleTest, IdsWithSurroundingBlanksAreKeptAsGiven) {
  // The blanks survive the whole way: from the change set into the recommendation, through the
  // decision request and into the folder name. Trimming at any one step would make the stored path
  // differ from the id.
  Json rec = Advise(Change({{{"kind", "view"}}}, "sit", " CS-7 "));
  EXPECT_EQ(rec["changeSetId"], " CS-7 ");
  CliResult r = Testing("decide", DecisionFor(rec).dump());
  ASSERT_EQ(r.status, 0) << r;
  EXPECT_EQ(Json::parse(r.out)["decisionPath"], "evidence/testing/decisions/ CS-7 /human-decision.json");
}

}  // namespace
}  // namespace vellora::test
