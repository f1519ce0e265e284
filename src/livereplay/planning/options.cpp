/*
 * Turns command words into GapOptions, and GapOptions back into command words, a JSON filter
 * record or a yes-or-no match. A table of rows ties each option's names to the function that
 * cleans and stores its value; ParseGapArgs and CheckGapOptions both go through it, so they raise
 * the same errors for a bad value. CollectionPlanMatches relies on that cleaning, since it
 * normalizes the row it is given but not the option. Apart from a counter of parses, no state is
 * kept between calls.
 */
#include "livereplay/planning/options.h"

#include <fmt/format.h>

#include <array>
#include <atomic>
#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/gotext.h"
#include "base/strconv.h"
#include "base/unicode.h"
#include "cli/invocation.h"
#include "livereplay/contract/layout.h"
#include "metadata/domain_vocabulary.h"

namespace vellora::livereplay::planning {
namespace {

using Options = GapOptions;

std::string Lowered(std::string_view value) { return base::ToLower(base::TrimSpace(value)); }
std::string Trimmed(std::string_view value) { return base::TrimSpace(value); }

// Maps a trimmed, lower-cased word to its stored form; "" when the word is not in the vocabulary.
struct Vocabulary {
  std::string_view stored;
  std::string_view words;  // space-separated
};

constexpr Vocabulary kSourceStatus[] = {
    {"present", "present ready exists captured"},
    {"missing", "missing absent not-found uncaptured"},
};

// The same word can mean different things in the two tables: "ready" is stored as "present" for a
// source status but as "complete" for a source readiness.
constexpr Vocabulary kSourceReadiness[] = {
    {"complete", "complete full ready valid importable"},
    {"incomplete", "incomplete partial invalid not-ready"},
    {"missing", "missing absent not-found uncaptured"},
};

template <size_t N>
std::string FromVocabulary(const Vocabulary (&table)[N], std::string_view value) {
  const std::string word = Lowered(value);
  for (const Vocabulary& row : table) {
    // The empty check comes first, so a blank value yields "" whatever InList makes of an empty
    // word, and the caller then reports it as invalid.
    if (!word.empty() && cli::InList(row.words, word)) return std::string(row.stored);
  }
  return "";
}

int64_t NonNegative(std::string_view option, std::string_view value) {
  // Starting at -1 lets one check below cover both failures: text that ParseInt rejects leaves -1
  // in place, and a parsed "-3" is negative by itself. "0" passes.
  int64_t parsed = -1;
  try {
    parsed = base::ParseInt(value, 10, 64);
  } catch (const base::NumError&) {
  }
  if (parsed < 0) {
    throw Error(fmt::format("invalid {} {}; expected non-negative integer", option, base::Quote(value)));
  }
  return parsed;
}

// How one option stores its (trimmed) value.
using Store = void (*)(Options& options, const std::string& value);

struct OptionRow {
  std::string_view names;  // the main name first, then its alias
  Store store;
};

// The lambdas capture nothing, so they convert to plain function pointers and the table can be
// constexpr. A second use of an option, or of its alias, overwrites the value stored by the first.
// Source system, capture mode and evidence section keep their case; the operation and both status
// filters are lower-cased.
constexpr OptionRow kOptionRows[] = {
    {"--domain", [](Options& o, const std::string& v) { o.domain = metadata::NormalizeDomain(v); }},
    {"--operation", [](Options& o, const std::string& v) { o.operation = Lowered(v); }},
    {"--artifact-type --type",
     [](Options& o, const std::string& v) { o.artifactType = contract::NormalizeArtifactType(v); }},
    {"--source-system", [](Options& o, const std::string& v) { o.sourceSystem = Trimmed(v); }},
    {"--capture-mode", [](Options& o, const std::string& v) { o.captureMode = Trimmed(v); }},
    {"--status", [](Options& o, const std::string& v) { o.status = Lowered(v); }},
    {"--evidence-section --section",
     [](Options& o, const std::string& v) { o.evidenceSection = Trimmed(v); }},
    {"--section-status --evidence-section-status",
     [](Options& o, const std::string& v) { o.sectionStatus = Lowered(v); }},
    {"--source-status --source-file-status",
     [](Options& o, const std::string& v) {
       o.sourceStatus = FromVocabulary(kSourceStatus, v);
       if (o.sourceStatus.empty()) {
         throw Error(fmt::format("invalid --source-status {}; expected present or missing", base::Quote(v)));
       }
     }},
    {"--source-readiness --source-file-readiness",
     [](Options& o, const std::string& v) {
       o.sourceReadiness = FromVocabulary(kSourceReadiness, v);
       if (o.sourceReadiness.empty()) {
         throw Error(fmt::format("invalid --source-readiness {}; expected complete, incomplete, or missing",
                                 base::Quote(v)));
       }
     }},
    {"--offset", [](Options& o, const std::string& v) { o.offset = NonNegative("--offset", v); }},
    {"--limit", [](Options& o, const std::string& v) { o.limit = NonNegative("--limit", v); }},
    {"--batch-index",
     [](Options& o, const std::string& v) { o.batchIndex = NonNegative("--batch-index", v); }},
    {"--batch-limit",
     [](Options& o, const std::string& v) { o.batchLimit = NonNegative("--batch-limit", v); }},
};

const OptionRow* FindOption(std::string_view name) {
  for (const OptionRow& row : kOptionRows) {
    if (cli::InList(row.names, name)) return &row;
  }
  return nullptr;
}

bool IsOptionWord(std::string_view word) { return word.size() >= 2 && word.starts_with("--"); }

void AppendCore(contract::StringList& out, const Options& o) {
  // Holds pointers into `o`, so no text is copied until a filter is known to be set. The array
  // order is the order of the written words.
  const std::array<std::pair<std::string_view, const std::string*>, 8> filters = {{
      {"--domain", &o.domain},
      {"--operation", &o.operation},
      {"--artifact-type", &o.artifactType},
      {"--source-system", &o.sourceSystem},
      {"--capture-mode", &o.captureMode},
      {"--status", &o.status},
      {"--evidence-section", &o.evidenceSection},
      {"--section-status", &o.sectionStatus},
  }};
  for (const auto& [name, value] : filters) {
    if (value->empty()) continue;
    out.emplace_back(name);
    out.push_back(*value);
  }
}

void AppendNumber(contract::StringList& out, std::string_view name, int64_t value) {
  out.emplace_back(name);
  out.push_back(base::Itoa(value));
}

// Relaxed order is enough because the number guards no other data.
std::atomic<int64_t> gap_args_parses{0};

}  // namespace

// Accepts both "--limit=5" and "--limit 5". The count goes up before any check, so a parse that
// throws is counted too.
ParsedGapArgs ParseGapArgs(std::string_view manifest_path, const std::vector<std::string>& args) {
  gap_args_parses.fetch_add(1, std::memory_order_relaxed);
  ParsedGapArgs parsed;
  std::string manifest(manifest_path);
  size_t first = 0;
  // The first word is taken as the manifest path only when the caller gave a blank one and the
  // word does not start with "--". With a path already given, the same word reaches the loop and
  // is refused as unexpected.
  if (base::TrimSpace(manifest).empty() && !args.empty() && !IsOptionWord(base::TrimSpace(args[0]))) {
    manifest = args[0];
    first = 1;
  }
  for (size_t i = first; i < args.size(); ++i) {
    const std::string arg = base::TrimSpace(args[i]);
    if (arg.empty()) continue;
    const size_t equals = arg.find('=');
    // Without "=", `equals` is npos and substr takes the whole word. Only the name is lower-cased
    // here; how the value's case is treated is up to its row.
    const std::string name = Lowered(std::string_view(arg).substr(0, equals));
    if (!IsOptionWord(name)) {
      throw Error(fmt::format("unexpected setup-svc-live-replay-gaps argument {}", base::Quote(arg)));
    }
    const OptionRow* row = FindOption(name);
    if (row == nullptr) throw Error(fmt::format("unsupported setup-svc-live-replay-gaps option {}", name));
    std::string value;
    if (equals != std::string::npos) {
      value = base::TrimSpace(std::string_view(arg).substr(equals + 1));
    } else {
      // Steps onto the following word and consumes it as the value whatever it looks like, even if
      // it begins with "--".
      if (++i >= args.size()) throw Error(fmt::format("missing value for {}", name));
      value = base::TrimSpace(args[i]);
    }
    row->store(parsed.options, value);
  }
  parsed.manifestPath = base::TrimSpace(manifest);
  return parsed;
}

int64_t GapArgsParseCountForTesting() { return gap_args_parses.load(std::memory_order_relaxed); }

contract::StringList OptionWords(const GapOptions& options, PageWords page) {
  contract::StringList out;
  AppendCore(out, options);
  // Offset and limit are written as a pair or not at all. An offset of 50 brings the limit along
  // even when that is the default, while offset 0 with limit 0 writes neither unless the caller
  // asks for kAlways.
  if (page == PageWords::kAlways || options.offset > 0 ||
      (options.limit > 0 && options.limit != kDefaultPageSize)) {
    AppendNumber(out, "--offset", options.offset);
    AppendNumber(out, "--limit", options.limit);
  }
  if (!options.sourceStatus.empty()) out.insert(out.end(), {"--source-status", options.sourceStatus});
  if (!options.sourceReadiness.empty())
    out.insert(out.end(), {"--source-readiness", options.sourceReadiness});
  // Index 0 is a real choice, so "not set" is a negative number. A chosen index is written without
  // the batch limit, which appears only when there is no index and it differs from the default.
  if (options.batchIndex >= 0) {
    AppendNumber(out, "--batch-index", options.batchIndex);
  } else if (options.batchLimit != kDefaultBatchLimit) {
    AppendNumber(out, "--batch-limit", options.batchLimit);
  }
  return out;
}

GapOptions WithoutBatch(const GapOptions& options) {
  GapOptions out = options;
  out.batchIndex = -1;
  out.batchLimit = kDefaultBatchLimit;
  return out;
}

// BuildGapResult throws when a source filter is set, so options carrying one have to lose it here
// before they are used for the report.
GapOptions GapReportOptions(const GapOptions& options) {
  GapOptions out = WithoutBatch(options);
  out.sourceStatus.clear();
  out.sourceReadiness.clear();
  return out;
}

void CheckGapOptions(const GapOptions& options) {
  // Each value goes through its option's own row, so the error is the parser's, word for word.
  Options scratch;
  // The looked-up names must stay in kOptionRows, as the result is used without a null check. A
  // value the parser already stored passes again, because each stored form is also among its own
  // words.
  if (!options.sourceStatus.empty()) FindOption("--source-status")->store(scratch, options.sourceStatus);
  if (!options.sourceReadiness.empty())
    FindOption("--source-readiness")->store(scratch, options.sourceReadiness);
}

// Each word goes through ShellPath by itself, before the separating spaces are added.
std::string ShellWords(const contract::StringList& words) {
  std::string out;
  for (const std::string& word : words) {
    if (!out.empty()) out += ' ';
    out += contract::ShellPath(word);
  }
  return out;
}

nlohmann::ordered_json ToJSON(const CollectionPlanFilters& f) {
  // Starting from an object makes a record without filters print as {} and not null. Keys keep
  // their insertion order, so the array below fixes the order of the output.
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  const std::array<std::pair<const char*, const std::string*>, 10> fields = {{
      {"domain", &f.domain},
      {"operation", &f.operation},
      {"artifactType", &f.artifactType},
      {"sourceSystem", &f.sourceSystem},
      {"captureMode", &f.captureMode},
      {"status", &f.status},
      {"evidenceSection", &f.evidenceSection},
      {"sectionStatus", &f.sectionStatus},
      {"sourceStatus", &f.sourceStatus},
      {"sourceReadiness", &f.sourceReadiness},
  }};
  for (const auto& [key, value] : fields) {
    if (!value->empty()) out[key] = *value;
  }
  return out;
}

std::optional<CollectionPlanFilters> CollectionPlanFiltersFromOptions(const GapOptions& o) {
  // The values are matched to fields by position and all are strings, so a swapped pair would
  // still compile. Paging and batch numbers do not count as filters: with only those set the
  // result is nullopt.
  CollectionPlanFilters f{o.domain, o.operation,       o.artifactType,  o.sourceSystem, o.captureMode,
                          o.status, o.evidenceSection, o.sectionStatus, o.sourceStatus, o.sourceReadiness};
  for (const std::string* value :
       {&f.domain, &f.operation, &f.artifactType, &f.sourceSystem, &f.captureMode, &f.status,
        &f.evidenceSection, &f.sectionStatus, &f.sourceStatus, &f.sourceReadiness}) {
    if (!value->empty()) return f;
  }
  return std::nullopt;
}

// An empty option matches everything. Source system, capture mode and the two source filters are
// not tested here.
bool CollectionPlanMatches(std::string_view domain, std::string_view operation,
                           std::string_view artifact_type, std::string_view status, const GapOptions& options,
                           const std::vector<evidence::EvidenceSectionStatus>& section_statuses) {
  if (!options.domain.empty() && metadata::NormalizeDomain(domain) != options.domain) return false;
  if (!options.operation.empty() && Lowered(operation) != options.operation) return false;
  if (!options.artifactType.empty() &&
      contract::NormalizeArtifactType(artifact_type) != options.artifactType) {
    return false;
  }
  if (!options.status.empty() && Lowered(status) != options.status) return false;
  if (options.evidenceSection.empty() && options.sectionStatus.empty()) return true;
  return CollectionPlanSectionMatches(section_statuses, options);
}

bool CollectionPlanSectionMatches(const std::vector<evidence::EvidenceSectionStatus>& section_statuses,
                                  const GapOptions& options) {
  // One record has to meet both filters. With section A failed and section B verified, asking for
  // A and verified finds nothing. An empty list never matches.
  for (const auto& record : section_statuses) {
    if (!options.evidenceSection.empty() && !base::EqualFold(options.evidenceSection, record.section))
      continue;
    if (!options.sectionStatus.empty() && !base::EqualFold(options.sectionStatus, record.status)) continue;
    return true;
  }
  return false;
}

std::map<std::string, contract::Domain> DomainContractMap() {
  std::map<std::string, contract::Domain> out;
  for (auto& row : contract::CatalogDomains()) {
    // The key is taken before the row is moved from. If two rows normalize to the same key, the
    // later one replaces the earlier.
    std::string key = metadata::NormalizeDomain(row.domain);
    out.insert_or_assign(std::move(key), std::move(row));
  }
  return out;
}

}  // namespace vellora::livereplay::planning
