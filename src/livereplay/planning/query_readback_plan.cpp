/*
 * Turns the query-readback items of the source checklist into capture requests and gathers them,
 * with counts and follow-up commands, into one result that prints as JSON. The builder fixes the
 * artifact type and a default readiness, asks the checklist for items, converts and sorts them,
 * cuts the page, counts what is left and fills the operator packet. That order matters: pages are
 * cut from sorted requests, and the counts describe the cut list. The command and path helpers
 * serve both the single requests and the packet, so the two print commands in the same form.
 */
#include "livereplay/planning/query_readback_plan.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <set>

#include "base/paths.h"
#include "base/strconv.h"
#include "base/unicode.h"
#include "jsonx/text.h"
#include "livereplay/contract/command_line.h"
#include "livereplay/contract/identity.h"
#include "livereplay/contract/layout.h"
#include "livereplay/contract/ordered_copy.h"
#include "livereplay/contract/saturating.h"
#include "livereplay/contract/stages.h"
#include "livereplay/fixtures/capture_task.h"
#include "livereplay/planning/source_checklist.h"
#include "livereplay/planning/source_paths.h"
#include "livereplay/planning/worklist_paths.h"
#include "livereplay/verify/predicates.h"
#include "metadata/domain_vocabulary.h"

namespace vellora::livereplay::planning {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Compared with the output of NormalizeArtifactType in the builder, so it has to stay in
// normalised form. The fixed option strings further down spell the same word out by hand and must
// change together with it.
constexpr std::string_view kQueryReadbackPlanType = "query-readback";
constexpr std::string_view kQueryReadbackPlanPurpose =
    "Turn query-readback source checklist items into concrete capture requests without writing evidence or "
    "marking it passed.";
// Text for the reader of the plan: the builder copies it into the result and tests none of these
// conditions itself.
contract::StringList QueryReadbackPlanStopConditions() {
  return {
      "This command is read-only and does not prove query-readback evidence by itself.",
      "Do not change a source artifact status to passed until the replay write has happened and every "
      "required table, relationship, expectation check, and clean counter is populated from real readback.",
      "Do not import query-readback captures until source-checklist reports them as complete and "
      "evidence-import --dry-run passes.",
  };
}

contract::StringList QueryReadbackPlanNextSteps() {
  return {
      "Run or script the recommended readback command after the matching setup-svc and MetadataService "
      "replay writes.",
      "Fill each captureArtifactShape with real readback rows, fields, relationships, named expectation "
      "checks, and zero clean counters.",
      "Regenerate the query-readback complete batch, dry-run evidence-import, then proceed to manifest-sync, "
      "evidence verification, bundle, promotion, and completion audit.",
  };
}

// The path depends on the project alone, so the import commands of each request and those of the
// operator packet all point at the same complete batch.
std::string QueryReadbackPlanCompleteBatch(std::string_view project) {
  return SourceExecutionBatchPathForMode(project, kQueryReadbackPlanType, "", "complete");
}

// Falls back to the same value the builder gives an unset readiness filter, so a request never
// prints a blank readiness.
std::string QueryReadbackPlanReadiness(std::string_view readiness) {
  std::string out = base::TrimSpace(readiness);
  return jsonx::IsEmptyText(out) ? "incomplete" : out;
}

// Builds one request from one checklist item. `project` is the path as the caller gave it and goes
// into the printed commands, while `identity` goes only into the artifact shape; swapping them
// would put the wrong name in one or the other.
QueryReadbackCaptureItem QueryReadbackPlanItem(std::string_view project, std::string_view identity,
                                               std::string_view manifest, const SourceChecklistItem& s) {
  QueryReadbackCaptureItem r;
  // Domain and operation are normalised before anything is derived from them, so the shape, the
  // commands, the sort key and the distinct-pair count all see the same spelling.
  r.domain = metadata::NormalizeDomain(s.domain);
  r.operation = base::ToLower(base::TrimSpace(s.operation));
  r.sourcePath = s.sourcePath;
  r.targetPath = s.targetPath;
  r.sourceReadiness = QueryReadbackPlanReadiness(s.sourceReadiness);
  r.requiredTables = s.requiredTables;
  r.queryReadbackExpectations = s.queryReadbackExpectations;
  r.requiredEvidenceSections = s.requiredEvidenceSections;
  r.missingEvidenceSections = s.missingEvidenceSections;
  // Reads the tables and expectations already copied into `r`, so those assignments have to come
  // first.
  r.captureArtifactShape = QueryReadbackArtifactShape(identity, r.domain, r.operation, r.requiredTables,
                                                      r.queryReadbackExpectations);
  r.recommendedReadbackCommands = QueryReadbackRecommendedCommands(project, r.domain, r.operation);
  // Takes the first non-blank command as the single one to show. With the list built just above,
  // that is the standard-catalog scan, so reordering QueryReadbackRecommendedCommands also changes
  // scannerCommand.
  for (const std::string& command : r.recommendedReadbackCommands) {
    if (!base::TrimSpace(command).empty()) {
      r.scannerCommand = command;
      break;
    }
  }
  r.postCaptureCheckCommand =
      fixtures::CaptureTaskCheckCommand(project, manifest, r.domain, r.operation, kQueryReadbackPlanType);
  // The worklist and import commands below address the complete batch whatever this item's own
  // readiness is: they are meant for after the capture has been filled in.
  r.completeWorklistCommand = QueryReadbackCompleteWorklistCommand(project, manifest, r.domain, r.operation);
  WorklistImportCommands imports =
      WorklistImportCommandsFor(project, QueryReadbackPlanCompleteBatch(project));
  r.dryRunImportCommand = imports.dryRun;
  r.approvedImportCommand = imports.execute;
  return r;
}

// Serves both as the sort key of the requests and as the identity of a domain/operation pair in
// the statistics, so a change here alters the order and the count together.
std::string QueryReadbackPlanSortKey(const QueryReadbackCaptureItem& item) {
  return item.domain + "/" + item.operation;
}

// The page of `total` requests from the offset: everything from it when the limit is below 1.
std::pair<size_t, size_t> QueryReadbackPlanPage(int64_t total, int64_t offset, int64_t limit) {
  // Worked example: 12 requests, offset 10, limit 5 gives an end of min(15, 12) and so the range
  // {10, 12}. The saturating add keeps a huge limit from overflowing before it is capped at the
  // total.
  const int64_t start = std::max<int64_t>(offset, 0);
  // An offset at or past the end gives the empty range {0, 0}, which also covers a total of zero;
  // the caller can then form iterators from it without going out of bounds.
  if (start >= total) return {0, 0};
  const int64_t end = limit < 1 ? total : std::min(contract::SaturatingAdd(start, limit), total);
  return {static_cast<size_t>(start), static_cast<size_t>(end)};
}

}  // namespace

