/*
 * Condenses a source checklist into one health report and prints it as ordered JSON.
 * BuildSourceHealthResult parses the arguments and builds the checklist; SourceHealthFromChecklist
 * then walks its sources once, filling local sets, counters and maps. After the walk the maps
 * become sorted rows, the section tallies become section rows, those give the repair queues, and
 * the queues are joined back to the rows as missing sections, so these steps depend on their
 * order. Commands and fixed texts come last. No state outlives a call, and the ToJSON overloads
 * only format finished values.
 */
#include "livereplay/planning/source_health.h"

#include <algorithm>
#include <array>
#include <utility>

#include "base/ascii.h"
#include "base/unicode.h"
#include "livereplay/contract/layout.h"
#include "livereplay/contract/stages.h"
#include "livereplay/contract/unique_strings.h"
#include "livereplay/planning/source_checklist.h"
#include "livereplay/planning/worklist_json.h"
#include "metadata/domain_vocabulary.h"

namespace vellora::livereplay::planning {

using nlohmann::ordered_json;

namespace {

// Caps only the names listed per artifact type. The kind and instance counts beside them still
// cover all sections: seven missing sections give missingSectionKinds 7 and five names.
constexpr int64_t kSourceHealthTopSectionLimit = 5;

}  // namespace

ordered_json ToJSON(const SourceHealthReadiness& row) {
  return ordered_json{{"sourceReadiness", row.sourceReadiness}, {"sourceFiles", row.sourceFiles}};
}

ordered_json ToJSON(const SourceHealthArtifactType& row) {
  ordered_json out{{"artifactType", row.artifactType},
                   {"sourceFiles", row.sourceFiles},
                   {"completeSourceFiles", row.completeSourceFiles},
                   {"incompleteSourceFiles", row.incompleteSourceFiles},
                   {"missingSourceFiles", row.missingSourceFiles},
                   {"missingSectionKinds", row.missingSectionKinds},
                   {"missingSectionInstances", row.missingSectionInstances}};
  PutNonEmpty(out, "topMissingSections", row.topMissingSections);
  return out;
}

ordered_json ToJSON(const SourceHealthDomainOperation& row) {
  ordered_json out{{"domain", row.domain},
                   {"operation", row.operation},
                   {"sourceFiles", row.sourceFiles},
                   {"completeSourceFiles", row.completeSourceFiles},
                   {"incompleteSourceFiles", row.incompleteSourceFiles},
                   {"missingSourceFiles", row.missingSourceFiles}};
  // ordered_json prints keys in insertion order, so the optional list is put in here, between the
  // initial fields and missingSectionInstances, to keep the field order of the struct.
  PutNonEmpty(out, "artifactTypes", row.artifactTypes);
  out["missingSectionInstances"] = row.missingSectionInstances;
  return out;
}

ordered_json ToJSON(const SourceHealthMissingSection& row) {
  ordered_json out{{"artifactType", row.artifactType},
                   {"evidenceSection", row.evidenceSection},
                   {"sourceFiles", row.sourceFiles},
                   {"targetFiles", row.targetFiles}};
  PutNonEmpty(out, "queueCommand", row.queueCommand);
  return out;
}

ordered_json ToJSON(const SourceHealthTotals& t) {
  return ordered_json{{"sourceFiles", t.sourceFiles},
                      {"targetFiles", t.targetFiles},
                      {"artifactTypes", t.artifactTypes},
                      {"domainOperations", t.domainOperations},
                      {"completeSourceFiles", t.completeSourceFiles},
                      {"incompleteSourceFiles", t.incompleteSourceFiles},
                      {"missingSourceFiles", t.missingSourceFiles},
                      {"importableSourceFiles", t.importableSourceFiles},
                      {"repairRequiredSourceFiles", t.repairRequiredSourceFiles},
                      {"missingSectionKinds", t.missingSectionKinds},
                      {"missingSectionInstances", t.missingSectionInstances},
                      {"canImportCompleteSources", t.canImportCompleteSources}};
}

ordered_json ToJSON(const SourceHealthOperatorPacket& p) {
  ordered_json out{{"purpose", p.purpose},
                   {"sourceFiles", p.sourceFiles},
                   {"completeSourceFiles", p.completeSourceFiles},
                   {"incompleteSourceFiles", p.incompleteSourceFiles},
                   {"missingSourceFiles", p.missingSourceFiles}};
  if (!p.repairQueues.empty()) out["repairQueues"] = JSONList(p.repairQueues);
  out["sourceExecutionCommand"] = p.sourceExecutionCommand;
  out["completeSourceChecklistCommand"] = p.completeSourceChecklistCommand;
  out["completionAuditCommand"] = p.completionAuditCommand;
  return out;
}

namespace {

// Complete, incomplete and missing counts of one row: "missing" and "complete" by the exact word,
// every other word (an unknown one included) as incomplete.
template <typename Row>
void SourceHealthCountReadiness(Row& row, const std::string& readiness) {
  // Exactly one of the three counters below rises with sourceFiles, so in each row complete,
  // incomplete and missing add up to sourceFiles.
  row.sourceFiles++;
  if (readiness == "missing") {
    row.missingSourceFiles++;
  } else if (readiness == "complete") {
    row.completeSourceFiles++;
  } else {
    row.incompleteSourceFiles++;
  }
}

// The order of the tests sets the priority: one missing source outranks everything else. With 3
// complete, 2 incomplete and 0 missing the word is partial_complete_sources; with 1 missing as
// well it is missing_sources. The last word is reached only when all three counts are zero.
std::string SourceHealthStatus(int64_t complete, int64_t incomplete, int64_t missing) {
  if (missing > 0) return "missing_sources";
  if (incomplete > 0 && complete > 0) return "partial_complete_sources";
  if (incomplete > 0) return "pending_source_repair";
  if (complete > 0) return "ready_for_complete_source_import";
  return "no_sources";
}

}  // namespace

ordered_json ToJSON(const SourceHealthResult& r) {
  ordered_json out;
  // The shared head goes in first because the keys come out in the order they are added.
  AppendSourceScanHead(out, r);
  out["sourceFiles"] = r.sourceFiles;
  out["targetFiles"] = r.targetFiles;
  out["sourceFilesPresent"] = r.sourceFilesPresent;
  // The three counts are printed under two sets of key names, here and just below. Both read the
  // same fields, so they cannot drift apart.
  out["sourceFilesComplete"] = r.complete;
  out["sourceFilesIncomplete"] = r.incomplete;
  out["sourceFilesMissing"] = r.missing;
  out["completeSourceFiles"] = r.complete;
  out["incompleteSourceFiles"] = r.incomplete;
  out["missingSourceFiles"] = r.missing;
  out["totals"] = ToJSON(r.totals);
  out["readiness"] = JSONList(r.readiness);
  out["artifactTypes"] = JSONList(r.artifactTypes);
  out["domainOperations"] = JSONList(r.domainOperations);
  if (!r.missingSections.empty()) {
    out["missingSections"] = JSONList(r.missingSections);
    out["missingEvidenceSectionCounts"] = out["missingSections"];
  }
  if (!r.repairQueues.empty()) out["repairQueues"] = JSONList(r.repairQueues);
  PutNonEmpty(out, "readyImportCommands", r.readyImportCommands);
  out["recommendedRunbook"] = r.recommendedRunbook;
  out["operatorPacket"] = ToJSON(r.operatorPacket);
  out["notes"] = r.notes;
  return out;
}

// The map is ordered by name, so its entries are copied into a vector that can be sorted by count.
// For example {a: 2, b: 5, c: 2} with limit 2 gives b, a: b has the highest count and a wins the
// tie with c by name.
contract::StringList SourceHealthTopSections(const SourceHealthSectionTally& tally, int64_t limit) {
  std::vector<std::pair<std::string, int64_t>> rows(tally.begin(), tally.end());
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
    if (a.second != b.second) return a.second > b.second;
    return a.first < b.first;
  });
  // Both tests matter: without the first, a limit of 0 would empty the list, and without the
  // second, resize would pad a short list with blank names.
  if (limit > 0 && static_cast<size_t>(limit) < rows.size()) rows.resize(static_cast<size_t>(limit));
  contract::StringList out;
  for (const auto& row : rows) out.push_back(row.first);
  return out;
}

