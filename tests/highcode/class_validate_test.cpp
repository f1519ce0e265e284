/*
 * Checks class validation at two levels. The first three tests call the text checks and the javac
 * output parser directly with literal input, so they need no project or JDK. The ClassValidateTest
 * cases run the `validate classes` command on the fixture's project and compare exit status,
 * standard error and the JSON report, which is expected on standard output for a failure too.
 * JdkVariant supplies fake JDK homes that make single JDK steps fail, and ExpectNoTemporaryFolder
 * checks that tmp_ is empty after a run, passed or failed.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "class_dev_fixture.h"
#include "highcode/classdev/validate.h"
#include "highcode/code_resource_files.h"
#include "jsonx/jsonx.h"
#include "support/golden.h"

namespace vellora::test {
namespace {

using nlohmann::json;

// Also acts as a switch: Outcomes expects compilationOutput in the report just when a case's error
// equals this text, and JdkStepFailures then compares the diagnostics too.
constexpr const char* kValidateCompileFailed = "Vellora class compilation failed";
// The stand-in template puts the body on its seventh line.
constexpr int kValidateFirstBodyLine = 7;

// The checks work on raw text, not on parsed Java, so a blocked name counts inside a comment or a
// string literal too, as with DBMan and System.exit(1). A loop is reported for a literal true
// condition or an empty for condition; while (running) passes because its condition is a variable.
TEST(ClassSourcePolicyTest, Messages) {
  struct Case {
    const char* body;
    // The whole vector is compared, so the order of the messages matters as well as their text. An
    // empty one means the body is accepted.
    std::vector<std::string> want;
  };
  const std::string loop = "unbounded for/while loop is rejected by Vellora";
  const Case cases[] = {
      {"import com.vellora.database.redis.RedisDB;",
       {"blocked platform import: com.vellora.database.redis.RedisDB"}},
      {"import com.vellora.database.redis.*;\nimport com.vellora.core.service.*;\nVLCached c;",
       {"blocked platform import: com.vellora.database.redis.*",
        "blocked platform import: com.vellora.core.service.*"}},
      {"// uses com.vellora.core.service.VLCached",
       {"blocked platform import: com.vellora.core.service.VLCached"}},
      {"/* DBMan */ String s = \"System.exit(1)\";",
       {"DBMan is rejected by the Vellora class template", "System.exit is not allowed"}},
      {"System.exit (0);", {}},
      {"while(true) {}", {loop}},
      {"while ( true ) {}", {loop}},
      {"for(;;) {}", {loop}},
      {"for (int i = 0; ; i++) {}", {loop}},
      {"while (running) {}", {}},
      {"for (int i = 0; i < n; i++) {}", {}},
      // The for pattern crosses line ends: a later pair of semicolons with a parenthesis after it.
      {"for (int i = 0; i < n; i++) {}\nint a = 1;\n;\nfoo();", {loop}},
      // A GBK comment (bytes that are not UTF-8) between the parentheses.
      {"for (/* \xd6\xd0\xce\xc4 */;;) {}", {loop}},
      {"while (true) { /* \xd6\xd0 */ }", {loop}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(highcode::ClassSourcePolicyViolations(c.body), c.want) << c.body;
  }
}