// Zero counts are printed too, so a reader can rely on all the keys being there.
ordered_json ToJSON(const QueryReadbackCaptureTotals& t) {
  return ordered_json{{"queryReadbackSources", t.queryReadbackSources},
                      {"totalQueryReadbackSources", t.totalQueryReadbackSources},
                      {"returnedQueryReadbackSources", t.returnedQueryReadbackSources},
                      {"offset", t.offset},
                      {"limit", t.limit},
                      {"omittedQueryReadbackSources", t.omittedQueryReadbackSources},
                      {"domainOperations", t.domainOperations},
                      {"requiredTables", t.requiredTables},
                      {"expectations", t.expectations}};
}

ordered_json ToJSON(const QueryReadbackCaptureItem& item) {
  ordered_json out{{"domain", item.domain},
                   {"operation", item.operation},
                   {"sourcePath", item.sourcePath},
                   {"targetPath", item.targetPath},
                   {"sourceReadiness", item.sourceReadiness}};
  if (!item.requiredTables.empty()) out["requiredTables"] = item.requiredTables;
  if (!item.queryReadbackExpectations.empty())
    out["queryReadbackExpectations"] = item.queryReadbackExpectations;
  // Starting from an explicit array keeps the key as [] when no section is required, unlike the
  // optional lists around it, which disappear when empty.
  out["requiredEvidenceSections"] = ordered_json::array();
  for (const std::string& section : item.requiredEvidenceSections)
    out["requiredEvidenceSections"].push_back(section);
  if (!item.missingEvidenceSections.empty()) out["missingEvidenceSections"] = item.missingEvidenceSections;
  // The shape is a map: its keys print in ascending order, as json keeps them.
  out["captureArtifactShape"] = contract::OrderedCopy(item.captureArtifactShape);
  if (!item.scannerCommand.empty()) out["scannerCommand"] = item.scannerCommand;
  out["recommendedReadbackCommands"] = item.recommendedReadbackCommands;
  out["postCaptureCheckCommand"] = item.postCaptureCheckCommand;
  out["completeWorklistCommand"] = item.completeWorklistCommand;
  out["dryRunImportCommand"] = item.dryRunImportCommand;
  out["approvedImportCommand"] = item.approvedImportCommand;
  return out;
}