// Counts are added while targets are united as sets. If " logs" has count 2 with targets {a, b}
// and "logs" has count 1 with target {b} under one type, the merged row has sourceFiles 3 and
// targetFiles 2.
std::vector<SourceChecklistSectionCount> SourceHealthSectionCountsWithTargets(
    const std::map<std::string, SourceHealthSectionTally>& tallies,
    const std::map<std::string, std::map<std::string, std::set<std::string>>>& targets) {
  // Re-normalising may fold two tally keys into one pair: their counts and targets merge.
  std::map<std::pair<std::string, std::string>, std::pair<int64_t, std::set<std::string>>> pairs;
  for (const auto& [rawType, tally] : tallies) {
    const std::string type = contract::NormalizeArtifactType(rawType);
    for (const auto& [rawSection, count] : tally) {
      const std::string section = base::TrimSpace(rawSection);
      if (type.empty() || section.empty() || count <= 0) continue;
      auto& slot = pairs[{type, section}];
      slot.first += count;
      // The target map is searched with the raw keys, because it is keyed like the tallies and not
      // by the cleaned-up words. A pair without targets keeps its count and ends with targetFiles
      // 0.
      auto type_it = targets.find(rawType);
      if (type_it == targets.end()) continue;
      auto section_it = type_it->second.find(rawSection);
      if (section_it != type_it->second.end())
        slot.second.insert(section_it->second.begin(), section_it->second.end());
    }
  }
  std::vector<SourceChecklistSectionCount> out;
  for (const auto& [key, slot] : pairs) {
    out.push_back(
        {key.second, slot.first, static_cast<int64_t>(slot.second.size()), contract::StringList{key.first}});
  }
  return out;
}

