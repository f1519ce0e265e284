/*
 * Creates the folder tree of a new customisation project and fills it from the built-in templates,
 * or from the options where a meridane configuration is wanted. WriteProjectWithOptions drives the
 * run: it normalises the options, checks the target, builds the file contents in memory, then lets
 * a FileCreation make folders and files and commits it last. Building the contents relies on
 * options that are already normalised. One process-wide hook is shared by the writing step and the
 * test class that swaps it in and out.
 */
#include "modules/project_scaffold.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "assets/assets.h"
#include "base/ascii.h"
#include "base/error.h"
#include "base/files.h"
#include "base/gotext.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "base/url.h"
#include "cli/distribution.h"
#include "jsonx/writer.h"
#include "modules/file_creation.h"
#include "secrets/secrets.h"

namespace vellora::modules {
namespace {

// Parents such as frontend and backend have no entry of their own, so the step that makes these
// folders must also make missing parents.
constexpr std::string_view kProjectDirectories[] = {
    "frontend/pagecomponents", "frontend/build",   "frontend/scripts", "backend/classes",
    "backend/triggers",        "backend/schedule", "backend/lib",      "sidecar"};

// One file of a new project. When `rendered` is false the asset is copied byte for byte; otherwise
// its placeholders are replaced first.
struct TemplateFile {
  std::string_view source;  // path in the built-in asset tree
  std::string_view destination;
  bool rendered;
};

constexpr TemplateFile kTemplateFiles[] = {
    {"vellora-cli.config.json", "vellora-cli.config.json", true},
    {"gitignore", ".gitignore", true},
    {"frontend-readme.md", "frontend/README.md", true},
};
// Must stay equal to the `source` of its row above: TemplateContent compares the two, and a rename
// in the table alone would turn off both the meridane configuration and the execution mode
// replacement.
constexpr std::string_view kConfigTemplate = "vellora-cli.config.json";

// The template's literal execution mode; a new project gets the build's default instead, since a
// strict build refuses any other mode and every command of the new project would then fail.
constexpr std::string_view kTemplateExecutionMode = "\"executionMode\": \"vador\"";

constexpr std::string_view kPlaceholderMainAppURL = "https://main-app.example.com";
constexpr std::string_view kPlaceholderUsername = "user@example.com";
constexpr std::string_view kPlaceholderMetadataServiceURL = "https://metadata.example.com/metadata";

// A function-local static is constructed on first use, so the hook works whatever the
// initialisation order of other globals. The reference lets the test class replace it in place.
std::function<void(const std::string&)>& WriteHook() {
  static std::function<void(const std::string&)> hook;
  return hook;
}

void BeforeWrite(const std::string& path) {
  // Calling an empty std::function throws std::bad_function_call, so a run without a hook has to
  // be told apart here.
  if (WriteHook()) WriteHook()(path);
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes behind the inserted text, so a replacement containing `from` is not
  // expanded again: "a" to "aa" in "aba" gives "aabaa" and stops. `from` must not be empty, since
  // an empty text matches at every position and the loop would not end.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

bool ValidAddress(std::string_view address) {
  try {
    base::URL url = base::ParseURL(base::TrimSpace(address));
    return !url.Hostname().empty() && (url.scheme == "http" || url.scheme == "https");
  } catch (const Error&) {
    return false;
  }
}

std::string DefaultExecutionMode() {
  std::string mode = base::TrimSpace(cli::CurrentDistribution().default_execution_mode);
  return mode.empty() ? "auto" : mode;
}

std::string MeridaneConfiguration(const ProjectOptions& o) {
  // Nothing is checked here, so the options must be normalised. The doubled braces matter:
  // nlohmann::json reads {{"url", x}} as an object with one member, but {"url", x} as a list of
  // two strings. The password is a placeholder because the options carry none.
  nlohmann::json dev = {
      {"auth",
       {{"language", o.language}, {"password", secrets::kPasswordPlaceholder}, {"username", o.username}}},
      {"endpoints", {{"mainAppUrl", o.main_app_url}}},
      {"executionMode", o.execution_mode},
      {"metadataService", {{"url", o.metadata_service_url}}},
      {"platformMode", "meridane"}};
  return jsonx::MarshalIndent(nlohmann::json{{"use", "dev"}, {"dev", dev}});
}

std::string TemplateContent(const TemplateFile& row, const std::string& project_name,
                            const ProjectOptions& o) {
  // A meridane configuration is built from the options alone; its template is not read.
  if (row.source == kConfigTemplate && o.platform == "meridane") return MeridaneConfiguration(o);
  std::optional<std::string_view> data = assets::Read(row.source);
  if (!data) throw Error(fmt::format("read embedded template {}: file does not exist", row.source));
  std::string text(*data);
  if (!row.rendered) return text;
  ReplaceAll(text, "{{METADATA_SERVICE_URL}}", kDefaultMetadataServiceURL);
  // The sanitised name holds only a-z, 0-9, dot, underscore and hyphen, so it needs no escaping
  // inside the JSON configuration.
  ReplaceAll(text, "{{PROJECT_NAME}}", SanitizePackageName(project_name));
  if (row.source == kConfigTemplate) {
    // The match is exact, spacing included; a template line spelled differently would stay as it
    // is without an error.
    ReplaceAll(text, kTemplateExecutionMode,
               fmt::format("\"executionMode\": \"{}\"", DefaultExecutionMode()));
  }
  return text;
}

}  // namespace

ProjectOptions NormalizeProjectOptions(ProjectOptions o) {
  o.platform = base::AsciiToLower(base::TrimSpace(o.platform));
  if (o.platform.empty()) o.platform = "solvane";
  if (o.platform != "solvane" && o.platform != "meridane") {
    throw Error(fmt::format("unsupported platform {}; use solvane or meridane", base::Quote(o.platform)));
  }
  // The other fields concern meridane alone, so for solvane they go back as given, without
  // defaults or checks.
  if (o.platform == "solvane") return o;
  o.execution_mode = base::AsciiToLower(base::TrimSpace(o.execution_mode));
  if (o.execution_mode.empty()) o.execution_mode = "auto";
  if (o.execution_mode != "auto" && o.execution_mode != "vador" && o.execution_mode != "uiapi") {
    throw Error("meridane project execution mode must be auto, vador, or uiapi");
  }
  const std::pair<std::string*, std::string_view> defaults[] = {
      {&o.main_app_url, kPlaceholderMainAppURL},
      {&o.username, kPlaceholderUsername},
      {&o.language, "zh"},
      {&o.metadata_service_url, kPlaceholderMetadataServiceURL}};
  for (const auto& [field, fallback] : defaults) {
    if (base::TrimSpace(*field).empty()) *field = std::string(fallback);
  }
  // Labels in ascending byte order, so the report of two bad addresses is always the same.
  const std::pair<std::string_view, const std::string*> addresses[] = {
      {"MetadataService URL", &o.metadata_service_url}, {"main-app URL", &o.main_app_url}};
  for (const auto& [label, address] : addresses) {
    if (!ValidAddress(*address))
      throw Error(fmt::format("invalid meridane {} {}", label, base::Quote(*address)));
  }
  return o;
}

void EnsureWritableProjectTarget(const std::string& target) {
  std::optional<std::vector<base::DirEntry>> entries = base::ReadDirIfExists(target);
  if (entries && !entries->empty()) throw Error(fmt::format("target directory is not empty: {}", target));
}

std::string SanitizePackageName(std::string_view name) {
  const std::string lowered = base::AsciiToLower(base::TrimSpace(name));
  std::string out;
  bool in_run = false;
  for (char c : lowered) {
    bool kept = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    if (kept) {
      out.push_back(c);
    } else if (!in_run) {
      // A run leaves one hyphen, at its first character: " My App (v2)! " is lowered to "my app
      // (v2)!", collected as "my-app-v2-" and stripped to "my-app-v2". Hyphens already in the name
      // are kept and not merged, so "a - b" gives "a---b".
      out.push_back('-');
    }
    in_run = !kept;
  }
  const size_t first = out.find_first_not_of("._-");
  if (first == std::string::npos) return "vellora-project";
  // Once a first kept character is found a last one exists too, so the length cannot underflow.
  return out.substr(first, out.find_last_not_of("._-") - first + 1);
}

void WriteProjectWithOptions(const std::string& target, const std::string& project_name,
                             const ProjectOptions& options, const std::function<void()>& report) {
  // Bad options fail here, before the disk is touched.
  const ProjectOptions o = NormalizeProjectOptions(options);
  const std::string root =
      base::IsAbsPath(target) ? base::CleanPath(target) : base::AbsPath(target, base::CurrentDir());
  // What a killed run left half-written goes first, also when the target is then refused.
  for (const TemplateFile& row : kTemplateFiles)
    base::RemoveNewFileLeftovers(base::JoinPaths(root, row.destination));
  EnsureWritableProjectTarget(root);
  // Everything is read before anything is written.
  std::vector<std::string> contents;
  // `contents` runs parallel to kTemplateFiles; the write loop below pairs the two by index.
  for (const TemplateFile& row : kTemplateFiles) contents.push_back(TemplateContent(row, project_name, o));

  // Claimed, and made when missing, before the second look: of two runs into one target, one
  // fills it and the other is refused here with nothing made.
  FileCreation creation(root, BeforeWrite);
  EnsureWritableProjectTarget(root);
  creation.MakeDirs(root);
  for (std::string_view dir : kProjectDirectories) creation.MakeDirs(base::JoinPaths(root, dir));
  for (size_t i = 0; i < std::size(kTemplateFiles); ++i) {
    const std::string path = base::JoinPaths(root, kTemplateFiles[i].destination);
    // Covers a destination whose folder is not among kProjectDirectories; for files in the root
    // this is the root itself.
    creation.MakeDirs(base::PathDir(path));
    creation.WriteNewFile(path, contents[i]);
  }
  // A throw from `report` skips Commit, so the new tree is removed as after a failed write.
  if (report) report();
  creation.Commit();
}

ScopedScaffoldWriteHookForTesting::ScopedScaffoldWriteHookForTesting(
    std::function<void(const std::string&)> hook)
    : previous_(std::exchange(WriteHook(), std::move(hook))) {}

ScopedScaffoldWriteHookForTesting::~ScopedScaffoldWriteHookForTesting() {
  // Nested objects must end in reverse order of creation, as each puts back the hook it found.
  WriteHook() = std::move(previous_);
}

}  // namespace vellora::modules