// The builder always sets a readiness, so the key is missing only from a packet put together some
// other way.
ordered_json ToJSON(const QueryReadbackOperator& p) {
  ordered_json out{{"purpose", p.purpose}, {"queryReadbackSources", p.queryReadbackSources}};
  if (!p.sourceReadiness.empty()) out["sourceReadiness"] = p.sourceReadiness;
  out["recommendedBatchCommand"] = p.recommendedBatchCommand;
  out["savePlanCommand"] = p.savePlanCommand;
  out["postCaptureCheckCommand"] = p.postCaptureCheckCommand;
  out["dryRunImportCommand"] = p.dryRunImportCommand;
  out["approvedImportCommand"] = p.approvedImportCommand;
  out["completionAuditCommand"] = p.completionAuditCommand;
  return out;
}

ordered_json ToJSON(const QueryReadbackCapturePlanResult& r) {
  ordered_json out;
  // ordered_json prints keys in the order they are inserted, so the shared head has to be appended
  // before the plan's own fields.
  AppendSourceScanHead(out, r);
  out["queryReadbackSources"] = r.queryReadbackSources;
  out["totalQueryReadbackSources"] = r.totalQueryReadbackSources;
  out["returnedQueryReadbackSources"] = r.returnedQueryReadbackSources;
  out["omittedQueryReadbackSources"] = r.omittedQueryReadbackSources;
  out["totals"] = ToJSON(r.totals);
  // Built as an array first, so a plan without requests prints [] rather than null.
  ordered_json requests = ordered_json::array();
  for (const auto& item : r.captureRequests) requests.push_back(ToJSON(item));
  out["captureRequests"] = std::move(requests);
  out["operatorPacket"] = ToJSON(r.operatorPacket);
  out["stopConditions"] = r.stopConditions;
  out["nextSteps"] = r.nextSteps;
  return out;
}

// Looks at the raw words because the parsed options cannot tell an explicit "--limit 25" from the
// default of 25. The difference shows in the result: the first reports a limit of 25 in the
// totals, the second reports 0.
bool QueryReadbackCapturePlanPagingExplicit(const std::vector<std::string>& args) {
  return std::any_of(args.begin(), args.end(), [](const std::string& arg) {
    const std::string word = base::ToLower(base::TrimSpace(arg));
    return word == "--offset" || word == "--limit" || word.starts_with("--offset=") ||
           word.starts_with("--limit=");
  });
}

std::string QueryReadbackCapturePlanCommand(std::string_view project, std::string_view manifest_path,
                                            const GapOptions& options) {
  contract::ShellCommand command("vellora scan vador");
  command.Path(project).Word(kQueryReadbackCapturePlanMode).Path(manifest_path);
  // The plan does not page by batch; its readiness is always set (incomplete by default), so the
  // printed command always spells it.
  const contract::StringList words = OptionWords(WithoutBatch(options), PageWords::kWhenNotDefault);
  // OptionWords returns names and values alternately, hence the step of two; each value goes
  // through Option, and the bound keeps the read of i + 1 inside the list.
  for (size_t i = 0; i + 1 < words.size(); i += 2) command.Option(words[i], words[i + 1]);
  return command.Text();
}

