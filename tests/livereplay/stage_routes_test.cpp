// The stage table: every word of a row routes to that row's stage through both dispatchers, the
// usage texts are made of its words, and every command line any stage prints (run on a project
// whose evidence tree is laid out) names a stage row by a word, not only a verb.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/unicode.h"
#include "capture_fixture.h"
#include "livereplay/apply_modes.h"
#include "livereplay/contract/catalog.h"
#include "livereplay/contract/safe_writer.h"
#include "livereplay/contract/stages.h"
#include "metadataverbs/scan.h"
#include "parity_fixture.h"
#include "printed_commands.h"
#include "support/build_paths.h"
#include "version/text_assets.h"

namespace vellora::test {
namespace {

using livereplay::contract::kStages;
using livereplay::contract::Stage;
using livereplay::contract::StageRow;

std::vector<std::string> WordsOf(std::string_view list) {
  std::vector<std::string> out;
  std::istringstream in{std::string(list)};
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

TEST(LiveReplayStageTable, EveryWordRoutesToItsOwnRowOnly) {
  std::set<std::string> scan_seen;
  std::set<std::string> apply_seen;
  for (const StageRow& row : kStages) {
    for (const std::string& word : WordsOf(row.scan)) {
      EXPECT_TRUE(scan_seen.insert(word).second) << word << " is in two scan rows";
      EXPECT_EQ(metadataverbs::ScanRowWords(" " + base::ToUpper(word) + "\t"), row.scan) << word;
    }
    for (const std::string& word : WordsOf(row.apply)) {
      EXPECT_TRUE(apply_seen.insert(word).second) << word << " is in two apply rows";
      const livereplay::ApplyMode* mode = livereplay::FindApplyMode(word);
      ASSERT_NE(mode, nullptr) << word;
      EXPECT_EQ(mode->name, livereplay::contract::FirstWord(row.apply)) << word;
    }
  }
  EXPECT_EQ(metadataverbs::ScanRowWords("setup-svc-live-replay-workspace"), "");
  EXPECT_EQ(livereplay::FindApplyMode("setup-svc-live-replay-gaps"), nullptr);
}

TEST(LiveReplayStageTable, UsageTextsAreMadeOfTheRows) {
  // The scan usage keeps its bytes: the stage words are the table's main words in table order.
  EXPECT_EQ(
      metadataverbs::ScanUsage(),
      "vellora scan vador "
      "[summary|standard-catalog|project|field-map|highcode|online-highcode|setup-svc-live-replay-readiness|"
      "setup-svc-live-replay-environment|setup-svc-live-replay-packet|setup-svc-live-replay-coverage|"
      "setup-svc-live-replay-preflight|setup-svc-live-replay-evidence|setup-svc-live-replay-gaps|"
      "setup-svc-live-replay-capture-plan|setup-svc-live-replay-worklist|setup-svc-live-replay-source-"
      "checklist|"
      "setup-svc-live-replay-source-health|setup-svc-live-replay-source-validate|"
      "setup-svc-live-replay-source-execution-packet|setup-svc-live-replay-query-readback-capture-plan|"
      "setup-svc-live-replay-evidence-bundle|setup-svc-live-replay-promotion|"
      "setup-svc-live-replay-completion-audit|local|@compareRequest.json]");
  EXPECT_EQ(livereplay::contract::ApplyUsage(Stage::kSnapshotFromChanges),
            "vellora apply vador [projectPath] setup-svc-live-replay-snapshot-from-changes "
            "<@packet.json|packetJson> [--dry-run|--execute --approval "
            "FWHXNZY_TWOBS_YAN_LNXMUW_QQGRNIHS_UPEC_PESXMDK_YUIIWOXU]");
}

// The help text's stage lines (assets/version/usage_tail.txt) are fixed bytes, not built from the
// table: each stage word there is its row's main word, each phrase its row's phrase, the scan line
// lists its stages in table order, and the stages it names are the ones the text has always
// listed: every scan stage but the query-readback capture plan, and six apply stages.
TEST(LiveReplayStageTable, HelpTextSpellsStagesAsTheirRows) {
  const std::string_view tail = version::BuiltInText(version::kUsageTailAsset);
  const auto is_stage_word = [](std::string_view word) {
    return word.find("-replay-") != std::string_view::npos;
  };
  const auto row_of = [](std::string_view word, std::string_view StageRow::*verb) -> const StageRow* {
    for (const StageRow& row : kStages) {
      if (!(row.*verb).empty() && livereplay::contract::FirstWord(row.*verb) == word) return &row;
    }
    return nullptr;
  };

  // The main words the text names, in its order.
  std::vector<std::string_view> scanned;
  std::vector<std::string_view> applied;
  std::istringstream lines{std::string(tail)};
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> words = WordsOf(line);
    if (words.size() >= 5 && words[0] == "vellora" && words[2] == "vador" && words[3] == "[projectPath]") {
      if (words[1] == "scan" && words[4].starts_with('[')) {
        std::istringstream alternatives{words[4].substr(1, words[4].size() - 2)};
        for (std::string word; std::getline(alternatives, word, '|');) {
          if (!is_stage_word(word)) continue;
          const StageRow* row = row_of(word, &StageRow::scan);
          if (row == nullptr) {
            ADD_FAILURE() << word << " is no row's main scan word";
          } else {
            scanned.push_back(livereplay::contract::ScanWord(row->stage));
          }
        }
        continue;
      }
      if (words[1] == "apply" && is_stage_word(words[4])) {
        const StageRow* row = row_of(words[4], &StageRow::apply);
        if (row == nullptr) {
          ADD_FAILURE() << words[4] << " is no row's main apply word";
          continue;
        }
        applied.push_back(livereplay::contract::ApplyWord(row->stage));
        const size_t at = line.find("--approval ");
        if (at != std::string::npos) {
          std::string phrase = WordsOf(line.substr(at))[1];
          if (phrase.ends_with(']')) phrase.pop_back();
          EXPECT_EQ(phrase, row->phrase) << line;
        }
        continue;
      }
    }
    // No other line names a stage.
    for (char& c : line) {
      if (c == '|' || c == '[' || c == ']' || c == '<' || c == '>') c = ' ';
    }
    for (const std::string& word : WordsOf(line)) EXPECT_FALSE(is_stage_word(word)) << line;
  }

  std::vector<std::string_view> want_scanned;
  for (const StageRow& row : kStages) {
    if (!row.scan.empty() && row.stage != Stage::kQueryReadbackCapturePlan)
      want_scanned.push_back(livereplay::contract::FirstWord(row.scan));
  }
  EXPECT_EQ(scanned, want_scanned);
  std::vector<std::string_view> want_applied;
  for (const Stage stage : {Stage::kPacket, Stage::kWorkspace, Stage::kNormalizedDiff, Stage::kManifestSync,
                            Stage::kEvidenceBundle, Stage::kPromotion}) {
    want_applied.push_back(livereplay::contract::ApplyWord(stage));
  }
  EXPECT_EQ(applied, want_applied);
}

// A stage's words and approval phrase are spelt in its row only: no other source holds one (a
// phrase even inside a longer text), so a renamed word or phrase cannot leave a printed command,
// a usage text, a route or an approval check behind. With the route check below (every printed
// command names its row by the main word) a changed word changes every printed command. The one
// other place that spells them is the help text, assets/version/usage_tail.txt: its bytes are the
// tool's fixed output rather than built from the table, so it keeps its own spelling of the main
// words and phrases it lists, and HelpTextSpellsStagesAsTheirRows above holds each of them to its
// row, so a renamed word or phrase fails there.
TEST(LiveReplayStageTable, NoSourceSpellsAStageWordOutsideTheTable) {
  std::set<std::string> literals;
  for (const StageRow& row : kStages) {
    for (const std::string& word : WordsOf(row.scan)) literals.insert("\"" + word + "\"");
    for (const std::string& word : WordsOf(row.apply)) literals.insert("\"" + word + "\"");
    if (!row.phrase.empty()) literals.insert(std::string(row.phrase));
  }
  const std::filesystem::path src = std::filesystem::path(kSourceDirPath) / "src";
  const std::filesystem::path table = src / "livereplay" / "contract" / "stages.h";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file() || entry.path() == table) continue;
    const std::string ext = entry.path().extension().string();
    if (ext != ".cpp" && ext != ".h") continue;
    const std::string text = base::ReadFile(entry.path().string());
    for (const std::string& literal : literals) {
      EXPECT_EQ(text.find(literal), std::string::npos) << entry.path() << " spells " << literal;
    }
  }
}