std::vector<SourceHealthMissingSection> SourceHealthMissingSections(
    const std::vector<SourceChecklistSectionCount>& rows,
    const std::vector<SourceChecklistQueueCommand>& queues) {
  // Queue commands are indexed by the same normalised type and trimmed section that the rows use
  // below, so differences in spelling that normalising removes do not break the match.
  std::map<std::pair<std::string, std::string>, std::string> commands;
  for (const auto& queue : queues) {
    // emplace does not overwrite, so when two queues share a pair the command of the first one is
    // kept.
    commands.emplace(std::make_pair(contract::NormalizeArtifactType(queue.artifactType),
                                    base::TrimSpace(queue.evidenceSection)),
                     queue.sourceChecklistCommand);
  }
  std::vector<SourceHealthMissingSection> out;
  for (const auto& row : rows) {
    // A row naming several types yields one item per type, and each item carries the full counts
    // of the row; they are not divided among the types.
    for (const std::string& raw_type : row.artifactTypes) {
      SourceHealthMissingSection item{contract::NormalizeArtifactType(raw_type),
                                      base::TrimSpace(row.evidenceSection), row.sourceFiles, row.targetFiles,
                                      ""};
      auto it = commands.find({item.artifactType, item.evidenceSection});
      // Without a matching queue the command stays empty, and ToJSON then leaves the key out.
      if (it != commands.end()) item.queueCommand = it->second;
      out.push_back(std::move(item));
    }
  }
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    if (a.sourceFiles != b.sourceFiles) return a.sourceFiles > b.sourceFiles;
    if (a.artifactType != b.artifactType) return a.artifactType < b.artifactType;
    return a.evidenceSection < b.evidenceSection;
  });
  return out;
}

// The leading blank belongs to the result, so a caller can append it straight to a command. With
// only domain and capture mode set, the words are --domain, its value, --capture-mode and its
// value, in the order of the table below.
std::string SourceHealthFilterSuffix(const std::optional<CollectionPlanFilters>& filters) {
  if (!filters) return "";
  const CollectionPlanFilters& f = *filters;
  // The entries point into the caller's filters and are used only during this call. The size is
  // written out: raising it without adding a row would leave a null string pointer that the loop
  // dereferences.
  const std::array<std::pair<const char*, const std::string*>, 9> options = {{
      {"--domain", &f.domain},
      {"--operation", &f.operation},
      {"--artifact-type", &f.artifactType},
      {"--source-system", &f.sourceSystem},
      {"--capture-mode", &f.captureMode},
      {"--evidence-section", &f.evidenceSection},
      {"--section-status", &f.sectionStatus},
      {"--source-status", &f.sourceStatus},
      {"--source-readiness", &f.sourceReadiness},
  }};
  contract::StringList words;
  for (const auto& [name, value] : options) {
    // Skipping here drops the option name together with its value, so names and values stay
    // paired.
    if (value->empty()) continue;
    words.push_back(name);
    words.push_back(*value);
  }
  if (words.empty()) return "";
  // Every value is quoted, also one that begins with "--": ShellPath leaves option names as they are.
  return " " + ShellWords(words);
}

