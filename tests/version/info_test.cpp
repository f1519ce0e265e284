/*
 * Checks the informational commands of the command line: the version block, the doctor summary,
 * the docs and stats replies, the option parsing of domains and domain, and the changelog. Most
 * tests walk a table of cases whose name or input word labels any failure. Some run whole command
 * lines and compare status, standard output and standard error, while others call the handler or a
 * parser directly and catch the thrown Error. Expected text is compared exactly, so wording,
 * spacing and blank lines are part of what is fixed here.
 */
#include "version/info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/error.h"
#include "cli/distribution.h"
#include "cli/invocation.h"
#include "support/cli.h"
#include "version/lines.h"

namespace vellora {
namespace {

using Output = test::CliResult;

Output RunCli(const std::vector<std::string>& words) { return test::RunCli(words, "/"); }

using test::Lines;

TEST(InformationCommands, VersionBlockAndDoctorSummaryFollowTheBuild) {
  struct Case {
    std::string name;
    cli::Distribution build;
    std::string version_block, doctor_summary;
  };
  // Both builds must print these same closing lines, so only the runtime, version, package and
  // mode lines differ between the two expected summaries.
  const std::string doctor_tail =
      "- node/npm: not required by the Kiv skill runtime\n"
      "- pagecomponent publish: uploads an existing prebuilt UMD bundle and reports customPageReferences "
      "when "
      "readable\n";
  // The version suffix comes from the build: "-uiapi" gives 2.2.116-uiapi, while the compat
  // version stays 2.5.3. The mode " Auto " carries its own spaces on purpose: the summary must
  // show it unchanged, hence the two spaces after "mode:" and one before the newline.
  const Case cases[] = {
      {"shipped",
       {"vl-fernhollow-uiapi", "-uiapi", "uiapi", "uiapi"},
       "\nvellora-cli-kiv version: 2.2.116-uiapi\npackage: vl-fernhollow-uiapi\ncompat vellora-cli version: "
       "2.5.3\n\n",
       "vellora doctor\n- runtime: kiv binary\n- version: 2.2.116-uiapi\n- package: vl-fernhollow-uiapi\n"
       "- default execution mode: uiapi\n" +
           doctor_tail},
      {"universal",
       {"vl-fernhollow-universal", "-universal", " Auto ", ""},
       "\nvellora-cli-kiv version: 2.2.116-universal\npackage: vl-fernhollow-universal\n"
       "compat vellora-cli version: 2.5.3\n\n",
       "vellora doctor\n- runtime: kiv binary\n- version: 2.2.116-universal\n- package: "
       "vl-fernhollow-universal\n"
       "- default execution mode:  Auto \n" +
           doctor_tail},
  };
  for (const Case& c : cases) {
    // Declared inside the loop so that the build stays in force for every run of this case and
    // ends before the next case sets its own.
    cli::ScopedDistributionOverride build(c.build);
    // All these words must give the same block. " version " shows that this group is matched after
    // trimming; "get" is listed only in its bare form, because " get" is refused, as the next test
    // shows.
    for (const char* word : {"version", "-v", "--v", "-version", "--version", " version ", "get"}) {
      Output r = RunCli({word});
      EXPECT_EQ(r.status, 0) << c.name << " [" << word << "]";
      EXPECT_EQ(r.out, c.version_block) << c.name << " [" << word << "]";
      EXPECT_EQ(r.err, "") << c.name << " [" << word << "]";
    }
    // The extra word must not change the summary.
    Output r = RunCli({"doctor", "anything"});
    EXPECT_EQ(r.out, c.doctor_summary) << c.name;
  }
}

TEST(InformationCommands, WordsOutsideTheAliasGroupsAreComparedUntrimmed) {
  struct Case {
    std::string word, out, error;
  };
  // A refused word is quoted exactly as typed, so " docs" leaves two spaces after "command" and
  // "stats " leaves one at the end. "changelog" expects nothing here because its text goes to the
  // error stream, which this test captures but doesn't compare.
  const Case cases[] = {
      {"docs", "Use: vellora doc [list | <module> [introduction|devguide]]\n", ""},
      {" docs", "", "version: unsupported command  docs"},
      {"stats", "Command stats are not collected in the Kiv offline skill.\n", ""},
      {"stats ", "", "version: unsupported command stats "},
      {" get", "", "version: unsupported command  get"},
      {"Version", "", "version: unsupported command Version"},
      {"changelog", "", ""},
  };
  for (const Case& c : cases) {
    std::ostringstream out, err;
    std::string error;
    try {
      // Calling the handler directly lets the Error reach this test with its bare message, before
      // it is turned into an exit status and error output.
      version::Handle(cli::Invocation::From({c.word, "ignored"}, out, err, "/"));
    } catch (const Error& e) {
      error = e.what();
    }
    EXPECT_EQ(error, c.error) << "[" << c.word << "]";
    EXPECT_EQ(out.str(), c.out) << "[" << c.word << "]";
  }
}

TEST(InformationCommands, DomainsOptions) {
  const std::string usage = "usage: vellora domains [--category <name>] [--format json|table]";
  struct Case {
    std::string name;
    std::vector<std::string> words;
    std::string category, format, error;
  };
  // Option names and values are trimmed, but only the format value is lower-cased: " Table "
  // becomes "table", while "High-Code" keeps its capitals. The format is judged after all words
  // are read, so "xml" followed by a later "json" passes. An omitted category yields "", yet a
  // blank one is an error.
  const std::vector<Case> cases = {
      {"defaults", {}, "", "json", ""},
      {"table", {"--format", "table"}, "", "table", ""},
      {"value trimmed and lower-cased", {" --format ", " Table "}, "", "table", ""},
      {"last occurrence wins", {"--format", "Table", "--format", "json"}, "", "json", ""},
      {"invalid value tested after the walk", {"--format", "xml", "--format", "json"}, "", "json", ""},
      {"invalid value", {"--format", "xml"}, "", "", usage},
      {"category trimmed", {"--category", " metadata ", "--format", "table"}, "metadata", "table", ""},
      {"category kept as typed", {"--category", "High-Code"}, "High-Code", "json", ""},
      {"category without value", {"--category"}, "", "", usage},
      {"blank category", {"--category", "  "}, "", "", usage},
      {"format without value", {"--format"}, "", "", usage},
      {"joined option", {"--format=json"}, "", "", usage},
      {"option names exact", {"--Format", "json"}, "", "", usage},
      {"other word", {"extra"}, "", "", usage},
  };
  for (const Case& c : cases) {
    try {
      version::DomainListArgs args = version::ParseDomainListArgs(c.words);
      // Reached only when parsing succeeds, so a case that expects an error fails here. In the
      // catch below, an unexpected error fails against the empty string.
      EXPECT_EQ(c.error, "") << c.name;
      EXPECT_EQ(args.category, c.category) << c.name;
      EXPECT_EQ(args.format, c.format) << c.name;
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), c.error) << c.name;
    }
  }
}

