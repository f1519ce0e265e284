// Stand-ins for what the high-code Java workflow finds outside the program: a class compiler
// bundle built here with the installed JDK, and a "wrapper" JDK whose version answer the test
// chooses. Nothing here is a real bundle; the classes are the few stubs a test compiles against.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellora::test {

// A Java source file: its path below the source root ("com/example/Foo.java") and its text.
struct JavaSource {
  std::string path;
  std::string text;
};

struct StandInBundle {
  // Compiled and packed into WEB-INF/lib/vleg.jar. With none, vleg.jar is a valid jar holding
  // only its manifest.
  std::vector<JavaSource> vleg_classes;
  // Compiled against vleg.jar into WEB-INF/classes (the folder exists even when this is empty).
  std::vector<JavaSource> classes;
  // Further files written as given (relative path, bytes), e.g. "WEB-INF/lib/vellora.jar".
  std::vector<std::pair<std::string, std::string>> files;
  // The artifacts listed in manifest.json; by default vleg.jar and every entry of `files`.
  // An explicit list names paths relative to the home (missing files are allowed, for tests of
  // the manifest's problems).
  std::vector<std::string> artifacts;
  bool explicit_artifacts = false;
  // When false no manifest.json is written.
  bool write_manifest = true;
};

// Builds `bundle` in the folder `home` (created with its parents) with the installed javac and
// jar; throws vellora::Error with the tool's output when either fails.
void BuildStandInBundle(const std::string& home, const StandInBundle& bundle);

// The manifest.json text for the files `artifacts` (relative to `home`) with their real sizes
// and SHA-256 digests: formatVersion 1, javaTarget 21, artifactCount equal to their number. A
// file that does not exist is listed with size 0 and the digest of no bytes.
std::string StandInManifest(const std::string& home, const std::vector<std::string>& artifacts);

// The 22 bytes of a zip archive without entries (a valid, empty jar).
std::string EmptyZip();

// Writes a JDK stand-in into `home`: bin/java answers "-version" with `version_line` on
// standard error (as a JDK does) and otherwise runs the installed java; bin/javac runs the
// installed javac. Both start the JVM with quick-start settings (no optimising compiler, the
// serial collector), which change nothing they produce. Returns `home`.
std::string WriteWrapperJdk(const std::string& home,
                            std::string_view version_line = "openjdk version \"21.0.2\" 2024-01-16");

// The installed JDK's home (the folder above bin/javac with links resolved), for tests that
// want a real JDK 17 as it is.
std::string InstalledJdkHome();

// The environment variable naming the file to which the stand-in expression compiler appends
// every expression it is given.
inline constexpr const char* kStandInExpressionLogVariable = "VELLORA_STANDIN_EXPRESSION_LOG";

// A stand-in expression compiler for StandInBundle::vleg_classes: com.vellora.core.cls.VLInvoker
// and ExpressionFunction. `new VLInvoker().newFunction(expression)` first loads the host's
// org.apache.log4j.Logger and com.vellora.configcenter.service.VLConfigCenter (so a caller must
// provide them), appends the expression and a line feed (UTF-8) to the file named by
// kStandInExpressionLogVariable when it is set, then returns null when the expression contains
// "REJECT", throws IllegalStateException("stand-in cannot read <expression> (<default locale>)")
// when it contains "FAIL", and returns a function otherwise.
std::vector<JavaSource> StandInExpressionCompiler();

// The bundle the class workflow compiles against: WEB-INF/classes holds
// com.vellora.core.cls.fag.FagTemplate, whose getSource() is `template_text` (by default a
// package line "package com.vellora.core.fag;", the imports of UserInfo, VLService and DevLogger,
// and the "$triggerSrc" marker), and vleg.jar the stubs com.kestrune.common.UserInfo,
// com.vellora.core.service.VLService (built from a UserInfo) and com.vellora.core.log.DevLogger
// (built from a UserInfo, with devLogInfo(String)), so a class made by "create classes" compiles.
StandInBundle StandInClassBundle();
StandInBundle StandInClassBundle(std::string_view template_text);

// The Java text of a string literal holding `text`.
std::string JavaStringLiteral(std::string_view text);

}  // namespace vellora::test
