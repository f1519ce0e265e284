/*
 * Scaffolds a new trigger locally: a Java class, a test class and a config.json, with no request
 * to the platform. The typed name is split and checked first, and its one or two elements then
 * decide the package, the folder and the object recorded in the configuration. Nothing is created
 * until the name and the target path have both been accepted. Two forms of the project path are
 * carried along, one for file access and one for the printed message.
 */
#include "highcode/triggers/create.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "console/guarded.h"
#include "highcode/triggers/router.h"
#include "jsonx/writer.h"
#include "modules/file_creation.h"
#include "projectlayout/projectlayout.h"

namespace vellora::highcode {
namespace {

using nlohmann::json;

// Arguments: the package, the trigger name.
constexpr const char* kTriggerTemplate =
    "package {0};\n"
    "\n"
    "import com.vellora.core.*;\n"
    "\n"
    "public class {1} extends VLTrigger {{\n"
    "    private final DevLogger vllogger;\n"
    "\n"
    "    public {1}() {{\n"
    "        super(userInfo);\n"
    "        this.vllogger = new DevLogger(userInfo);\n"
    "        // @SOURCE_CONTENT_START\n"
    "        vllogger.devLogInfo(\"{1} trigger start\");\n"
    "        // TODO: implement trigger logic\n"
    "        // @SOURCE_CONTENT_END\n"
    "    }}\n"
    "}}\n";

// Filled by fmt like the template above, so a literal brace has to be doubled.
constexpr const char* kTriggerTestTemplate = "package {0};\n\npublic class {1}Test {{\n}}\n";

// Keeps empty elements: "a//b" gives "a", "" and "b", and an empty path gives one empty element.
// The result therefore has at least one element, which the callers' back() relies on.
std::vector<std::string> SlashElements(std::string_view path) {
  std::vector<std::string> elements;
  size_t start = 0;
  for (size_t slash; (slash = path.find('/', start)) != std::string_view::npos; start = slash + 1) {
    elements.emplace_back(path.substr(start, slash - start));
  }
  elements.emplace_back(path.substr(start));
  return elements;
}

constexpr const char* kNameRule =
    "vellora create trigger requires <objectApi/TriggerName> (recommended) or <TriggerName> (compatibility)";

// The name's elements, cleaned: one (the trigger) or two (object and trigger). A ".." element
// or a backslash would lead the scaffold out of backend/triggers, so they are refused before
// cleaning can hide them.
std::vector<std::string> TriggerNameElements(const std::string& typed) {
  // Trimmed first, so that blanks around the name can neither hide a ".." element nor end up in a
  // folder name.
  const std::string name = base::TrimSpace(typed);
  if (name.find('\\') != std::string::npos) throw Error(kNameRule);
  for (const std::string& element : SlashElements(name)) {
    if (element == "..") throw Error(kNameRule);
  }
  if (base::IsAbsPath(name)) throw Error(kNameRule);
  const std::string cleaned = base::CleanPath(name);
  std::vector<std::string> elements = SlashElements(cleaned);
  // Two levels are the limit: "Order/Sync" passes, while "a/Order/Sync" has three elements and is
  // refused.
  if (cleaned == "." || elements.size() > 2 || elements.back().empty() || elements.back() == ".") {
    throw Error(kNameRule);
  }
  return elements;
}

}  // namespace

void CreateTriggerResource(const std::string&, const std::vector<std::string>& args, std::ostream&,
                           std::ostream& err, const std::string& cwd) {
  if (args.empty()) throw Error("vellora create trigger <objectApi/TriggerName|TriggerName> [projectPath]");
  std::string project = cwd;
  std::string shown_project = cwd;  // the project as the user typed it, for what is printed
  // The second argument may also be a trigger document. It is then not taken as a path, and the
  // current folder stays the project.
  if (args.size() >= 2 && !base::TrimSpace(args[1]).empty() && !LooksLikeTriggerSpec(args[1])) {
    project = base::AbsPath(args[1], cwd);
    shown_project = args[1];
  }
  const std::vector<std::string> elements = TriggerNameElements(args[0]);
  const std::string& trigger = elements.back();
  const std::string object = elements.size() == 2 ? elements.front() : "";
  // For "Order/Sync" the package is "triggers.order.Sync" and the folder is
  // backend/triggers/Order/Sync: only the package has the object in lower case.
  const std::string package =
      object.empty() ? "triggers." + trigger : fmt::format("triggers.{}.{}", base::ToLower(object), trigger);
  const std::string rel = base::JoinPaths("backend/triggers", object, trigger);
  // Refuses a symbolic link on the way that leads out of the project.
  projectlayout::SafePath(project, rel);

  const std::string dir = base::JoinPaths(project, rel);
  // For a one-part name `object` is empty, so schemetableName is written as "". The version "3" is
  // the one that a new record is saved with.
  json config = {{"interface", true},    {"name", trigger},   {"schemetableName", object},
                 {"targetObjectId", ""}, {"triggerTime", ""}, {"version", "3"}};
  modules::CreateResourceFiles(project, dir,
                               {{base::JoinPaths(dir, trigger + ".java"),
                                 fmt::format(fmt::runtime(kTriggerTemplate), package, trigger)},
                                {base::JoinPaths(dir, trigger + "Test.java"),
                                 fmt::format(fmt::runtime(kTriggerTestTemplate), package, trigger)},
                                {base::JoinPaths(dir, "config.json"), jsonx::MarshalIndent(config)}},
                               [&] {
                                 // Shows the project as typed rather than the absolute path used
                                 // for the files. The check afterwards turns a failed write of
                                 // this message into an error.
                                 err << fmt::format("Created trigger resource: {}\n",
                                                    base::JoinPaths(shown_project, rel));
                                 console::CheckWritten(err);
                               });
}

}  // namespace vellora::highcode
