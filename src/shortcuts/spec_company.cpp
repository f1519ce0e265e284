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

// Keeps the argument exactly as entered, which suits names, dates and descriptions; Trimmed serves
// ids, codes and numbers. Neither checks the index, so a row's minArgs or firstRequired, or the
// size test in SetOptional, has to cover it first.
std::string Typed(const ArgList& args, size_t index) { return args[index]; }
std::string Trimmed(const ArgList& args, size_t index) { return base::TrimSpace(args[index]); }

// Sets `key` to argument `index` (through `value`) when it is present and not blank.
void SetOptional(json& spec, const char* key, const ArgList& args, size_t index,
                 std::string (*value)(const ArgList&, size_t)) {
  // A blank argument leaves the key out instead of storing an empty string, so a blank can hold a
  // position: create area with "East", "" and "a7" gives name and areaId but no parentId.
  if (index < args.size() && !IsBlankShortcutArg(args[index])) spec[key] = value(args, index);
}

// What a row builds, and the arguments it asks for.
struct CompanyAction {
  // The row for save, modify, update and editSave leaves this empty, so ShortcutOperation chooses
  // the operation from the verb.
  std::string_view operation;  // "" for the family's default
  size_t minArgs;              // fewer arguments are refused (blank ones count)
  // With minArgs 0 this test alone makes argument 1 mandatory. Rows that leave it false check the
  // count only, so a blank value passes and reaches the spec.
  bool firstRequired;          // argument 1 must be present and not blank
  // Runs only after minArgs and firstRequired have passed, so it may index the arguments they
  // cover directly. Anything further must go through SetOptional; a builder that starts to read
  // one more mandatory argument needs a higher minArgs in its row.
  json (*build)(const ArgList& args);
};

// Rows are compared with the trimmed verb; in a row's usage "{}" stands for the verb as typed.
using CompanyRow = cli::BasicRow<CompanyAction>;

// Holds views only. The word is a literal and the rows are a constexpr table at namespace scope,
// so both outlive the temporary family passed to CompanySpec.
struct CompanyFamily {
  std::string_view word;  // the object word of the default operation and the generic spec
  std::span<const CompanyRow> rows;
};

// Shared by the save and update rows, which both demand four arguments. The quarter id comes
// sixth, so giving one without a description needs a blank in fifth place: y1 Q1 2024-01-01
// 2024-03-31 "" q9 sets id to "q9" and no description.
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

// The words in verbs are aliases for one row. Updating a year has no row here, so that verb ends
// in the generic spec; only quarters have an update row.
constexpr CompanyRow kFiscalYearRows[] = {
    {.verbs = "create",
     .handler = {"create", 3, false,
                 [](const ArgList& a) {
                   json spec = {{"name", Typed(a, 0)}, {"startDate", Typed(a, 1)}, {"endDate", Typed(a, 2)}};
                   SetOptional(spec, "description", a, 3, Typed);
                   return spec;
                 }},
     .usage = "vellora create fiscalYear <projectPath> <year-name> <startDate> <endDate> [description] now "
              "creates a MetadataService plan"},
    {.verbs = "delete",
     .handler = {"delete", 0, true,
                 [](const ArgList& a) {
                   return json{{"id", Trimmed(a, 0)}};
                 }},
     .usage = "vellora delete fiscalYear <projectPath> <fiscal-year-id> now creates a MetadataService delete "
              "plan"},
    {.verbs = "createQuarter create-quarter createFiscalQuarter create-fiscal-quarter saveFiscalQuarter "
              "save-fiscal-quarter",
     .handler = {"saveFiscalQuarter", 4, false, QuarterSpec},
     .usage = kQuarterUsage},
    {.verbs = "updateQuarter update-quarter updateFiscalQuarter update-fiscal-quarter",
     .handler = {"updateFiscalQuarter", 4, false, QuarterSpec},
     .usage = kQuarterUsage},
    {.verbs = "deleteQuarter delete-quarter deleteFiscalQuarter delete-fiscal-quarter delFiscalQuarter "
              "del-fiscal-quarter",
     .handler = {"delete-quarter", 0, true,
                 [](const ArgList& a) {
                   // A quarter is named by quarterId, while the row that deletes a whole year uses
                   // id. The two keys must not be swapped.
                   return json{{"quarterId", Trimmed(a, 0)}};
                 }},
     .usage = "vellora {} fiscalYear <projectPath> <quarter-id> now creates a MetadataService quarter delete "
              "plan"},
};

