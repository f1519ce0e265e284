// What the validation-rule formula tests share: a fake MetadataService project, a system
// temporary folder of their own (checked after every test for left-over compilation folders),
// the compiler-home and JDK variables cleared, bundles written or built here, and two JDK
// stand-ins: the installed JDK, and a fast one that compiles nothing and records what it got.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/files.h"
#include "base/paths.h"
#include "metadata/fixture.h"
#include "support/class_bundle.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace vellora::test {

// The folder into which the fast JDK writes its records.
inline constexpr const char* kFormulaJdkLogVariable = "VELLORA_FORMULA_JDK_LOG";

// The fast JDK's javac exits 0 after writing its arguments (one a line) to "javac.args" and, to
// "javac.files", the permission bits and path of each source it was given, of that source's
// folder, and of the output folder and what it holds. Its java writes its arguments to
// "java.args", appends the expression file and a line feed to "expression.txt", and fails with
// "fake java: rejected" when the expression contains "REJECT".
// clang-format off
inline constexpr std::string_view kFormulaFastJavac = R"sh(#!/bin/sh
log="$VELLORA_FORMULA_JDK_LOG"
printf '%s\n' "$@" > "$log/javac.args"
next=""
for arg in "$@"; do
  if [ "$next" = out ]; then stat -c '%a %n' "$arg" "$arg"/*; fi
  next=""
  if [ "$arg" = -d ]; then next=out; fi
  case "$arg" in
    *.java) stat -c '%a %n' "$(dirname "$arg")" "$arg" ;;
  esac
done > "$log/javac.files"
)sh";
inline constexpr std::string_view kFormulaFastJava = R"sh(#!/bin/sh
log="$VELLORA_FORMULA_JDK_LOG"
printf '%s\n' "$@" > "$log/java.args"
for arg in "$@"; do last="$arg"; done
cat "$last" >> "$log/expression.txt"
echo >> "$log/expression.txt"
if grep -q REJECT "$last"; then
  echo "fake java: rejected"
  exit 1
fi
)sh";
// clang-format on

class FormulaTest : public MetadataTest {
 protected:
  void TearDown() override {
    for (const std::string& name : system_tmp_.Names()) {
      EXPECT_EQ(name.rfind("vellora-validation-rule-", 0), std::string::npos) << "left behind: " << name;
    }
  }

  // A compiler home at `home` with WEB-INF/lib/vleg.jar, WEB-INF/lib/vellora.jar (an empty zip),
  // `extra` files, and a manifest listing all of them with their real sizes and digests. No JDK
  // is needed: the archives are only copied by the fast JDK's runs.
  static std::string WriteBundle(const std::string& home,
                                 const std::vector<std::pair<std::string, std::string>>& extra = {}) {
    std::vector<std::pair<std::string, std::string>> files = {{"WEB-INF/lib/vleg.jar", "vleg archive"},
                                                              {"WEB-INF/lib/vellora.jar", EmptyZip()}};
    files.insert(files.end(), extra.begin(), extra.end());
    std::vector<std::string> artifacts;
    for (const auto& [rel, bytes] : files) {
      const std::string path = base::JoinPaths(home, rel);
      base::MakeDirs(base::PathDir(path));
      base::WriteFile(path, bytes);
      artifacts.push_back(rel);
    }
    base::MakeDirs(base::JoinPaths(home, "WEB-INF", "classes"));
    base::WriteFile(base::JoinPaths(home, "manifest.json"), StandInManifest(home, artifacts));
    return home;
  }

  // A bundle with the stand-in expression compiler, built once per test program with the
  // installed JDK. First called from FormulaJdkTest::SetUpTestSuite, before any test points
  // TMPDIR at a folder of its own, so the bundle outlives every test.
  static const std::string& RealBundle() {
    static const TempDir kDir("formula-real-bundle-*");
    static const std::string kHome = [] {
      StandInBundle bundle;
      bundle.vleg_classes = StandInExpressionCompiler();
      bundle.files = {{"WEB-INF/lib/vellora.jar", EmptyZip()}};
      BuildStandInBundle(kDir.Path("class-compiler"), bundle);
      return kDir.Path("class-compiler");
    }();
    return kHome;
  }

  // Installs the fast JDK and points VELLORA_JAVA_HOME at it; its records go to jdk_log_.
  std::string UseFastJdk() {
    const std::string home = work_.Path("fast-jdk");
    work_.Write("fast-jdk/bin/javac", kFormulaFastJavac, 0755);
    work_.Write("fast-jdk/bin/java", kFormulaFastJava, 0755);
    formula_env_.Set("VELLORA_JAVA_HOME", home);
    return home;
  }
  void UseInstalledJdk() { formula_env_.Set("VELLORA_JAVA_HOME", InstalledJdkHome()); }
  void UseHome(const std::string& home) { formula_env_.Set("VELLORA_CLASS_COMPILER_HOME", home); }

  // A record of the fast JDK ("" when it was not written).
  std::string JdkRecord(const std::string& name) const {
    return jdk_log_.Exists(name) ? jdk_log_.Read(name) : "";
  }

  // "METHOD path[?query]" of every request the fake MetadataService received.
  std::vector<std::string> Calls() const {
    std::vector<std::string> calls;
    for (const RecordedRequest& r : mds_.requests()) {
      calls.push_back(r.method + " " + r.path + (r.query.empty() ? "" : "?" + r.query));
    }
    return calls;
  }

  TempDir work_{"formula-work-*"};
  TempDir jdk_log_{"formula-jdk-log-*"};
  TempDir system_tmp_{"formula-tmp-*"};
  EnvGuard formula_env_{{"VELLORA_CLASS_COMPILER_HOME", std::nullopt},
                        {"VELLORA_JAVA_HOME", std::nullopt},
                        {"JAVA_HOME", std::nullopt},
                        {kStandInExpressionLogVariable, std::nullopt},
                        {kFormulaJdkLogVariable, jdk_log_.path()},
                        {"TMPDIR", system_tmp_.path()}};
};

// For tests that compile with the installed JDK against the stand-in expression compiler.
class FormulaJdkTest : public FormulaTest {
 protected:
  static void SetUpTestSuite() { RealBundle(); }
};

}  // namespace vellora::test