// Only the domain, the operation, the readiness and the page enter the name. With domain "sales",
// operation "create", readiness "incomplete", offset 25 and the default limit, the file is
// query-readback-capture-plan-sales-create-readiness-incomplete-offset-25-limit-25.json.
std::string QueryReadbackCapturePlanSuggestedPath(std::string_view project, const GapOptions& o) {
  contract::StringList parts = {"query-readback-capture-plan"};
  if (!o.domain.empty()) parts.push_back(contract::FilenameToken(o.domain));
  if (!o.operation.empty()) parts.push_back(contract::FilenameToken(o.operation));
  parts.push_back("readiness-" + contract::FilenameToken(o.sourceReadiness));
  // Offset and limit are added together even if only one differs from its default, so the name
  // gives the complete page.
  if (o.offset > 0 || o.limit != kDefaultPageSize) {
    parts.push_back("offset-" + base::Itoa(o.offset));
    parts.push_back("limit-" + base::Itoa(o.limit));
  }
  return base::JoinPaths(project, contract::kRoot, fmt::format("{}.json", fmt::join(parts, "-")));
}

// Values from the caller go through Path and Option; only fixed text goes through Word. The batch
// index is spelled out because an absent one leaves the options at -1, which means no batch is
// chosen.
std::string QueryReadbackCompleteWorklistCommand(std::string_view project, std::string_view manifest_path,
                                                 std::string_view domain, std::string_view operation) {
  return contract::ShellCommand("vellora scan vador")
      .Path(project)
      .Word(contract::ScanWord(contract::Stage::kWorklist))
      .Path(manifest_path)
      .Option("--domain", domain)
      .Option("--operation", operation)
      .Word("--artifact-type query-readback --source-readiness complete --batch-index 0")
      .Text();
}

contract::StringList QueryReadbackRecommendedCommands(std::string_view project, std::string_view domain,
                                                      std::string_view operation) {
  contract::StringList out = {
      contract::ShellCommand("vellora scan vador").Path(project).Word("standard-catalog").Text(),
      contract::ShellCommand("vellora scan vador").Path(project).Word("field-map").Text()};
  // The capture plan is narrowed to a single pair, so it is offered only when both halves are
  // known; otherwise the list stops after the two general scans.
  if (!domain.empty() && !operation.empty()) {
    out.push_back(contract::ShellCommand("vellora scan vador")
                      .Path(project)
                      .Word(contract::ScanWord(contract::Stage::kCapturePlan))
                      .Option("--domain", domain)
                      .Option("--operation", operation)
                      .Word("--artifact-type query-readback --source-readiness complete --limit 1")
                      .Text());
  }
  return out;
}

// Counts over the list it is handed, so the builder calls it after cutting the page. A table or
// expectation shared by several requests counts once.
QueryReadbackCaptureStats QueryReadbackCaptureStatsFor(
    const std::vector<QueryReadbackCaptureItem>& requests) {
  std::set<std::string> pairs, tables, expectations;
  for (const auto& r : requests) {
    if (!r.domain.empty() && !r.operation.empty()) pairs.insert(QueryReadbackPlanSortKey(r));
    for (const std::string& t : r.requiredTables) {
      // Table names are compared ignoring case, so "Orders" and " orders " are one table.
      // Expectation names below keep their case, so "RowCount" and "rowcount" count as two.
      if (std::string name = base::ToLower(base::TrimSpace(t)); !name.empty()) tables.insert(name);
    }
    for (const std::string& e : r.queryReadbackExpectations) {
      if (std::string name = base::TrimSpace(e); !name.empty()) expectations.insert(name);
    }
  }
  return {static_cast<int64_t>(pairs.size()), static_cast<int64_t>(tables.size()),
          static_cast<int64_t>(expectations.size())};
}

