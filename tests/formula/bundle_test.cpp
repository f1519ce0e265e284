// Finding and verifying the packaged expression compiler for the formula check: the manifest's
// artifacts, the order in which homes are looked for, and the JDK.
#include "formula/bundle.h"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/crypto.h"
#include "base/unicode.h"
#include "formula/fixture.h"

namespace vellora::test {
namespace {

using formula::DiscoverValidationCompilerBundle;
using formula::ValidationCompilerBundle;

// Runs discovery against bundles written into temporary folders. Success and failure both come
// back as a bundle, so a test compares one value in either case.
class FormulaBundleTest : public FormulaTest {
 protected:
  // Discovery with the project and working folders given, their error message as the result's
  // home when it fails.
  formula::ValidationCompilerBundle Discover(const std::string& project, const std::string& cwd) {
    // Just Error is turned into a result; another exception type still fails the test. The "error:
    // " prefix keeps a message from being mistaken for a home's path.
    try {
      return DiscoverValidationCompilerBundle(project, cwd);
    } catch (const Error& e) {
      formula::ValidationCompilerBundle failed;
      failed.home = std::string("error: ") + e.what();
      return failed;
    }
  }
  // A working folder without a bundle of its own, so that a home found in these tests comes from
  // the variable and not from the search around the working folder.
  std::string Elsewhere() const { return work_.MakeDir("elsewhere"); }
};

// Writes `content` to `rel` under `home`, creating the folders between.
void FormulaBundleWrite(const std::string& home, const std::string& rel, const std::string& content) {
  // `rel` may climb out with "..", which the cases about paths outside the home use to put a file
  // beside it.
  const std::string path = base::JoinPaths(home, rel);
  base::MakeDirs(base::PathDir(path));
  base::WriteFile(path, content);
}

// A manifest of one artifact written by hand.
std::string FormulaBundleManifest(const std::string& path, const nlohmann::json& size,
                                  const std::string& sha) {
  // `size` is a JSON value so that a case can also pass a string or a fraction. The extra braces
  // make "artifacts" a list holding one object; with one pair less it would be the object itself.
  return nlohmann::json{{"artifacts", {{{"path", path}, {"size", size}, {"sha256", sha}}}}}.dump();
}

TEST_F(FormulaBundleTest, VerifiesTheManifest) {
  // The JDK is looked for before the manifest is read, so without this each case would end in the
  // JDK error.
  UseFastJdk();
  // The digest of the 12 bytes "vleg archive", the content that vleg.jar has in a fresh bundle.
  // The cases below pair it with the size 12 when the artifact is meant to match.
  const std::string vleg_sha = base::Sha256Hex("vleg archive");
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> extra;
    std::function<void(const std::string& home)> change;  // after the bundle is written
    std::string error;                                    // "<home>" stands for the home's path
    std::vector<std::string> jars;                        // the classpath after the classes folder
  };
  const std::vector<Case> cases = {
      {"archives verified and sorted, other files only verified",
       {{"WEB-INF/lib/a-extra.JAR", "x"}, {"WEB-INF/classes/app.properties", "k=v"}},
       nullptr,
       "",
       {"WEB-INF/lib/a-extra.JAR", "WEB-INF/lib/vellora.jar", "WEB-INF/lib/vleg.jar"}},
      {"digest in upper case; no vellora.jar listed",
       {},
       [&](const std::string& home) {
         // Hex digits compare without regard to case. The classpath follows the manifest and not
         // the folder: vellora.jar is still on disk here but no longer listed, so it drops out.
         FormulaBundleWrite(home, "manifest.json",
                            FormulaBundleManifest("WEB-INF/lib/vleg.jar", 12, base::ToUpper(vleg_sha)));
       },
       "",
       {"WEB-INF/lib/vleg.jar"}},
      {"right digest, wrong size",
       {},
       [&](const std::string& home) {
         // The digest matches and the size is one too high, so the size has to be compared on its
         // own.
         FormulaBundleWrite(home, "manifest.json",
                            FormulaBundleManifest("WEB-INF/lib/vleg.jar", 13, vleg_sha));
       },
       "compiler artifact integrity mismatch: WEB-INF/lib/vleg.jar",
       {}},
      {"one wrong byte",
       {},
       [](const std::string& home) {
         // Four bytes and 18 zero bytes make 22. The zeros come from the counting constructor
         // because a plain literal would end at the first of them.
         FormulaBundleWrite(home, "WEB-INF/lib/vellora.jar", "PK\x05\x07" + std::string(18, '\0'));
       },
       "compiler artifact integrity mismatch: WEB-INF/lib/vellora.jar",
       {}},
      {"the first failing artifact ends discovery",
       {},
       [](const std::string& home) {
         // Both archives are broken, and vleg.jar is the one reported. In the sorted classpath
         // vellora.jar comes first, so artifacts are not verified in classpath order.
         FormulaBundleWrite(home, "WEB-INF/lib/vleg.jar", "vleg archivE");
         FormulaBundleWrite(home, "WEB-INF/lib/vellora.jar", "");
       },
       "compiler artifact integrity mismatch: WEB-INF/lib/vleg.jar",
       {}},
      {"listed file missing",
       {},
       [&](const std::string& home) {
         // Size 0 and the digest of empty content would match if a missing file were read as
         // empty, so this row shows that absence is an error of its own.
         FormulaBundleWrite(home, "manifest.json",
                            FormulaBundleManifest("WEB-INF/lib/gone.jar", 0, base::Sha256Hex("")));
       },
       "compiler artifact WEB-INF/lib/gone.jar: open <home>/WEB-INF/lib/gone.jar: no such file or directory",
       {}},
      {"path leading out of the home",
       {},
       [&](const std::string& home) {
         // The outside file exists with the right size and digest, which leaves its location as
         // the one reason to refuse it.
         FormulaBundleWrite(home, "../outside.jar", "vleg archive");
         FormulaBundleWrite(home, "manifest.json", FormulaBundleManifest("../outside.jar", 12, vleg_sha));
       },
       "compiler artifact ../outside.jar: path leads outside the compiler home",
       {}},
      {"link leading out of the home",
       {},
       [&](const std::string& home) {
         FormulaBundleWrite(home, "../target.jar", "vleg archive");
         // The listed path looks as if it lay inside the home, so links must be resolved before
         // the location is judged. A failing ASSERT leaves just this lambda; the loop then goes on
         // with the case.
         ASSERT_EQ(::symlink((home + "/../target.jar").c_str(), (home + "/WEB-INF/lib/link.jar").c_str()), 0);
         FormulaBundleWrite(home, "manifest.json",
                            FormulaBundleManifest("WEB-INF/lib/link.jar", 12, vleg_sha));
       },
       "compiler artifact WEB-INF/lib/link.jar: path leads outside the compiler home",
       {}},
      {"malformed manifest",
       {},
       [](const std::string& home) { FormulaBundleWrite(home, "manifest.json", "{\"artifacts\": ["); },
       "parse compiler manifest: unexpected end of JSON input",
       {}},
      {"manifest that is no object",
       {},
       [](const std::string& home) { FormulaBundleWrite(home, "manifest.json", "[]"); },
       "parse compiler manifest: expected a JSON object, found an array",
       {}},
      {"size that is no whole number",
       {},
       [&](const std::string& home) {
         FormulaBundleWrite(home, "manifest.json",
                            FormulaBundleManifest("WEB-INF/lib/vleg.jar", "12", vleg_sha));
       },
       "parse compiler manifest: artifact \"size\" must be a whole number of bytes",
       {}},
      // A whole size may be written as any JSON number with that value; a fraction is no size.
      {"size written 12.0",
       {},
       [&](const std::string& home) {
         FormulaBundleWrite(
             home, "manifest.json",
             R"({"artifacts":[{"path":"WEB-INF/lib/vleg.jar","size":12.0,"sha256":")" + vleg_sha + R"("}]})");
       },
       "",
       {"WEB-INF/lib/vleg.jar"}},
      {"size written 1.2e1",
       {},
       [&](const std::string& home) {
         // Written by hand because dumping the number through the JSON library would not keep the
         // spelling 1.2e1, whose value is 12.
         FormulaBundleWrite(home, "manifest.json",
                            R"({"artifacts":[{"path":"WEB-INF/lib/vleg.jar","size":1.2e1,"sha256":")" +
                                vleg_sha + R"("}]})");
       },
       "",
       {"WEB-INF/lib/vleg.jar"}},
      {"size with a fraction",
       {},
       [&](const std::string& home) {
         FormulaBundleWrite(home, "manifest.json",
                            FormulaBundleManifest("WEB-INF/lib/vleg.jar", 12.5, vleg_sha));
       },
       "parse compiler manifest: artifact \"size\" must be a whole number of bytes",
       {}},
      {"no artifacts",
       {},
       [](const std::string& home) { FormulaBundleWrite(home, "manifest.json", "{\"formatVersion\": 1}"); },
       "",
       {}},
  };
  for (const Case& c : cases) {
    // A new folder for each case, with the home one level below it, so that files written to "../"
    // stay inside the folder and cannot reach the next case.
    const TempDir dir("formula-case-*");
    const std::string home = WriteBundle(dir.Path("home"), c.extra);
    // A null `change` leaves the bundle as WriteBundle made it.
    if (c.change) c.change(home);
    UseHome(home);
    formula::ValidationCompilerBundle bundle = Discover(project_.path(), Elsewhere());
    if (!c.error.empty()) {
      std::string want = c.error;
      // Replaces the first "<home>", six characters long. The real path is known only once the
      // folder has been made, so the table cannot hold it.
      if (size_t at = want.find("<home>"); at != std::string::npos) want.replace(at, 6, home);
      EXPECT_EQ(bundle.home, "error: " + want) << c.name;
      // A failed result carries nothing but its message, so the checks below do not apply to it.
      continue;
    }
    EXPECT_EQ(bundle.home, home) << c.name;
    // The classes folder comes first even when the manifest lists no artifacts; it is then the
    // whole classpath.
    std::vector<std::string> want = {base::JoinPaths(home, "WEB-INF", "classes")};
    for (const std::string& jar : c.jars) want.push_back(base::JoinPaths(home, jar));
    EXPECT_EQ(bundle.classpath, want) << c.name;
    EXPECT_EQ(bundle.classesDir, want[0]) << c.name;
    // The digest is taken over the manifest's bytes after the case has changed them, so two
    // spellings of the same size give different digests.
    EXPECT_EQ(bundle.manifestSha256, base::Sha256Hex(base::ReadFile(base::JoinPaths(home, "manifest.json"))))
        << c.name;
  }
}