// Both rows use areaId for the area itself; parentId refers to the area above it and is left out
// when blank.
constexpr CompanyRow kAreaRows[] = {
    {.verbs = "create",
     .handler = {"create", 1, false,
                 [](const ArgList& a) {
                   json spec = {{"name", Typed(a, 0)}};
                   SetOptional(spec, "parentId", a, 1, Trimmed);
                   SetOptional(spec, "areaId", a, 2, Trimmed);
                   return spec;
                 }},
     .usage = "vellora create area <projectPath> <name> [parentAreaId] [areaId] now creates a "
              "MetadataService plan"},
    {.verbs = "delete",
     .handler = {"delete", 0, true,
                 [](const ArgList& a) {
                   return json{{"areaId", Trimmed(a, 0)}};
                 }},
     .usage = "vellora delete area <projectPath> <area-id> now creates a MetadataService delete plan"},
};

// Serves enabling and disabling alike; only the operation of the row tells the two plans apart.
// Argument 1 is guaranteed by firstRequired, the fallback code is optional.
json CurrencyActivation(const ArgList& a) {
  json spec = {{"currencyCode", Trimmed(a, 0)}};
  SetOptional(spec, "fallbackCurrencyCode", a, 1, Trimmed);
  return spec;
}

constexpr std::string_view kActivationUsage =
    "vellora {} currency <projectPath> <currencyCode-or-id> [fallbackCorporateCurrencyCode] now creates a "
    "MetadataService plan";

constexpr CompanyRow kCurrencyRows[] = {
    {.verbs = "create",
     .handler = {"create", 3, false,
                 [](const ArgList& a) {
                   // Rate and digits go in as trimmed text, not as JSON numbers: USD 7.1 2 gives
                   // currencyCode "USD", rate "7.1" and decimalDigits "2".
                   return json{{"currencyCode", Trimmed(a, 0)},
                               {"rate", Trimmed(a, 1)},
                               {"decimalDigits", Trimmed(a, 2)}};
                 }},
     .usage = "vellora create currency <projectPath> <currencyCode> <rate> <decimalDigits> now creates a "
              "MetadataService plan"},
    {.verbs = "save modify update editSave",
     .handler = {"", 2, false,
                 [](const ArgList& a) {
                   // Argument 2 is the number of decimals here, but the rate in the update-rates
                   // row, so the same two words mean different things under the two verbs.
                   return json{{"currencyCode", Trimmed(a, 0)}, {"decimalDigits", Trimmed(a, 1)}};
                 }},
     .usage = "vellora {} currency <projectPath> <currencyCode-or-id> <decimalDigits> now creates a "
              "MetadataService plan"},
    {.verbs = "enable activate",
     .handler = {"activate", 0, true, CurrencyActivation},
     .usage = kActivationUsage},
    {.verbs = "disable deactivate",
     .handler = {"deactivate", 0, true, CurrencyActivation},
     .usage = kActivationUsage},
    {.verbs = "updateRate update-rate updateRates update-rates",
     .handler = {"update-rates", 2, false,
                 [](const ArgList& a) {
                   return json{{"currencyCode", Trimmed(a, 0)}, {"rate", Trimmed(a, 1)}};
                 }},
     .usage =
         "vellora {} currency <projectPath> <currencyCode-or-id> <rate> now creates a MetadataService plan"},
    {.verbs = "enableAdvanced enable-advanced",
     .handler = {"enable-advanced", 0, false,
                 [](const ArgList&) {
                   // Positional words are ignored. With no minimum and no required argument the
                   // usage error cannot be raised, which is why the usage is empty. The flag is
                   // the string "1", not a boolean.
                   return json{{"enableAdvanceCurrency", "1"}};
                 }},
     .usage = ""},
    {.verbs = "disableAdvanced disable-advanced",
     .handler = {"disable-advanced", 0, false,
                 [](const ArgList&) {
                   return json{{"enableAdvanceCurrency", "0"}};
                 }},
     .usage = ""},
    {.verbs = "changeCorporate change-corporate",
     .handler = {"change-corporate", 0, true,
                 [](const ArgList& a) {
                   // The positional form carries the new code alone. Rebased rates, which the
                   // usage text asks for, can only travel in a JSON document given as argument 1.
                   return json{{"currencyCode", Trimmed(a, 0)}};
                 }},
     .usage =
         "vellora {} currency <projectPath> <newCurrencyCode> requires rebased rates in JSON for apply-safe "
         "plans"},
    {.verbs = "createDatedRate create-dated-rate",
     .handler = {"create-dated-rate", 3, false,
                 [](const ArgList& a) {
                   // The rate is wrapped in an array even though there is just one: 2024-01-01 EUR
                   // 7.8 gives beginDate "2024-01-01" and rates holding one object with "EUR" and
                   // "7.8". The explicit json::array matters, since bare braces around a single
                   // object may be read as a copy of it.
                   json rate = {{"currencyCode", Trimmed(a, 1)}, {"rate", Trimmed(a, 2)}};
                   return json{{"beginDate", Trimmed(a, 0)}, {"rates", json::array({std::move(rate)})}};
                 }},
     .usage =
         "vellora {} currency <projectPath> <beginDate> <currencyCode> <rate> now creates a MetadataService "
         "dated-rate plan"},
    {.verbs = "updateDatedRate update-dated-rate",
     .handler = {"update-dated-rate", 2, false,
                 [](const ArgList& a) {
                   // Argument 1 is the id of the dated rate, not a currency code as in the
                   // update-rates row.
                   return json{{"id", Trimmed(a, 0)}, {"rate", Trimmed(a, 1)}};
                 }},
     .usage = "vellora {} currency <projectPath> <dated-rate-id> <rate> now creates a MetadataService "
              "dated-rate plan"},
    {.verbs = "deleteDatedRate delete-dated-rate",
     .handler = {"delete-dated-rate", 0, true,
                 [](const ArgList& a) {
                   return json{{"id", Trimmed(a, 0)}};
                 }},
     .usage = "vellora {} currency <projectPath> <dated-rate-id> now creates a MetadataService dated-rate "
              "delete plan"},
};

