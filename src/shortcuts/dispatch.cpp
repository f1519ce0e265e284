// HandleLowCodeShortcut: every shortcut goes to exactly one read adapter, dedicated handler or
// plan builder, chosen by the first matching row of one table.
#include "shortcuts/dispatch.h"

#include <fmt/format.h>

#include "base/error.h"
#include "base/unicode.h"
#include "cli/invocation.h"
#include "shortcuts/access.h"
#include "shortcuts/org.h"
#include "shortcuts/read.h"
#include "shortcuts/report.h"
#include "shortcuts/shortcuts.h"
#include "shortcuts/spec.h"
#include "shortcuts/vocabulary.h"

namespace vellora::shortcuts {
namespace {

// How a row reads the object word.
enum class ObjectTest {
  kDomain,           // the trimmed word's domain is one of `objects`
  kWord,             // the word as typed is one of `objects`
  kTrimmedWord,      // the trimmed word is one of `objects`
  kDirectQueryWord,  // the trimmed word has a direct-query row
  kAny,
};

// In a row's verb list, this word stands for the seven read verbs.
constexpr std::string_view kReadVerbs = "<read>";

struct DispatchRow {
  ObjectTest object;
  std::string_view objects;  // space-separated
  std::string_view verbs;    // space-separated trimmed verbs, kReadVerbs among them; "" for any verb
  // Reads and dedicated handlers.
  Adapter adapter = nullptr;
  // Writes: the spec builder whose plan is filed with `planDomain` ("" for the object word's).
  SpecBuilder builder = nullptr;
  std::string_view planDomain = {};
  // Every row has one of the two.
};

void NoReadAdapter(const Call& call) {
  throw Error(fmt::format("vellora {} {} has no MetadataService read adapter", call.verb, call.objectWord));
}

// The rows in the order they are tried; the last two match every shortcut.
constexpr DispatchRow kDispatchRows[] = {
    {ObjectTest::kDomain, "vlchat", "", HandleVlchatShortcut},
    {ObjectTest::kDomain, "fields", "audit", HandleFieldIdAuditShortcut},
    {ObjectTest::kDomain, "fields", "repair", nullptr, FieldIdRepairShortcutSpec, "fields"},
    {ObjectTest::kDomain, "fields", "candidates", HandleFormulaFieldCandidatesShortcut},
    {ObjectTest::kWord, "profile", "", HandleProfileShortcut},
    {ObjectTest::kWord, "permission", "<read>", HandlePermissionSetReadShortcut},
    {ObjectTest::kWord, "role", "<read> candidates capabilities", HandleRoleReadShortcut},
    {ObjectTest::kWord, "sharingRule", "<read>", HandleSharingRuleReadShortcut},
    {ObjectTest::kWord, "validationRule", "<read>", HandleValidationRuleReadShortcut},
    {ObjectTest::kDomain, "field-dependencies", "<read> candidates", HandleFieldDependencyReadShortcut},
    {ObjectTest::kDomain, "lookup-filters", "<read> candidates", HandleLookupFilterReadShortcut},
    {ObjectTest::kDomain, "search-layouts", "<read> candidates capabilities", HandleSearchLayoutReadShortcut},
    {ObjectTest::kDomain, "field-tracking", "<read> candidates", HandleFieldTrackingReadShortcut},
    {ObjectTest::kDomain, "detail-page-reports", "<read> candidates", HandleDetailPageReportReadShortcut},
    {ObjectTest::kDomain, "api-registrars", "<read>", HandleApiRegistrarReadShortcut},
    {ObjectTest::kWord, "workflow workflowRule", "<read>", HandleWorkflowReadShortcut},
    {ObjectTest::kWord, "object", "<read>", HandleObjectReadShortcut},
    {ObjectTest::kWord, "fields", "<read>", HandleFieldsReadShortcut},
    {ObjectTest::kWord, "globalSelectList", "<read>", HandleGlobalSelectReadShortcut},
    {ObjectTest::kWord, "recordType", "<read>", HandleRecordTypeReadShortcut},
    {ObjectTest::kWord, "pagelayout", "<read>", HandlePageLayoutReadShortcut},
    {ObjectTest::kWord, "pagelayout", "assign", nullptr, PageLayoutShortcutSpec, "layouts"},
    {ObjectTest::kWord, "view", "<read>", HandleObjectViewReadShortcut},
    {ObjectTest::kTrimmedWord,
     "fiscalYear fiscal-year fiscalYears fiscalyears fiscal-years companyFiscalYear company-fiscal-year",
     "<read>", HandleFiscalYearReadShortcut},
    {ObjectTest::kTrimmedWord, "area areas region hierarchicalStructure hierarchical-structure", "<read>",
     HandleAreaReadShortcut},
    {ObjectTest::kTrimmedWord,
     "currency currencies currencyManage companyCurrency company-currency companyCurrencySet "
     "currency-management",
     "<read>", HandleCurrencyReadShortcut},
    {ObjectTest::kDirectQueryWord, "", "<read>", HandleDirectQueryReadShortcut},
    {ObjectTest::kWord, "reportMatrix reportRatio reportSummary reportTabular", "",
     HandleTypedReportShortcut},
    {ObjectTest::kWord, "report reports", "", HandleReportShortcut},
    {ObjectTest::kWord, "reportFolder", "", HandleReportFolderShortcut},
    {ObjectTest::kWord, "dashboard", "<read>", HandleDashboardReadShortcut},
    {ObjectTest::kWord, "dashboard", "", HandleDashboardWriteShortcut},
    {ObjectTest::kAny, "", "<read>", NoReadAdapter},
    {ObjectTest::kAny, "", "", nullptr, ShortcutPlanSpec},  // the write path
};

bool ObjectMatches(const DispatchRow& row, const Call& call, std::string_view trimmed_word) {
  switch (row.object) {
    case ObjectTest::kDomain:
      return cli::InList(row.objects, call.domain);
    case ObjectTest::kWord:
      return cli::InList(row.objects, call.objectWord);
    case ObjectTest::kTrimmedWord:
      return cli::InList(row.objects, trimmed_word);
    case ObjectTest::kDirectQueryWord:
      return FindDirectQueryShortcut(trimmed_word) != nullptr;
    case ObjectTest::kAny:
      return true;
  }
  return false;
}

bool VerbMatches(const DispatchRow& row, std::string_view trimmed_verb) {
  if (cli::InList(row.verbs, trimmed_verb)) return true;
  return IsShortcutReadVerb(trimmed_verb) && cli::InList(row.verbs, kReadVerbs);
}

void RunRow(const DispatchRow& row, const Call& call) {
  if (row.adapter != nullptr) return row.adapter(call);
  Plan plan = row.builder(call.AsSpecInput());  // a builder's error ends the command unsent
  std::string domain(row.planDomain.empty() ? call.domain : row.planDomain);
  PlanShortcut(call.out, call.err, call.cwd, call.projectPath, domain, plan.spec, plan.operation);
}

}  // namespace

void HandleLowCodeShortcut(const cli::Invocation& inv) {
  std::string trimmed_word = base::TrimSpace(inv.target);
  std::string_view domain = ShortcutObjectDomain(trimmed_word);
  if (domain.empty())
    throw Error(fmt::format("unsupported low-code metadata shortcut resource: {}", inv.target));
  Args split = ShortcutProjectPath(inv.rest, inv.cwd);
  const Call call{inv.verb, inv.target, domain, std::move(split.projectPath), std::move(split.rest),
                  inv.out,  inv.err,    inv.cwd};
  std::string trimmed_verb = base::TrimSpace(inv.verb);
  for (const DispatchRow& row : kDispatchRows) {
    if (ObjectMatches(row, call, trimmed_word) && VerbMatches(row, trimmed_verb)) return RunRow(row, call);
  }
}

}  // namespace vellora::shortcuts
