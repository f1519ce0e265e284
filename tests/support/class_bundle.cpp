/*
 * Builds a small Java bundle on disk with the installed JDK, and scripts that pose as a JDK.
 * BuildStandInBundle compiles one set of sources, packs it into vleg.jar, compiles the second set
 * against that jar, then adds the plain files and lastly the manifest, which measures what is on
 * disk. StandInClassBundle and StandInExpressionCompiler only supply Java sources for it. The
 * quoting helpers turn text into JSON, shell or Java literals for the generated files.
 */
#include "support/class_bundle.h"

#include <string>
#include <vector>

#include "base/crypto.h"
#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "base/process.h"

namespace vellora::test {
namespace {

// The JDK's programs run for a second or two here: its quick-start settings (no optimising
// compiler, the simplest collector) save about a third of their CPU time, and change nothing
// they produce.
constexpr const char* kQuickStartJvm[] = {"-J-XX:TieredStopAtLevel=1", "-J-XX:+UseSerialGC"};

// Runs one tool to its end, for two minutes at most. Both output streams are combined so that the
// thrown Error carries the tool's own messages; the name in it comes from options.argv because
// argv has been moved from.
void RunJdkTool(std::vector<std::string> argv) {
  base::ProcessOptions options;
  options.argv = std::move(argv);
  options.combine_output = true;
  options.timeout = std::chrono::minutes(2);
  const base::ProcessResult result = base::RunProcess(options);
  if (!result.Success()) {
    throw Error(options.argv[0] + " failed (" + result.StatusText() + "): " + result.out);
  }
}

// Writes `sources` under `root` and returns their paths.
std::vector<std::string> WriteSources(const std::string& root, const std::vector<JavaSource>& sources) {
  std::vector<std::string> paths;
  for (const JavaSource& source : sources) {
    const std::string path = base::JoinPaths(root, source.path);
    base::MakeDirs(base::PathDir(path));
    base::WriteFile(path, source.text);
    paths.push_back(path);
  }
  return paths;
}

// Compiles `sources` into `out` after writing them below `src_root`. An empty `classpath` leaves
// out -cp.
void Compile(const std::string& src_root, const std::vector<JavaSource>& sources, const std::string& out,
             const std::string& classpath) {
  // Made before the early return: jar's -C needs the vleg folder and the bundle promises
  // WEB-INF/classes even when there is nothing to compile.
  base::MakeDirs(out);
  if (sources.empty()) return;
  std::vector<std::string> argv = {
      "javac", kQuickStartJvm[0], kQuickStartJvm[1], "-encoding", "UTF-8", "-nowarn", "-d", out};
  if (!classpath.empty()) {
    argv.insert(argv.end(), {"-cp", classpath});
  }
  for (std::string& path : WriteSources(src_root, sources)) argv.push_back(std::move(path));
  RunJdkTool(std::move(argv));
}

// Escapes only the quote and the backslash, which is enough for the relative paths and hex digests
// passed here; text with control characters would need more.
std::string JsonQuoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Inside single quotes the shell treats nothing as special except the closing quote, so each quote
// in the text closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string ShellQuoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

}  // namespace

// The steps depend on each other: the jar must exist before the second compile, which has it as
// its classpath, and every artifact must be in place before the manifest is written.
void BuildStandInBundle(const std::string& home, const StandInBundle& bundle) {
  base::MakeDirs(home);
  // Holds sources and the unpacked vleg classes, none of which belong in the bundle, so it is
  // removed on success and on failure alike.
  const std::string work = base::MakeTempDir(home, ".build-*");
  try {
    const std::string vleg_out = base::JoinPaths(work, "vleg");
    Compile(base::JoinPaths(work, "vleg-src"), bundle.vleg_classes, vleg_out, "");
    const std::string lib = base::JoinPaths(home, "WEB-INF", "lib");
    base::MakeDirs(lib);
    const std::string vleg_jar = base::JoinPaths(lib, "vleg.jar");
    // Packs the contents of vleg_out with paths relative to it, so that com/... sits at the root
    // of the jar.
    RunJdkTool(
        {"jar", kQuickStartJvm[0], kQuickStartJvm[1], "--create", "--file", vleg_jar, "-C", vleg_out, "."});
    Compile(base::JoinPaths(work, "classes-src"), bundle.classes, base::JoinPaths(home, "WEB-INF", "classes"),
            vleg_jar);
  } catch (...) {
    base::RemoveAll(work);
    throw;
  }
  base::RemoveAll(work);

  std::vector<std::string> artifacts = bundle.artifacts;
  // By default the jar comes first and the entries of `files` follow in their order; an explicit
  // list is passed on untouched.
  if (!bundle.explicit_artifacts) artifacts.insert(artifacts.begin(), "WEB-INF/lib/vleg.jar");
  for (const auto& [rel, bytes] : bundle.files) {
    const std::string path = base::JoinPaths(home, rel);
    base::MakeDirs(base::PathDir(path));
    base::WriteFile(path, bytes);
    if (!bundle.explicit_artifacts) artifacts.push_back(rel);
  }
  if (bundle.write_manifest) {
    base::WriteFile(base::JoinPaths(home, "manifest.json"), StandInManifest(home, artifacts));
  }
}

// Reads each artifact from disk, so call it after the files have their final content. For one file
// "a.jar" of 3 bytes the count is 1 and the entry has size 3 with the digest of those bytes.
std::string StandInManifest(const std::string& home, const std::vector<std::string>& artifacts) {
  std::string out = "{\n  \"formatVersion\": 1,\n  \"compiler\": \"stand-in\",\n  \"javaTarget\": 21,\n";
  out += "  \"artifactCount\": " + std::to_string(artifacts.size()) + ",\n  \"artifacts\": [";
  // The separator goes before each entry and turns into a comma after the first, so there is no
  // trailing comma, which JSON forbids.
  const char* sep = "\n";
  for (const std::string& rel : artifacts) {
    const std::string path = base::JoinPaths(home, rel);
    const bool present = base::IsRegularFile(path);
    const std::string content = present ? base::ReadFile(path) : std::string();
    out += sep;
    out += "    {\"path\": " + JsonQuoted(rel) + ", \"size\": " + std::to_string(content.size()) +
           ", \"sha256\": " + JsonQuoted(base::Sha256Hex(content)) + "}";
    sep = ",\n";
  }
  return out + "\n  ]\n}\n";
}

std::string EmptyZip() {
  // End-of-central-directory record alone: signature, then 18 zero bytes.
  std::string zip = "PK\x05\x06";
  // Appended by count because a string built from a literal stops at its first zero byte; 4 + 18
  // gives the 22 bytes.
  zip.append(18, '\0');
  return zip;
}

std::string InstalledJdkHome() {
  // Links are resolved first, since the javac on the PATH is often a link from a shared bin folder
  // whose parent is no JDK. From /opt/jdk/bin/javac the two ".." then lead to /opt/jdk.
  const std::string javac = base::Realpath(base::LookPath("javac"));
  return base::JoinPaths(javac, "..", "..");
}

// Writes two shell scripts that refer to the installed JDK by its full path, so that JDK must stay
// in place while the wrapper is used.
std::string WriteWrapperJdk(const std::string& home, std::string_view version_line) {
  const std::string installed = base::JoinPaths(InstalledJdkHome(), "bin");
  const std::string bin = base::JoinPaths(home, "bin");
  base::MakeDirs(bin);
  // Only a lone -version gets the chosen answer; with further arguments the real java runs.
  // printf's %s prints the line as it is, percent signs and backslashes included, and exec lets
  // the JVM replace the shell, so its exit status reaches the caller directly.
  base::WriteFile(base::JoinPaths(bin, "java"),
                  "#!/bin/sh\n"
                  "if [ \"$#\" -eq 1 ] && [ \"$1\" = -version ]; then\n"
                  "  printf '%s\\n' " +
                      ShellQuoted(version_line) +
                      " >&2\n"
                      "  exit 0\n"
                      "fi\n"
                      "exec " +
                      ShellQuoted(base::JoinPaths(installed, "java")) +
                      " -XX:TieredStopAtLevel=1 -XX:+UseSerialGC \"$@\"\n",
                  0755);
  // javac takes JVM settings with a -J prefix, unlike java above.
  base::WriteFile(base::JoinPaths(bin, "javac"),
                  "#!/bin/sh\nexec " + ShellQuoted(base::JoinPaths(installed, "javac")) +
                      " -J-XX:TieredStopAtLevel=1 -J-XX:+UseSerialGC \"$@\"\n",
                  0755);
  return home;
}

std::vector<JavaSource> StandInExpressionCompiler() {
  // The Java source below spells the variable's name out, as a raw string cannot use the constant;
  // this stops the build if the two drift apart.
  static_assert(std::string_view(kStandInExpressionLogVariable) == "VELLORA_STANDIN_EXPRESSION_LOG");
  return {
      {"com/vellora/core/cls/ExpressionFunction.java", R"java(package com.vellora.core.cls;

public class ExpressionFunction {
    private final String expression;

    public ExpressionFunction(String expression) {
        this.expression = expression;
    }

    public String expression() {
        return expression;
    }
}
)java"},
      {"com/vellora/core/cls/VLInvoker.java", R"java(package com.vellora.core.cls;

import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.nio.file.StandardOpenOption;
import java.util.Locale;

public class VLInvoker {
    public ExpressionFunction newFunction(String expression) throws Exception {
        // The host provides these two; a missing one fails like the real invoker would.
        Class.forName("org.apache.log4j.Logger").getMethod("getLogger", Class.class).invoke(null, VLInvoker.class);
        Class.forName("com.vellora.configcenter.service.VLConfigCenter").getMethod("load", String.class)
            .invoke(null, "vleg");
        String log = System.getenv("VELLORA_STANDIN_EXPRESSION_LOG");
        if (log != null && !log.isEmpty()) {
            Files.write(Paths.get(log), (expression + "\n").getBytes(StandardCharsets.UTF_8),
                StandardOpenOption.CREATE, StandardOpenOption.APPEND);
        }
        if (expression.contains("REJECT")) {
            return null;
        }
        if (expression.contains("FAIL")) {
            throw new IllegalStateException("stand-in cannot read " + expression + " (" + Locale.getDefault() + ")");
        }
        return new ExpressionFunction(expression);
    }
}
)java"},
  };
}

// Escapes quotes, backslashes and line feeds, so a two-line text becomes one source line with \n
// in it. Other bytes pass through, and javac reads them as UTF-8 because Compile sets -encoding.
std::string JavaStringLiteral(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        out += c;
    }
  }
  return out + "\"";
}

