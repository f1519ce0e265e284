/*
 * Checks one class in two stages: text policies on the marked body, then three JDK runs that
 * compile a small renderer, run it to wrap the body in the class template, and compile the wrapped
 * class. The JDK stage starts only when no policy is violated and the environment is ready.
 * ValidateClass owns the outcome and passes it by reference to the steps, which store what they
 * learn as they go, so a failure still leaves a partly filled result. Failures found by the steps
 * are stored or returned as exception pointers, and a thrown Error is caught at the top and stored
 * the same way.
 */
#include "highcode/classdev/validate.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <re2/re2.h>

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>

#include "base/byte_regex.h"
#include "base/contained.h"
#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "base/process.h"
#include "base/unicode.h"
#include "highcode/code_resource_files.h"
#include "highcode/format_command.h"
#include "highcode/java_structure.h"
#include "highcode/resource_name.h"

namespace vellora::highcode {
namespace {

using nlohmann::ordered_json;

// Has to equal the class declared in kRendererSource: it names the .java file, which javac
// requires to match a public class, and it is the main class given to java.
constexpr const char* kRendererClass = "VelloraClassTemplateRenderer";

// Wraps a class body the way the platform does: literal replacements (String.replace), so a "$"
// in the body stays as written.
constexpr const char* kRendererSource =
    "import com.vellora.core.cls.fag.FagTemplate;\n"
    "import java.nio.charset.StandardCharsets;\n"
    "import java.nio.file.Files;\n"
    "import java.nio.file.Paths;\n"
    "\n"
    "public final class VelloraClassTemplateRenderer {\n"
    "    private VelloraClassTemplateRenderer() {\n"
    "    }\n"
    "\n"
    "    public static void main(String[] args) throws Exception {\n"
    "        if (args.length != 3) {\n"
    "            throw new IllegalArgumentException(\"source, output and package arguments are required\");\n"
    "        }\n"
    "        String fragment = new String(Files.readAllBytes(Paths.get(args[0])), StandardCharsets.UTF_8);\n"
    "        String source = FagTemplate.getSource();\n"
    "        source = source.replace(\"$triggerSrc\", fragment);\n"
    "        source = source.replace(\"com.vellora.core.fag;\", args[2] + \";\");\n"
    "        Files.write(Paths.get(args[1]), source.getBytes(StandardCharsets.UTF_8));\n"
    "    }\n"
    "}\n";

// Matched as plain text, so the two wildcard forms catch only wildcard imports.
constexpr const char* kBlockedImports[] = {
    "com.vellora.core.service.VLCached",
    "com.vellora.database.redis.RedisDB",
    "com.vellora.database.redis.*",
    "com.vellora.core.service.*",
};

// Removes a folder and everything in it when the validation leaves, whatever the way out.
class TempFolder {
 public:
  // Takes over a folder that already exists; the object must outlive every use of the paths below
  // it.
  explicit TempFolder(std::string path) : path_(std::move(path)) {}
  // An exception leaving a destructor would end the program, so a refused removal is swallowed.
  ~TempFolder() {
    try {
      base::RemoveAll(path_);
    } catch (const base::PathError&) {
      // Nothing more can be done about a folder the system refuses to remove.
    }
  }
  // A copy would remove the folder while the other object still uses it.
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The folders go before the jars, and Java loads a class from the first entry that has it, so the
// order of `entries` decides which one wins.
std::string ClassPath(std::vector<std::string> entries, const std::vector<std::string>& artifacts) {
  entries.insert(entries.end(), artifacts.begin(), artifacts.end());
  return fmt::format("{}", fmt::join(entries, ":"));
}

std::exception_ptr Failure(const std::string& message) { return std::make_exception_ptr(Error(message)); }

// The message reads prefix plus cause, and the bare cause travels along as an Error of its own.
std::exception_ptr WrappedFailure(const std::string& prefix, const std::string& cause) {
  return std::make_exception_ptr(Error(prefix + cause, std::make_exception_ptr(Error(cause))));
}

int64_t CountLineFeeds(std::string_view text) {
  return static_cast<int64_t>(std::count(text.begin(), text.end(), '\n'));
}

// A line of 0 means none and is left out: a warning in the template around the body has a
// generatedLine but no sourceLine.
ordered_json DiagnosticJSON(const ClassCompileDiagnostic& d) {
  ordered_json out = {{"kind", d.kind}, {"message", d.message}};
  if (d.generatedLine != 0) out["generatedLine"] = d.generatedLine;
  if (d.sourceLine != 0) out["sourceLine"] = d.sourceLine;
  return out;
}

// The JDK steps, once the policies passed and the environment is ready.
std::exception_ptr CompileInTemplate(const std::string& body, const ClassDevEnvironment& env,
                                     ClassValidationResult& result) {
  // Declared first, so every return and every exception below removes the folder with all sources
  // and class files in it.
  TempFolder work(base::MakeTempDir("", "vellora-class-validate-*"));
  const std::string classes = base::JoinPaths(work.path(), "classes");
  base::MakeDirs(classes, 0755);
  const std::string renderer = base::JoinPaths(work.path(), std::string(kRendererClass) + ".java");
  const std::string fragment = base::JoinPaths(work.path(), "source.java.fragment");
  // Named after the class because javac wants a public class in a file of its own name.
  const std::string wrapped = base::JoinPaths(work.path(), result.ClassName + ".java");
  base::WriteFile(renderer, kRendererSource, 0600);
  base::WriteFile(fragment, body, 0600);

  ClassCommandResult run =
      RunCommand(env.Javac, {"-encoding", "UTF-8", "-classpath", ClassPath({env.ClassesRoot}, env.JarEntries),
                             "-d", classes, renderer});
  if (!run.failure.empty()) {
    result.CompilationOutput = base::TrimSpace(run.output);
    return WrappedFailure("cannot compile packaged Vellora template renderer: ", run.failure);
  }
  // `classes` joins the classpath because the renderer was just compiled into it. The three
  // arguments are those its main demands; the last turns the template's "com.vellora.core.fag;"
  // into "com.vellora.core.fag.CLOCAL;".
  run = RunCommand(env.Java, {"-classpath", ClassPath({env.ClassesRoot, classes}, env.JarEntries),
                              kRendererClass, fragment, wrapped, std::string(kClassGeneratedPackage)});
  if (!run.failure.empty()) {
    result.CompilationOutput = base::TrimSpace(run.output);
    return WrappedFailure("cannot render packaged Vellora FagTemplate: ", run.failure);
  }
  const std::string rendered = base::ReadFile(wrapped);
  // The line mapping holds only if the body came through byte for byte. Java replaces malformed
  // UTF-8 when it decodes the fragment, and the package replacement also runs over the inserted
  // body, so a body touched by either is not found and stops here.
  const size_t at = rendered.find(body);
  if (at == std::string::npos)
    return Failure("rendered FagTemplate does not contain the original class source");
  const int64_t first_line = 1 + CountLineFeeds(std::string_view(rendered).substr(0, at));
  const int64_t body_lines = 1 + CountLineFeeds(body);

  run =
      RunCommand(env.Javac, {"-encoding", "UTF-8", "-XDuseUnsharedTable", "-classpath",
                             ClassPath({classes, env.ClassesRoot}, env.JarEntries), "-d", classes, wrapped});
  result.CompilationOutput = base::TrimSpace(run.output);
  // Parsed before the outcome is looked at, so the warnings of a successful compile stay in a
  // passed result.
  result.Diagnostics = ParseJavacDiagnostics(run.output, wrapped, first_line, body_lines);
  if (!run.failure.empty()) {
    // A run can fail without a line the parser knows, for example on a timeout; the whole output
    // then stands as one error without line numbers.
    if (result.Diagnostics.empty()) result.Diagnostics.push_back({"error", result.CompilationOutput, 0, 0});
    return Failure("Vellora class compilation failed");
  }
  result.Valid = true;
  result.Status = "passed";
  // Only a pass clears the output, which keeps compilationOutput out of its record.
  result.CompilationOutput.clear();
  return nullptr;
}

// Fills `outcome` step by step; throws the failures that are not part of the result.
void Validate(const std::string& name, const ClassDevOptions& options, ClassValidationOutcome& outcome) {
  ClassValidationResult& result = outcome.result;
  result.ClassName = name;
  // Set before the name is checked, so even a refused name leaves its path in the result.
  result.SourceFile = base::JoinPaths(options.projectPath, "backend", "classes", name, name + ".java");
  // The name is one folder below backend/classes/; ".." would leave it.
  CheckResourceName(name);
  base::ContainedPath(options.projectPath, result.SourceFile, "read");
  // The same trimmed text is digested, checked and compiled, so the digest stands for exactly what
  // was validated. Trimming also keeps blank lines at either end out of the line count.
  const std::string body = base::TrimSpace(ReadMarkedSource(result.SourceFile));
  result.SourceSHA256 = SourceDigest(body);

  // The three policy checks all run before the stop below, so one failure message lists every
  // violation they found.
  result.PolicyViolations = ClassSourcePolicyViolations(body);
  JavaPolicyResult structure = JavaSourceStructurePolicy(body, name);
  result.PolicyViolations.insert(result.PolicyViolations.end(), structure.violations.begin(),
                                 structure.violations.end());
  result.PolicyWarnings = std::move(structure.warnings);
  if (!HasUserInfoConstructor(body, name)) {
    result.PolicyViolations.push_back(fmt::format(
        "public {}(UserInfo userInfo) constructor is required by the Vellora class invoker", name));
  }
  if (!result.PolicyViolations.empty()) {
    outcome.error = Failure(
        fmt::format("class source violates Vellora policy: {}", fmt::join(result.PolicyViolations, "; ")));
    return;
  }

  // A layout error never ends the validation; it only adds a warning. The repair command must be
  // set before that warning quotes it and before the result is moved away.
  JavaFormatOutcome layout = FormatJavaFile(options.projectPath, result.SourceFile, "classes", name, false);
  layout.result.repairCommand = JavaFormatRepairCommand("classes", name, options.projectPath);
  if (layout.error)
    result.PolicyWarnings.push_back("source layout can be improved: " + layout.result.repairCommand);
  result.FormatValidation = std::move(layout.result);

  const ClassDevEnvironment env = DiscoverClassDevEnvironment(options);
  // Copied before the readiness test, so the record of an environment that is not ready still
  // shows what was discovered.
  result.CompilerHome = env.CompilerHome;
  result.CompilerManifest = env.ManifestSHA256;
  result.JavaVersion = env.JavaVersion;
  result.ClasspathEntries = static_cast<int64_t>(env.Classpath.size());
  if (!env.Ready) {
    outcome.error = Failure(
        fmt::format("standalone Vellora class compiler is not ready: {}", fmt::join(env.Missing, "; ")));
    return;
  }
  outcome.error = CompileInTemplate(body, env, result);
}

}  // namespace

// Does not throw an Error itself; callers must look at `error`. Exceptions of other types pass
// through.
ClassValidationOutcome ValidateClass(const std::string& name, const ClassDevOptions& options) {
  ClassValidationOutcome outcome;
  try {
    Validate(name, options, outcome);
  } catch (const Error&) {
    // What was filled before the failure stays: callers print it with the error.
    outcome.error = std::current_exception();
  }
  return outcome;
}

std::vector<std::string> ClassSourcePolicyViolations(std::string_view body) {
  std::vector<std::string> out;
  for (const char* blocked : kBlockedImports) {
    if (body.find(blocked) != std::string_view::npos)
      out.push_back(std::string("blocked platform import: ") + blocked);
  }
  // Found anywhere in the text, also inside a longer name such as DBManager.
  if (body.find("DBMan") != std::string_view::npos)
    out.emplace_back("DBMan is rejected by the Vellora class template");
  if (body.find("System.exit(") != std::string_view::npos) out.emplace_back("System.exit is not allowed");
  // The dots of the for pattern cross line ends, as the platform's check does.
  static const RE2 kUnboundedFor(R"((?s)for\s*\(.*;\s*(?:true)?\s*;.*\))", base::ByteRegexOptions());
  static const RE2 kUnboundedWhile(R"(while\s*\(\s*true\s*\))", base::ByteRegexOptions());
  // "for (;;)" and "for (int i = 0; true; i++)" match, while "for (int i = 0; i < n; i++)" does
  // not by itself. As the dots run on over the rest of the body, a bounded for also matches when
  // ";;" and then a ")" follow later. Both patterns share one message.
  if (RE2::PartialMatch(body, kUnboundedFor) || RE2::PartialMatch(body, kUnboundedWhile)) {
    out.emplace_back("unbounded for/while loop is rejected by Vellora");
  }
  return out;
}

// The name is quoted, so a "$" in it matches literally. The parameter list must be exactly one
// UserInfo and an identifier: "public Order(UserInfo u)" passes, "public Order(final UserInfo u)"
// does not. A pattern that cannot be compiled counts as no constructor, which Validate reports as
// a violation.
bool HasUserInfoConstructor(std::string_view body, std::string_view name) {
  const RE2 pattern("(?m)public\\s+" + RE2::QuoteMeta(name) +
                        R"(\s*\(\s*(?:com\.kestrune\.common\.)?UserInfo\s+[A-Za-z_$][A-Za-z0-9_$]*\s*\))",
                    base::ByteRegexOptions());
  return pattern.ok() && RE2::PartialMatch(body, pattern);
}

// Takes only the head line of each report, such as "<wrapped_path>:45: error: cannot find symbol";
// the source excerpt and caret lines after it do not match and are skipped. The path must be
// spelled as it was given to javac.
std::vector<ClassCompileDiagnostic> ParseJavacDiagnostics(std::string_view output,
                                                          std::string_view wrapped_path,
                                                          int64_t first_body_line, int64_t body_lines) {
  const RE2 pattern("(?m)^" + RE2::QuoteMeta(wrapped_path) + R"(:(\d+):\s*(error|warning):\s*(.+)$)",
                    base::ByteRegexOptions());
  std::vector<ClassCompileDiagnostic> out;
  if (!pattern.ok()) return out;
  re2::StringPiece input(output.data(), output.size());
  std::string line, kind, message;
  while (RE2::FindAndConsume(&input, pattern, &line, &kind, &message)) {
    ClassCompileDiagnostic d{kind, base::TrimSpace(message), 0, 0};
    // A number too large for the field leaves it at 0, which means no line.
    std::from_chars(line.data(), line.data() + line.size(), d.generatedLine);
    if (d.generatedLine >= first_body_line && d.generatedLine < first_body_line + body_lines) {
      d.sourceLine = d.generatedLine - first_body_line + 1;
    }
    out.push_back(std::move(d));
  }
  return out;
}

// Turns every Error into failure text, so callers test `failure` and need no try block.
ClassCommandResult RunCommand(const std::string& program, const std::vector<std::string>& args) {
  base::ProcessOptions run;
  run.argv = {program};
  run.argv.insert(run.argv.end(), args.begin(), args.end());
  // Keeps javac's messages in English: ParseJavacDiagnostics looks for the words "error" and
  // "warning".
  run.env = {{"LC_ALL", "C"}, {"LANG", "C"}};
  // javac reports on standard error, so without this the diagnostics would be missing from `out`.
  run.combine_output = true;
  run.timeout = ClassDevLimits().jdkRun;
  ClassCommandResult out;
  try {
    base::ProcessResult result = base::RunProcess(run);
    // Kept before the outcome is judged, so a failed or timed out run still shows what it printed.
    out.output = std::move(result.out);
    // Asked before the exit status, so that the failure names the timeout and not how the process
    // ended.
    if (result.timed_out) {
      out.failure = "command timed out: " + program;
    } else if (!result.Success()) {
      out.failure = result.StatusText();
    }
  } catch (const Error& e) {
    out.failure = e.what();
  }
  return out;
}

// Insertion order is the record's order and has to stay the same as kFields in publish_record.cpp,
// so that fresh records and decoded evidence are laid out alike.
ordered_json ClassValidationResultJSON(const ClassValidationResult& r) {
  ordered_json out = ordered_json::object();
  out["status"] = r.Status;
  out["valid"] = r.Valid;
  out["className"] = r.ClassName;
  out["sourceFile"] = r.SourceFile;
  out["sourceSha256"] = r.SourceSHA256;
  out["compilerHome"] = r.CompilerHome;
  out["compilerManifestSha256"] = r.CompilerManifest;
  out["javaVersion"] = r.JavaVersion;
  out["templateClass"] = r.TemplateClass;
  out["generatedPackage"] = r.GeneratedPackage;
  out["classpathEntries"] = r.ClasspathEntries;
  // Created before the loop, so a result without diagnostics shows [] and not a missing member.
  out["diagnostics"] = ordered_json::array();
  for (const ClassCompileDiagnostic& d : r.Diagnostics) out["diagnostics"].push_back(DiagnosticJSON(d));
  if (!r.PolicyViolations.empty()) out["policyViolations"] = r.PolicyViolations;
  if (!r.PolicyWarnings.empty()) out["policyWarnings"] = r.PolicyWarnings;
  if (r.FormatValidation) out["formatValidation"] = JavaFormatResultJSON(*r.FormatValidation);
  if (!r.CompilationOutput.empty()) out["compilationOutput"] = r.CompilationOutput;
  return out;
}

}  // namespace vellora::highcode