TEST(InformationCommands, DomainDetailOptions) {
  const std::string usage = "usage: vellora domain <group-or-resource> [--format json|table]";
  struct Case {
    std::string name;
    std::vector<std::string> words;
    std::string format, error;
  };
  // Stricter than the domains options: either no words or exactly one option and its value.
  // Repeating --format is therefore an error here, although domains accepts it and takes the last
  // value.
  const std::vector<Case> cases = {
      {"none", {}, "json", ""},
      {"table in capitals", {"--format", "TABLE"}, "table", ""},
      {"padded", {" --format", "json "}, "json", ""},
      {"option alone", {"--format"}, "", usage},
      {"joined option", {"--format=json"}, "", usage},
      {"other value", {"--format", "yaml"}, "", usage},
      {"three words", {"--format", "json", "x"}, "", usage},
      {"repeated option", {"--format", "json", "--format", "json"}, "", usage},
      {"other option", {"--category", "json"}, "", usage},
  };
  for (const Case& c : cases) {
    try {
      EXPECT_EQ(version::ParseDomainDetailArgs(c.words), c.format) << c.name;
      EXPECT_EQ(c.error, "") << c.name;
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), c.error) << c.name;
    }
  }
  // A missing or blank name is the usage error, before any option is read.
  for (const std::vector<std::string>& words : {std::vector<std::string>{"domain", " "},
                                                std::vector<std::string>{"domain", "", "--format", "json"}}) {
    Output r = RunCli(words);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // The command-line run adds the newline to the message; the parser cases above compare it
    // without one.
    EXPECT_EQ(r.err, usage + "\n");
  }
}

TEST(Changelog, TwoBlocksOnStandardError) {
  Output r = RunCli({"changelog", "x"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  std::vector<std::string> lines = Lines(r.err);
  // Must stop the test on failure, since the fixed indexes below would otherwise read past the end
  // of the vector.
  ASSERT_EQ(lines.size(), 259u);
  EXPECT_EQ(lines[44], "");
  EXPECT_EQ(lines[45], "Vellora Kiv skill CLI");
  // Lines drops only the final newline, so text ending in "x\n\n" yields "x" and then "". The
  // closing blank line therefore counts as the 259th.
  EXPECT_EQ(lines[258], "");
  EXPECT_TRUE(r.err.ends_with("\n\n"));

  // One above the highest patch allowed below, so the first entry found always passes the ordering
  // check.
  int previous_version = 98;
  int requires_count = 0;
  int live_replay_count = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    // Skips the blank separator, the second block's title and the closing blank line. What remains
    // is entries 0 to 43 in the first block and 46 to 257 in the second.
    if (i == 44 || i == 45 || i == 258) continue;
    const std::string& entry = lines[i];
    EXPECT_TRUE(entry.starts_with("- ") && entry.size() > 10) << "line " << i << ": " << entry;
    EXPECT_EQ(entry.find('\t'), std::string::npos) << "line " << i;
    size_t at = entry.find("Requires MetadataService 1.1.");
    if (at != std::string::npos) {
      EXPECT_LT(i, 44u) << "line " << i << ": only recent entries name a version";
      // 29 is the length of the search text, so the number starts right after it; stoi stops at
      // the first non-digit. "1.1.85" gives 85. Changing the search text means changing this
      // offset too.
      int patch = std::stoi(entry.substr(at + 29));
      EXPECT_GE(patch, 70) << "line " << i;
      EXPECT_LE(patch, 97) << "line " << i;
      // Equal numbers may follow each other: 97, 97, 90 passes, but 90 followed by 91 fails.
      EXPECT_LE(patch, previous_version) << "line " << i << ": newer entries name higher versions";
      previous_version = patch;
      ++requires_count;
    }
    // Counts entries of the second block, each at most once however often the phrase occurs in it.
    if (i > 45 && entry.find("live replay") != std::string::npos) ++live_replay_count;
  }
  // Exact totals, so adding or removing a matching entry means updating them, along with the line
  // count and the fixed indexes above.
  EXPECT_EQ(requires_count, 12);
  EXPECT_EQ(live_replay_count, 105);
}

}  // namespace
}  // namespace vellora