StandInBundle StandInClassBundle() {
  return StandInClassBundle(
      "package com.vellora.core.fag;\n"
      "\n"
      "import com.kestrune.common.UserInfo;\n"
      "import com.vellora.core.log.DevLogger;\n"
      "import com.vellora.core.service.VLService;\n"
      "\n"
      "$triggerSrc\n");
}

// The stubs in vleg_classes refer to each other and are compiled in one javac run, so their order
// does not matter.
StandInBundle StandInClassBundle(std::string_view template_text) {
  StandInBundle bundle;
  bundle.vleg_classes = {
      {"com/kestrune/common/UserInfo.java", "package com.kestrune.common;\npublic class UserInfo {\n}\n"},
      {"com/vellora/core/service/VLService.java",
       "package com.vellora.core.service;\n"
       "public class VLService {\n"
       "    public VLService(com.kestrune.common.UserInfo userInfo) {\n"
       "    }\n"
       "}\n"},
      {"com/vellora/core/log/DevLogger.java",
       "package com.vellora.core.log;\n"
       "public class DevLogger {\n"
       "    public DevLogger(com.kestrune.common.UserInfo userInfo) {\n"
       "    }\n"
       "    public void devLogInfo(String message) {\n"
       "    }\n"
       "}\n"},
  };
  // The template is embedded as a Java literal, so getSource() returns it with its line feeds and
  // quotes restored at run time.
  bundle.classes = {{"com/vellora/core/cls/fag/FagTemplate.java",
                     "package com.vellora.core.cls.fag;\n"
                     "public final class FagTemplate {\n"
                     "    public static String getSource() {\n"
                     "        return " +
                         JavaStringLiteral(template_text) +
                         ";\n"
                         "    }\n"
                         "}\n"}};
  return bundle;
}

}  // namespace vellora::test
