// Compiling one expression with the packaged expression compiler: the generated runner and its
// folder, the exact javac and java command lines, the outcomes the stand-in compiler can give,
// and the time limit.
#include "formula/runner.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "base/crypto.h"
#include "formula/fixture.h"

namespace vellora::test {
namespace {

using formula::CompileValidationRuleFormula;
using formula::DiscoverValidationCompilerBundle;
using ::testing::HasSubstr;

// The error of compiling `expression` with `bundle`; "" when it was accepted.
std::string FormulaRunnerError(const std::string& expression,
                               const formula::ValidationCompilerBundle& bundle) {
  // Catches just Error, so an exception of another type still escapes and fails the calling test.
  try {
    CompileValidationRuleFormula(expression, bundle);
    return "";
  } catch (const Error& e) {
    return e.what();
  }
}

// `text` with the random part of the compilation folder's name replaced by "*".
std::string FormulaRunnerStable(std::string text) {
  const std::string prefix = "vellora-validation-rule-";
  // The prefix remains in the text after a replacement, so the search has to resume one character
  // further on or it would find the same place forever.
  for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1)) {
    // The random part ends at a slash or a line feed. When neither follows, find_first_of gives
    // npos and the minimum turns it into the end of the text.
    const size_t name_end = std::min(text.find_first_of("/\n", at), text.size());
    text.replace(at + prefix.size(), name_end - at - prefix.size(), "*");
  }
  return text;
}

using FormulaRunnerTest = FormulaTest;

TEST_F(FormulaRunnerTest, CommandLinesAndFolder) {
  // The JDK and home variables have to be set before discovery, which takes the paths of java,
  // javac and the archives from them.
  UseFastJdk();
  // Zeta.jar is written last but is expected first among the archives: the order is by byte value,
  // where "Z" comes before "v", and vellora.jar comes before vleg.jar. The classes folder precedes
  // them all.
  const std::string home = WriteBundle(work_.Path("home"), {{"WEB-INF/lib/Zeta.jar", "z"}});
  UseHome(home);
  const formula::ValidationCompilerBundle bundle =
      DiscoverValidationCompilerBundle(project_.path(), work_.path());
  // Stops the test on failure, because the records compared below would be missing or incomplete.
  ASSERT_EQ(FormulaRunnerError("  1 > 0 && \"é\" <> \"\"\n", bundle), "");

  const std::string t = system_tmp_.path() + "/vellora-validation-rule-*";
  const std::string classpath = home + "/WEB-INF/classes:" + home + "/WEB-INF/lib/Zeta.jar:" + home +
                                "/WEB-INF/lib/vellora.jar:" + home + "/WEB-INF/lib/vleg.jar";
  // The -J options go to the virtual machine that runs javac, while -encoding tells it how to read
  // the sources. The three sources must come in this order, since the record keeps the arguments
  // as given.
  EXPECT_EQ(
      FormulaRunnerStable(JdkRecord("javac.args")),
      "-J-Dfile.encoding=UTF-8\n-J-Duser.language=en\n-J-Duser.country=US\n-encoding\nUTF-8\n-classpath\n" +
          classpath + "\n-d\n" + t + "/classes\n" + t + "/org/apache/log4j/Logger.java\n" + t +
          "/com/vellora/configcenter/service/VLConfigCenter.java\n" + t + "/ValidationRuleCompiler.java\n");
  // The output folder leads the classpath, so the classes just compiled are found before classes
  // of the same name in the bundle. The expression travels as a file path, not as an argument.
  EXPECT_EQ(
      FormulaRunnerStable(JdkRecord("java.args")),
      "-Dfile.encoding=UTF-8\n-Dstdout.encoding=UTF-8\n-Dstderr.encoding=UTF-8\n-Dsun.stdout.encoding=UTF-8\n"
      "-Dsun.stderr.encoding=UTF-8\n-Duser.language=en\n-Duser.country=US\n-classpath\n" +
          t + "/classes:" + classpath + "\nValidationRuleCompiler\n" + t + "/expression.txt\n");
  // Folders 0755 (the umask allowing), files 0600, the two archives copied beside the classes.
  const mode_t umask_now = ::umask(022);
  ::umask(umask_now);
  // With a umask of 022 this gives 755, and with 077 it gives 700.
  const std::string dir_mode = fmt::format("{:o}", 0755 & ~umask_now);
  // The fast javac lists things in argument order: the output folder and its contents, then each
  // source's folder and the source. The archives appear because they were copied before javac ran.
  // The 700 entry is the compilation folder itself, seen as the parent of
  // ValidationRuleCompiler.java.
  EXPECT_EQ(FormulaRunnerStable(JdkRecord("javac.files")),
            dir_mode + " " + t + "/classes\n600 " + t + "/classes/vellora.jar\n600 " + t +
                "/classes/vleg.jar\n" + dir_mode + " " + t + "/org/apache/log4j\n600 " + t +
                "/org/apache/log4j/Logger.java\n" + dir_mode + " " + t +
                "/com/vellora/configcenter/service\n600 " + t +
                "/com/vellora/configcenter/service/VLConfigCenter.java\n700 " + t + "\n600 " + t +
                "/ValidationRuleCompiler.java\n");
  // The first line feed belongs to the expression and the second is added by the fast java. This
  // check must stay ahead of the next run, which appends to the same record.
  EXPECT_EQ(JdkRecord("expression.txt"), "  1 > 0 && \"é\" <> \"\"\n\n")
      << "the expression is written as given";

  // The output of the failing java follows the prefix with its final line feed removed.
  EXPECT_EQ(FormulaRunnerError("REJECT", bundle), "vleg rejected expression: fake java: rejected");
}

