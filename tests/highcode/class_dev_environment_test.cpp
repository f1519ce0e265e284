/*
 * Checks how the class compiler bundle and the JDK are found and judged before they are used. The
 * manifest tests write a bundle folder and pass it to VerifyClassCompilerBundle; the discovery
 * test adds candidate folders step by step and watches which one DiscoverClassCompilerHome picks;
 * the environment tests call DiscoverClassDevEnvironment, which brings bundle, java and javac
 * together in one readiness report. Environment variables, the program path and the time limits
 * are changed through guard objects, so a guard has to be alive while the call it is meant for
 * runs.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/crypto.h"
#include "base/files.h"
#include "base/paths.h"
#include "base/process.h"
#include "class_dev_fixture.h"
#include "highcode/classdev/dev_environment.h"
#include "support/class_bundle.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace vellora::test {
namespace {

using nlohmann::json;

// One manifest entry for a file of `bytes` listed as `path`.
json EnvTestEntry(const std::string& path, const std::string& bytes) {
  return {{"path", path}, {"size", bytes.size()}, {"sha256", base::Sha256Hex(bytes)}};
}

// The count is taken from the list and so agrees with it; cases that need a wrong count or header
// spell out their JSON instead.
json EnvTestManifest(const json& artifacts) {
  return {{"formatVersion", 1},
          {"compiler", "stand-in"},
          {"javaTarget", 21},
          {"artifactCount", artifacts.size()},
          {"artifacts", artifacts}};
}

// The manifest's problems, one text per problem, in order.
TEST(ClassCompileManifestTest, ProblemsInOrder) {
  // This archive has 22 bytes, the size written out in the cases below; the 21 in one of them is
  // the deliberate mismatch.
  const std::string jar = EmptyZip();
  const std::string upper = [&] {
    std::string hex = base::Sha256Hex(jar);
    // toupper is undefined for negative values, which a plain char may hold, hence the cast to
    // unsigned char first.
    for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return hex;
  }();
  // `verified` counts the archives that passed, `artifact_count` the entries listed in the
  // manifest. They part as soon as an entry is refused: the case with five archives and four
  // problems expects 1 and 5.
  struct Case {
    const char* name;
    std::string manifest;  // "" for no manifest.json
    std::vector<std::string> problems;
    size_t verified;
    size_t artifact_count;
  };
  const json good = EnvTestEntry("WEB-INF/lib/a.jar", jar);
  // Problems with the header do not stop the archives from being checked: with an absent format
  // version, the one good jar is still verified. A value of the wrong kind refuses the whole
  // manifest, so nothing is verified, yet its entries are still counted, as the two empty ones
  // beside version 1.5 show. A count of 0 is a mismatch even for an empty list. Among the eight
  // listed paths, only the plain one and the one starting with ./ pass, which leaves six problems
  // and two verified archives.
  const Case cases[] = {
      {"valid, upper-case digest",
       EnvTestManifest({{{"path", "WEB-INF/lib/a.jar"}, {"size", 22}, {"sha256", upper}}}).dump(),
       {},
       1,
       1},
      {"no manifest",
       "",
       {"compiler manifest.json: open <home>/manifest.json: no such file or directory"},
       0,
       0},
      {"format, target and count",
       R"({"formatVersion":2,"javaTarget":17,"artifactCount":0,"artifacts":[]})",
       {"unsupported compiler manifest format 2", "compiler manifest Java target is 17, expected 21",
        "compiler manifest artifact count mismatch"},
       0,
       0},
      {"absent format version is 0",
       R"({"javaTarget":21,"artifactCount":1,"artifacts":[)" + good.dump() + "]}",
       {"unsupported compiler manifest format 0"},
       1,
       1},
      {"count differs from the list",
       R"({"formatVersion":1,"javaTarget":21,"artifactCount":3,"artifacts":[)" + good.dump() + "]}",
       {"compiler manifest artifact count mismatch"},
       1,
       1},
      // Whole numbers may be written as any JSON number with that value; a fraction is refused.
      {"whole numbers written as floats",
       R"({"formatVersion":1.0,"javaTarget":2.1e1,"artifactCount":1e0,"artifacts":[)" +
           EnvTestEntry("WEB-INF/lib/a.jar", jar).dump() + "]}",
       {},
       1,
       1},
      {"whole size written as a float",
       R"({"formatVersion":1,"javaTarget":21,"artifactCount":1,"artifacts":[{"path":"WEB-INF/lib/a.jar","size":2.2e1,"sha256":")" +
           base::Sha256Hex(jar) + R"("}]})",
       {},
       1,
       1},
      {"float format version",
       R"({"formatVersion":1.5,"artifacts":[{},{}]})",
       {"invalid compiler manifest.json: formatVersion must be a whole number"},
       0,
       2},
      {"size with a fraction",
       R"({"formatVersion":1,"javaTarget":21,"artifactCount":1,"artifacts":[{"path":"a","size":22.5}]})",
       {"invalid compiler manifest.json: artifacts[0].size must be a whole number"},
       0,
       1},
      {"string size",
       R"({"formatVersion":1,"javaTarget":21,"artifactCount":1,"artifacts":[{"path":"a","size":"22"}]})",
       {"invalid compiler manifest.json: artifacts[0].size must be a whole number"},
       0,
       1},
      {"not an object",
       "[1]",
       {"invalid compiler manifest.json: expected a JSON object, found an array"},
       0,
       0},
      {"not JSON", "{", {"invalid compiler manifest.json: unexpected end of JSON input"}, 0, 0},
      {"paths that leave the bundle or repeat",
       EnvTestManifest({good, EnvTestEntry("WEB-INF\\lib\\a.jar", jar),
                        EnvTestEntry("./WEB-INF/lib/b.jar", jar), EnvTestEntry("lib/../../x.jar", jar),
                        EnvTestEntry("..", jar), EnvTestEntry("/etc/passwd", jar), EnvTestEntry(".", jar),
                        EnvTestEntry("linked/a.jar", jar)})
           .dump(),
       {"invalid compiler artifact path: WEB-INF\\lib\\a.jar",
        "invalid compiler artifact path: lib/../../x.jar", "invalid compiler artifact path: ..",
        "invalid compiler artifact path: /etc/passwd", "invalid compiler artifact path: .",
        "invalid compiler artifact path: linked/a.jar"},
       2,
       8},
      {"bad archives leave the good ones",
       EnvTestManifest({EnvTestEntry("WEB-INF/lib/missing.jar", jar),
                        {{"path", "WEB-INF/lib/a.jar"}, {"size", 21}, {"sha256", base::Sha256Hex(jar)}},
                        {{"path", "WEB-INF/lib/b.jar"}, {"size", 22}, {"sha256", base::Sha256Hex("x")}},
                        EnvTestEntry("WEB-INF/lib/link.jar", jar),
                        EnvTestEntry("WEB-INF/lib/c.jar", jar)})
           .dump(),
       {"missing compiler artifact: WEB-INF/lib/missing.jar",
        "compiler artifact size mismatch: WEB-INF/lib/a.jar",
        "compiler artifact SHA-256 mismatch: WEB-INF/lib/b.jar",
        "compiler artifact must be packaged, not symlinked: WEB-INF/lib/link.jar"},
       1,
       5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir home("vellora-manifest-*");
    TempDir outside("vellora-outside-*");
    // The three jars have identical bytes, so a case can spoil the size of one and the digest of
    // another while c.jar stays good.
    for (const char* file : {"WEB-INF/lib/a.jar", "WEB-INF/lib/b.jar", "WEB-INF/lib/c.jar"})
      home.Write(file, jar);
    outside.Write("a.jar", jar);
    // The link leads to a good jar inside the bundle, so size and digest would both match; being a
    // link is the sole reason for the refusal.
    ASSERT_EQ(::symlink(home.Path("WEB-INF/lib/a.jar").c_str(), home.Path("WEB-INF/lib/link.jar").c_str()),
              0);
    // This folder link leads out of the bundle to a jar with the right bytes. The entry
    // linked/a.jar must therefore be refused for where it leads, not for what it holds.
    ASSERT_EQ(::symlink(outside.path().c_str(), home.Path("linked").c_str()), 0);
    if (!c.manifest.empty()) home.Write("manifest.json", c.manifest);

    highcode::ClassBundleVerification got = highcode::VerifyClassCompilerBundle(home.path());
    // The folder's name differs from run to run, so it is replaced by a fixed mark before the
    // texts are compared. One replacement per problem is enough, as the expected texts hold the
    // mark once at most.
    for (std::string& problem : got.problems) {
      if (size_t at = problem.find(home.path()); at != std::string::npos)
        problem.replace(at, home.path().size(), "<home>");
    }
    EXPECT_EQ(got.problems, c.problems);
    EXPECT_EQ(got.verified.size(), c.verified);
    EXPECT_EQ(got.manifest.Artifacts.size(), c.artifact_count);
    // The digest is taken from the text, not from the parsed value: even the manifest that is just
    // an opening brace has one. It is empty only when there is no manifest.json.
    EXPECT_EQ(got.digest, c.manifest.empty() ? "" : highcode::SourceDigest(c.manifest));
    // Verified archives come back sorted, whatever their order in the manifest.
    EXPECT_TRUE(std::is_sorted(got.verified.begin(), got.verified.end()));
  }
}

// The manifest digest ignores line endings and surrounding blank lines.
TEST(ClassCompileManifestTest, DigestIgnoresLineEndings) {
  // Three spellings of one text must agree: LF with a final newline, CRLF with blank lines around
  // it, and LF with no final newline. Spaces inside the lines are the same in all three, so the
  // test says nothing about them.
  TempDir home("vellora-manifest-*");
  home.Write("manifest.json", "{\n  \"formatVersion\": 1\n}\n");
  const std::string lf = highcode::VerifyClassCompilerBundle(home.path()).digest;
  home.Write("manifest.json", "\r\n{\r\n  \"formatVersion\": 1\r\n}\r\n\r\n");
  EXPECT_EQ(highcode::VerifyClassCompilerBundle(home.path()).digest, lf);
  EXPECT_EQ(lf, highcode::SourceDigest("{\n  \"formatVersion\": 1\n}"));
}

class ClassDevDiscoveryTest : public ::testing::Test {
 protected:
  // A bundle folder at `rel` below the sandbox.
  std::string Place(const std::string& rel) const { return sandbox_.MakeDir(rel); }

  std::string Find(const highcode::ClassDevOptions& options) const {
    return highcode::DiscoverClassCompilerHome(options);
  }

  // Cleared because this variable outranks the folders laid out below; a value from the caller's
  // shell would decide the result.
  EnvGuard env_{{"VELLORA_CLASS_COMPILER_HOME", std::nullopt}};
  // With no program path, the place beside the program drops out of the search, which otherwise
  // comes before the project's parents.
  highcode::ScopedClassDevProgramPathForTesting no_program_{std::nullopt};
  TempDir sandbox_{"vellora-discovery-*"};
};

// The search order: option, environment, beside the program, above the project, above the
// working directory; each candidate counts only when it is a folder.
TEST_F(ClassDevDiscoveryTest, CompilerHomeOrder) {
  // Going up from here, the search passes org/team/project, then org/team with the kiv bundle,
  // then org with the assets bundle. The first level that holds a bundle ends it.
  const std::string project = sandbox_.MakeDir("org/team/project/sub");
  const std::string above = Place("org/assets/class-compiler");
  const std::string kiv = Place("org/team/vl-fernhollow-kiv/assets/class-compiler");
  const std::string wd_bundle = Place("work/assets/class-compiler");
  const std::string wd = sandbox_.MakeDir("work/deep");
  const std::string opt = Place("opt-bundle");
  const std::string env = Place("env-bundle");

  highcode::ClassDevOptions options{project, "", "", "", wd, project};
  // The nearer vl-fernhollow-kiv bundle wins over an assets bundle further up.
  EXPECT_EQ(Find(options), kiv);
  // Now org/team holds both kinds of bundle, and within one level assets is preferred.
  Place("org/team/assets/class-compiler");
  EXPECT_EQ(Find(options), sandbox_.Path("org/team/assets/class-compiler"))
      << "assets before vl-fernhollow-kiv";

  // Nothing lies above this folder within the sandbox, so the search goes on from work/deep and
  // finds the bundle one level up, in work.
  options.projectPath = sandbox_.MakeDir("lonely");
  EXPECT_EQ(Find(options), wd_bundle) << "the working directory after the project";

  {
    // The override ends with this block. The project is set back to one that has a bundle of its
    // own above it; otherwise the result would not show that the program's place comes first.
    highcode::ScopedClassDevProgramPathForTesting program(sandbox_.Path("dist/lib/bin/vellora"));
    Place("dist/assets/class-compiler");
    options.projectPath = project;
    EXPECT_EQ(Find(options), sandbox_.Path("dist/assets/class-compiler")) << "beside the program first";
  }
  env_.Set("VELLORA_CLASS_COMPILER_HOME", env);
  EXPECT_EQ(Find(options), env);
  options.compilerHome = "../opt-bundle";  // relative to the working directory
  // Moved up from work/deep, since ../opt-bundle leads to the existing folder only from work. The
  // result is the option as written, not an absolute path.
  options.workingDir = sandbox_.Path("work");
  EXPECT_EQ(Find(options), "../opt-bundle");
  // A wrong option brings no error: the search moves on to the next candidate, here the
  // environment variable.
  options.compilerHome = opt + "-missing";
  EXPECT_EQ(Find(options), env) << "an option that is no folder is passed over";
  (void)above;
}

class ClassDevEnvironmentTest : public ClassDevTest {
 protected:
  highcode::ClassDevOptions Options() const {
    // The project serves as the working directory too, and the empty texts leave bundle and JDK to
    // be found through the environment.
    return {project_.path(), "", "", "", project_.path(), project_.path()};
  }

  // A JDK home whose bin/java is `java_script` (a shell script body) and whose javac is the
  // installed one.
  std::string FakeJdk(const std::string& name, const std::string& java_script) const {
    // A name must be used once per test: the homes of all cases exist side by side, and a second
    // use would overwrite the first script.
    const std::string home = tools_.Path(name);
    tools_.Write(name + "/bin/java", "#!/bin/sh\n" + java_script, 0755);
    // Hands all arguments on unchanged to the javac found on PATH.
    tools_.Write(name + "/bin/javac", "#!/bin/sh\nexec javac \"$@\"\n", 0755);
    return home;
  }

  TempDir tools_{"vellora-jdk-*"};
};

// The JDK's version check and where java and javac come from.
TEST_F(ClassDevEnvironmentTest, JdkChecks) {
  struct Case {
    const char* name;
    std::string java_home;
    std::string missing;  // the one entry expected, "" for none
    std::string version;  // javaVersion
    bool short_limit = false;
  };
  const std::string real = InstalledJdkHome();
  // The version text may come from either stream: one script writes to stderr, the failing one to
  // stdout, and that text is kept although the exit status is 3. The sleeping script uses exec so
  // that the sleep replaces the shell; killing the process then leaves no child behind that holds
  // the output open.
  const Case cases[] = {
      {"wrapper 21", Jdk21(), "", "openjdk version \"21.0.2\" 2024-01-16"},
      {"OpenJDK 21 spelled otherwise", FakeJdk("other21", "echo 'OpenJDK 21 Runtime' >&2\n"), "",
       "OpenJDK 21 Runtime"},
      {"java failing", FakeJdk("failing", "echo 'broken runtime'\nexit 3\n"), "runnable JDK: exit status 3",
       "broken runtime"},
      {"java sleeping", FakeJdk("sleeping", "exec sleep 30\n"), "runnable JDK: signal: killed", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dev_env_.Set("VELLORA_JAVA_HOME", c.java_home);
    // Declared outside the if so that the short limits last until the discovery below has
    // returned. The 300 ms end a sleep of 30 s, which is reported as a killed process with an
    // empty version.
    std::optional<highcode::ScopedClassDevTimeLimitsForTesting> limits;
    if (c.short_limit)
      limits.emplace(highcode::ClassDevTimeLimits{std::chrono::milliseconds(300), std::chrono::seconds(60)});
    highcode::ClassDevEnvironment env = highcode::DiscoverClassDevEnvironment(Options());
    EXPECT_EQ(env.JavaVersion, c.version);
    EXPECT_EQ(env.Java, c.java_home + "/bin/java");
    EXPECT_EQ(env.Missing,
              c.missing.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.missing});
    EXPECT_EQ(env.Ready, c.missing.empty());
  }

  // The installed JDK 17 as it is.
  dev_env_.Set("VELLORA_JAVA_HOME", real);
  highcode::ClassDevEnvironment env = highcode::DiscoverClassDevEnvironment(Options());
  // Stops the test here when the list is empty, as the next line reads its first entry.
  ASSERT_EQ(env.Missing.size(), 1u);
  EXPECT_EQ(env.Missing[0], "JDK 21 required; discovered " + env.JavaVersion);
  EXPECT_EQ(env.JavaVersion.rfind("openjdk version \"17", 0), 0u) << env.JavaVersion;

  // A runtime without javac: javac comes from PATH; the home still names java.
  dev_env_.Set("VELLORA_JAVA_HOME", "  ");
  // The blank VELLORA_JAVA_HOME counts as not set, so JAVA_HOME is used, with the spaces around it
  // removed.
  dev_env_.Set("JAVA_HOME", " " + tools_.Path("jre") + " ");
  // A version of plain 21, without minor parts, satisfies the check too.
  tools_.Write("jre/bin/java", "#!/bin/sh\necho 'openjdk version \"21\"' >&2\n", 0755);
  env = highcode::DiscoverClassDevEnvironment(Options());
  EXPECT_EQ(env.JavaHome, tools_.Path("jre"));
  EXPECT_EQ(env.Java, tools_.Path("jre/bin/java"));
  EXPECT_EQ(env.Javac, base::LookPath("javac"));
  EXPECT_TRUE(env.Ready) << env.Missing.size();
}

// Nothing found anywhere: every entry in discovery order, and the report leaves out the digest.
TEST_F(ClassDevEnvironmentTest, NothingFound) {
  dev_env_.Unset("VELLORA_CLASS_COMPILER_HOME");
  dev_env_.Unset("VELLORA_JAVA_HOME");
  // An empty folder as PATH keeps the machine's own java and javac from being found.
  dev_env_.Set("PATH", tools_.MakeDir("empty-bin"));
  highcode::ClassDevEnvironment env = highcode::DiscoverClassDevEnvironment(Options());
  EXPECT_EQ(env.Missing,
            (std::vector<std::string>{"packaged class compiler bundle (assets/class-compiler)",
                                      "compiler WEB-INF/classes root", "JDK 21 java executable",
                                      "JDK 21 javac executable", "bundled WEB-INF/lib/vleg.jar"}));
  // Empty paths, zero counts and false are written out, while javaVersion has no key here. The raw
  // strings need the delimiter j because the text itself contains a closing parenthesis followed
  // by a quote, which would end a plain one.
  EXPECT_EQ(
      highcode::ClassDevEnvironmentJSON(env).dump(),
      R"j({"compilerHome":"","manifestPath":"","classesRoot":"","javaHome":"","java":"","javac":"",)j"
      R"j("vlegJar":"","classpathEntries":0,"artifactCount":0,"integrityVerified":false,"missing":[)j"
      R"j("packaged class compiler bundle (assets/class-compiler)","compiler WEB-INF/classes root",)j"
      R"j("JDK 21 java executable","JDK 21 javac executable","bundled WEB-INF/lib/vleg.jar"],"ready":false})j");
}

// The class path is the classes root and the verified artifacts: vleg.jar only when listed.
TEST_F(ClassDevEnvironmentTest, ClassPathFromTheManifest) {
  TempDir bundle("vellora-bundle-*");
  StandInBundle spec = StandInClassBundle();
  spec.files = {{"WEB-INF/lib/dep.jar", EmptyZip()}};
  // Only dep.jar is listed; vleg.jar lies in the bundle but not in the manifest. It is still found
  // and reported as VlegJar, yet stays off the class path, so the count is 1 artifact and 2 class
  // path entries.
  spec.artifacts = {"WEB-INF/lib/dep.jar"};
  spec.explicit_artifacts = true;
  BuildStandInBundle(bundle.path(), spec);
  dev_env_.Set("VELLORA_CLASS_COMPILER_HOME", bundle.path());
  highcode::ClassDevEnvironment env = highcode::DiscoverClassDevEnvironment(Options());
  EXPECT_TRUE(env.Ready);
  EXPECT_EQ(env.Classpath,
            (std::vector<std::string>{bundle.Path("WEB-INF/classes"), bundle.Path("WEB-INF/lib/dep.jar")}));
  EXPECT_EQ(env.ClasspathEntries, 2);
  EXPECT_EQ(env.ArtifactCount, 1);
  EXPECT_EQ(env.VlegJar, bundle.Path("WEB-INF/lib/vleg.jar"));

  // One bad archive: still on nobody's class path, and the bundle is not ready.
  bundle.Write("WEB-INF/lib/dep.jar", "changed");
  // The manifest was not rewritten, so it still expects 22 bytes where the file now has 7. The
  // digest is wrong as well, but an archive brings one problem at most and the size is checked
  // first.
  env = highcode::DiscoverClassDevEnvironment(Options());
  EXPECT_FALSE(env.IntegrityVerified);
  EXPECT_FALSE(env.Ready);
  // The classes root stays, since only archives depend on the manifest.
  EXPECT_EQ(env.Classpath, (std::vector<std::string>{bundle.Path("WEB-INF/classes")}));
  EXPECT_EQ(env.Missing, (std::vector<std::string>{"compiler artifact size mismatch: WEB-INF/lib/dep.jar"}));
}

}  // namespace
}  // namespace vellora::test
