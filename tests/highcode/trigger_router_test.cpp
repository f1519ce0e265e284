/*
 * Checks where a trigger command is sent. Two tests call the routing functions directly, without a
 * project or service: one decides whether a word is a spec, the other maps a verb and its
 * arguments to a target and the arguments handed on. For create the first decision drives the
 * second, since a spec leads to a save and a name to a scaffold. The last test runs the whole
 * command line for an unknown verb and for meridane projects.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture.h"
#include "highcode/triggers/router.h"

namespace vellora::test {
namespace {

using highcode::TriggerTarget;

TEST(TriggerRouterTest, LooksLikeTriggerSpec) {
  struct Case {
    const char* arg;
    bool want;
  };
  // Only the start of the word counts, after leading blanks: an opening brace, its percent-encoded
  // form in either letter case, or "@" for a file. So "x%7B" and the cut-off "%7" are no specs,
  // and neither is a JSON array.
  const Case cases[] = {
      {"{\"name\":\"x\"}", true},
      {"  {", true},
      {"%7B%22a%22%7D", true},
      {"%7b", true},
      {"@spec.json", true},
      {" @x", true},
      {"Account/onSave", false},
      {"[1]", false},
      {"x%7B", false},
      {"", false},
      {"%7", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    EXPECT_EQ(highcode::LooksLikeTriggerSpec(c.arg), c.want);
  }
}

TEST(TriggerRouterTest, RoutesEachVerb) {
  const std::string cwd = "/srv/p";
  struct Case {
    const char* name;
    std::string verb;
    std::vector<std::string> args;
    TriggerTarget target;
    std::vector<std::string> passed;
  };
  // The arguments go through untouched, blanks and surplus words included, with one exception:
  // create with nothing but a spec gets the working directory put in front, so the save target
  // finds a project first, as it does for save and update. Argument counts are not judged here,
  // which is why empty lists still get a route. Note that pullList goes to the detail target and
  // get to the list.
  const Case cases[] = {
      {"get", "get", {"P", "x"}, TriggerTarget::kList, {"P", "x"}},
      {"pull", "pull", {"P", "x"}, TriggerTarget::kDetail, {"P", "x"}},
      {"detail", "detail", {"P"}, TriggerTarget::kDetail, {"P"}},
      {"pullList", "pullList", {}, TriggerTarget::kDetail, {}},
      {"delete", "delete", {"P", "1"}, TriggerTarget::kDelete, {"P", "1"}},
      {"save", "save", {"P", "{}"}, TriggerTarget::kSaveSpec, {"P", "{}"}},
      {"update", "update", {"P", "@s.json"}, TriggerTarget::kSaveSpec, {"P", "@s.json"}},
      {"publish", "publish", {"Account/onSave", "P"}, TriggerTarget::kPublish, {"Account/onSave", "P"}},
      {"create with only a spec", "create", {" {\"a\":1}"}, TriggerTarget::kSaveSpec, {cwd, " {\"a\":1}"}},
      {"create with a project and a spec",
       "create",
       {"P", "@s.json", "x"},
       TriggerTarget::kSaveSpec,
       {"P", "@s.json", "x"}},
      {"create with a name",
       "create",
       {"Account/onSave"},
       TriggerTarget::kCreateResource,
       {"Account/onSave"}},
      {"create with a name and a project",
       "create",
       {"onSave", "P"},
       TriggerTarget::kCreateResource,
       {"onSave", "P"}},
      {"create with nothing", "create", {}, TriggerTarget::kCreateResource, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    highcode::TriggerRoute got = highcode::RouteTrigger(c.verb, c.args, cwd);
    EXPECT_EQ(got.target, c.target);
    EXPECT_EQ(got.args, c.passed);
  }
}

// Needs a suite name of its own, because GoogleTest does not allow TEST and TEST_F to share one.
class TriggerCommandTest : public HighcodeTest {};

// An unknown verb is refused; a meridane project goes to the main application (here it fails at
// its login, having no credentials) and never falls through to the setup service.
TEST_F(TriggerCommandTest, RefusesUnknownVerbsAndUnservedMeridane) {
  ExpectRefused({"frob", "trigger"}, "unsupported trigger action: frob");
  // With the main application's address on the fake server too, the zero count below covers both
  // services.
  Configure(Env({{"platformMode", "meridane"}, {"mainAppUrl", fake_.url()}}));
  ExpectRefused({"get", "trigger", "P"}, "meridane login requires auth.username and auth.password");
  ExpectRefused({"pullList", "triggers", "P", "x"},
                "meridane login requires auth.username and auth.password");
  EXPECT_EQ(fake_.request_count(), 0u);
}

}  // namespace
}  // namespace vellora::test
