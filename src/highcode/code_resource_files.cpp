/*
 * Writes the starting files of Java resources and reads back the part of a source that lies
 * between its two markers. CreateJavaResource checks the name and path, fills the templates and
 * hands the files over in one call. The class and timer templates already contain the markers that
 * MarkedSource looks for, so changing the marker text means changing the templates and the pattern
 * together. The remaining functions pick an id out of a configuration and build a publish command
 * line.
 */
#include "highcode/code_resource_files.h"

#include <fmt/format.h>
#include <re2/re2.h>

#include <nlohmann/json.hpp>

#include "base/byte_regex.h"
#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "console/guarded.h"
#include "console/request_note.h"
#include "highcode/resource_name.h"
#include "jsonx/text.h"
#include "jsonx/writer.h"
#include "modules/file_creation.h"
#include "projectlayout/projectlayout.h"

namespace vellora::highcode {
namespace {

using nlohmann::json;

// Arguments: the directory word, the name (twice).
constexpr const char* kClassTemplate =
    "package {0}.{1};\n"
    "\n"
    "import com.vellora.core.*;\n"
    "\n"
    "// Local editor package only; Vellora injects the runtime package and imports at publish time.\n"
    "// @SOURCE_CONTENT_START\n"
    "public class {1} {{\n"
    "    private final UserInfo userInfo;\n"
    "    private final VLService cs;\n"
    "    private final DevLogger logger;\n"
    "\n"
    "    public {1}(UserInfo userInfo) {{\n"
    "        this(userInfo, new VLService(userInfo));\n"
    "    }}\n"
    "\n"
    "    public {1}(UserInfo userInfo, VLService cs) {{\n"
    "        this.userInfo = userInfo;\n"
    "        this.cs = cs;\n"
    "        this.logger = new DevLogger(userInfo);\n"
    "    }}\n"
    "\n"
    "    public Object execute() {{\n"
    "        logger.devLogInfo(\"{1}.execute start\");\n"
    "        // TODO: implement business logic\n"
    "        return null;\n"
    "    }}\n"
    "}}\n"
    "// @SOURCE_CONTENT_END\n";

// The package word of a timer is always "schedule"; argument 0 is unused.
constexpr const char* kTimerTemplate =
    "package schedule.{1};\n"
    "\n"
    "import com.vellora.core.*;\n"
    "\n"
    "public class {1} extends VLSchedule {{\n"
    "    private final UserInfo userInfo;\n"
    "    private final DevLogger vllogger;\n"
    "\n"
    "    public {1}() {{\n"
    "        this.userInfo = new UserInfo();\n"
    "        this.vllogger = new DevLogger(userInfo);\n"
    "        // @SOURCE_CONTENT_START\n"
    "        vllogger.devLogInfo(\"{1} timer start\");\n"
    "        // TODO: implement schedule logic\n"
    "        // @SOURCE_CONTENT_END\n"
    "    }}\n"
    "}}\n";

// Takes the package from the directory word. For timers that word is "schedule", which keeps the
// test in the same package as the timer source.
constexpr const char* kTestTemplate =
    "package {0}.{1};\n"
    "\n"
    "public class {1}Test {{\n"
    "}}\n";

// Dots match line breaks here, and the lazy group stops at the first end marker. Line breaks next
// to the markers and the end marker's indentation stay outside the group, while the first line
// keeps its own indentation. At least one line, even an empty one, must lie between the markers
// for a match.
const RE2& MarkerPattern() {
  static const RE2 kPattern(R"((?s)//\s*@SOURCE_CONTENT_START\r?\n(.*?)\r?\n\s*//\s*@SOURCE_CONTENT_END)",
                            base::ByteRegexOptions());
  return kPattern;
}

}  // namespace

void CreateJavaResource(std::string_view directory, std::string_view kind,
                        const std::vector<std::string>& args, std::ostream& err, const std::string& cwd) {
  if (args.empty()) throw Error(fmt::format("vellora create {} <name>", kind));
  const std::string& name = args[0];
  // Both checks come before any path is used for writing, so a refused name leaves nothing on
  // disk.
  CheckResourceName(name);
  // Refuses a "." part and a symbolic link on the way that leads out of the project.
  projectlayout::SafePath(cwd, fmt::format("backend/{}/{}", directory, name));

  const std::string dir = base::JoinPaths(cwd, "backend", directory, name);
  // Only the last path element names the files and the Java class; the folder uses the whole name.
  const std::string resource = base::PathBase(name);
  // The template is chosen at run time, so fmt cannot check it during the build. A literal brace
  // in a template must be doubled, or formatting throws when the command runs.
  const char* source_template = kind == "timer" ? kTimerTemplate : kClassTemplate;
  modules::CreateResourceFiles(
      cwd, dir,
      {{base::JoinPaths(dir, resource + ".java"),
        fmt::format(fmt::runtime(source_template), directory, resource)},
       {base::JoinPaths(dir, resource + "Test.java"),
        fmt::format(fmt::runtime(kTestTemplate), directory, resource)},
       {base::JoinPaths(dir, "config.json"),
        jsonx::MarshalIndent(json{{"interface", true}, {"name", resource}, {"version", "3"}})}},
      [&] {
        err << fmt::format("Created {} resource: {}\n", kind, dir);
        console::CheckWritten(err);
      });
}

std::string MarkedSource(std::string_view text) {
  re2::StringPiece region;
  // The region points into `text`, so it is copied before returning. Without a matching pair of
  // markers the whole text counts as the source.
  if (RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), MarkerPattern(), &region)) {
    return std::string(region.data(), region.size());
  }
  return std::string(text);
}

std::string ReadMarkedSource(const std::string& path) { return MarkedSource(base::ReadFile(path)); }

json ConfigID(const json& config) {
  // The lookup gives a pointer into `config`, but the caller receives its own copy. When nothing
  // is found the result is still a JSON string, not null.
  const json* id = jsonx::FirstMemberWithText(config, {"id", "devid", "devId"});
  return id != nullptr ? *id : json("");
}

std::string PublishCommand(std::string_view resource, std::string_view name, std::string_view typed_project) {
  // The name and project come from the user and go through ShellWord; the resource word is
  // inserted as it is, so callers must pass a plain word.
  return fmt::format("vellora publish {} {} {}", resource, console::ShellWord(name),
                     console::ShellWord(typed_project));
}

}  // namespace vellora::highcode