// The template a person fills in after the replay write. Its statuses start as pending and its row
// lists start empty, so an unfilled copy does not read as a finished capture.
json QueryReadbackArtifactShape(std::string_view project, std::string_view domain, std::string_view operation,
                                const contract::StringList& required_tables,
                                const contract::StringList& expectations) {
  json counters = json::object();
  // Null marks a counter nobody has read back yet. Starting at 0 would look like the clean result
  // the stop conditions ask for.
  for (std::string_view key : verify::kReadbackCounters) counters[std::string(key)] = nullptr;
  json tables = json::array();
  // Blank names get no entry here, yet they stay in the requiredTables lists below, so
  // readbackTables can be shorter than those lists.
  for (const std::string& t : required_tables) {
    std::string name = base::TrimSpace(t);
    if (name.empty()) continue;
    tables.push_back({{"table", name},
                      {"rows", json::array()},
                      {"fields", json::array()},
                      {"requiredFields", json::array()}});
  }
  json checks = json::array();
  for (const std::string& e : expectations) {
    std::string name = base::TrimSpace(e);
    if (!name.empty()) checks.push_back({{"name", name}, {"status", "pending"}});
  }
  const json table_list = required_tables.empty() ? json::array() : json(required_tables);
  const json expectation_list = expectations.empty() ? json::array() : json(expectations);
  // The doubled braces matter: nlohmann reads a list of name/value pairs as an object, while
  // {"requiredTables", table_list} alone would become a two-element array.
  return {{"artifactType", kQueryReadbackPlanType},
          {"cleanCounters", std::move(counters)},
          {"contractFingerprint", contract::ExpectedContractFingerprint()},
          {"contractVersion", contract::kContractVersion},
          {"domain", domain},
          {"operation", operation},
          {"project", project},
          {"queryShape", {{"requiredTables", table_list}}},
          {"readbackExpectationChecks", std::move(checks)},
          {"readbackShape", {{"requiredTables", table_list}, {"expectations", expectation_list}}},
          {"readbackTables", std::move(tables)},
          {"relationshipChecks", json::array()},
          {"status", "pending_capture"}};
}

// Parses the words once and looks for paging words in the same unparsed list, then leaves the rest
// to the overload below.
QueryReadbackCapturePlanResult BuildQueryReadbackCapturePlanResult(std::string_view project,
                                                                   std::string_view manifest_path,
                                                                   const std::vector<std::string>& args,
                                                                   const std::string& cwd) {
  return BuildQueryReadbackCapturePlanResult(project, ParseGapArgs(manifest_path, args),
                                             QueryReadbackCapturePlanPagingExplicit(args), cwd);
}