// Homes are added from the weakest to the strongest and none is taken away, so each step shows the
// new one winning over those before it. Changing the order of the steps would hide that.
TEST_F(FormulaBundleTest, HomeOrder) {
  UseFastJdk();
  // Nothing near this test program, above the temporary folders or set by the environment may
  // answer, or the cases below would not test what they say.
  const std::string beside_program =
      base::JoinPaths(base::PathDir(base::ExecutablePath()), "..", "..", "assets", "class-compiler");
  ASSERT_FALSE(formula::ValidationCompilerHome(beside_program)) << beside_program;
  ASSERT_EQ(formula::FindValidationCompilerHome(work_.path()), "");

  // The project lies two levels below "tree", and both project-side homes hang from that folder.
  // Their order is therefore decided within one ancestor and not by which ancestor is nearer.
  const std::string project = work_.MakeDir("tree/group/project");
  const std::string cwd = work_.MakeDir("cwd-tree/here");
  const std::string kiv_home = work_.Path("tree/vl-fernhollow-kiv/assets/class-compiler");
  const std::string grandparent_home = work_.Path("tree/assets/class-compiler");
  const std::string cwd_home = work_.Path("cwd-tree/vl-fernhollow-kiv/assets/class-compiler");
  const std::string env_home = work_.Path("env-home");
  work_.Write("incomplete/manifest.json", "{}");  // no WEB-INF/lib/vleg.jar

  EXPECT_EQ(Discover(project, cwd).home,
            "error: packaged expression compiler was not found; expected assets/class-compiler");
  WriteBundle(cwd_home);
  EXPECT_EQ(Discover(project, cwd).home, cwd_home) << "from the working folder when the project has none";
  WriteBundle(kiv_home);
  EXPECT_EQ(Discover(project, cwd).home, kiv_home) << "vl-fernhollow-kiv of an ancestor of the project";
  WriteBundle(grandparent_home);
  EXPECT_EQ(Discover(project, cwd).home, grandparent_home) << "assets before vl-fernhollow-kiv in one folder";
  // A variable that names an unusable home is no error; the search goes on as if it were not set.
  UseHome(work_.Path("incomplete"));
  EXPECT_EQ(Discover(project, cwd).home, grandparent_home) << "an incomplete home is passed over";
  WriteBundle(env_home);
  // From work/cwd-tree/here, "../../env-home" leads to work/env-home. The blanks around the value
  // are dropped, and the path is resolved against the folder handed to discovery.
  UseHome(" ../../env-home ");
  EXPECT_EQ(Discover(project, cwd).home, env_home) << "the variable first, relative to the working folder";
}

