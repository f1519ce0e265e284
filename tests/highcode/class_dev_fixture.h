// The class workflow's surroundings for in-process tests: one stand-in compiler bundle and one
// wrapper JDK 21 built once per test program and shared read-only, a project with the class Foo
// made by "create classes", the running-program probe switched off (no bundle near the test
// binary is found by accident) and a private temporary folder, so a test can see that
// validation leaves nothing behind.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/paths.h"
#include "fixture.h"
#include "highcode/classdev/dev_environment.h"
#include "support/class_bundle.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace vellora::test {

// The shared bundle ("bundle") and wrapper JDK ("jdk21"), built on first use and removed when the
// test program ends.
inline const TempDir& ClassDevSharedTools() {
  static const TempDir kTools("vellora-class-tools-*");
  static const bool kBuilt = [] {
    BuildStandInBundle(kTools.Path("bundle"), StandInClassBundle());
    WriteWrapperJdk(kTools.Path("jdk21"));
    return true;
  }();
  (void)kBuilt;
  return kTools;
}

class ClassDevTest : public HighcodeTest {
 protected:
  void SetUp() override {
    HighcodeTest::SetUp();
    dev_env_.Set("VELLORA_CLASS_COMPILER_HOME", Bundle());
    dev_env_.Set("VELLORA_JAVA_HOME", Jdk21());
    dev_env_.Set("TMPDIR", tmp_.path());
    CliResult r = Run({"create", "classes", "Foo"});
    ASSERT_EQ(r.status, 0) << r;
  }

  static std::string Bundle() { return ClassDevSharedTools().Path("bundle"); }
  static std::string Jdk21() { return ClassDevSharedTools().Path("jdk21"); }

  // The class source of Foo, with its body between the markers.
  void WriteFooBody(const std::string& body) const {
    project_.Write("backend/classes/Foo/Foo.java",
                   "package classes.Foo;\n\n// @SOURCE_CONTENT_START\n" + body + "// @SOURCE_CONTENT_END\n");
  }

  // `text` with the shared tools' and the project's paths written as <bundle>, <jdk> and
  // <project>.
  std::string Placeheld(std::string text) const {
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {Bundle(), "<bundle>"}, {Jdk21(), "<jdk>"}, {project_.path(), "<project>"}}) {
      for (size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
    }
    return text;
  }

  EnvGuard dev_env_{{"VELLORA_CLASS_COMPILER_HOME", std::nullopt},
                    {"VELLORA_JAVA_HOME", std::nullopt},
                    {"JAVA_HOME", std::nullopt},
                    {"VELLORA_CLASS_PUBLISH_URL", std::nullopt}};
  highcode::ScopedClassDevProgramPathForTesting no_program_{std::nullopt};
  TempDir tmp_{"vellora-class-tmp-*"};
};

}  // namespace vellora::test
