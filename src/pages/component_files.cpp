/*
 * Holds the basic rules for local page components: their names, their paths, the id kept in their
 * config.json and the files of a new one. Names typed by a user are either turned into a folder
 * name or required to be one plain folder name before a path is built from them. Ids are read and
 * written through one key rule that depends on the configuration's active environment, so the
 * reader and the writer must keep using the same key function. Creation derives folder, element
 * and paths from a single word and passes the finished file contents on to be written. The regex
 * helpers here also serve the dependency parser.
 */
#include "pages/component_files.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/byte_regex.h"
#include "base/error.h"
#include "base/files.h"
#include "base/gotext.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "config/config.h"
#include "jsonx/jsonx.h"
#include "jsonx/member.h"
#include "jsonx/writer.h"
#include "console/guarded.h"
#include "console/request_note.h"
#include "modules/file_creation.h"
#include "modules/request.h"
#include "pages/component_regex.h"
#include "projectlayout/projectlayout.h"

namespace vellora::pages {
namespace {

using nlohmann::json;

constexpr std::string_view kUsage = "vellora create pagecomponent <name>";
constexpr std::string_view kConfigDescription = "Component description information";
constexpr std::string_view kComponentWord = "component";

// The main source of a new component: its data() returns componentInfo in a form that the data
// reader finds.
std::string MainTemplate(std::string_view element, std::string_view folder) {
  // This text is a fmt format string, so braces meant for the output are doubled. The two single
  // pairs receive element and folder, in that order.
  return fmt::format(
      R"(<template>
  <div class="vl-container">
    <HelloWorld />
  </div>
</template>

<script>
import HelloWorld from "./components/HelloWorld.vue";

export default {{
  components: {{
    HelloWorld,
  }},
  data() {{
    return {{
      componentInfo: {{
        component: "{}",
        compName: "{}",
        compDesc: "请填写组件功能描述",
        loadModel: "lazy",
      }},
    }};
  }},
}};
</script>

<style lang="scss" scoped>
.vl-container {{
  text-align: center;
  padding: 8px;
}}
</style>
)",
      element, folder);
}

// Not passed through fmt, so its braces are written once.
constexpr std::string_view kHelloWorld = R"(<template>
  <div>Hello world</div>
</template>

<script>
export default {};
</script>

<style lang="scss" scoped></style>
)";

}  // namespace

RE2::Options PageComponentRegexOptions() { return base::ByteRegexOptions(); }

// Each call allocates a new pattern, so callers keep the result in a function-local static instead
// of calling this on every use.
const RE2& CompilePageComponentPattern(const char* pattern) {
  // Never freed: the patterns live as long as the process.
  const RE2* re = new RE2(pattern, PageComponentRegexOptions());
  // RE2 does not throw on a bad pattern; unless it is asked here, the mistake would only show as
  // matches that fail.
  if (!re->ok()) throw Error(fmt::format("bad pattern {}: {}", pattern, re->error()));
  return *re;
}

// Works on its own copy and returns it. The rewrite may refer to groups as \1 and \2.
std::string PageComponentReplaceAll(std::string text, const RE2& re, std::string_view rewrite) {
  RE2::GlobalReplace(&text, re, re2::StringPiece(rewrite.data(), rewrite.size()));
  return text;
}

// Only joins the parts and looks at nothing on disk. Use PageComponentPath where the location has
// to be checked against the project.
std::string PageComponentDir(std::string_view project, std::string_view folder) {
  return base::JoinPaths(project, kPageComponentRoot, folder);
}

std::string PageComponentMainFile(std::string_view project, std::string_view folder) {
  return base::JoinPaths(PageComponentDir(project, folder), std::string(folder) + ".vue");
}

// With an empty rel the result is the component folder itself, without a trailing "/".
std::string PageComponentPath(const std::string& project, std::string_view folder, std::string_view rel) {
  std::string inside = std::string(kPageComponentRoot) + "/" + std::string(folder);
  if (!rel.empty()) inside += "/" + std::string(rel);
  return projectlayout::SafePath(project, inside);
}

// "MyTable2" becomes "My-Table2", then "my-table2", then "my-table-" because digits are replaced
// too, and finally "my-table". "Chart" has no dash left in it and becomes "vl-chart".
std::string SuggestPageComponentName(std::string_view text) {
  static const RE2& camel = CompilePageComponentPattern("([a-z0-9])([A-Z])");
  static const RE2& outside = CompilePageComponentPattern("[^a-z-]+");
  // Must run before lowering, since the capitals are what mark the word borders.
  std::string name = PageComponentReplaceAll(std::string(text), camel, "\\1-\\2");
  for (char& c : name) {
    if (c == '_') c = '-';
  }
  name = PageComponentReplaceAll(base::ToLower(name), outside, "-");
  const size_t first = name.find_first_not_of('-');
  // The length counts from the first to the last character that is not a dash, both included.
  name = first == std::string::npos ? "" : name.substr(first, name.find_last_not_of('-') - first + 1);
  if (name.find('-') == std::string::npos) name = "vl-" + name;
  return name;
}

