// The planning option parser, the three rebuilders, the filters record, filter matching and the
// domain lookup map; and the planning scan words reporting argument errors before their absence.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "livereplay/harness.h"
#include "livereplay/planning/options.h"
#include "metadata/domain_vocabulary.h"

namespace vellora::test {
namespace {

using livereplay::contract::StringList;
using livereplay::planning::GapOptions;
using PlanOptsSections = std::vector<livereplay::evidence::EvidenceSectionStatus>;

// The default options changed by `f`.
GapOptions PlanOptsWith(const std::function<void(GapOptions&)>& f) {
  GapOptions o;
  // The function must hold a callable, because calling an empty std::function throws. The parse
  // table, where want may be null, tests for that before its own call.
  f(o);
  return o;
}

// A row describes either a success or a failure. When wantError is set, wantManifest and want are
// not read; when it is empty, a null want means that the options stay at their defaults.
struct PlanOptsParseCase {
  std::string name;
  std::string manifest;  // the manifest path the caller already has
  std::vector<std::string> args;
  std::string wantManifest;
  std::function<void(GapOptions&)> want;  // applied to the defaults
  std::string wantError;                  // "" when the parse succeeds
};

TEST(LiveReplayPlanningOptions, ParserTable) {
  // The first word is taken as the manifest when the caller has none yet: "./m.json" is returned
  // with an empty manifest but refused when "given.json" is passed in, or when it follows an
  // option. Numbers must fit a signed 64-bit integer, so 9223372036854775807 is accepted and
  // 9223372036854775808 is refused. Option names match in any letter case and may carry their
  // value after an equals sign. Where a value is due, the next word is taken even if it looks like
  // an option, so "--domain --limit" gives the domain "--limit".
  const std::vector<PlanOptsParseCase> cases = {
      {"positional manifest then options",
       "",
       {"./m.json", "--limit", "5"},
       "./m.json",
       [](auto& o) { o.limit = 5; },
       ""},
      {"manifest after an option is refused",
       "",
       {"--limit", "5", "./m.json"},
       "",
       nullptr,
       R"(unexpected setup-svc-live-replay-gaps argument "./m.json")"},
      {"a given manifest leaves no room for another",
       "given.json",
       {"./m.json"},
       "",
       nullptr,
       R"(unexpected setup-svc-live-replay-gaps argument "./m.json")"},
      {"the manifest is returned trimmed", "", {" ./m.json "}, "./m.json", nullptr, ""},
      {"the given manifest is returned trimmed", " given.json ", {}, "given.json", nullptr, ""},
      {"a blank first word is taken as the manifest",
       "",
       {"  ", "--limit", "3"},
       "",
       [](auto& o) { o.limit = 3; },
       ""},
      {"names match ignoring case, inline value", "", {"--LIMIT=7"}, "", [](auto& o) { o.limit = 7; }, ""},
      {"empty inline number",
       "",
       {"--limit="},
       "",
       nullptr,
       R"(invalid --limit ""; expected non-negative integer)"},
      {"negative number",
       "",
       {"--limit", "-1"},
       "",
       nullptr,
       R"(invalid --limit "-1"; expected non-negative integer)"},
      {"zero is accepted",
       "",
       {"--limit", "0", "--batch-limit", "0"},
       "",
       [](auto& o) {
         // Zero is a value in its own right for both limits, so it must be stored and not replaced
         // by the default.
         o.limit = 0;
         o.batchLimit = 0;
       },
       ""},
      {"largest offset is accepted",
       "",
       {"--offset", "9223372036854775807"},
       "",
       [](auto& o) { o.offset = 9223372036854775807; },
       ""},
      {"out of range offset",
       "",
       {"--offset", "9223372036854775808"},
       "",
       nullptr,
       R"(invalid --offset "9223372036854775808"; expected non-negative integer)"},
      {"signed batch index", "", {"--batch-index", "+3"}, "", [](auto& o) { o.batchIndex = 3; }, ""},
      {"not a number, value trimmed",
       "",
       {"--batch-index", " 2x "},
       "",
       nullptr,
       R"(invalid --batch-index "2x"; expected non-negative integer)"},
      {"artifact type normalised through its alias",
       "",
       {"--type", "Setup_Svc"},
       "",
       [](auto& o) { o.artifactType = "setup-svc"; },
       ""},
      {"stored forms of the text filters",
       "",
       {"--section", " QueryShape ", "--status", "Missing_Evidence", "--evidence-section-status", "MISSING",
        "--source-system", " Hub ", "--capture-mode", "Live", "--operation", " Create "},
       "",
       [](auto& o) {
         // The text filters are not all stored alike. The section, source system and capture mode
         // keep their letter case, while the status, section status and operation are lower-cased.
         // Outer blanks are trimmed, as " Hub " and " Create " show. The row also covers the
         // shorter or longer option names: --section fills evidenceSection and
         // --evidence-section-status fills sectionStatus.
         o.evidenceSection = "QueryShape";
         o.status = "missing_evidence";
         o.sectionStatus = "missing";
         o.sourceSystem = "Hub";
         o.captureMode = "Live";
         o.operation = "create";
       },
       ""},
      {"domain through its alias",
       "",
       {"--domain", " apiregister "},
       "",
       [](auto& o) { o.domain = "api-registrars"; },
       ""},
      {"source status vocabulary",
       "",
       {"--source-file-status", "Captured"},
       "",
       [](auto& o) { o.sourceStatus = "present"; },
       ""},
      {"source readiness vocabulary, inline with blanks",
       "",
       {" --Source-File-Readiness = partial "},
       "",
       [](auto& o) { o.sourceReadiness = "incomplete"; },
       ""},
      {"unknown readiness names the main option and keeps case",
       "",
       {"--source-file-readiness", "Done"},
       "",
       nullptr,
       R"(invalid --source-readiness "Done"; expected complete, incomplete, or missing)"},
      {"blank source status is not in the vocabulary",
       "",
       {"--source-status="},
       "",
       nullptr,
       R"(invalid --source-status ""; expected present or missing)"},
      {"missing value at the end", "", {"--offset"}, "", nullptr, "missing value for --offset"},
      {"missing value names the alias as typed", "", {"--TYPE"}, "", nullptr, "missing value for --type"},
      {"unknown option names the lower-cased name only",
       "",
       {"--Execute=yes"},
       "",
       nullptr,
       "unsupported setup-svc-live-replay-gaps option --execute"},
      {"a bare double dash is an unknown option",
       "",
       {"--limit", "1", "--"},
       "",
       nullptr,
       "unsupported setup-svc-live-replay-gaps option --"},
      {"single dash word quotes the whole word",
       "",
       {"--limit", "1", " -x=1 "},
       "",
       nullptr,
       R"(unexpected setup-svc-live-replay-gaps argument "-x=1")"},
      {"the next word is a value whatever it looks like",
       "",
       {"--domain", "--limit"},
       "",
       [](auto& o) { o.domain = "--limit"; },
       ""},
      {"a blank value word is consumed as an empty value",
       "",
       {"--operation", " ", "x"},
       "",
       nullptr,
       R"(unexpected setup-svc-live-replay-gaps argument "x")"},
      {"blank words between options are skipped; last repeat wins; empty inline clears",
       "",
       {"--domain", "fields", "", "--limit", "3", "--limit", "4", "--domain="},
       "",
       [](auto& o) { o.limit = 4; },
       ""},
      {"the artifact type keeps dots as given",
       "",
       {"--type=../../x"},
       "",
       [](auto& o) { o.artifactType = "../../x"; },
       ""},
  };
  for (const PlanOptsParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> before = c.args;
    // A failing row must throw vellora's Error. ADD_FAILURE records a missing exception without
    // leaving the loop, so the later rows still run; the continue keeps the success checks away
    // from rows that have no parsed result.
    if (!c.wantError.empty()) {
      try {
        livereplay::planning::ParseGapArgs(c.manifest, c.args);
        ADD_FAILURE() << "no error";
      } catch (const Error& e) {
        // The whole message is compared, including the quoted value. That fixes which form is
        // reported: the trimmed "2x" for " 2x ", but "Done" with its capital for an unknown
        // readiness.
        EXPECT_EQ(std::string(e.what()), c.wantError);
      }
      continue;
    }
    auto parsed = livereplay::planning::ParseGapArgs(c.manifest, c.args);
    // The expectation starts from the defaults, so an option that the parser changed without being
    // asked fails the row as well. In the row with repeated options, the closing "--domain=" must
    // bring the domain back to its default, leaving limit 4 as the sole change.
    GapOptions want;
    if (c.want) c.want(want);
    EXPECT_EQ(parsed.manifestPath, c.wantManifest);
    EXPECT_TRUE(parsed.options == want);
    EXPECT_EQ(c.args, before);
  }
}

// The same options are printed as words in three ways and compared in exact order. A second pass
// then feeds the fullest form back to the parser, which ties OptionWords and ParseGapArgs
// together: an option added to one and not the other breaks the round trip once a row sets it.
TEST(LiveReplayPlanningOptions, RebuildersTable) {
  // The values are already in the form the parser stores. A value such as "Captured" would be
  // printed as it is but read back as "present", and the comparison in the second loop would fail.
  GapOptions filtered;
  filtered.domain = "fields";
  filtered.operation = "create";
  filtered.artifactType = "query-readback";
  filtered.sourceSystem = "Hub";
  filtered.captureMode = "Live";
  filtered.status = "missing_evidence";
  filtered.evidenceSection = "queryShape";
  filtered.sectionStatus = "missing";
  filtered.sourceStatus = "present";
  filtered.sourceReadiness = "incomplete";
  // These eight filters appear in all three outputs, in this order. The source status and source
  // readiness are not among them: they show up in the worklist words alone, after the paging.
  const StringList core = {"--domain",           "fields",         "--operation",      "create",
                           "--artifact-type",    "query-readback", "--source-system",  "Hub",
                           "--capture-mode",     "Live",           "--status",         "missing_evidence",
                           "--evidence-section", "queryShape",     "--section-status", "missing"};
  // The first list is taken by value, so extending it leaves core unchanged for the other columns
  // that use it.
  auto with = [](StringList a, const StringList& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  struct Row {
    std::string name;
    GapOptions options;
    StringList gap, worklist, sourceExecution;
  };
  // The defaults are offset 0 and limit 25. The gap and worklist columns print paging even then.
  // The source-execution column prints both paging options as soon as one differs: offset 10 gives
  // "--offset 10 --limit 25" and limit 5 gives "--offset 0 --limit 5". Limit 0 at offset 0 is the
  // exception and prints nothing there.
  const std::vector<Row> rows = {
      {"defaults", {}, {"--offset", "0", "--limit", "25"}, {"--offset", "0", "--limit", "25"}, {}},
      {"every filter", filtered, with(core, {"--offset", "0", "--limit", "25"}),
       with(core, {"--offset", "0", "--limit", "25", "--source-status", "present", "--source-readiness",
                   "incomplete"}),
       core},
      {"batch index wins over batch limit",
       PlanOptsWith([](auto& o) {
         // With both set, the worklist prints "--batch-index 3" and leaves out the batch limit of
         // 4. The value 4 therefore cannot survive being read back, which the second loop allows
         // for.
         o.batchIndex = 3;
         o.batchLimit = 4;
       }),
       {"--offset", "0", "--limit", "25"},
       {"--offset", "0", "--limit", "25", "--batch-index", "3"},
       {}},
      {"batch index 0 is printed",
       PlanOptsWith([](auto& o) { o.batchIndex = 0; }),
       {"--offset", "0", "--limit", "25"},
       {"--offset", "0", "--limit", "25", "--batch-index", "0"},
       {}},
      {"batch limit alone",
       PlanOptsWith([](auto& o) { o.batchLimit = 4; }),
       {"--offset", "0", "--limit", "25"},
       {"--offset", "0", "--limit", "25", "--batch-limit", "4"},
       {}},
      {"limit 0 prints no source-execution paging",
       PlanOptsWith([](auto& o) { o.limit = 0; }),
       {"--offset", "0", "--limit", "0"},
       {"--offset", "0", "--limit", "0"},
       {}},
      {"an offset prints source-execution paging",
       PlanOptsWith([](auto& o) { o.offset = 10; }),
       {"--offset", "10", "--limit", "25"},
       {"--offset", "10", "--limit", "25"},
       {"--offset", "10", "--limit", "25"}},
      {"a limit other than 25 prints it",
       PlanOptsWith([](auto& o) { o.limit = 5; }),
       {"--offset", "0", "--limit", "5"},
       {"--offset", "0", "--limit", "5"},
       {"--offset", "0", "--limit", "5"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    using livereplay::planning::OptionWords;
    using livereplay::planning::PageWords;
    // The report options drop what belongs to the worklist: the batch settings and the two source
    // filters no longer appear in the words made from them. The worklist line below must use the
    // row's own options, or its batch and source words would be lost.
    const GapOptions report = livereplay::planning::GapReportOptions(r.options);
    EXPECT_EQ(OptionWords(report, PageWords::kAlways), r.gap);
    EXPECT_EQ(OptionWords(r.options, PageWords::kAlways), r.worklist);
    EXPECT_EQ(OptionWords(report, PageWords::kWhenNotDefault), r.sourceExecution);
  }

  // The words of every option read back as the same options (the batch limit is dropped once a
  // batch is chosen).
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name + " read back");
    GapOptions want = r.options;
    // Batch index 0 is a chosen batch, so the test is for zero or more; a negative index means
    // that none was chosen. For index 3 with batch limit 4 the expected batch limit becomes the
    // default, since the printed words never mention 4.
    if (want.batchIndex >= 0) want.batchLimit = livereplay::planning::kDefaultBatchLimit;
    // The manifest is handed over as already known because OptionWords yields options and no path.
    // Paging is always printed here, so a changed offset or limit is carried through the words.
    auto parsed = livereplay::planning::ParseGapArgs(
        "m.json", livereplay::planning::OptionWords(r.options, livereplay::planning::PageWords::kAlways));
    EXPECT_TRUE(parsed.options == want);
  }
}

TEST(LiveReplayPlanningOptions, FiltersRecordOnlyWithATextFilter) {
  GapOptions o;
  o.offset = 10;
  o.limit = 3;
  o.batchIndex = 1;
  // Paging and a batch choice are not filters. Even with all three set there is no record at all,
  // which differs from a record with no members.
  EXPECT_FALSE(livereplay::planning::CollectionPlanFiltersFromOptions(o).has_value());

  // Readiness is set before the domain but printed after it, so the order of members comes from
  // the record and not from the order of assignment. Filters left unset do not appear in the text.
  o.sourceReadiness = "complete";
  o.domain = "fields";
  auto filters = livereplay::planning::CollectionPlanFiltersFromOptions(o);
  // The assertion ends the test here if the optional is empty, before the next line dereferences
  // it.
  ASSERT_TRUE(filters.has_value());
  EXPECT_EQ(ToJSON(*filters).dump(), R"({"domain":"fields","sourceReadiness":"complete"})");
}

TEST(LiveReplayPlanningOptions, CollectionPlanMatching) {
  // The two records differ in both section and status. This lets the rows below tell a match
  // within one record from two half matches spread over both.
  const PlanOptsSections sections = {{"status", "present", true}, {"queryShape", "missing", false}};
  struct Row {
    std::string name;
    GapOptions options;
    PlanOptsSections sections;
    bool want;
  };
  // The rows vary the options and the section records, while the plan they are matched against
  // stays the same. An empty filter accepts anything, so the first row matches even with no
  // records.
  const std::vector<Row> rows = {
      {"no filter", {}, {}, true},
      {"domain through its alias", PlanOptsWith([](auto& o) { o.domain = "api-registrars"; }), sections,
       true},
      {"other domain", PlanOptsWith([](auto& o) { o.domain = "fields"; }), sections, false},
      {"operation ignoring case and blanks", PlanOptsWith([](auto& o) { o.operation = "create"; }), sections,
       true},
      {"artifact type normalised", PlanOptsWith([](auto& o) { o.artifactType = "query-readback"; }), sections,
       true},
      {"status", PlanOptsWith([](auto& o) { o.status = "pending_evidence"; }), sections, true},
      {"other status", PlanOptsWith([](auto& o) { o.status = "complete"; }), sections, false},
      {"source filters are not consulted",
       PlanOptsWith([](auto& o) {
         // None of these four values describes the plan, and there are no section records, yet the
         // plan matches. A caller that needs the source filters applied has to do it elsewhere.
         o.sourceSystem = "x";
         o.captureMode = "y";
         o.sourceStatus = "missing";
         o.sourceReadiness = "complete";
       }),
       {},
       true},
      {"section ignoring case", PlanOptsWith([](auto& o) { o.evidenceSection = "QUERYSHAPE"; }), sections,
       true},
      {"section and its status in one record", PlanOptsWith([](auto& o) {
         // The queryShape record is also the missing one, so a single record meets both
         // conditions.
         o.evidenceSection = "queryShape";
         o.sectionStatus = "missing";
       }),
       sections, true},
      {"section and status in different records", PlanOptsWith([](auto& o) {
         // The status section exists but is present, and the missing record is queryShape. Testing
         // the two filters separately over the list would wrongly accept this plan.
         o.evidenceSection = "status";
         o.sectionStatus = "missing";
       }),
       sections, false},
      {"a section filter with no records",
       PlanOptsWith([](auto& o) { o.sectionStatus = "missing"; }),
       {},
       false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The plan's own values are deliberately not in stored form. The matcher has to normalise them
    // before comparing: "apiRegister" meets "api-registrars", " Create " meets "create" and
    // "Query_Readback" meets "query-readback".
    EXPECT_EQ(livereplay::planning::CollectionPlanMatches("apiRegister", " Create ", "Query_Readback",
                                                          "Pending_Evidence", r.options, r.sections),
              r.want);
  }
}

TEST(LiveReplayPlanningOptions, DomainMapHoldsEveryCatalogRow) {
  auto map = livereplay::planning::DomainContractMap();
  const auto rows = livereplay::contract::CatalogDomains();
  // The loop below looks for catalog rows in the map and would not notice an extra key, nor fail
  // on an empty catalog. The fixed count catches both, and it has to be changed when a domain is
  // added or removed.
  EXPECT_EQ(map.size(), 22u);
  for (const auto& row : rows) {
    // The map is keyed by the normalised name, so the row's domain goes through NormalizeDomain
    // before the lookup. The assertion comes first because the line after it needs the key to
    // exist.
    ASSERT_TRUE(map.contains(metadata::NormalizeDomain(row.domain))) << row.domain;
    EXPECT_EQ(map.at(metadata::NormalizeDomain(row.domain)).operations, row.operations);
  }
}

// Every planning word (in any letter case) reads its arguments with the shared parser before its
// stage reads anything.
class LiveReplayPlanningScanWordsTest : public LiveReplayTest {
 protected:
  // How app::Run prints the error of a routed command.
  static std::string Printed(const std::string& message) {
    // The message sits after the help hint, with one newline in front and two behind. The test
    // compares the error output exactly, so these newlines count.
    return "\n\u8bf7\u67e5\u770b\u5e2e\u52a9\uff1avellora --help " + message + "\n\n";
  }
};

// All eight words run with all four argument lists, 32 command lines in total. The expected texts
// name setup-svc-live-replay-gaps whichever word was typed, because the messages come from the
// shared parser.
TEST_F(LiveReplayPlanningScanWordsTest, ArgumentErrorsComeBeforeAnyStageRuns) {
  const std::vector<std::string> words = {
      "setup-svc-live-replay-gaps",
      "setup-svc-live-replay-captures",
      "setup-svc-live-replay-worklist",
      "setup-svc-live-replay-source-checklist",
      "setup-svc-live-replay-capture-health",
      "setup-svc-live-replay-source-validate",
      "setup-svc-live-replay-source-execution-packet",
      "Setup-Svc-Live-Replay-Query-Readback-Capture-Plan",
  };
  struct Row {
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<Row> rows = {
      {{"--limit", "-1"}, R"(invalid --limit "-1"; expected non-negative integer)"},
      {{"--limit", "5", "./m.json"}, R"(unexpected setup-svc-live-replay-gaps argument "./m.json")"},
      {{"--execute"}, "unsupported setup-svc-live-replay-gaps option --execute"},
      {{"--offset"}, "missing value for --offset"},
  };
  for (const std::string& word : words) {
    for (const Row& r : rows) {
      SCOPED_TRACE(word + " " + r.err);
      // The planning word follows the project path, and the row's arguments come after it. They
      // reach the parser with no manifest word in front, so "./m.json" in the second row is
      // refused for following an option.
      std::vector<std::string> line = {"scan", "vador", project_.path(), word};
      line.insert(line.end(), r.args.begin(), r.args.end());
      CliResult got = Run(line);
      // A refused argument gives status 1 and leaves standard output empty; the message goes to
      // the error output alone.
      EXPECT_EQ(got.status, 1);
      EXPECT_EQ(got.out, "");
      EXPECT_EQ(got.err, Printed(r.err));
    }
  }
}

}  // namespace
}  // namespace vellora::test
