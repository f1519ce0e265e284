// Company-settings plan specs: fiscal years and their quarters, the area hierarchy, and currencies
// with their rates. Each family is a table of verb rows; a verb no row names takes the generic spec.
#include <fmt/format.h>

#include <span>

#include "base/error.h"
#include "base/unicode.h"
#include "cli/invocation.h"
#include "shortcuts/spec.h"
#include "shortcuts/vocabulary.h"

namespace vellora::shortcuts {
namespace {

using ArgList = std::vector<std::string>;
using nlohmann::json;

std::string Typed(const ArgList& args, size_t index) { return args[index]; }
std::string Trimmed(const ArgList& args, size_t index) { return base::TrimSpace(args[index]); }

// Sets `key` to argument `index` (through `value`) when it is present and not blank.
void SetOptional(json& spec, const char* key, const ArgList& args, size_t index,
                 std::string (*value)(const ArgList&, size_t)) {
  if (index < args.size() && !IsBlankShortcutArg(args[index])) spec[key] = value(args, index);
}

struct CompanyRow {
  std::string_view verbs;      // space-separated, compared with the trimmed verb
  std::string_view operation;  // "" for the family's default
  size_t minArgs;              // fewer arguments are refused (blank ones count)
  bool firstRequired;          // argument 1 must be present and not blank
  std::string_view usage;      // "{}" stands for the verb as typed
  json (*build)(const ArgList& args);
};

struct CompanyFamily {
  std::string_view word;  // the object word of the default operation and the generic spec
  std::span<const CompanyRow> rows;
};

json QuarterSpec(const ArgList& a) {
  json spec = {{"fiscalYearId", Typed(a, 0)},
               {"name", Typed(a, 1)},
               {"startDate", Typed(a, 2)},
               {"endDate", Typed(a, 3)}};
  SetOptional(spec, "description", a, 4, Typed);
  SetOptional(spec, "id", a, 5, Trimmed);
  return spec;
}

constexpr std::string_view kQuarterUsage =
    "vellora {} fiscalYear <projectPath> <fiscal-year-id> <quarter-name> <startDate> <endDate> [description] "
    "[quarter-id] now creates a MetadataService quarter plan";

constexpr CompanyRow kFiscalYearRows[] = {
    {"create", "create", 3, false,
     "vellora create fiscalYear <projectPath> <year-name> <startDate> <endDate> [description] now creates a "
     "MetadataService plan",
     [](const ArgList& a) {
       json spec = {{"name", Typed(a, 0)}, {"startDate", Typed(a, 1)}, {"endDate", Typed(a, 2)}};
       SetOptional(spec, "description", a, 3, Typed);
       return spec;
     }},
    {"delete", "delete", 0, true,
     "vellora delete fiscalYear <projectPath> <fiscal-year-id> now creates a MetadataService delete plan",
     [](const ArgList& a) {
       return json{{"id", Trimmed(a, 0)}};
     }},
    {"createQuarter create-quarter createFiscalQuarter create-fiscal-quarter saveFiscalQuarter "
     "save-fiscal-quarter",
     "saveFiscalQuarter", 4, false, kQuarterUsage, QuarterSpec},
    {"updateQuarter update-quarter updateFiscalQuarter update-fiscal-quarter", "updateFiscalQuarter", 4,
     false, kQuarterUsage, QuarterSpec},
    {"deleteQuarter delete-quarter deleteFiscalQuarter delete-fiscal-quarter delFiscalQuarter "
     "del-fiscal-quarter",
     "delete-quarter", 0, true,
     "vellora {} fiscalYear <projectPath> <quarter-id> now creates a MetadataService quarter delete plan",
     [](const ArgList& a) {
       return json{{"quarterId", Trimmed(a, 0)}};
     }},
};

constexpr CompanyRow kAreaRows[] = {
    {"create", "create", 1, false,
     "vellora create area <projectPath> <name> [parentAreaId] [areaId] now creates a MetadataService plan",
     [](const ArgList& a) {
       json spec = {{"name", Typed(a, 0)}};
       SetOptional(spec, "parentId", a, 1, Trimmed);
       SetOptional(spec, "areaId", a, 2, Trimmed);
       return spec;
     }},
    {"delete", "delete", 0, true,
     "vellora delete area <projectPath> <area-id> now creates a MetadataService delete plan",
     [](const ArgList& a) {
       return json{{"areaId", Trimmed(a, 0)}};
     }},
};

json CurrencyActivation(const ArgList& a) {
  json spec = {{"currencyCode", Trimmed(a, 0)}};
  SetOptional(spec, "fallbackCurrencyCode", a, 1, Trimmed);
  return spec;
}

constexpr std::string_view kActivationUsage =
    "vellora {} currency <projectPath> <currencyCode-or-id> [fallbackCorporateCurrencyCode] now creates a "
    "MetadataService plan";

constexpr CompanyRow kCurrencyRows[] = {
    {"create", "create", 3, false,
     "vellora create currency <projectPath> <currencyCode> <rate> <decimalDigits> now creates a "
     "MetadataService "
     "plan",
     [](const ArgList& a) {
       return json{
           {"currencyCode", Trimmed(a, 0)}, {"rate", Trimmed(a, 1)}, {"decimalDigits", Trimmed(a, 2)}};
     }},
    {"save modify update editSave", "", 2, false,
     "vellora {} currency <projectPath> <currencyCode-or-id> <decimalDigits> now creates a MetadataService "
     "plan",
     [](const ArgList& a) {
       return json{{"currencyCode", Trimmed(a, 0)}, {"decimalDigits", Trimmed(a, 1)}};
     }},
    {"enable activate", "activate", 0, true, kActivationUsage, CurrencyActivation},
    {"disable deactivate", "deactivate", 0, true, kActivationUsage, CurrencyActivation},
    {"updateRate update-rate updateRates update-rates", "update-rates", 2, false,
     "vellora {} currency <projectPath> <currencyCode-or-id> <rate> now creates a MetadataService plan",
     [](const ArgList& a) {
       return json{{"currencyCode", Trimmed(a, 0)}, {"rate", Trimmed(a, 1)}};
     }},
    {"enableAdvanced enable-advanced", "enable-advanced", 0, false, "",
     [](const ArgList&) {
       return json{{"enableAdvanceCurrency", "1"}};
     }},
    {"disableAdvanced disable-advanced", "disable-advanced", 0, false, "",
     [](const ArgList&) {
       return json{{"enableAdvanceCurrency", "0"}};
     }},
    {"changeCorporate change-corporate", "change-corporate", 0, true,
     "vellora {} currency <projectPath> <newCurrencyCode> requires rebased rates in JSON for apply-safe "
     "plans",
     [](const ArgList& a) {
       return json{{"currencyCode", Trimmed(a, 0)}};
     }},
    {"createDatedRate create-dated-rate", "create-dated-rate", 3, false,
     "vellora {} currency <projectPath> <beginDate> <currencyCode> <rate> now creates a MetadataService "
     "dated-rate plan",
     [](const ArgList& a) {
       json rate = {{"currencyCode", Trimmed(a, 1)}, {"rate", Trimmed(a, 2)}};
       return json{{"beginDate", Trimmed(a, 0)}, {"rates", json::array({std::move(rate)})}};
     }},
    {"updateDatedRate update-dated-rate", "update-dated-rate", 2, false,
     "vellora {} currency <projectPath> <dated-rate-id> <rate> now creates a MetadataService dated-rate plan",
     [](const ArgList& a) {
       return json{{"id", Trimmed(a, 0)}, {"rate", Trimmed(a, 1)}};
     }},
    {"deleteDatedRate delete-dated-rate", "delete-dated-rate", 0, true,
     "vellora {} currency <projectPath> <dated-rate-id> now creates a MetadataService dated-rate delete plan",
     [](const ArgList& a) {
       return json{{"id", Trimmed(a, 0)}};
     }},
};

Plan CompanySpec(const CompanyFamily& family, const SpecInput& input) {
  const ArgList& args = input.args;
  std::string verb = base::TrimSpace(input.verb);
  const CompanyRow* row = nullptr;
  for (const CompanyRow& candidate : family.rows) {
    if (cli::InList(candidate.verbs, verb)) {
      row = &candidate;
      break;
    }
  }
  // A row's operation holds for a spec document too: the verb names what the plan does.
  std::string operation = row != nullptr && !row->operation.empty()
                              ? std::string(row->operation)
                              : ShortcutOperation(input.verb, family.word);
  if (!args.empty() && LooksLikeShortcutJSONArg(args[0])) {
    return {ReadShortcutSpec(args[0], fmt::format("vellora {} {}", input.verb, family.word), input.cwd),
            std::move(operation)};
  }
  if (row == nullptr) return ShortcutBodySpec({input.verb, family.word, args, input.cwd});
  if (args.size() < row->minArgs || (row->firstRequired && (args.empty() || IsBlankShortcutArg(args[0])))) {
    throw Error(fmt::format(fmt::runtime(row->usage), input.verb));
  }
  return {row->build(args), std::move(operation)};
}

}  // namespace

Plan FiscalYearShortcutSpec(const SpecInput& input) {
  return CompanySpec({"fiscalYear", kFiscalYearRows}, input);
}

Plan AreaShortcutSpec(const SpecInput& input) { return CompanySpec({"area", kAreaRows}, input); }

Plan CurrencyShortcutSpec(const SpecInput& input) { return CompanySpec({"currency", kCurrencyRows}, input); }

}  // namespace vellora::shortcuts