TEST(LiveReplayPrintedCommands, SplitsAsBashDoes) {
  struct Case {
    std::string line;
    std::vector<std::vector<std::string>> steps;
  };
  const Case cases[] = {
      {"vellora scan vador . w", {{"vellora", "scan", "vador", ".", "w"}}},
      {"vellora scan vador 'my proj'\\''s' w > 'out dir/x.json'",
       {{"vellora", "scan", "vador", "my proj's", "w"}}},
      {"mkdir -p a/b && vellora apply vador . x \"q\\\"t\" | jq -r '.script' > s.sh && chmod +x s.sh",
       {{"mkdir", "-p", "a/b"}, {"vellora", "apply", "vador", ".", "x", "q\"t"}, {"chmod", "+x", "s.sh"}}},
      {"vellora apply vador . import <@complete-worklist.json> --dry-run",
       {{"vellora", "apply", "vador", ".", "import"}}},
      {livereplay::contract::MoveAsideLine("my dir/e.json", "/"),
       {{"test", "!", "-d", "my dir/e.json"}, {"mv", "my dir/e.json", "my dir/e.json.aside"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(CommandWordsOf(c.line), c.steps) << c.line;
}

// Routes are asked of the dispatchers' tables: any word of a scan row that is not a stage
// routes, a stage only by its main word, and a word of one verb's rows not by the other's.
TEST(LiveReplayPrintedCommands, RoutesAsTheDispatchersRoute) {
  struct Case {
    std::vector<std::string> words;
    std::string problem;
  };
  const Case cases[] = {
      {{"vellora", "scan", "vador", ".", "setup-svc-live-replay-gapz"},
       "no stage row holds setup-svc-live-replay-gapz"},
      {{"vellora", "apply", "vador", ".", "setup-svc-live-replay-gaps"},
       "no stage row holds setup-svc-live-replay-gaps"},
      {{"vellora", "scan", "vador", ".", "setup-svc-live-replay-workspace"},
       "no stage row holds setup-svc-live-replay-workspace"},
      {{"vellora", "scan", "vador", "setup-svc-live-replay-gaps"}, ""},
      {{"vellora", "apply", "vador", ".", "setup-svc-live-replay-workspace", "@p.json"}, ""},
      {{"vellora", "scan", "vador", ".", "setup-svc-live-replay-gap"},
       "setup-svc-live-replay-gap is not its row's main word"},
      {{"vellora", "apply", "vador", ".", "parity-live-replay-workspace"},
       "parity-live-replay-workspace is not its row's main word"},
      {{"vellora", "scan", "vador", ".", "summary"}, ""},
      {{"vellora", "scan", "vador", ".", "standard-catalog"}, ""},
      {{"vellora", "scan", "vador", ".", "catalog"}, ""},
      {{"vellora", "scan", "vador", ".", "standard-objects"}, ""},
      {{"vellora", "scan", "vador", ".", "field-api-map"}, ""},
      {{"vellora", "scan", "vador", ".", "project-local"}, ""},
      {{"vellora", "scan", "vador", ".", "remote-highcode"}, ""},
      {{"vellora", "scan", "vador", ".", "deployments"}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(RouteProblem(c.words), c.problem) << c.words.back();
}

class LiveReplayStageRoutes : public LiveReplayCaptureTest {
 protected:
  // The result of each stage run once (scan, and apply as a dry run with the saved packet), on the
  // project as it stands.
  // `ran`, when given, gets each stage that printed a JSON result; a run that printed none fails.
  std::vector<nlohmann::json> EveryStageResult(const std::string& p, std::set<Stage>* ran = nullptr) {
    std::vector<nlohmann::json> results;
    for (const StageRow& row : kStages) {
      std::vector<std::vector<std::string>> runs;
      if (!row.scan.empty())
        runs.push_back({"scan", "vador", p, std::string(livereplay::contract::FirstWord(row.scan))});
      if (!row.apply.empty()) {
        std::vector<std::string> words{"apply", "vador", p,
                                       std::string(livereplay::contract::FirstWord(row.apply))};
        if (!row.input.empty()) words.push_back("@packet.json");
        words.push_back("--dry-run");
        runs.push_back(words);
      }
      for (const auto& words : runs) {
        CliResult r = Run(words);
        nlohmann::json out = ParseResult(r.out);
        if (out.is_discarded()) {
          ADD_FAILURE() << "no JSON result: " << r;
          continue;
        }
        if (ran != nullptr) ran->insert(row.stage);
        results.push_back(std::move(out));
      }
    }
    return results;
  }
};

// The folders the saves ("> target") of each printed text in `value` write into that neither exist
// nor are made by a "mkdir -p" before them in the same text (a script's lines run in order), each
// with its line: bash would stop there with "No such file or directory".
void SaveFoldersMissing(const nlohmann::json& value, const std::string& cwd, std::set<std::string>& out) {
  if (value.is_object() || value.is_array()) {
    for (const auto& item : value) SaveFoldersMissing(item, cwd, out);
    return;
  }
  if (!value.is_string()) return;
  auto at = [&](const std::string& word) {
    std::filesystem::path path(word);
    return (path.is_absolute() ? path : std::filesystem::path(cwd) / path).lexically_normal();
  };
  std::set<std::filesystem::path> made;
  std::istringstream lines(value.get<std::string>());
  for (std::string line; std::getline(lines, line);) {
    if (line.find(" > ") == std::string::npos && !line.starts_with("mkdir ")) continue;
    std::vector<ShellWord> words;
    try {
      words = SplitShellWords(line);
    } catch (const std::exception&) {
      continue;  // prose, not a command
    }
    for (size_t i = 0; i < words.size(); ++i) {
      if (!words[i].op && words[i].text == "mkdir" && i + 2 < words.size() && words[i + 1].text == "-p") {
        for (size_t k = i + 2; k < words.size() && !words[k].op; ++k) made.insert(at(words[k].text));
      }
      if (words[i].op && words[i].text == ">" && i + 1 < words.size()) {
        const std::filesystem::path dir = at(words[i + 1].text).parent_path();
        if (!std::filesystem::is_directory(dir) && !made.contains(dir))
          out.insert(dir.string() + "\n" + line);
      }
    }
  }
}

// Every stage once on a project with its parity files, its evidence tree and its capture source
// templates laid out: each printed command line, split as bash splits it, names a stage row.
TEST_F(LiveReplayStageRoutes, EveryPrintedCommandRoutesToAStageRow) {
  RealDatasource();
  ParityFixture::Matching().WriteAll(project_);
  mds_.On("*", "*", FakeResponse::Json("{}"));
  // The project as an absolute path: the in-process run has no working folder of its own to
  // read a "." against before the stage starts.
  const std::string p = project_.path();
  const std::string packet = Run({"scan", "vador", p, "setup-svc-live-replay-packet"}).out;
  project_.Write("packet.json", packet);
  ASSERT_EQ(Run({"apply", "vador", p, "setup-svc-live-replay-workspace", "@packet.json", "--execute",
                 "--approval", std::string(livereplay::contract::ApprovalPhrase(Stage::kWorkspace))})
                .status,
            0);
  ASSERT_EQ(
      Run({"apply", "vador", p, "setup-svc-live-replay-capture-source-workspace", "--execute", "--approval",
           std::string(livereplay::contract::ApprovalPhrase(Stage::kCaptureSourceWorkspace))})
          .status,
      0);

  std::vector<std::string> printed;
  std::set<Stage> ran;
  for (const nlohmann::json& out : EveryStageResult(p, &ran)) CollectPrintedCommands(out, printed);
  EXPECT_EQ(ran.size(), std::size(kStages));
  EXPECT_FALSE(printed.empty());
  for (const std::string& line : printed) {
    for (const std::vector<std::string>& step : CommandWordsOf(line)) {
      // Other verbs (plan, capabilities) are routed by their own dispatchers, not by stage rows.
      if (step.size() < 2 || step[0] != "vellora" || (step[1] != "scan" && step[1] != "apply")) continue;
      EXPECT_EQ(RouteProblem(step), "") << line;
    }
  }
}

// Every save any stage prints makes the folder it saves into, once the evidence tree is laid out;
// on a fresh project (no evidence tree yet) so does every save the preflight prints, and its two
// capture-source saves run as printed.
TEST_F(LiveReplayStageRoutes, EveryPrintedSaveMakesItsFolder) {
  RealDatasource();
  ParityFixture::Matching().WriteAll(project_);
  mds_.On("*", "*", FakeResponse::Json("{}"));
  const std::string p = project_.path();
  project_.Write("packet.json", Run({"scan", "vador", p, "setup-svc-live-replay-packet"}).out);
  ASSERT_FALSE(std::filesystem::exists(project_.Path("outputs")));

  const nlohmann::json preflight =
      nlohmann::json::parse(Run({"scan", "vador", p, "setup-svc-live-replay-preflight"}).out);
  std::set<std::string> missing;
  SaveFoldersMissing(preflight, p, missing);
  for (const std::string& m : missing) ADD_FAILURE() << "fresh project: " << m;
  PrintedCommandRunner runner(p);
  for (const char* key : {"missingWorklistCommand", "missingSourceChecklistCommand"}) {
    const std::string line = preflight["captureSources"].value(key, "");
    ASSERT_NE(line, "") << key;
    const PrintedCommandRunner::Outcome o = runner.Run(line);
    EXPECT_TRUE(o.ok) << key << ": " << o.error;
    std::filesystem::remove_all(project_.Path("outputs"));
  }

  ASSERT_EQ(Run({"apply", "vador", p, "setup-svc-live-replay-workspace", "@packet.json", "--execute",
                 "--approval", std::string(livereplay::contract::ApprovalPhrase(Stage::kWorkspace))})
                .status,
            0);
  missing.clear();
  for (const nlohmann::json& result : EveryStageResult(p)) SaveFoldersMissing(result, p, missing);
  for (const std::string& m : missing) ADD_FAILURE() << "evidence tree laid out: " << m;
}

// A stage given its input as an @file prints the lines that run it again with that same file,
// quoted as every printed path is (a folder and a name with blanks), never a placeholder in its
// place (but a file one of its lines saves first); the apply capture's hydrate takes the same file.
TEST_F(LiveReplayStageRoutes, NextCommandsNameTheInputFileTheStageWasGiven) {
  RealDatasource();
  ParityFixture::Matching().WriteAll(project_);
  mds_.On("*", "*", FakeResponse::Json("{}"));
  const std::string p = project_.path();
  const std::string file = "saved input/the packet.json";
  project_.Write(file, Run({"scan", "vador", p, "setup-svc-live-replay-packet"}).out);
  ASSERT_EQ(Run({"apply", "vador", p, "setup-svc-live-replay-workspace", "@" + file, "--execute", "--approval",
                 std::string(livereplay::contract::ApprovalPhrase(Stage::kWorkspace))})
                .status,
            0);
  const std::string hydrate(livereplay::contract::ApplyWord(Stage::kSnapshotFromChanges));
  std::set<Stage> rerun;
  for (const StageRow& row : kStages) {
    if (row.apply.empty() || row.input.empty()) continue;
    const std::string mode(livereplay::contract::FirstWord(row.apply));
    const CliResult r = Run({"apply", "vador", p, mode, "@" + file, "--dry-run"});
    const nlohmann::json out = ParseResult(r.out);
    ASSERT_FALSE(out.is_discarded()) << r;
    std::vector<std::string> printed;
    CollectPrintedCommands(out, printed);
    std::set<std::string> saved;
    for (const std::string& line : printed) {
      const std::vector<ShellWord> words = SplitShellWords(line);
      for (size_t i = 0; i + 1 < words.size(); ++i) {
        if (words[i].op && words[i].text == ">") saved.insert("@" + words[i + 1].text);
      }
    }
    for (const std::string& line : printed) {
      for (const std::vector<std::string>& step : CommandWordsOf(line)) {
        if (step.size() < 6 || step[0] != "vellora" || step[1] != "apply") continue;
        const bool again = step[4] == mode || (row.stage == Stage::kApplyCapture && step[4] == hydrate);
        if (!again || saved.contains(step[5])) continue;
        rerun.insert(row.stage);
        EXPECT_EQ(step[5], "@" + file) << mode << " prints\n" << line;
      }
    }
  }
  for (Stage stage : {Stage::kEvidenceImport, Stage::kQueryScanCapture, Stage::kApplyCapture,
                      Stage::kSnapshotFromChanges})
    EXPECT_TRUE(rerun.contains(stage)) << livereplay::contract::ApplyWord(stage) << " printed no line that runs it again";
}

}  // namespace
}  // namespace vellora::test
