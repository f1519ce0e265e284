// Lays out a new customisation project: its working folders, its configuration, an ignore list
// and a front-end read-me, from the templates built into the program (assets/).
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vellora::modules {

// The options of create project, as parsed and then normalised.
struct ProjectOptions {
  std::string platform;              // "solvane" or "meridane" after normalisation
  std::string execution_mode;        // meridane only: auto, vador or uiapi
  std::string main_app_url;          // meridane only
  std::string username;              // meridane only
  std::string language;              // meridane only
  std::string metadata_service_url;  // meridane only
};

// The built-in MetadataService address a new solvane project's configuration names.
inline constexpr std::string_view kDefaultMetadataServiceURL = "https://metadata.example.com/metadata";

// Trims and lower-cases the platform ("" is "solvane"); for meridane also the execution mode
// ("" is "auto"), fills blank addresses, user name and language with placeholders, then checks
// both addresses (http or https with a host). Throws "unsupported platform \"x\"; use solvane or
// meridane", "meridane project execution mode must be auto, vador, or uiapi" or "invalid meridane
// <label> \"<address>\"" (the MetadataService address is checked first).
ProjectOptions NormalizeProjectOptions(ProjectOptions options);

// Throws unless `target` (absolute) is missing or an empty folder: "target directory is not
// empty: <target>" when it holds any entry (hidden ones included), the file system's error when
// it cannot be listed (a file in its place, say).
void EnsureWritableProjectTarget(const std::string& target);

// Trimmed and lower-cased; each run of characters outside a-z 0-9 . _ - becomes one "-"; "." "-"
// "_" stripped from both ends; "" becomes "vellora-project".
std::string SanitizePackageName(std::string_view name);

// Normalises the options, checks the target, creates it (0755) with the project folders and
// writes the template files (0644); a meridane project's configuration is built from its options.
// Throws the first failure. A failure after the check removes what this run created (its files,
// then its folders deepest first, each only when empty; never recursively); a folder that existed
// before stays.
// `report`, when set, is called once the tree is whole and before it is kept (as
// CreateResourceFiles calls it).
void WriteProjectWithOptions(const std::string& target, const std::string& project_name,
                             const ProjectOptions& options, const std::function<void()>& report = {});

// Test seam: called with each path just before the scaffold creates it (folders and files); a
// throw stops the run there, as a failing write would. Replaced while the object lives.
class ScopedScaffoldWriteHookForTesting {
 public:
  explicit ScopedScaffoldWriteHookForTesting(std::function<void(const std::string&)> hook);
  ~ScopedScaffoldWriteHookForTesting();
  ScopedScaffoldWriteHookForTesting(const ScopedScaffoldWriteHookForTesting&) = delete;
  ScopedScaffoldWriteHookForTesting& operator=(const ScopedScaffoldWriteHookForTesting&) = delete;

 private:
  std::function<void(const std::string&)> previous_;
};

}  // namespace vellora::modules
