// The project folder of a page component (frontend/pagecomponents/<folder>/): its place, the names
// a component goes by, the scaffold that `create pagecomponent` writes, and the platform id kept in
// its config.json per environment.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/files.h"

namespace vellora::pages {

// The project-relative folder that holds every page component.
inline constexpr std::string_view kPageComponentRoot = "frontend/pagecomponents";

// <project>/frontend/pagecomponents/<folder>, joined and cleaned.
std::string PageComponentDir(std::string_view project, std::string_view folder);

// The main source file of a component folder: <dir>/<folder>.vue.
std::string PageComponentMainFile(std::string_view project, std::string_view folder);

// <dir>/<rel> of the component folder (the folder itself for an empty `rel`), to read or write:
// refused with the projectlayout::SafePath error when a symbolic link on the way, the file's own
// included, leads out of `project`.
std::string PageComponentPath(const std::string& project, std::string_view folder, std::string_view rel);

// The folder name for any text (not trimmed here): a dash between a lower-case letter or digit and
// a following capital, "_" as "-", lower-cased, every run outside a-z and "-" as one "-", leading
// and trailing dashes trimmed, and "vl-" put in front when no dash is left. "SalesCard" and
// "sales_card" give "sales-card", "card" "vl-card", "123" "vl-".
std::string SuggestPageComponentName(std::string_view text);

// The comparison token of a name: lower-cased, everything outside a-z and 0-9 dropped, then one
// leading "component" and after that one trailing "component" removed. "Component-Sales_Card"
// gives "salescard", "component" "".
std::string NormalizePageComponentToken(std::string_view text);

// True when `name` may be looked up as a local component folder: one plain path segment, not
// blank, without "/", "\" and not "." or "..".
bool IsPlainPageComponentName(std::string_view name);

// Throws "invalid pagecomponent name \"<name>\": use one folder name without \"/\", \"\\\" or
// \"..\"" unless IsPlainPageComponentName(name).
void RequirePlainPageComponentName(std::string_view name);

// A project folder named on the command line: `shown` as typed (for messages), `real` resolved
// from the working directory (for every file and request).
struct ComponentProject {
  std::string shown;
  std::string real;

  base::TypedPath Typed() const { return {shown, real}; }
};

// The project of `word`: the working directory when `word` is empty (or blank, with
// `blank_is_absent`), else `word` as typed and resolved from `cwd`.
ComponentProject PageComponentProjectFrom(const std::string& word, bool blank_is_absent,
                                          const std::string& cwd);

// "vellora get pagecomponent <project>", the command that lists what the console holds: it tells
// whether a publish or a delete whose answer never came took effect.
std::string GetPageComponentCommand(std::string_view project_shown);

// The config.json of the local component `name` when `name` is a plain folder name and the file
// exists; nullopt otherwise. Throws the read error of a file that exists but cannot be read or is
// not a JSON object, so that no command acts on a guess.
std::optional<nlohmann::json> ReadLocalPageComponentConfig(const std::string& project, std::string_view name);

// The config.json key of the platform id for the project's active environment: the trimmed `use`
// of vellora-cli.config.json followed by "id" ("devid"), or "id" when the file cannot be read or
// its use is blank. Never throws.
std::string PageComponentConfigIDKey(const std::string& project);

// The stored platform id of a component's config.json object (trimmed text; "" when none): the
// environment id key's value when an environment is active and the value is not blank, else the
// plain "id" when not blank. Never throws.
std::string PageComponentConfigID(const std::string& project, const nlohmann::json& config);

// Sets the environment id key of `config` to `id` and, when that key is not "id", removes the
// plain "id". Changes the object only; the caller writes the file. Never throws.
void SetPageComponentConfigID(const std::string& project, nlohmann::json& config, const std::string& id);

// "vellora create pagecomponent <name>": writes <cwd>/frontend/pagecomponents/<folder>/ with
// <folder>.vue, components/HelloWorld.vue and config.json (folders 0755, files 0644), where the
// folder is SuggestPageComponentName of the trimmed name and the element "component-<folder>";
// then prints "Created pagecomponent: <dir>" on `err`. Throws, having written nothing: "vellora
// create pagecomponent <name>" for a missing or blank name, "<file> already exists; create never
// overwrites an existing resource" for the first of the three files that exists; a failed write
// throws the system's error and takes away what this run created.
void PageComponentCreate(const std::vector<std::string>& args, std::ostream& err, const std::string& cwd);

}  // namespace vellora::pages
