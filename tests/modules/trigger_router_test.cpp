#include "modules/trigger_router.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "highcode_fixture.h"

namespace vellora::test {
namespace {

using modules::triggerTarget;

TEST(TriggerRouterTest, LooksLikeTriggerSpec) {
  struct Case {
    const char* arg;
    bool want;
  };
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
    EXPECT_EQ(modules::looksLikeTriggerSpec(c.arg), c.want);
  }
}

TEST(TriggerRouterTest, RoutesEachVerb) {
  const std::string cwd = "/srv/p";
  struct Case {
    const char* name;
    std::string verb;
    std::vector<std::string> args;
    triggerTarget target;
    std::vector<std::string> passed;
  };
  const Case cases[] = {
      {"get", "get", {"P", "x"}, triggerTarget::kList, {"P", "x"}},
      {"pull", "pull", {"P", "x"}, triggerTarget::kDetail, {"P", "x"}},
      {"detail", "detail", {"P"}, triggerTarget::kDetail, {"P"}},
      {"pullList", "pullList", {}, triggerTarget::kDetail, {}},
      {"delete", "delete", {"P", "1"}, triggerTarget::kDelete, {"P", "1"}},
      {"save", "save", {"P", "{}"}, triggerTarget::kSaveSpec, {"P", "{}"}},
      {"update", "update", {"P", "@s.json"}, triggerTarget::kSaveSpec, {"P", "@s.json"}},
      {"publish", "publish", {"Account/onSave", "P"}, triggerTarget::kPublish, {"Account/onSave", "P"}},
      {"create with only a spec", "create", {" {\"a\":1}"}, triggerTarget::kSaveSpec, {cwd, " {\"a\":1}"}},
      {"create with a project and a spec",
       "create",
       {"P", "@s.json", "x"},
       triggerTarget::kSaveSpec,
       {"P", "@s.json", "x"}},
      {"create with a name",
       "create",
       {"Account/onSave"},
       triggerTarget::kCreateResource,
       {"Account/onSave"}},
      {"create with a name and a project",
       "create",
       {"onSave", "P"},
       triggerTarget::kCreateResource,
       {"onSave", "P"}},
      {"create with nothing", "create", {}, triggerTarget::kCreateResource, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    modules::triggerRoute got = modules::routeTrigger(c.verb, c.args, cwd);
    EXPECT_EQ(got.target, c.target);
    EXPECT_EQ(got.args, c.passed);
  }
}

class TriggerCommandTest : public HighcodeTest {};

// The trigger commands themselves are not part of this build: every verb is refused, never
// reported as done, and nothing is sent or written.
TEST_F(TriggerCommandTest, RefusesWhatIsNotBuilt) {
  struct Case {
    std::vector<std::string> words;
    std::string error;
  };
  const Case cases[] = {
      {{"get", "trigger", project_.path()}, "vellora get trigger is not built in this version"},
      {{"create", "triggers", "Account/onSave"}, "vellora create triggers is not built in this version"},
      {{"frob", "trigger"}, "unsupported trigger action: frob"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    ExpectRefused(c.words, c.error);
  }
  EXPECT_EQ(fake_.request_count(), 0u);
  EXPECT_FALSE(project_.Exists("backend"));
}

}  // namespace
}  // namespace vellora::test