// Brings different spellings to one form: "component-vl-chart" and "vl_Chart" both give "vlchart".
// The bare word "component" gives an empty token, so callers must expect one.
std::string NormalizePageComponentToken(std::string_view text) {
  std::string token;
  for (char c : base::ToLower(text)) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) token += c;
  }
  if (token.starts_with(kComponentWord)) token.erase(0, kComponentWord.size());
  if (token.ends_with(kComponentWord)) token.erase(token.size() - kComponentWord.size());
  return token;
}

// Both slashes are refused on every platform, so the name stays a single path part. Dots inside a
// name, as in "a..b", are allowed.
bool IsPlainPageComponentName(std::string_view name) {
  return !base::TrimSpace(name).empty() && name != "." && name != ".." &&
         name.find_first_of("/\\") == std::string_view::npos;
}

void RequirePlainPageComponentName(std::string_view name) {
  if (IsPlainPageComponentName(name)) return;
  throw Error(fmt::format(R"(invalid pagecomponent name {}: use one folder name without "/", "\" or "..")",
                          base::Quote(name)));
}

// Returns the project as typed, for display, beside its absolute path. With no word both are cwd.
// blank_is_absent decides whether a word of spaces counts as missing or is taken as a path.
ComponentProject PageComponentProjectFrom(const std::string& word, bool blank_is_absent,
                                          const std::string& cwd) {
  if (word.empty() || (blank_is_absent && base::TrimSpace(word).empty())) return {cwd, cwd};
  return {word, base::AbsPath(word, cwd)};
}

std::string GetPageComponentCommand(std::string_view project_shown) {
  return "vellora get pagecomponent " + console::ShellWord(project_shown);
}

std::optional<json> ReadLocalPageComponentConfig(const std::string& project, std::string_view name) {
  // A name that could reach outside its folder is treated as having no config, so no path is built
  // from it.
  if (!IsPlainPageComponentName(name)) return std::nullopt;
  try {
    return jsonx::ReadObjectFile(PageComponentPath(project, name, "config.json"));
  } catch (const Error& e) {
    // Only a missing file means "no config". Other failures, such as a file that cannot be parsed,
    // are passed on so that they are not mistaken for a new component.
    if (base::IsNotExist(e)) return std::nullopt;
    throw;
  }
}

std::string PageComponentConfigIDKey(const std::string& project) {
  try {
    std::string use = modules::AnyString(jsonx::Member(config::Root(project), "use"));
    // With "use" set to "dev" the key is "devid".
    if (!use.empty()) return use + "id";
  } catch (const Error&) {
    // An unreadable configuration only means that no environment is active.
  }
  return "id";
}

// The active environment's id wins, and the plain "id" is the fallback. With "dev" active, {"id":
// "1", "devid": "2"} gives "2" and {"id": "1"} gives "1".
std::string PageComponentConfigID(const std::string& project, const json& config) {
  const std::string key = PageComponentConfigIDKey(project);
  if (key != "id") {
    std::string id = modules::AnyString(jsonx::Member(config, key));
    if (!id.empty()) return id;
  }
  return modules::AnyString(jsonx::Member(config, "id"));
}

void SetPageComponentConfigID(const std::string& project, json& config, const std::string& id) {
  const std::string key = PageComponentConfigIDKey(project);
  // Assigning by key into a JSON string, number or array would throw.
  if (!config.is_object()) config = json::object();
  config[key] = id;
  // A plain id left behind would be picked up by PageComponentConfigID as the fallback for every
  // other environment that has no id of its own.
  if (key != "id") config.erase("id");
}

void PageComponentCreate(const std::vector<std::string>& args, std::ostream& err, const std::string& cwd) {
  if (args.empty() || base::TrimSpace(args[0]).empty()) throw Error(std::string(kUsage));
  const std::string folder = SuggestPageComponentName(base::TrimSpace(args[0]));
  const std::string element = "component-" + folder;
  const std::string dir = PageComponentDir(cwd, folder);
  // The folder name is safe by construction; a link in the project may still lead elsewhere.
  projectlayout::SafePath(cwd, std::string(kPageComponentRoot) + "/" + folder);
  // component, compName and loadModel repeat what MainTemplate writes into componentInfo; change
  // both together so that they keep agreeing.
  const json config = {
      {"component", element}, {"compName", folder}, {"compDesc", kConfigDescription}, {"loadModel", "lazy"}};
  const std::vector<modules::NewFile> files = {
      {PageComponentMainFile(cwd, folder), MainTemplate(element, folder)},
      {base::JoinPaths(dir, "components", "HelloWorld.vue"), std::string(kHelloWorld)},
      {base::JoinPaths(dir, "config.json"), jsonx::Marshal(config, jsonx::kIndented)},
  };
  modules::CreateResourceFiles(cwd, dir, files, [&] {
    err << "Created pagecomponent: " << dir << "\n";
    console::CheckWritten(err);
  });
}

}  // namespace vellora::pages
