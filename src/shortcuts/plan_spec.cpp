// ShortcutPlanSpec: the object words and verbs with positional argument forms of their own; every
// other write takes the generic spec.
#include <fmt/format.h>

#include "base/error.h"
#include "base/unicode.h"
#include "cli/invocation.h"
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
  if (c.verb != "delete") return c.Generic();
  const auto& args = c.args();
  if (args.empty() || IsBlankShortcutArg(args[0])) {
    throw Error(
        "vellora delete fields <projectPath> <fieldId> [objectId] now creates a MetadataService delete plan");
  }
  nlohmann::json field = {{"id", args[0]}};
  if (args.size() >= 2 && !IsBlankShortcutArg(args[1])) field["objectId"] = args[1];
  return {{{"fields", nlohmann::json::array({std::move(field)})}}, "delete"};
}

// How a row reads the object word.
enum class SpecObject {
  kWord,         // the word as typed is one of `words`
  kDomain,       // the trimmed word's domain is `words`
  kTrimmedWord,  // the trimmed word is one of `words`
};

struct SpecRow {
  SpecObject object;
  std::string_view words;  // space-separated
  // The row's own forms; nullptr: the family builder decides.
  Plan (*build)(const SpecCall&) = nullptr;
  // The builder of a family with forms of its own.
  SpecBuilder family = nullptr;
};

// The first row whose object test matches decides; words that no row names take the generic spec.
constexpr SpecRow kSpecRows[] = {
    {SpecObject::kWord, "role", RoleSpec},
    {SpecObject::kDomain, "search-layouts", SearchLayoutSpec},
    {SpecObject::kDomain, "field-tracking", FieldTrackingSpec},
    {SpecObject::kDomain, "detail-page-reports", DetailPageReportSpec},
    {SpecObject::kWord, "fieldDependency field-dependency field-dependencies", FieldDependencySpec},
    {SpecObject::kWord, "lookupFilter lookup-filter lookup-filters", LookupFilterSpec},
    {SpecObject::kWord, "object", nullptr, ObjectPlanSpec},
    {SpecObject::kWord, "validationRule", nullptr, ValidationRuleShortcutSpec},
    {SpecObject::kWord, "workflow workflowRule", nullptr, WorkflowShortcutSpec},
    {SpecObject::kTrimmedWord,
     "fiscalYear fiscal-year fiscalYears fiscalyears fiscal-years companyFiscalYear company-fiscal-year",
     nullptr, FiscalYearShortcutSpec},
    {SpecObject::kTrimmedWord, "area areas region hierarchicalStructure hierarchical-structure", nullptr,
     AreaShortcutSpec},
    {SpecObject::kTrimmedWord,
     "currency currencies companyCurrency company-currency companyCurrencySet currencyManage "
     "currency-management",
     nullptr, CurrencyShortcutSpec},
    {SpecObject::kWord, "recordType", RecordTypeSpec},
    {SpecObject::kWord, "fields", FieldsSpec},
    {SpecObject::kWord, "pagelayout", nullptr, PageLayoutShortcutSpec},
};

bool RowMatches(const SpecRow& row, std::string_view object_word) {
  switch (row.object) {
    case SpecObject::kWord:
      return cli::InList(row.words, object_word);
    case SpecObject::kDomain:
      return ShortcutObjectDomain(base::TrimSpace(object_word)) == row.words;
    case SpecObject::kTrimmedWord:
      return cli::InList(row.words, base::TrimSpace(object_word));
  }
  return false;
}

}  // namespace

Plan ShortcutPlanSpec(const SpecInput& input) {
  SpecCall call{input, base::TrimSpace(input.verb)};
  for (const SpecRow& row : kSpecRows) {
    if (!RowMatches(row, input.objectWord)) continue;
    return row.build != nullptr ? row.build(call) : row.family(input);
  }
  return call.Generic();
}

}  // namespace vellora::shortcuts
