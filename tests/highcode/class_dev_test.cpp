/*
 * Runs the class commands in-process and also calls the functions beneath them directly: the
 * option parser, the publish gates and the choice of publish gateway. The fixture points
 * environment variables at a working compiler bundle and JDK, so a test starts ready to compile
 * and then removes or overrides what it is about. For commands, the report is read from standard
 * output and the outcome from standard error. The table rows share one process environment and one
 * project, so what a row sets or writes must be undone or overwritten before the next.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/files.h"
#include "class_dev_fixture.h"
#include "highcode/classdev/workflow.h"
#include "jsonx/jsonx.h"
#include "jsonx/writer.h"
#include "support/golden.h"

namespace vellora::test {
namespace {

using nlohmann::json;

constexpr const char* kClassDevGatewayMissing =
    "compiler is ready, but target Vellora gateway or publish authentication is not configured";

// Adds what the report tests need to the shared fixture: a way to drop the configuration file and
// the digest that varies with the bundle's manifest.
class ClassDevCommandTest : public ClassDevTest {
 protected:
  // The result of the removal is ignored, so a file that is already gone does no harm.
  void RemoveConfig() const { std::remove(project_.ConfigPath().c_str()); }

  std::string ManifestDigest() const {
    return highcode::SourceDigest(base::ReadFile(Bundle() + "/manifest.json"));
  }
};

// doctor and prepare: the report, then the outcome; the environment variables complete the
// publish gates.
TEST_F(ClassDevCommandTest, DoctorStatuses) {
  // Without the file neither gateway nor login is configured, which leaves the compiler as the one
  // thing that is ready.
  RemoveConfig();
  // Both verbs are held to the same golden file, so their reports may not differ.
  for (const char* verb : {"doctor", "prepare"}) {
    SCOPED_TRACE(verb);
    CliResult r = Run({verb, "classes", project_.path()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, Routed(kClassDevGatewayMissing));
    std::string out = Placeheld(r.out);
    // A report without the digest makes find return npos, and replace then throws, which fails the
    // test. Only the first occurrence is replaced.
    out.replace(out.find(ManifestDigest()), ManifestDigest().size(), "<digest>");
    ExpectGolden(out, "tests/highcode/testdata/classdev/doctor_compile_ready.json");
  }
  EXPECT_EQ(project_.Names(), (std::vector<std::string>{"backend"})) << "prepare creates nothing";

  // The configuration file is still absent here, so these two variables alone must open both
  // publish gates. The blanks around the URL must not matter.
  dev_env_.Set("VELLORA_CLASS_PUBLISH_URL", " https://gw.example ");
  env_.Set("VELLORA_ACCESS_TOKEN", "T");
  CliResult r = Run({"doctor", "classes"});
  EXPECT_EQ(r.status, 0) << r;
  json report = jsonx::Parse(r.out);
  EXPECT_EQ(report["status"], "publish_ready");
  EXPECT_EQ(report["gates"]["publishReady"], true);

  // Nothing to compile with: blocked, whatever the publish settings.
  dev_env_.Unset("VELLORA_CLASS_COMPILER_HOME");
  // The publish variables from above stay set, so the missing compiler is the only thing left that
  // can block.
  r = Run({"doctor", "classes", "--java-home", Jdk21()});
  EXPECT_EQ(r.status, 1);
  report = jsonx::Parse(r.out);
  EXPECT_EQ(report["status"], "blocked");
  EXPECT_EQ(report["gates"]["compilerReady"], false);
  EXPECT_EQ(r.err,
            Routed("standalone Vellora class compiler is not ready: packaged class compiler bundle "
                   "(assets/class-compiler); compiler WEB-INF/classes root; bundled WEB-INF/lib/vleg.jar"));

  // With the installed JDK 17 the version is named.
  r = Run({"doctor", "classes", "--compiler-home=" + Bundle(), "--java-home", InstalledJdkHome()});
  EXPECT_EQ(r.status, 1);
  report = jsonx::Parse(r.out);
  // rfind with position 0 tests for a prefix; the rest of the message depends on which JDK 17 is
  // installed.
  EXPECT_EQ(report["environment"]["missing"][0].get<std::string>().rfind(
                "JDK 21 required; discovered openjdk version \"17", 0),
            0u)
      << r.out;
}

// test classes prints nothing; option errors print nothing either.
TEST_F(ClassDevCommandTest, RefusalsPrintNothing) {
  struct Case {
    std::vector<std::string> words;
    std::string error;
  };
  // A doctor call takes one positional project, so the second is refused and named without its
  // trailing blank. In the last row, Foo after --project P does not count as the class name.
  const Case cases[] = {
      {{"test", "classes"},
       "test classes is not part of the standalone compiler/publisher; it would introduce a main-svc runtime "
       "dependency"},
      {{"doctor", "classes", ".", "second "}, "unknown classes option: second"},
      {{"prepare", "classes", "--java-home"}, "unknown classes option: --java-home"},
      {{"validate", "classes"}, "class name is required"},
      {{"validate", "classes", "--project", "P", "Foo"}, "class name is required"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    CliResult r = Run(Words(c.words));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, Routed(c.error));
  }
}

// The option words, the project path and the homes filled from the project's classDev.
TEST_F(ClassDevCommandTest, OptionParsing) {
  // The fixture has set both home variables to the shared tools, yet the rows expect these project
  // values: the parser does not read the homes from the environment.
  Configure(Env({{"classDev", {{"compilerHome", " /from/project "}, {"javaHome", "/jdk/project"}}}}));
  const std::string cwd = project_.path();
  const std::string other = project_.MakeDir("other");
  struct Case {
    const char* name;
    std::vector<std::string> words;
    bool named;
    // Rows fill this by position: project path, compiler home, Java home, evidence, working
    // directory, project as typed.
    highcode::ClassDevOptions want;
  };
  // Homes come from the chosen project, so "other", which has no classDev, leaves them empty.
  // Option words are trimmed before matching: " --compiler-home=/x " gives "/x", while a value in
  // its own word, " /c ", keeps its blanks.
  const Case cases[] = {
      {"defaults from the project", {}, false, {cwd, "/from/project", "/jdk/project", "", cwd, cwd}},
      {"values untrimmed after a separate option",
       {" --compiler-home ", " /c ", "--validation-evidence", "ev.json"},
       false,
       {cwd, " /c ", "/jdk/project", "ev.json", cwd, cwd}},
      {"empty joined value is filled",
       {"--java-home=", " --compiler-home=/x "},
       false,
       {cwd, "/x", "/jdk/project", "", cwd, cwd}},
      {"relative project", {"other"}, false, {other, "", "", "", cwd, "other"}},
      {"project option", {"--project=other"}, false, {other, "", "", "", cwd, "other"}},
      {"named: the last positional wins", {"a", "other"}, true, {other, "", "", "", cwd, "other"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    highcode::ClassDevOptions got = highcode::ParseClassDevOptions(c.words, cwd, c.named, cwd);
    EXPECT_EQ(got.projectPath, c.want.projectPath);
    EXPECT_EQ(got.compilerHome, c.want.compilerHome);
    EXPECT_EQ(got.javaHome, c.want.javaHome);
    EXPECT_EQ(got.validationEvidence, c.want.validationEvidence);
    EXPECT_EQ(got.workingDir, c.want.workingDir);
    EXPECT_EQ(got.projectTyped, c.want.projectTyped);
  }
  const std::vector<std::pair<std::vector<std::string>, std::string>> refused = {
      {{"--project", "other", "x"}, "unknown classes option: x"},
      {{"--x"}, "unknown classes option: --x"},
      {{"--validation-evidence"}, "unknown classes option: --validation-evidence"},
  };
  for (const auto& [words, error] : refused) {
    try {
      highcode::ParseClassDevOptions(words, cwd, false, cwd);
      // Reached only if the parser accepted the words; without it a missing refusal would pass
      // unnoticed.
      ADD_FAILURE() << error;
    } catch (const Error& e) {
      EXPECT_EQ(e.what(), error);
    }
  }
  // The name may be typed as a path, of which the last part counts; the word after it is the
  // project.
  highcode::NamedClassDevOptions named =
      highcode::ParseNamedClassDevOptions({"backend/classes/Foo", "other"}, cwd, cwd);
  EXPECT_EQ(named.name, "Foo");
  EXPECT_EQ(named.options.projectPath, other);
}

// The gates read the configuration file as written; the environment variables override.
TEST_F(ClassDevCommandTest, WorkflowGates) {
  struct Case {
    const char* name;
    std::string config;  // "" for no configuration file
    bool gateway;
    bool auth;
  };
  const Case cases[] = {
      {"no configuration", "", false, false},
      {"complete environment", jsonx::MarshalIndent(json{{"use", "dev"}, {"dev", Env()}}), true, true},
      {"VelloraDev of any content", R"({"use":"dev","dev":{"VelloraDev":{}}})", true, true},
      {"login without orgId",
       R"({"use":"dev","dev":{"username":"u","safetyMark":"s","clientId":"c","openSecretKey":"o"}})", false,
       false},
      {"null counts as set", R"({"use":"dev","dev":{"apiSvc":null,"accessToken":null}})", true, true},
      {"blank is not set", R"({"use":"dev","dev":{"baseUrl":"  ","accessToken":""}})", false, false},
      {"use names no object", R"({"use":"dev","dev":"x","accessToken":"t"})", false, false},
  };
  // Marked ready by hand, so the gates depend on the configuration alone and no compiler is looked
  // up.
  highcode::ClassDevEnvironment ready;
  ready.Ready = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.config.empty()) {
      std::remove(project_.ConfigPath().c_str());
    } else {
      project_.WriteConfig(c.config);
    }
    highcode::ClassDevOptions options{project_.path(), "", "", "", project_.path(), project_.path()};
    highcode::ClassWorkflowGates gates = highcode::DiscoverClassWorkflowGates(options, ready);
    EXPECT_EQ(gates.TargetGatewayConfigured, c.gateway);
    EXPECT_EQ(gates.PublishAuthConfigured, c.auth);
    EXPECT_EQ(gates.PublishReady, c.gateway && c.auth);
    // A default environment is not ready, which must hold PublishReady back even when gateway and
    // login are both set.
    EXPECT_FALSE(highcode::DiscoverClassWorkflowGates(options, highcode::ClassDevEnvironment{}).PublishReady);

    // Declared last in the loop body so that the checks above see the file alone, and scoped to it
    // so that the next row starts without these variables. The value "x" suffices because the gate
    // asks whether a URL is set, not whether it is well formed.
    EnvGuard vars{{"VELLORA_CLASS_PUBLISH_URL", "x"}, {"VELLORA_ACCESS_TOKEN", "t"}};
    EXPECT_TRUE(highcode::DiscoverClassWorkflowGates(options, ready).PublishReady);
  }
}

// The class publish gateway of a resolved configuration.
TEST_F(ClassDevCommandTest, PublishGateway) {
  struct Case {
    const char* name;
    json cfg;
    std::string env;  // VELLORA_CLASS_PUBLISH_URL
    std::string want;
    std::string error;
  };
  const Case cases[] = {
      {"base without a path",
       {{"baseUrl", "https://h.example"}},
       "",
       "https://h.example/vldomaingateway/setup",
       ""},
      {"api service gateway",
       {{"baseUrl", "nohost"}, {"apiSvc", "https://h/vldomaingateway/apisvc/"}},
       "",
       "https://h/vldomaingateway/setup",
       ""},
      {"query and fragment dropped",
       {{"baseUrl", "https://h/x?q=1#f"}},
       "",
       "https://h/x/vldomaingateway/setup",
       ""},
      {"gateway root",
       {{"baseUrl", "http://h:8080/vldomaingateway//"}},
       "",
       "http://h:8080/vldomaingateway/setup",
       ""},
      {"api service", {{"apiSvc", "https://h/p/apisvc"}}, "", "https://h/p/setup", ""},
      {"setup path kept", {{"baseUrl", "https://h/a/setup"}}, "", "https://h/a/setup", ""},
      {"setup service unchanged",
       {{"setupSvc", " https://s/any/path/ "}, {"baseUrl", "https://h"}},
       "",
       "https://s/any/path",
       ""},
      {"publish URL first",
       {{"classPublishUrl", "https://c/gw"}, {"setupSvc", "https://s"}},
       "",
       "https://c/gw",
       ""},
      {"environment first", {{"classPublishUrl", "https://c/gw"}}, " https://e/gw/ ", "https://e/gw", ""},
      {"null publish URL passed over",
       {{"classPublishUrl", nullptr}, {"setupSvc", "https://s"}},
       "",
       "https://s",
       ""},
      {"ftp refused, base not tried",
       {{"classPublishUrl", " ftp://c/gw "}, {"baseUrl", "https://h"}},
       "",
       "",
       "invalid Vellora class publish gateway URL: ftp://c/gw"},
      {"nothing",
       {{"apiSvc", "/relative"}},
       "",
       "",
       "target Vellora class publish gateway is missing; configure VelloraDev/baseUrl or classPublishUrl"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Lives for one row, so the URL set for "environment first" cannot override the rows after it.
    EnvGuard var;
    if (!c.env.empty()) var.Set("VELLORA_CLASS_PUBLISH_URL", c.env);
    try {
      EXPECT_EQ(highcode::ClassPublishBaseURL(config::Config(c.cfg)), c.want);
      // Fails a row that expected an error but got a URL; an unexpected error fails in the
      // handler, where it is compared with "".
      EXPECT_EQ(c.error, "");
    } catch (const Error& e) {
      EXPECT_EQ(e.what(), c.error);
    }
  }
  // The scheme is lowercased but the host keeps its case, and every end slash goes.
  EXPECT_EQ(highcode::ValidateClassPublishURL(" HTTPS://H/x// "), "https://H/x");
}

}  // namespace
}  // namespace vellora::test