TEST_F(FormulaBundleTest, Jdk) {
  const std::string home = WriteBundle(work_.Path("home"));
  UseHome(home);
  const std::string runtime = work_.Path("runtime");  // a java without javac
  work_.Write("runtime/bin/java", "#!/bin/sh\n", 0755);
  const std::string full = work_.Path("full");
  work_.Write("full/bin/java", "#!/bin/sh\n", 0755);
  work_.Write("full/bin/javac", "#!/bin/sh\n", 0755);
  work_.Write("path/javac", "#!/bin/sh\n", 0755);
  // PATH offers javac but no java, so the two tools can be told apart by where they were found.
  formula_env_.Set("PATH", work_.Path("path"));

  formula_env_.Set("JAVA_HOME", runtime);
  formula::ValidationCompilerBundle bundle = Discover(project_.path(), Elsewhere());
  EXPECT_EQ(bundle.java, runtime + "/bin/java");
  EXPECT_EQ(bundle.javac, work_.Path("path/javac")) << "javac looked up in PATH on its own";

  // JAVA_HOME still names the runtime, so this variable must win over it, and the folder's own
  // javac must win over the one in PATH.
  formula_env_.Set("VELLORA_JAVA_HOME", " " + full + " ");
  bundle = Discover(project_.path(), Elsewhere());
  EXPECT_EQ(bundle.java, full + "/bin/java");
  EXPECT_EQ(bundle.javac, full + "/bin/javac");

  // Without a JDK the manifest, broken here, is never read.
  work_.Write("home/manifest.json", "not json");
  // A blank value counts as unset, which brings JAVA_HOME back. That folder has java but no javac,
  // and PATH is now empty, so one missing tool is enough to fail.
  formula_env_.Set("VELLORA_JAVA_HOME", "  ");
  formula_env_.Set("JAVA_HOME", runtime);
  formula_env_.Set("PATH", work_.MakeDir("empty-path"));
  EXPECT_EQ(Discover(project_.path(), Elsewhere()).home,
            "error: JDK java and javac are required for validation-rule formula compilation");
}