// A match needs the word public, the exact class name and UserInfo, qualified or not, as the sole
// parameter; blanks and line ends between the tokens don't matter. The two A+B cases show that the
// name is taken literally: read as a regular expression, A+B would match AAB and miss A+B.
TEST(ClassSourcePolicyTest, UserInfoConstructor) {
  struct Case {
    const char* body;
    const char* name;
    bool want;
  };
  const Case cases[] = {
      {"public Foo(UserInfo userInfo) {}", "Foo", true},
      {"public OrderService(com.kestrune.common.UserInfo u) {}", "OrderService", true},
      {"public\n  Foo ( UserInfo $u ) {}", "Foo", true},
      {"protected Foo(UserInfo userInfo) {}", "Foo", false},
      {"public Foo(UserInfo userInfo, VLService cs) {}", "Foo", false},
      {"public FooBar(UserInfo u) {}", "Foo", false},
      {"public A+B(UserInfo u) {}", "A+B", true},
      {"public AAB(UserInfo u) {}", "A+B", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(highcode::HasUserInfoConstructor(c.body, c.name), c.want) << c.body;
  }
}

TEST(ClassSourcePolicyTest, JavacDiagnostics) {
  const std::string path = "/tmp/a+b/Foo.java";
  const std::string output =
      "/tmp/a+b/Foo.java:3: error: template line\n"
      "/tmp/a+b/Foo.java:7:  warning:  [removal] first body line  \n"
      "  /tmp/a+b/Foo.java:8: error: indented lines are not diagnostics\n"
      "/tmp/aab/Foo.java:8: error: another file\n"
      "/tmp/a+b/Foo.java:9: error: last body line\n"
      "/tmp/a+b/Foo.java:10: error: after the body\n"
      "2 errors\n";
  std::vector<highcode::ClassCompileDiagnostic> got = highcode::ParseJavacDiagnostics(output, path, 7, 3);
  // Has to stop the test on a mismatch, because the loop below indexes got by the size of want.
  ASSERT_EQ(got.size(), 4u);
  const std::vector<std::tuple<std::string, std::string, int64_t, int64_t>> want = {
      {"error", "template line", 3, 0},
      {"warning", "[removal] first body line", 7, 1},
      {"error", "last body line", 9, 3},
      {"error", "after the body", 10, 0},
  };
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(std::tie(got[i].kind, got[i].message, got[i].generatedLine, got[i].sourceLine), want[i]) << i;
  }
}

// Fake JDK homes live in jdks_ and not in tmp_, because tmp_ has to be empty for
// ExpectNoTemporaryFolder to pass.
class ClassValidateTest : public ClassDevTest {
 protected:
  CliResult Validate() { return Run({"validate", "classes", "Foo", project_.path()}); }

  // A JDK home whose java answers -version as JDK 21 and otherwise runs `java_rest` (a shell
  // script tail), and whose javac is `javac_script`.
  std::string JdkVariant(const std::string& name, const std::string& java_rest,
                         const std::string& javac_script) const {
    // The version goes to standard error, where a real java prints it for -version. The file needs
    // mode 0755 because it is run as a program.
    jdks_.Write(
        name + "/bin/java",
        "#!/bin/sh\nif [ \"$1\" = -version ]; then echo 'openjdk version \"21.0.2\"' >&2; exit 0; fi\n" +
            java_rest,
        0755);
    jdks_.Write(name + "/bin/javac", "#!/bin/sh\n" + javac_script, 0755);
    return jdks_.Path(name);
  }

  // No validation leaves its temporary folder behind.
  void ExpectNoTemporaryFolder() const { EXPECT_EQ(tmp_.Names(), std::vector<std::string>{}); }

  TempDir jdks_{"vellora-jdk-variants-*"};
};

// A freshly created class compiles inside the bundle's template.
TEST_F(ClassValidateTest, FreshClassPasses) {
  CliResult r = Validate();
  ASSERT_EQ(r.status, 0) << r;
  EXPECT_EQ(r.err, "");
  std::string out = Placeheld(r.out);
  // Both digests are computed from the files in use and swapped for placeholders, so a changed
  // bundle manifest or class source does not by itself invalidate the golden file.
  const std::string manifest = highcode::SourceDigest(base::ReadFile(Bundle() + "/manifest.json"));
  const std::string source = highcode::SourceDigest(
      base::TrimSpace(highcode::ReadMarkedSource(project_.Path("backend/classes/Foo/Foo.java"))));
  // If the report lacks a digest, find returns npos and replace throws std::out_of_range, so a
  // missing digest fails the test here and not in the golden comparison.
  out.replace(out.find(manifest), manifest.size(), "<digest>");
  out.replace(out.find(source), source.size(), "<source>");
  ExpectGolden(out, "tests/highcode/testdata/classdev/validate_passed.json");
  ExpectNoTemporaryFolder();
}

