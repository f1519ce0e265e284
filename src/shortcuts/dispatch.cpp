// HandleLowCodeShortcut: every shortcut goes to exactly one read adapter, dedicated handler or
// plan builder, chosen by the first matching row of one table.
#include "shortcuts/dispatch.h"

#include <fmt/format.h>

#include <optional>

#include "base/error.h"
#include "base/unicode.h"
#include "cli/invocation.h"
#include "console/request_note.h"
#include "httpclient/transport.h"
#include "shortcuts/access.h"
#include "shortcuts/object_rows.h"
#include "shortcuts/org.h"
#include "shortcuts/read.h"
#include "shortcuts/report.h"
#include "shortcuts/shortcuts.h"
#include "shortcuts/spec.h"
#include "shortcuts/vocabulary.h"

namespace vellora::shortcuts {
namespace {

constexpr Targets kWords = Targets::kWords;
constexpr Targets kDomains = Targets::kDomains;
constexpr cli::Match kWordTrimmed = cli::Match::kTrimmed;

// What a selected row does, and what its targets name.
struct DispatchAction {
  Targets targets;
  // Reads and dedicated handlers.
  Adapter adapter = nullptr;
  // Writes: the spec builder whose plan is filed with `planDomain` ("" for the object word's).
  SpecBuilder builder = nullptr;
  std::string_view planDomain = {};
  // Every row has one of the two.
};

// Every row reads the verb trimmed: FindRow trims it before the rows see it, so a row's match
// mode speaks of the object word alone. `when` asks the call.
using DispatchRow = cli::BasicRow<DispatchAction, ShortcutCall>;

// The verb lists of rows that serve the reads and more.
constexpr std::string_view kRead = kShortcutReadVerbs;
constexpr std::string_view kReadCandidates =
    "get detail getList newInfo editInfo validDelete runtime candidates";
constexpr std::string_view kReadCandidatesCapabilities =
    "get detail getList newInfo editInfo validDelete runtime candidates capabilities";
static_assert(kReadCandidates.starts_with(kRead) && kReadCandidatesCapabilities.starts_with(kReadCandidates));

void NoReadAdapter(const ShortcutCall& call) {
  throw Error(fmt::format("vellora {} {} has no MetadataService read adapter", call.verb, call.objectWord));
}

// Reads of resources served by one list query: the trimmed object word names the query.
bool HasDirectQueryRow(const ShortcutCall& call) {
  return FindDirectQueryShortcut(base::TrimSpace(call.objectWord)) != nullptr;
}

// The rows in the order they are tried; the last two match every shortcut. Columns: verbs,
// targets, {what the targets name, adapter, spec builder, plan domain}, usage, match.
// clang-format off
constexpr DispatchRow kDispatchRows[] = {
    {"", "vlchat", {kDomains, HandleVlchatShortcut}},
    {"audit", "fields", {kDomains, HandleFieldIdAuditShortcut}},
    {"repair", "fields", {kDomains, nullptr, FieldIdRepairShortcutSpec, "fields"}},
    {"candidates", "fields", {kDomains, HandleFormulaFieldCandidatesShortcut}},
    {"", "profile", {kWords, HandleProfileShortcut}},
    {kRead, "permission", {kWords, HandlePermissionSetReadShortcut}},
    {kReadCandidatesCapabilities, "role", {kWords, HandleRoleReadShortcut}},
    {kRead, "sharingRule", {kWords, HandleSharingRuleReadShortcut}},
    {kRead, "validationRule", {kWords, HandleValidationRuleReadShortcut}},
    {kReadCandidates, "field-dependencies", {kDomains, HandleFieldDependencyReadShortcut}},
    {kReadCandidates, "lookup-filters", {kDomains, HandleLookupFilterReadShortcut}},
    {kReadCandidatesCapabilities, "search-layouts", {kDomains, HandleSearchLayoutReadShortcut}},
    {kReadCandidates, "field-tracking", {kDomains, HandleFieldTrackingReadShortcut}},
    {kReadCandidates, "detail-page-reports", {kDomains, HandleDetailPageReportReadShortcut}},
    {kRead, "api-registrars", {kDomains, HandleApiRegistrarReadShortcut}},
    {kRead, "workflow workflowRule", {kWords, HandleWorkflowReadShortcut}},
    {kRead, "object", {kWords, HandleObjectReadShortcut}},
    {kRead, "fields", {kWords, HandleFieldsReadShortcut}},
    {kRead, "globalSelectList", {kWords, HandleGlobalSelectReadShortcut}},
    {kRead, "recordType", {kWords, HandleRecordTypeReadShortcut}},
    {kRead, "pagelayout", {kWords, HandlePageLayoutReadShortcut}},
    {"assign", "pagelayout", {kWords, nullptr, PageLayoutShortcutSpec, "layouts"}},
    {kRead, "view", {kWords, HandleObjectViewReadShortcut}},
    {kRead,
     "fiscalYear fiscal-year fiscalYears fiscalyears fiscal-years companyFiscalYear company-fiscal-year",
     {kWords, HandleFiscalYearReadShortcut}, "", kWordTrimmed},
    {kRead, "area areas region hierarchicalStructure hierarchical-structure",
     {kWords, HandleAreaReadShortcut}, "", kWordTrimmed},
    {kRead,
     "currency currencies currencyManage companyCurrency company-currency companyCurrencySet "
     "currency-management",
     {kWords, HandleCurrencyReadShortcut}, "", kWordTrimmed},
    {.verbs = kRead, .handler = {kWords, HandleDirectQueryReadShortcut}, .when = HasDirectQueryRow},
    {"", "reportMatrix reportRatio reportSummary reportTabular", {kWords, HandleTypedReportShortcut}},
    {"", "report reports", {kWords, HandleReportShortcut}},
    {"", "reportFolder", {kWords, HandleReportFolderShortcut}},
    {kRead, "dashboard", {kWords, HandleDashboardReadShortcut}},
    {"", "dashboard", {kWords, HandleDashboardWriteShortcut}},
    {kRead, "", {kWords, NoReadAdapter}},
    {"", "", {kWords, nullptr, ShortcutPlanSpec}},  // the write path
};
// clang-format on

// The first row that selects `call`, or nullptr.
const DispatchRow* FindRow(const ShortcutCall& call) {
  const std::string_view verb = base::TrimSpaceView(call.verb);
  for (const DispatchRow& row : kDispatchRows) {
    std::string_view target = row.handler.targets == kDomains ? call.domain : call.objectWord;
    if (cli::SelectsWords(row, verb, target) && (row.when == nullptr || row.when(call))) return &row;
  }
  return nullptr;
}

void RunRow(const DispatchAction& action, const ShortcutCall& call) {
  if (action.adapter != nullptr) return action.adapter(call);
  Plan plan = action.builder(call.AsSpecInput());  // a builder's error ends the command unsent
  std::string domain(action.planDomain.empty() ? call.domain : action.planDomain);
  PlanShortcut(call.out, call.err, call.cwd, call.projectPath, domain, plan.spec, plan.operation);
}

}  // namespace

void HandleLowCodeShortcut(const cli::Invocation& inv) {
  std::string trimmed_word = base::TrimSpace(inv.target);
  std::string_view domain = ShortcutObjectDomain(trimmed_word);
  if (domain.empty())
    throw Error(fmt::format("unsupported low-code metadata shortcut resource: {}", inv.target));
  Args split = ShortcutProjectPath(inv.rest, inv.cwd);
  const ShortcutCall call{inv.verb, inv.target, domain, std::move(split.projectPath), std::move(split.rest),
                  inv.out,  inv.err,    inv.cwd};
  // A read verb only reads, whatever its requests' method. Every other shortcut files a plan (or
  // writes through a handler of its own): the service's summary shows what it holds, for a write
  // that has no id to look up yet.
  std::optional<httpclient::ScopedReads> reads;
  if (IsShortcutReadVerb(base::TrimSpace(inv.verb))) reads.emplace();
  const bool typed_project = inv.rest.size() > call.rest.size();
  const httpclient::ScopedFindOut find_out([&] {
    return typed_project ? fmt::format("vellora scan vador {} summary", console::ShellWord(inv.rest.front()))
                         : std::string("vellora scan vador summary");
  });
  if (const DispatchRow* row = FindRow(call)) RunRow(row->handler, call);
}

}  // namespace vellora::shortcuts