TEST_F(FormulaRunnerTest, MissingArchives) {
  UseFastJdk();
  struct Case {
    std::vector<std::string> classpath;
    std::string error;
  };
  // The upper-case name shows that the archives are recognised whatever their letter case.
  work_.Write("lib/VLEG.JAR", "v");
  work_.Write("lib/vellora.jar", EmptyZip());
  const std::vector<Case> cases = {
      {{work_.Path("classes"), work_.Path("lib/vellora.jar")}, "packaged compiler is missing vleg.jar"},
      {{work_.Path("classes"), work_.Path("lib/VLEG.JAR")}, "packaged compiler is missing vellora.jar"},
      {{work_.Path("classes"), work_.Path("lib/VLEG.JAR"), work_.Path("lib/vellora.jar")}, ""},
  };
  for (const Case& c : cases) {
    // Filled by hand instead of discovered, so that a classpath lacking an archive reaches the
    // runner.
    formula::ValidationCompilerBundle bundle;
    bundle.java = work_.Path("fast-jdk/bin/java");
    bundle.javac = work_.Path("fast-jdk/bin/javac");
    bundle.classpath = c.classpath;
    EXPECT_EQ(FormulaRunnerError("1", bundle), c.error) << ::testing::PrintToString(c.classpath);
  }
  // The record grows with each java run, so a single "1" proves that the two incomplete bundles
  // stopped earlier.
  EXPECT_EQ(JdkRecord("expression.txt"), "1\n") << "only the complete bundle reached java";
}

TEST_F(FormulaRunnerTest, TimeLimit) {
  // Holds until the end of the test, so it also cuts short the slow javac below.
  const formula::ScopedValidationCompilerTimeoutForTesting limit(std::chrono::milliseconds(300));
  // With exec, sleep takes over the shell's own process, so ending that process leaves no child
  // behind to hold the output open.
  formula::ValidationCompilerRun run =
      formula::RunValidationCompilerCommand("/bin/sh", {"-c", "printf partial; exec sleep 30"});
  EXPECT_EQ(run.error, "compiler timed out");
  EXPECT_EQ(run.output, "partial") << "the output captured so far is kept";

  // Standard output and standard error land in one text, in the order they were written.
  run = formula::RunValidationCompilerCommand("/bin/sh", {"-c", "echo out; echo err >&2; exit 3"});
  EXPECT_EQ(run.error, "exit status 3");
  EXPECT_EQ(run.output, "out\nerr\n");
  run = formula::RunValidationCompilerCommand(work_.Path("no-such-java"), {});
  EXPECT_THAT(run.error, HasSubstr(work_.Path("no-such-java")));
  EXPECT_FALSE(run.ok());

  // A javac that never finishes: its failure carries only its (empty) output.
  work_.Write("slow-jdk/bin/javac", "#!/bin/sh\nexec sleep 30\n", 0755);
  // This java would exit 0 and the expression would be accepted, so the expected error also shows
  // that the run ended at javac.
  work_.Write("slow-jdk/bin/java", "#!/bin/sh\n", 0755);
  formula_env_.Set("VELLORA_JAVA_HOME", work_.Path("slow-jdk"));
  UseHome(WriteBundle(work_.Path("home")));
  const formula::ValidationCompilerBundle bundle =
      DiscoverValidationCompilerBundle(project_.path(), work_.path());
  EXPECT_EQ(FormulaRunnerError("1", bundle), "cannot compile vleg validation runner: ");
}

using FormulaRunnerJdkTest = FormulaJdkTest;

TEST_F(FormulaRunnerJdkTest, StandInCompiler) {
  UseInstalledJdk();
  UseHome(RealBundle());
  formula_env_.Set(kStandInExpressionLogVariable, work_.Path("expressions.log"));
  const formula::ValidationCompilerBundle bundle =
      DiscoverValidationCompilerBundle(project_.path(), work_.path());

  EXPECT_EQ(FormulaRunnerError(" \"ünïcode\" == \"sample\" \n", bundle), "");
  EXPECT_EQ(work_.Read("expressions.log"), "\"ünïcode\" == \"sample\"\n") << "trimmed and read as UTF-8";
  EXPECT_THAT(FormulaRunnerError("REJECT", bundle),
              HasSubstr("java.lang.IllegalArgumentException: vleg rejected the validation-rule expression"));
  const std::string thrown = FormulaRunnerError("FAIL ü", bundle);
  // Finding the prefix at position 0 means that the message starts with it.
  EXPECT_EQ(thrown.rfind("vleg rejected expression: ", 0), 0u) << thrown;
  EXPECT_THAT(thrown, HasSubstr("stand-in cannot read FAIL ü (en_US)")) << "English locale, UTF-8 output";
}

TEST_F(FormulaRunnerJdkTest, ArchiveThatIsNoZip) {
  UseInstalledJdk();
  // A home of its own, because the real bundle is shared by the tests and must not be damaged.
  const std::string home = work_.Path("home");
  StandInBundle broken;
  broken.files = {{"WEB-INF/lib/vellora.jar", ""}};  // a zero-byte archive
  BuildStandInBundle(home, broken);
  UseHome(home);
  const formula::ValidationCompilerBundle bundle =
      DiscoverValidationCompilerBundle(project_.path(), work_.path());
  const std::string error = FormulaRunnerError("1", bundle);
  // Discovery accepts the empty archive; the failure comes from javac, which reads the classpath,
  // hence the compile prefix rather than the rejection one.
  EXPECT_EQ(error.rfind("cannot compile vleg validation runner: ", 0), 0u) << error;
  EXPECT_THAT(error, HasSubstr("zip file is empty"));
}

}  // namespace
}  // namespace vellora::test
