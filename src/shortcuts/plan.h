// Shortcut writes: the spec builders that turn a shortcut's arguments into a MetadataService plan
// spec and operation, and the hand-over that files the plan through the plan verb.
#pragma once

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace vellora::shortcuts {

// What a spec builder is given. `verb` and `objectWord` are as typed; `args` are the words after
// the project path. "@file" arguments are read relative to `cwd`.
struct SpecInput {
  std::string_view verb;
  std::string_view objectWord;
  const std::vector<std::string>& args;
  const std::string& cwd;
};

// What a spec builder gives: the plan's spec (a JSON object) and its non-empty operation.
struct Plan {
  nlohmann::json spec;
  std::string operation;
};

// A spec builder: returns the plan or throws its usage or reading error; sends nothing.
using SpecBuilder = Plan (*)(const SpecInput& input);

// Files `spec` (compact JSON, keys ascending) with `operation` as a plan of `domain` through the
// plan verb ("vellora plan vador <projectPath> <domain> <spec> <operation>"), which prints the
// filed plan two-space-indented on `out`; the address prompt, if needed, goes to `err`. The
// project path is handed on as given. Throws "vellora plan vador: <quoted> is not valid UTF-8"
// for a spec text that is not (it would be sent as U+FFFD), the encoding error before anything is
// sent, and every error of the plan verb unchanged.
void PlanShortcut(std::ostream& out, std::ostream& err, const std::string& cwd,
                  const std::string& project_path, const std::string& domain, const nlohmann::json& spec,
                  const std::string& operation);

// `arg` read as a spec object by ParseObject under `label`; a document holding null is refused
// with "<label>: request body must be a JSON object", so the result is always an object.
nlohmann::json ReadShortcutSpec(std::string_view arg, std::string_view label, const std::string& cwd);

// The plan operation of a verb on an object word. The verb is trimmed; the object rules compare
// the word as typed, except the api-registrars rule, which takes the domain of the trimmed word.
// create/register -> "create", delete/remove -> "delete", enable/activate -> "activate",
// disable/deactivate -> "deactivate", otherwise "upsert", after the object-specific rules (role
// move/assign/update, object purge/update, view, api-registrars, validationRule and customSetting
// updates). Never fails.
std::string ShortcutOperation(std::string_view verb, std::string_view object_word);

// The generic spec: a JSON first argument is the plan document; else a JSON second argument is the plan
// document, with "id" set to the first argument (as typed) when the document has no key "id" and the first
// argument is not blank; else a delete gives {"id", "objectId", "replaceId"} from up to three
// arguments as typed (the last two only when present and not blank). The operation is
// ShortcutOperation. Throws the legacy-shortcut message for other verbs without a JSON argument,
// the delete-plan message for a delete without an id, and the reading errors of the document
// argument, labelled "vellora <verb> <object word>".
Plan ShortcutBodySpec(const SpecInput& input);

// The plan of a shortcut write: the object-specific forms (roles, search layouts, field tracking,
// detail-page reports, field dependencies, lookup filters, record types, field deletion and the
// families with builders of their own), the generic spec otherwise. Always decides: a plan with a
// non-empty operation, or an error (a usage text or a reading error). Sends nothing.
Plan ShortcutPlanSpec(const SpecInput& input);

// Each text trimmed; blank texts and repeats (letter case counts) dropped; first-seen order.
std::vector<std::string> UniqueStrings(const std::vector<std::string>& texts);

}  // namespace vellora::shortcuts
