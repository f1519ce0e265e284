// The spec builders of the shortcut families with argument forms of their own: page layouts,
// objects, validation rules, fiscal years, areas, currencies and workflows; and the workflow read
// adapter. Each builder gives a plan (spec and operation) or throws its usage or reading error,
// and sends nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shortcuts/dispatch.h"
#include "shortcuts/plan.h"

namespace vellora::shortcuts {

// Page layouts: a layout kind word as argument 1 (for every verb), a spec document, an id with a
// document, assign (profiles x record types) and create (with an optional assignment); other
// verbs take the generic spec of the word pagelayout with every argument as given.
Plan PageLayoutShortcutSpec(const SpecInput& input);

// The --assign, --include-main-record-type, --profile and --record-type options taken out of
// `args`, compared trimmed and case-sensitively; every other word stays, as typed, in order.
struct PageLayoutAssignmentFlags {
  bool assign = false;
  bool includeMainRecordType = false;
  std::vector<std::string> profileIds;     // trimmed, in the order given
  std::vector<std::string> recordTypeIds;  // trimmed, in the order given
};
struct PageLayoutArgs {
  std::vector<std::string> positional;
  PageLayoutAssignmentFlags flags;
};
// Throws "<option> requires a profile id" / "... a record type id" for an option word without a
// non-blank next word, then, after the walk, the refusals of blank ids given with "=".
PageLayoutArgs ExtractPageLayoutAssignmentFlags(const std::vector<std::string>& args);

// Objects: create/register take the --accessable option out; a JSON argument 1 is the plan document; the
// positional forms otherwise. Every spec leaves normalised.
Plan ObjectPlanSpec(const SpecInput& input);

// The object spec of positional arguments (never fails): create gives label, API name and
// description; every other verb gives {"id"}.
nlohmann::json ObjectShortcutSpec(std::string_view verb, const std::vector<std::string>& args);

// In place: the API name loses an implicit prefix and fills apiName, name and schemetableName;
// a label without a Chinese description gets the generated Chinese description and remark.
void NormalizeObjectShortcutSpec(nlohmann::json& spec);

// `name` trimmed, without the first implicit prefix ("qoz" or the document's own) it starts
// with, unless the document asks to keep prefixes or names one explicitly.
std::string NormalizeObjectAPIName(std::string_view name, const nlohmann::json& spec);

// "qoz", then the document's implicitApiPrefix, customerPrefix, projectPrefix and tenantPrefix that
// are not empty.
std::vector<std::string> ImplicitObjectAPIPrefixes(const nlohmann::json& spec);

// The --accessable options of an object create taken out of the words; shared by the shortcut
// and the module command. The last option wins; `value` is "" when none was given.
struct ObjectAccessableArgs {
  std::vector<std::string> rest;  // untrimmed, in order
  std::string value;              // "0", "1", "2" or ""
};
ObjectAccessableArgs ExtractObjectCreateAccessableFlag(const std::vector<std::string>& args);

// `value` trimmed when it is exactly "0", "1" or "2"; throws the usage text otherwise.
std::string NormalizeObjectCreateAccessable(std::string_view value);

// Validation rules: create from four positional values, delete by id, the generic spec otherwise.
Plan ValidationRuleShortcutSpec(const SpecInput& input);

// Company settings: fiscal years with their quarters, the area hierarchy, currencies and rates.
Plan FiscalYearShortcutSpec(const SpecInput& input);
Plan AreaShortcutSpec(const SpecInput& input);
Plan CurrencyShortcutSpec(const SpecInput& input);

// Workflow rules: create with a target object, name and options document; update, activation and
// deletion by id; the generic spec otherwise.
Plan WorkflowShortcutSpec(const SpecInput& input);

// The workflow reads: one GET on /metadata/v1/workflows (a list, optionally filtered) or on one
// workflow, the answer printed two-space-indented. The client is made before the arguments are
// judged, so its configuration errors come first.
void HandleWorkflowReadShortcut(const ShortcutCall& call);

}  // namespace vellora::shortcuts
