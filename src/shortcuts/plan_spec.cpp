// ShortcutPlanSpec: the object words and verbs with positional argument forms of their own; every
// other write takes the generic spec.
#include <fmt/format.h>

#include "base/error.h"
#include "base/unicode.h"
#include "cli/invocation.h"
#include "shortcuts/object_rows.h"
#include "shortcuts/plan.h"
#include "shortcuts/spec.h"
#include "shortcuts/vocabulary.h"

namespace vellora::shortcuts {
namespace {

// One ShortcutPlanSpec call as the rows see it.
struct SpecCall {
  const SpecInput& input;
  std::string verb;  // trimmed

  const std::vector<std::string>& args() const { return input.args; }
  std::string Arg(size_t index) const { return base::TrimSpace(input.args[index]); }

  // True when the trimmed verb is one of the space-separated `verbs`.
  bool VerbIn(std::string_view verbs) const { return cli::InList(verbs, verb); }

  // The argument `index` read as a spec object, labelled "vellora <verb as typed> <noun>".
  nlohmann::json ReadSpec(size_t index, std::string_view noun) const {
    return ReadShortcutSpec(input.args[index], fmt::format("vellora {} {}", input.verb, noun), input.cwd);
  }

  // The generic spec, with `operation` in place of the default one when it is not empty.
  Plan Generic(std::string_view operation = {}) const {
    Plan plan = ShortcutBodySpec(input);
    if (!operation.empty()) plan.operation = operation;
    return plan;
  }
};

Plan RoleSpec(const SpecCall& c) {
  const auto& args = c.args();
  if (c.verb == "move") {
    if (args.size() != 2 || IsBlankShortcutArg(args[0]) || IsBlankShortcutArg(args[1])) {
      throw Error("vellora move role <projectPath> <role-selector> <new-parent-selector>");
    }
    return {{{"selector", c.Arg(0)}, {"newParentSelector", c.Arg(1)}}, "move"};
  }
  if (c.VerbIn("assign update") && args.size() == 2 && !IsBlankShortcutArg(args[0]) &&
      LooksLikeShortcutJSONArg(args[1])) {
    nlohmann::json spec = c.ReadSpec(1, "role");
    spec["selector"] = c.Arg(0);  // the command line's selector wins over the document's
    return {std::move(spec), c.verb};
  }
  return c.Generic();
}

Plan SearchLayoutSpec(const SpecCall& c) {
  if (!c.VerbIn("update save")) throw Error("vellora update searchLayout <projectPath> <@spec.json>");
  return c.Generic("update");
}

Plan FieldTrackingSpec(const SpecCall& c) {
  if (c.verb != "clear") return c.Generic("update");
  if (c.args().size() != 1 || IsBlankShortcutArg(c.args()[0])) {
    throw Error("vellora clear fieldTracking <projectPath> <object>");
  }
  return {{{"object", c.Arg(0)}}, "clear"};
}

Plan DetailPageReportSpec(const SpecCall& c) {
  const auto& args = c.args();
  if (c.VerbIn("save update modify") && args.size() == 2 && !IsBlankShortcutArg(args[0]) &&
      LooksLikeShortcutJSONArg(args[1])) {
    nlohmann::json spec = c.ReadSpec(1, "detailPageReport");
    spec["id"] = c.Arg(0);
    return {std::move(spec), "update"};
  }
  if (c.VerbIn("delete remove") && args.size() == 1 && !IsBlankShortcutArg(args[0]) &&
      !LooksLikeShortcutJSONArg(args[0])) {
    return {{{"id", c.Arg(0)}}, "delete"};
  }
  return c.Generic();
}

Plan FieldDependencySpec(const SpecCall& c) {
  if (!c.VerbIn("delete applyGlobalDependency apply-global")) return c.Generic();
  const auto& args = c.args();
  const bool global = c.verb != "delete";
  std::string operation = global ? "apply-global" : ShortcutOperation(c.input.verb, c.input.objectWord);
  if (args.size() == 3) {
    nlohmann::json spec = {{"object", c.Arg(0)}, {"controlField", c.Arg(1)}, {"dependentField", c.Arg(2)}};
    if (global) spec["mode"] = "global";
    return {std::move(spec), std::move(operation)};
  }
  if (args.empty() || !LooksLikeShortcutJSONArg(args[0])) {
    throw Error(fmt::format(
        "vellora {} fieldDependency <projectPath> <object> <control-field> <dependent-field> or <@spec.json>",
        c.input.verb));
  }
  return c.Generic(operation);
}

Plan LookupFilterSpec(const SpecCall& c) {
  // Blank words are taken as they are: the service judges them.
  if (c.VerbIn("delete remove") && c.args().size() == 2) {
    return {{{"object", c.Arg(0)}, {"field", c.Arg(1)}}, "delete"};
  }
  return c.Generic();
}

Plan RecordTypeSpec(const SpecCall& c) {
  if (c.VerbIn("saveDependency save-dependency assignPicklistValues assign-picklist-values")) {
    return c.Generic("save-dependency");
  }
  return c.Generic();
}

Plan FieldsSpec(const SpecCall& c) {
  const auto& args = c.args();
  // A spec document is the plan's spec, as for every other family, never a field id.
  if (c.verb != "delete" || (!args.empty() && LooksLikeShortcutJSONArg(args[0]))) return c.Generic();
  if (args.empty() || IsBlankShortcutArg(args[0])) {
    throw Error(
        "vellora delete fields <projectPath> <fieldId> [objectId] now creates a MetadataService delete plan");
  }
  nlohmann::json field = {{"id", args[0]}};
  if (args.size() >= 2 && !IsBlankShortcutArg(args[1])) field["objectId"] = args[1];
  return {{{"fields", nlohmann::json::array({std::move(field)})}}, "delete"};
}

// What a selected row does: its own forms through `build`, or (build nullptr) the builder of a
// family with forms of its own.
struct SpecAction {
  Targets targets;
  Plan (*build)(const SpecCall&) = nullptr;
  SpecBuilder family = nullptr;
};

// Rows read no verb: the object word alone selects them.
using SpecRow = cli::BasicRow<SpecAction>;

// The first row whose targets hold the object word decides; words that no row names take the
// generic spec.
constexpr SpecRow kSpecRows[] = {
    {.targets = "role", .handler = {Targets::kWords, RoleSpec}},
    {.targets = "search-layouts", .handler = {Targets::kDomains, SearchLayoutSpec}},
    {.targets = "field-tracking", .handler = {Targets::kDomains, FieldTrackingSpec}},
    {.targets = "detail-page-reports", .handler = {Targets::kDomains, DetailPageReportSpec}},
    {.targets = "fieldDependency field-dependency field-dependencies",
     .handler = {Targets::kWords, FieldDependencySpec}},
    {.targets = "lookupFilter lookup-filter lookup-filters", .handler = {Targets::kWords, LookupFilterSpec}},
    {.targets = "object", .handler = {Targets::kWords, nullptr, ObjectPlanSpec}},
    {.targets = "validationRule", .handler = {Targets::kWords, nullptr, ValidationRuleShortcutSpec}},
    {.targets = "workflow workflowRule", .handler = {Targets::kWords, nullptr, WorkflowShortcutSpec}},
    {.targets =
         "fiscalYear fiscal-year fiscalYears fiscalyears fiscal-years companyFiscalYear company-fiscal-year",
     .handler = {Targets::kWords, nullptr, FiscalYearShortcutSpec},
     .match = cli::Match::kTrimmed},
    {.targets = "area areas region hierarchicalStructure hierarchical-structure",
     .handler = {Targets::kWords, nullptr, AreaShortcutSpec},
     .match = cli::Match::kTrimmed},
    {.targets = "currency currencies companyCurrency company-currency companyCurrencySet currencyManage "
                "currency-management",
     .handler = {Targets::kWords, nullptr, CurrencyShortcutSpec},
     .match = cli::Match::kTrimmed},
    {.targets = "recordType", .handler = {Targets::kWords, RecordTypeSpec}},
    {.targets = "fields", .handler = {Targets::kWords, FieldsSpec}},
    {.targets = "pagelayout", .handler = {Targets::kWords, nullptr, PageLayoutShortcutSpec}},
};

}  // namespace

Plan ShortcutPlanSpec(const SpecInput& input) {
  SpecCall call{input, base::TrimSpace(input.verb)};
  if (const SpecRow* row = FindByObjectWord(kSpecRows, "", input.objectWord)) {
    const SpecAction& action = row->handler;
    return action.build != nullptr ? action.build(call) : action.family(input);
  }
  return call.Generic();
}

}  // namespace vellora::shortcuts
