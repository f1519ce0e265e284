// The command-line tail every read-only planning word of the live replay takes (gap report,
// capture plan, worklist, source checklist, source health, source validate, source execution
// packet, query-readback capture plan): an optional manifest path, then filter and paging
// options. One parser turns the tail into an options record at the stage's entry; planning words
// hand the record to each other, and one writer turns it back into words only for the commands
// printed for people. Also
// here: the filters record results echo, the filter matching of the collection plan, and the
// domain lookup map. Nothing here touches a file; only the parser and CheckGapOptions throw.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "livereplay/contract/catalog.h"
#include "livereplay/evidence/sections.h"

namespace vellora::livereplay::planning {

inline constexpr int64_t kDefaultPageSize = 25;
inline constexpr int64_t kDefaultBatchLimit = 10;

// The parsed tail, in stored forms. An empty text means the filter is not set. batchIndex -1
// only comes from the default; every number given on the command line is zero or more.
struct GapOptions {
  std::string domain;           // through NormalizeDomain (case kept)
  std::string operation;        // trimmed, lower-cased
  std::string artifactType;     // through NormalizeArtifactType
  std::string sourceSystem;     // trimmed, case kept
  std::string captureMode;      // trimmed, case kept
  std::string status;           // trimmed, lower-cased
  std::string evidenceSection;  // trimmed, case kept (matched ignoring case)
  std::string sectionStatus;    // trimmed, lower-cased
  std::string sourceStatus;     // "present" or "missing"
  std::string sourceReadiness;  // "complete", "incomplete" or "missing"
  int64_t offset = 0;
  int64_t limit = kDefaultPageSize;
  int64_t batchIndex = -1;
  int64_t batchLimit = kDefaultBatchLimit;

  bool operator==(const GapOptions&) const = default;
};

struct ParsedGapArgs {
  GapOptions options;
  std::string manifestPath;  // trimmed; blank for the default manifest
};

// Parses `args` (the words after the scan word or apply mode; the list is not changed). When
// `manifestPath` is blank, a first word that, trimmed, is not an option (two or more characters
// starting with "--") is taken as the manifest path; a blank first word is taken too. Option
// names are matched case-insensitively, "--name=value" and "--name value" both work (the word
// after a name is its value whatever it looks like), and the last repeat wins.
// Throws vellora::Error with the first problem: "unexpected setup-svc-live-replay-gaps argument
// %q", "unsupported setup-svc-live-replay-gaps option %s", "missing value for %s", "invalid
// --offset|--limit|--batch-index|--batch-limit %q; expected non-negative integer", "invalid
// --source-status %q; expected present or missing", "invalid --source-readiness %q; expected
// complete, incomplete, or missing". Every planning word reports under the gaps name.
ParsedGapArgs ParseGapArgs(std::string_view manifest_path, const std::vector<std::string>& args);

// How many times ParseGapArgs has run in this process. A planning word reads its words once, at
// its entry, and hands the parsed options to the words it builds on; the tests hold it to that.
int64_t GapArgsParseCountForTesting();

// How a printed command spells the page. Both forms are printed today and must stay as they are:
// the worklist, checklist, gap-report and capture-source commands always repeat the page, while
// the source-execution and query-readback plan commands leave the default page out.
enum class PageWords {
  kAlways,          // "--offset" O "--limit" L
  kWhenNotDefault,  // the same, only when the offset is above 0 or the limit is above 0 and not 25
};

// The argument words of a command printed for people: the set filters among domain, operation,
// artifact type, source system, capture mode, status, evidence section and section status as
// option and stored value (unquoted), the page as `page` says, "--source-status" and
// "--source-readiness" when set, then "--batch-index" when a batch is chosen, else "--batch-limit"
// when it is not 10 (never both). ParseGapArgs reads them back as the same options, except the
// batch limit once a batch is chosen. A command that takes fewer options is given options without
// them (WithoutBatch, GapReportOptions).
contract::StringList OptionWords(const GapOptions& options, PageWords page);

// `options` with no batch chosen and the default batch limit: what a command that does not page
// by batch is given.
GapOptions WithoutBatch(const GapOptions& options);

// What the gap report of a worklist is built with: the eight text filters and the page, the
// source filters (which the report refuses) and the batch left at their defaults.
GapOptions GapReportOptions(const GapOptions& options);

// Throws ParseGapArgs's error for a source filter set to a value the parser refuses. The worklist
// checks the options it is given, so that a caller that builds options rather than parsing them
// meets the refusal a command line meets.
void CheckGapOptions(const GapOptions& options);

// `words` as words of a printed command: each through ShellPath (option names are made of safe
// characters and stay as they are).
std::string ShellWords(const contract::StringList& words);

// The ten text filters as results echo them under "filters"; empty ones are left out of the JSON.
struct CollectionPlanFilters {
  std::string domain;
  std::string operation;
  std::string artifactType;
  std::string sourceSystem;
  std::string captureMode;
  std::string status;
  std::string evidenceSection;
  std::string sectionStatus;
  std::string sourceStatus;
  std::string sourceReadiness;
};

nlohmann::ordered_json ToJSON(const CollectionPlanFilters& filters);

// The filters of `options`, or nullopt (no "filters" key) when none of the ten is set.
std::optional<CollectionPlanFilters> CollectionPlanFiltersFromOptions(const GapOptions& options);

// Whether an artifact passes the domain, operation, artifact type and status filters (each value
// normalised like its option) and, when a section filter is set, the section matching. Source
// system, capture mode, source status and readiness are not consulted.
bool CollectionPlanMatches(std::string_view domain, std::string_view operation,
                           std::string_view artifact_type, std::string_view status, const GapOptions& options,
                           const std::vector<evidence::EvidenceSectionStatus>& section_statuses);

// True when one record matches both the evidence-section and the section-status filter (an unset
// filter matches anything; both compared ignoring case). No record gives false.
bool CollectionPlanSectionMatches(const std::vector<evidence::EvidenceSectionStatus>& section_statuses,
                                  const GapOptions& options);

// Every catalog row under its domain name passed through NormalizeDomain.
std::map<std::string, contract::Domain> DomainContractMap();

}  // namespace vellora::livereplay::planning