TEST_F(FormulaBundleTest, Helpers) {
  work_.Write("file", "x");
  ASSERT_EQ(::symlink(work_.Path("file").c_str(), work_.Path("link").c_str()), 0);
  ASSERT_EQ(::symlink(work_.Path("gone").c_str(), work_.Path("dangling").c_str()), 0);
  // A named pipe exists but is no regular file. Testing it by an ordinary open for reading would
  // wait for a writer and hang the test.
  ASSERT_EQ(::mkfifo(work_.Path("pipe").c_str(), 0600), 0);
  const std::vector<std::pair<std::string, bool>> cases = {
      {"", false},
      {"  ", false},
      {work_.Path("file"), true},
      {" " + work_.Path("file") + "\t", true},
      {work_.Path("link"), true},
      {work_.Path("dangling"), false},
      {work_.Path("pipe"), false},
      {work_.path(), false},
  };
  // Links are judged by their target, so "link" passes and "dangling" does not. The brackets make
  // blank paths visible in a failure message.
  for (const auto& [path, want] : cases) EXPECT_EQ(formula::RegularFile(path), want) << "[" << path << "]";
  // The result is trimmed, so " a " gives "a"; when nothing but blanks is offered, the result is
  // empty.
  EXPECT_EQ(formula::FirstNonBlank({"", " \t", " a ", "b"}), "a");
  EXPECT_EQ(formula::FirstNonBlank({" "}), "");
}

}  // namespace
}  // namespace vellora::test
