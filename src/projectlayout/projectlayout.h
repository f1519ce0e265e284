// The project layout registry (docs/project-layout.json) and the safe-path rules every command
// uses to turn a project-relative path into a file-system path without leaving the project.
#pragma once

#include <exception>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace vellora::cli {
struct Invocation;
}

namespace vellora::projectlayout {

inline constexpr std::string_view kRegistryFile = "docs/project-layout.json";
inline constexpr std::string_view kSchemaVersion = "vellora-project-layout/v2";
inline constexpr std::string_view kScriptRoot = "frontend/scripts";

// One name allowed at the project root.
struct Entry {
  static constexpr std::string_view kTypeName = "Entry";
  std::string name;
  std::string kind;      // "file" or "directory"
  std::string role;      // any text that is not blank
  std::string tracking;  // "tracked" or "local"
  bool required = false;

  template <class V, class Self>
  static void Visit(V& v, Self& r) {
    v("name", r.name);
    v("kind", r.kind);
    v("role", r.role);
    v("tracking", r.tracking);
    v("required", r.required);
  }
};

// The content of docs/project-layout.json.
struct Registry {
  static constexpr std::string_view kTypeName = "Registry";
  std::string schemaVersion;
  std::string referenceMaterials;
  std::vector<Entry> entries;

  template <class V, class Self>
  static void Visit(V& v, Self& r) {
    v("schemaVersion", r.schemaVersion);
    v("referenceMaterials", r.referenceMaterials);
    v("rootEntries", r.entries);
  }
};

// The built-in registry: schema v2, reference materials "references" and 25 entries, none
// required. A fresh value each time.
Registry DefaultRegistry();

// What Load found. `registered` is true when the project has a registry file that could be read,
// also when its content is then refused. On any failure `registry` is the default registry and
// `error` holds the failure (it is null on success).
struct Loaded {
  Registry registry;
  bool registered = false;
  std::exception_ptr error;
};

// Loads and validates the project's registry. A missing file gives the default registry, not
// registered, no error. Never throws.
Loaded Load(const std::string& project);

// Loads as Load does and rethrows its error.
Registry LoadOrThrow(const std::string& project, bool* registered = nullptr);

// The absolute path of the "/"-separated project-relative path `rel` inside `project`: the
// resolved project root joined with `rel` (not resolved itself). Throws Error:
//   "unsafe project-relative path" for an empty path, "\", ":", NUL, CR, LF, a leading "/" or an
//     empty, "." or ".." segment;
//   the resolution error of the project root unchanged (a missing project);
//   "unresolvable project path: <cause>" when the deepest existing part cannot be resolved;
//   "project path escapes through symlink" when it resolves outside the project.
std::string SafePath(const std::string& project, std::string_view rel);

// Throws when "frontend/scripts" exists and is not a directory ("frontend/scripts must be a
// directory"), or passes on the SafePath error or a failure to look at it.
void CheckScriptDirectory(const std::string& project);

// "frontend/scripts", the project-relative client-script root. Throws the Load error, "frontend
// must be registered as a shared source directory" for a registry without a tracked "frontend"
// directory entry, or the CheckScriptDirectory error.
std::string ScriptRoot(const std::string& project);

// The absolute path of the client script "<object>/<name>". Throws "script selector must be
// <object>/<name>", the ScriptRoot error or the SafePath error.
std::string ScriptPath(const std::string& project, std::string_view selector);

// vellora init|doctor project-layout [projectPath]: at most one word, the project (a relative
// path joined to the working directory). "init" writes the default registry when there is none
// and prints a compact JSON confirmation; "doctor" prints the layout report (see doctor.h).
// Throws Error for a usage error, an unknown action or a failed init or doctor.
void Handle(const cli::Invocation& inv);

// Writes the default registry to docs/project-layout.json (parents 0755, an exclusively created
// 0644 file, which gets its name only when whole) and prints the confirmation line on `out`.
// Throws "layout registry already exists; review it without overwriting" when anything stands at
// that path, and passes on the SafePath and file-system errors; a failed run takes away the
// folders it made, and so does a confirmation that cannot be written (console::WriteError).
void Init(const std::string& project, std::ostream& out);

}  // namespace vellora::projectlayout