SourceHealthResult BuildSourceHealthResult(std::string_view project, std::string_view manifest_path,
                                           const std::vector<std::string>& args, const std::string& cwd) {
  // Parsed once, so that the checklist and the repair queue commands work from the same options.
  const ParsedGapArgs parsed = ParseGapArgs(manifest_path, args);
  return SourceHealthFromChecklist(
      project, parsed.options, BuildSourceChecklistResult(project, parsed, cwd, ChecklistScope::kSources));
}

SourceHealthResult SourceHealthFromChecklist(std::string_view project, const GapOptions& options,
                                             const SourceChecklistResult& checklist) {
  // The sets count distinct, non-blank values, whereas the maps below count checklist items. A
  // path listed twice adds one to sourceFiles but two to the readiness counts.
  std::set<std::string> sources, targets, types, pairs;
  std::map<std::string, int64_t> readiness_counts;
  std::map<std::string, SourceHealthArtifactType> type_rows;
  std::map<std::string, SourceHealthDomainOperation> pair_rows;
  std::map<std::string, SourceHealthSectionTally> tallies;
  std::map<std::string, std::map<std::string, std::set<std::string>>> section_targets;
  int64_t section_instances = 0;

  for (const auto& item : checklist.sources) {
    const std::string source = base::TrimSpace(item.sourcePath);
    const std::string target = base::TrimSpace(item.targetPath);
    const std::string type = contract::NormalizeArtifactType(item.artifactType);
    std::string readiness = base::TrimSpace(item.sourceReadiness);
    // A blank readiness gets a word of its own, which appears as a separate row in the readiness
    // list and is counted as incomplete in the type and pair rows.
    if (readiness.empty()) readiness = "unknown";
    const std::string domain = metadata::NormalizeDomain(item.domain);
    const std::string operation = base::AsciiToLower(base::TrimSpace(item.operation));

    if (!source.empty()) sources.insert(source);
    if (!target.empty()) targets.insert(target);
    if (!type.empty()) types.insert(type);
    // A pair with a blank half still gets a row but is left out of the distinct pair total. A
    // blank domain with operation "sync", for instance, has the key "/sync" and a row, and adds
    // nothing to pairs.
    const std::string key = domain + "/" + operation;
    if (!domain.empty() && !operation.empty()) pairs.insert(key);
    readiness_counts[readiness]++;

    auto& type_row = type_rows[type];
    type_row.artifactType = type;
    SourceHealthCountReadiness(type_row, readiness);

    auto& pair_row = pair_rows[key];
    pair_row.domain = domain;
    pair_row.operation = operation;
    SourceHealthCountReadiness(pair_row, readiness);
    pair_row.artifactTypes = contract::AppendUniqueStrings(pair_row.artifactTypes, {type});

    for (const std::string& entry : item.missingEvidenceSections) {
      const std::string section = base::TrimSpace(entry);
      if (section.empty()) continue;
      // The section is tallied even if the target path is blank; such an item raises the source
      // count of the section but adds nothing to its target set.
      tallies[type][section]++;
      if (!target.empty()) section_targets[type][section].insert(target);
      pair_row.missingSectionInstances++;
      // Raised together with the tally and the pair counter, so the report total equals the sum of
      // missingSectionInstances over the type rows and also over the pair rows.
      section_instances++;
    }
  }

  SourceHealthResult r;
  r.project = std::string(project);
  r.manifestPath = checklist.manifestPath;
  r.sourceRoot = checklist.sourceRoot;
  r.captureRoot = checklist.captureRoot;
  r.filters = checklist.filters;
  // The count test comes first because operator[] would insert an absent word with count 0, and
  // the loop below would then print it as a readiness row. Only these exact words feed the three
  // totals; others show up in the readiness list.
  r.complete = readiness_counts.count("complete") ? readiness_counts["complete"] : 0;
  r.incomplete = readiness_counts.count("incomplete") ? readiness_counts["incomplete"] : 0;
  r.missing = readiness_counts.count("missing") ? readiness_counts["missing"] : 0;
  r.sourceFiles = static_cast<int64_t>(sources.size());
  r.targetFiles = static_cast<int64_t>(targets.size());
  r.sourceFilesPresent = r.sourceFiles - r.missing;
  r.status = SourceHealthStatus(r.complete, r.incomplete, r.missing);

  for (const auto& [word, count] : readiness_counts) r.readiness.push_back({word, count});
  for (auto& [type, row] : type_rows) {
    auto tally = tallies.find(type);
    // A type with nothing missing has no tally, so its row keeps zero counts and an empty section
    // list.
    if (tally != tallies.end()) {
      row.missingSectionKinds = static_cast<int64_t>(tally->second.size());
      for (const auto& entry : tally->second) row.missingSectionInstances += entry.second;
      row.topMissingSections = SourceHealthTopSections(tally->second, kSourceHealthTopSectionLimit);
    }
    r.artifactTypes.push_back(row);
  }
  for (auto& [key, row] : pair_rows) {
    // Sorted by name so that the order of the checklist's sources does not show in the output.
    std::sort(row.artifactTypes.begin(), row.artifactTypes.end());
    r.domainOperations.push_back(row);
  }

  // The section rows come first, the queues are made from them, and the last step looks up each
  // row's command in those queues.
  const auto section_rows = SourceHealthSectionCountsWithTargets(tallies, section_targets);
  r.repairQueues = SourceChecklistQueueCommands(project, checklist.manifestPath, section_rows, options);
  r.missingSections = SourceHealthMissingSections(section_rows, r.repairQueues);

  // Filled by position, so the values must follow the field order of SourceHealthTotals; two
  // swapped integers would still compile. With 4 complete, 2 incomplete and 1 missing, importable
  // is 4, repair required is 3 and the flag is true. The kinds value counts type and section
  // pairs, so a section missing from two types counts twice.
  r.totals = {r.sourceFiles,
              r.targetFiles,
              static_cast<int64_t>(types.size()),
              static_cast<int64_t>(pairs.size()),
              r.complete,
              r.incomplete,
              r.missing,
              r.complete,
              r.incomplete + r.missing,
              static_cast<int64_t>(r.missingSections.size()),
              section_instances,
              r.complete > 0};

  // Project and manifest path are quoted once here, and the quoted forms are reused in every
  // command below.
  const std::string p = contract::ShellPath(project);
  const std::string m = contract::ShellPath(checklist.manifestPath);
  const std::string execution_packet =
      "vellora scan vador " + p + " " +
      std::string(contract::ScanWord(contract::Stage::kSourceExecutionPacket)) + " " + m;
  const std::string complete_checklist = "vellora scan vador " + p + " " +
                                         std::string(contract::ScanWord(contract::Stage::kSourceChecklist)) +
                                         " " + m + " --source-readiness complete";
  // Offered only when something is complete; otherwise the list stays empty and its key is not
  // printed. Both commands select by readiness alone and do not repeat the report's filters.
  if (r.complete > 0)
    r.readyImportCommands = {complete_checklist, execution_packet + " --source-readiness complete"};

  // Also filled by position. Of the three commands only the execution one carries the report's
  // filters, and all three are present even when no source is complete.
  r.operatorPacket = {
      "Audit mirrored live replay capture source health without writing evidence or marking "
      "artifacts passed.",
      r.sourceFiles,
      r.complete,
      r.incomplete,
      r.missing,
      r.repairQueues,
      execution_packet + SourceHealthFilterSuffix(checklist.filters),
      complete_checklist,
      "vellora scan vador " + p + " " + std::string(contract::ScanWord(contract::Stage::kCompletionAudit)) +
          " " + m};
  // Fixed wording that does not depend on the counts. Adjacent literals join into one string, so
  // only a comma ends a step: there are four steps here, and dropping a comma would silently merge
  // two.
  r.recommendedRunbook = {
      "Use repairQueues to save focused source-checklists/worklists for the highest missing evidence "
      "sections.",
      "Replace mirrored capture source files with real replay evidence until "
      "setup-svc-live-replay-source-health "
      "reports complete sources.",
      "Run the complete-source checklist, dry-run setup-svc-live-replay-evidence-import, then approved "
      "import only "
      "for complete sources.",
      "Run manifest sync, evidence verifier, evidence bundle, matrix promotion, and completion audit after "
      "imports."};
  // Three fixed notes, built from joined literals in the same way as the runbook.
  r.notes = {
      "This read-only health report summarizes the same mirrored source files and evidence sections used by "
      "the "
      "strict evidence gate.",
      "It does not call setup-svc, MetadataService, query APIs, normalized diff generation, cleanup, "
      "evidence "
      "import, manifest sync, bundle, promotion, or matrix updates.",
      "Complete source files are only import candidates; setup-svc-live-replay-evidence still decides "
      "whether "
      "imported artifacts can promote matrix status."};
  return r;
}

}  // namespace vellora::livereplay::planning