// Policy violations stop before the layout check and the JDK; a failed compile maps its
// diagnostics to body lines; warnings and a layout problem do not fail.
TEST_F(ClassValidateTest, Outcomes) {
  struct Case {
    const char* name;
    std::string body;
    // Decides most other expectations: status 0 or 1, "passed" or "failed", and which report keys
    // must be present.
    std::string error;  // "" for a pass
    json diagnostics;   // kind, message prefix, sourceLine per diagnostic
    std::vector<std::string> warnings;
  };
  const std::string layout =
      "source layout can be improved: vellora format classes Foo " + project_.path() + " --write";
  // The last body holds $1 and $triggerSrc because such text would be read as a group reference if
  // the body were pasted into the template by a regular expression replacement.
  const Case cases[] = {
      {"unbounded loop",
       "public class Foo {\n    public Foo(UserInfo userInfo) {\n        while (true) {\n        }\n    "
       "}\n}\n",
       "class source violates Vellora policy: unbounded for/while loop is rejected by Vellora",
       json::array(),
       {}},
      {"no invoker constructor",
       "public class Foo {\n    public Foo() {\n    }\n}\n",
       "class source violates Vellora policy: public Foo(UserInfo userInfo) constructor is required by the "
       "Vellora class invoker",
       json::array(),
       {}},
      {"compile error",
       "public class Foo {\n    public Foo(UserInfo userInfo) {\n        int x = \"text\";\n    }\n}\n",
       kValidateCompileFailed,
       {{"error", "incompatible types: String cannot be converted to int", 3}},
       {}},
      {"warning, layout and dollar signs",
       "public class Foo {\n    public Foo(UserInfo userInfo) {\n        Integer boxed = new Integer(1);\n"
       "        String s = \"$1 $triggerSrc\";   \n    }\n}\n",
       "",
       {{"warning", "[removal] Integer(int) in Integer has been deprecated", 3}},
       {layout}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFooBody(c.body);
    CliResult r = Validate();
    json result = jsonx::Parse(r.out);
    EXPECT_EQ(r.status, c.error.empty() ? 0 : 1) << r;
    EXPECT_EQ(r.err, c.error.empty() ? "" : Routed(c.error));
    EXPECT_EQ(result["status"], c.error.empty() ? "passed" : "failed");
    // A policy failure ends the run before the layout check, so formatValidation must be missing
    // from the report then and present in the other cases.
    const bool policy = c.error.starts_with("class source");
    EXPECT_EQ(result.contains("formatValidation"), !policy);
    EXPECT_EQ(result.contains("compilationOutput"), c.error == kValidateCompileFailed);
    // The default makes an absent policyWarnings key equal to an empty list.
    EXPECT_EQ(result.value("policyWarnings", std::vector<std::string>{}), c.warnings);
    ASSERT_EQ(result["diagnostics"].size(), c.diagnostics.size()) << r.out;
    for (size_t i = 0; i < c.diagnostics.size(); ++i) {
      const json& d = result["diagnostics"][i];
      EXPECT_EQ(d["kind"], c.diagnostics[i][0]);
      // rfind with start position 0 is a prefix test, so the rest of javac's wording may differ
      // between JDKs.
      EXPECT_EQ(d["message"].get<std::string>().rfind(c.diagnostics[i][1].get<std::string>(), 0), 0u) << d;
      EXPECT_EQ(d["sourceLine"], c.diagnostics[i][2]);
      EXPECT_EQ(d["generatedLine"], kValidateFirstBodyLine + c.diagnostics[i][2].get<int>() - 1);
    }
    ExpectNoTemporaryFolder();
  }
}

// Failures of the JDK steps: each keeps the output of the step that failed.
TEST_F(ClassValidateTest, JdkStepFailures) {
  const std::string real_java = base::JoinPaths(InstalledJdkHome(), "bin", "java");
  // Hands the arguments on unchanged to the installed java; exec makes its exit status that of the
  // script.
  const std::string pass_java = "exec '" + real_java + "' \"$@\"\n";
  struct Case {
    const char* name;
    std::string home;
    std::string error;
    std::string output;  // compilationOutput
    bool short_limit = false;
  };
  // Each variant breaks one step. "badflag" fails just the javac call that carries
  // -XDuseUnsharedTable and passes other calls to the javac on PATH. "render" lets java answer
  // -version but fail on anything else, and the blanks around its output must be trimmed in the
  // report. "slow" makes javac sleep 30 seconds against a limit of 300 milliseconds.
  const Case cases[] = {
      {"final compile fails without a line for the source",
       JdkVariant("badflag", pass_java,
                  "for a in \"$@\"; do if [ \"$a\" = -XDuseUnsharedTable ]; then\n"
                  "  echo 'error: invalid flag: -XDuseUnsharedTable'; exit 2; fi; done\nexec javac \"$@\"\n"),
       kValidateCompileFailed, "error: invalid flag: -XDuseUnsharedTable"},
      {"renderer fails",
       JdkVariant("render", "echo ' Exception in thread main '\nexit 1\n", "exec javac \"$@\"\n"),
       "cannot render packaged Vellora FagTemplate: exit status 1", "Exception in thread main"},
      {"renderer compile times out", JdkVariant("slow", pass_java, "exec sleep 30\n"),
       "cannot compile packaged Vellora template renderer: command timed out: " +
           jdks_.Path("slow/bin/javac"),
       "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The optional keeps the override alive until the end of this iteration. An object declared
    // inside the if would be gone before Run.
    std::optional<highcode::ScopedClassDevTimeLimitsForTesting> short_limit;
    if (c.short_limit)
      short_limit.emplace(
          highcode::ClassDevTimeLimits{std::chrono::seconds(10), std::chrono::milliseconds(300)});
    CliResult r = Run({"validate", "classes", "Foo", "--java-home", c.home});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, Routed(c.error));
    json result = jsonx::Parse(r.out);
    EXPECT_EQ(result.value("compilationOutput", ""), c.output);
    if (c.error == kValidateCompileFailed) {
      // Compares whole objects, so a diagnostic made from output without a source position must
      // carry no line fields.
      EXPECT_EQ(result["diagnostics"], (json::array({{{"kind", "error"}, {"message", c.output}}})));
    }
    ExpectNoTemporaryFolder();
  }
}

// Before the JDK steps: an unreadable source and a compiler that is not ready; neither makes a
// temporary folder (TMPDIR names none, so making one would fail differently).
TEST_F(ClassValidateTest, StopsBeforeTheJdk) {
  dev_env_.Set("TMPDIR", tmp_.Path("missing"));
  // Bar has no source file in the project, so the run ends at reading it, yet the report still
  // names the path and has an empty diagnostics array.
  CliResult r = Run({"validate", "classes", "backend/classes/Bar"});
  EXPECT_EQ(r.status, 1);
  const std::string bar = project_.Path("backend/classes/Bar/Bar.java");
  EXPECT_EQ(r.err, Routed("open " + bar + ": no such file or directory"));
  EXPECT_EQ(jsonx::Parse(r.out)["sourceFile"], bar);
  EXPECT_EQ(jsonx::Parse(r.out)["diagnostics"], json::array());

  // Without this variable the compiler bundle is not found, and the message lists the three
  // lacking pieces together, joined by semicolons.
  dev_env_.Unset("VELLORA_CLASS_COMPILER_HOME");
  r = Validate();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            Routed("standalone Vellora class compiler is not ready: packaged class compiler bundle "
                   "(assets/class-compiler); compiler WEB-INF/classes root; bundled WEB-INF/lib/vleg.jar"));
  json result = jsonx::Parse(r.out);
  // The Java version and the layout result are already in the report although the run stops at the
  // readiness check.
  EXPECT_EQ(result["javaVersion"], "openjdk version \"21.0.2\" 2024-01-16");
  EXPECT_EQ(result["formatValidation"]["status"], "format_clean");
  EXPECT_EQ(result["classpathEntries"], 0);
}

}  // namespace
}  // namespace vellora::test