// Settles the operation first, then takes the spec from the first source that applies: a JSON
// document, the generic builder when no row matches, or the row's own builder once its argument
// checks pass.
Plan CompanySpec(const CompanyFamily& family, const SpecInput& input) {
  const ArgList& args = input.args;
  std::string verb = base::TrimSpace(input.verb);
  const CompanyRow* row = cli::Find(family.rows, verb, "");
  // A row's operation holds for a spec document too: the verb names what the plan does.
  std::string operation = row != nullptr && !row->handler.operation.empty()
                              ? std::string(row->handler.operation)
                              : ShortcutOperation(input.verb, family.word);
  // Tested before the row's checks, so a document is accepted where positional arguments would be
  // too few: create currency needs three words, but one document is enough. Words after the
  // document are not used.
  if (!args.empty() && LooksLikeShortcutJSONArg(args[0])) {
    return {ReadShortcutSpec(args[0], fmt::format("vellora {} {}", input.verb, family.word), input.cwd),
            std::move(operation)};
  }
  // The generic builder returns the whole plan, so the operation worked out above is not applied
  // on this path. It gets the verb as typed, not the trimmed one.
  if (row == nullptr) return ShortcutBodySpec({input.verb, family.word, args, input.cwd});
  const CompanyAction& action = row->handler;
  // The emptiness test must stay ahead of args[0]. For delete area, no argument and a blank one
  // both satisfy minArgs 0 and are refused by the second condition.
  if (args.size() < action.minArgs ||
      (action.firstRequired && (args.empty() || IsBlankShortcutArg(args[0])))) {
    // The usage comes from a table at run time, hence fmt::runtime. It is a format string, so a
    // literal brace in a usage text must be doubled; texts without a placeholder simply ignore the
    // verb.
    throw Error(fmt::format(fmt::runtime(row->usage), input.verb));
  }
  return {action.build(args), std::move(operation)};
}

}  // namespace

Plan FiscalYearShortcutSpec(const SpecInput& input) {
  return CompanySpec({"fiscalYear", kFiscalYearRows}, input);
}

Plan AreaShortcutSpec(const SpecInput& input) { return CompanySpec({"area", kAreaRows}, input); }

Plan CurrencyShortcutSpec(const SpecInput& input) { return CompanySpec({"currency", kCurrencyRows}, input); }

}  // namespace vellora::shortcuts