QueryReadbackCapturePlanResult BuildQueryReadbackCapturePlanResult(std::string_view project,
                                                                   const ParsedGapArgs& parsed,
                                                                   bool explicit_paging,
                                                                   const std::string& cwd) {
  GapOptions options = parsed.options;
  // Overrides any artifact type the caller gave. As this and the readiness are now set, the
  // filters echoed in the result are never absent.
  options.artifactType = kQueryReadbackPlanType;
  if (options.sourceReadiness.empty()) options.sourceReadiness = "incomplete";

  // The checklist is always asked for its default page; the plan pages its own requests.
  // It does not page by batch either: a batch chosen for the plan does not narrow the checklist.
  GapOptions checklist_options = WithoutBatch(options);
  // Passing the page on would apply it twice. With offset 5 and limit 5, a checklist cut to its
  // second five items would leave the plan skipping those same five and returning nothing.
  if (explicit_paging) {
    checklist_options.offset = 0;
    checklist_options.limit = kDefaultPageSize;
  }
  const SourceChecklistResult checklist =
      BuildSourceChecklistResult(project, {checklist_options, parsed.manifestPath}, cwd);

  QueryReadbackCapturePlanResult r;
  r.project = project;
  r.evidenceTreeId = checklist.evidenceTreeId;
  r.status = checklist.status;
  // Taken from the checklist because the parsed path may be blank. The requests and the operator
  // packet build their commands from this field, so it has to be set before the loop.
  r.manifestPath = checklist.manifestPath;
  r.sourceRoot = checklist.sourceRoot;
  r.captureRoot = checklist.captureRoot;
  r.filters = CollectionPlanFiltersFromOptions(options);

  const std::string identity = contract::RecordedProject(project);
  std::vector<QueryReadbackCaptureItem> requests;
  for (const auto& item : checklist.sources) {
    // Checks the type again on each item, so the plan holds only query-readback requests whatever
    // mix the checklist returns.
    if (contract::NormalizeArtifactType(item.artifactType) != kQueryReadbackPlanType) continue;
    requests.push_back(QueryReadbackPlanItem(project, identity, r.manifestPath, item));
  }
  // Has to run before the page is cut, otherwise consecutive pages could overlap or skip requests.
  // The source path breaks ties within one domain and operation, and items equal in both keep the
  // checklist's order.
  std::stable_sort(requests.begin(), requests.end(), [](const auto& a, const auto& b) {
    const std::string ka = QueryReadbackPlanSortKey(a), kb = QueryReadbackPlanSortKey(b);
    return ka != kb ? ka < kb : a.sourcePath < b.sourcePath;
  });
  // Counts the requests before the plan's own page is cut; it equals the returned count when no
  // paging was asked for.
  const auto total = static_cast<int64_t>(requests.size());
  if (explicit_paging) {
    const auto [start, end] = QueryReadbackPlanPage(total, options.offset, options.limit);
    // The kept range is moved into a new list, which then replaces the old one, so the items are
    // not copied.
    requests = {std::make_move_iterator(requests.begin() + static_cast<std::ptrdiff_t>(start)),
                std::make_move_iterator(requests.begin() + static_cast<std::ptrdiff_t>(end))};
  }
  const auto returned = static_cast<int64_t>(requests.size());
  const QueryReadbackCaptureStats stats = QueryReadbackCaptureStatsFor(requests);
  r.queryReadbackSources = r.returnedQueryReadbackSources = returned;
  r.totalQueryReadbackSources = total;
  // Counts what lies on both sides of the page: with 12 requests, offset 10 and limit 5, two are
  // returned and the ten before them are omitted.
  r.omittedQueryReadbackSources = std::max<int64_t>(total - returned, 0);
  // Positional initialisation: the values must follow the field order of
  // QueryReadbackCaptureTotals. Nearly all are int64_t, so two swapped entries would compile
  // unnoticed.
  r.totals = {returned,
              total,
              returned,
              options.offset,
              explicit_paging ? options.limit : 0,
              r.omittedQueryReadbackSources,
              stats.domainOperations,
              stats.requiredTables,
              stats.expectations};
  // Empties the local list, so the counts and statistics above have to be taken first.
  r.captureRequests = std::move(requests);

  const std::string& readiness = options.sourceReadiness;
  QueryReadbackOperator& p = r.operatorPacket;
  p.purpose = kQueryReadbackPlanPurpose;
  p.queryReadbackSources = returned;
  p.sourceReadiness = readiness;
  // Saves the batch for the readiness this plan was asked for, by default the incomplete one,
  // whereas the import commands further down use the complete batch.
  p.recommendedBatchCommand = SourceExecutionSaveBatchCommandForMode(
      project, r.manifestPath, kQueryReadbackPlanType, "", readiness,
      SourceExecutionBatchPathForMode(project, kQueryReadbackPlanType, "", readiness));
  // Uses the plan's own options, not the checklist's, so both the printed command and the file
  // name carry a page that differs from the default.
  p.savePlanCommand = contract::SaveCommand(QueryReadbackCapturePlanCommand(project, r.manifestPath, options),
                                            QueryReadbackCapturePlanSuggestedPath(project, options));
  // Wider than the check printed with each request: it lists complete query-readback sources
  // without narrowing to a domain or operation.
  p.postCaptureCheckCommand = contract::ShellCommand("vellora scan vador")
                                  .Path(project)
                                  .Word(kSourceChecklistMode)
                                  .Path(r.manifestPath)
                                  .Word("--artifact-type query-readback --source-readiness complete")
                                  .Text();
  WorklistImportCommands imports =
      WorklistImportCommandsFor(project, QueryReadbackPlanCompleteBatch(project));
  p.dryRunImportCommand = imports.dryRun;
  p.approvedImportCommand = imports.execute;
  p.completionAuditCommand = contract::ShellCommand("vellora scan vador")
                                 .Path(project)
                                 .Word(contract::ScanWord(contract::Stage::kCompletionAudit))
                                 .Path(r.manifestPath)
                                 .Text();
  r.stopConditions = QueryReadbackPlanStopConditions();
  r.nextSteps = QueryReadbackPlanNextSteps();
  return r;
}

}  // namespace vellora::livereplay::planning
