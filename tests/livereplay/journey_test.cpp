// The live replay walked as an operator walks it: from an empty project to "passed", each step a
// command a stage printed, run exactly as printed (split as bash splits it, run in-process, in the
// project), against a loopback MetadataService. The operator types only the first command of
// each stage they start from (readiness, preflight, and the environment and preflight audits at
// the end), runs the saved repair script with bash, and takes the captures the packets mark
// manualCaptureRequired (OperatorCapture). Every command any step prints must name its stage
// row by the row's main word. The first test always walks; its finished tree is kept beside the
// program for the other shards of the same run, and each later test starts from a copy of it. At "passed",
// every command line every stage's result prints is run as printed (RunEveryPrintedLine): a finished tree is
// where every stage prints all it can. On the finished tree: a changed snapshot row keeps the audit from
// "passed" until the diff runs clean again, a failed evidence file with a sound source comes back through the
// saved repair script and the post-repair commands, the tree passes wherever it is copied, renamed or cloned
// and however the project is typed, and another project's per-operation files copied over a new project's
// placeholders are refused by name, with the evidence tree identity they carry.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/crypto.h"
#include "base/process.h"
#include "journey_fixture.h"
#include "livereplay/contract/layout.h"
#include "livereplay/contract/stages.h"
#include "support/temp_dir.h"

namespace vellora::test {
namespace {

using livereplay::contract::ApplyWord;
using livereplay::contract::ScanWord;
using livereplay::contract::Stage;
using nlohmann::json;

constexpr const char* kManifest = "outputs/setup-svc-live-replay/manifest.json";

// The target of the first unquoted ">" of a printed line ("" when there is none).
std::string SaveTarget(const std::string& line) {
  std::vector<ShellWord> words = SplitShellWords(line);
  for (size_t i = 0; i + 1 < words.size(); ++i) {
    if (words[i].op && words[i].text == ">") return words[i + 1].text;
  }
  return "";
}

// True when a vellora step of `line` names the stage word `word`.
bool Names(const std::string& line, std::string_view word) {
  for (const auto& step : CommandWordsOf(line)) {
    for (const std::string& w : step) {
      if (w == word) return true;
    }
  }
  return false;
}

// The member at `pointer`, "" when it is missing or not a text.
std::string Text(const json& doc, const std::string& pointer) {
  const json::json_pointer at(pointer);
  return doc.contains(at) && doc.at(at).is_string() ? doc.at(at).get<std::string>() : "";
}

std::string ReadBytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A copy of the project under `dir` at `rel`.
std::string CopyTree(const std::string& from, const TempDir& dir, const std::string& rel) {
  std::filesystem::create_directories(dir.Path(rel));
  std::filesystem::copy(from, dir.Path(rel), std::filesystem::copy_options::recursive);
  return dir.Path(rel);
}

// Each printed command line of `value`, in the order printed, with the JSON pointer of the member
// that holds it.
void CollectPrintedMembers(const nlohmann::ordered_json& value, const std::string& at,
                           std::vector<std::pair<std::string, std::string>>& out) {
  if (value.is_object()) {
    for (const auto& [key, item] : value.items()) CollectPrintedMembers(item, at + "/" + key, out);
  } else if (value.is_array()) {
    for (size_t i = 0; i < value.size(); ++i)
      CollectPrintedMembers(value[i], at + "/" + std::to_string(i), out);
  } else if (value.is_string()) {
    std::vector<std::string> lines;
    CollectPrintedCommands(json(value.get<std::string>()), lines);
    for (std::string& line : lines) out.emplace_back(at, std::move(line));
  }
}

// `word` quoted for bash when it holds a blank.
std::string ShellQuoted(const std::string& word) {
  return word.find(' ') == std::string::npos ? word : "'" + word + "'";
}

// How the operator types the project: "." from inside it, or its folder's name (with a blank in
// it) from the folder above.
enum class ProjectTyping { kDotInside, kNameWithABlankFromItsParent };

// Every command line any stage prints on the project as it stands at `point` of the walk, each
// run as printed (from where the project was typed) in a copy of the project, which takes what
// the lines write in the order they are printed: the lines of each stage's scan, and of its apply
// as a dry run (an apply that needs an input gets the saved replay packet, then a worklist saved
// from inside the project, each as an @file typed from there, with a blank and a quote in its
// name). A line that fails names the point, the stage result and member that printed it, and
// why; so does a line of a run given an @file that still holds a file placeholder ("<@...>")
// instead of naming a file.
void RunEveryPrintedLine(const std::string& project, const std::string& point, ProjectTyping typing) {
  TempDir dir;
  const bool inside = typing == ProjectTyping::kDotInside;
  const std::string folder = inside ? "proj" : "p x";
  const std::string copy = CopyTree(project, dir, folder);
  PrintedCommandRunner runner(inside ? copy : dir.path());
  const std::string prefix = inside ? "" : folder + "/";
  const std::string typed = inside ? "." : ShellQuoted(folder);
  const std::string manifest = prefix + kManifest;
  const std::string packet = prefix + std::string(livereplay::contract::kSavedPacketFile);
  if (!std::filesystem::exists(runner.Path(packet))) {
    ASSERT_TRUE(runner
                    .Run("vellora scan vador " + typed + " " + std::string(ScanWord(Stage::kPacket)) + " > " +
                         ShellQuoted(packet))
                    .ok);
  }
  // A worklist saved from inside the project, "." in its commands, whatever the typing now.
  const std::string worklist = prefix + "my work'list.json";
  ASSERT_TRUE(PrintedCommandRunner(copy)
                  .Run("vellora scan vador . " + std::string(ScanWord(Stage::kWorklist)) + " " + kManifest +
                       " --source-status present > 'my work'\\''list.json'")
                  .ok);
  auto as_file = [](const std::string& path) {
    std::string quoted = "'";
    for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return "@" + quoted + "'";
  };
  struct Printed {
    std::string result;  // the stage run that printed it
    std::string member;
    std::string line;
    bool given_file = false;  // the stage run was given an @file
  };
  std::vector<Printed> printed;
  for (const livereplay::contract::StageRow& row : livereplay::contract::kStages) {
    // Every stage row gives a result on the tree; an apply that reads an input gives one for one
    // input at least (the packet stage refuses a worklist), so a regression that stops every
    // stage cannot leave the walk with nothing to run and call that a pass.
    int results = 0;
    std::vector<std::string> runs;
    if (!row.scan.empty())
      runs.push_back("scan vador " + typed + " " + std::string(livereplay::contract::FirstWord(row.scan)));
    if (!row.apply.empty()) {
      const std::string head =
          "apply vador " + typed + " " + std::string(livereplay::contract::FirstWord(row.apply));
      if (row.input.empty()) runs.push_back(head + " --dry-run");
      for (const std::string& input : {packet, worklist}) {
        if (!row.input.empty()) runs.push_back(head + " " + as_file(input) + " --dry-run");
      }
    }
    for (const std::string& words : runs) {
      const std::string result = "vellora " + words;
      const PrintedCommandRunner::Outcome o = runner.Run(result);
      // A stage that stops with an error (no manifest yet, say) prints no result and no command.
      const nlohmann::ordered_json out = nlohmann::ordered_json::parse(o.out, nullptr, false);
      // Every run gives a result but the one given an input of another kind (the packet stage
      // refuses a worklist); typed from the parent, an input saved inside the project as "." may
      // be refused as another project's, so there only the runs without an input must.
      const bool needs_result =
          (inside || words.starts_with("scan") || row.input.empty()) &&
          !(row.stage == Stage::kPacket && words.find(as_file(worklist)) != std::string::npos);
      EXPECT_TRUE(!out.is_discarded() || !needs_result)
          << point << ": " << result << " gives no result: " << o.error;
      if (out.is_discarded()) continue;
      ++results;
      // The packet saved in the project (from inside it) is the project's however it is typed now.
      if (row.stage == Stage::kPacket && words.starts_with("apply") &&
          words.find(as_file(packet)) != std::string::npos) {
        EXPECT_EQ(out.value("status", ""), "dry_run_ready")
            << point << ": " << result << "\n"
            << out.value("blockingIssues", nlohmann::ordered_json()).dump();
      }
      std::vector<std::pair<std::string, std::string>> lines;
      CollectPrintedMembers(out, "", lines);
      for (auto& [member, line] : lines)
        printed.push_back({result, member, std::move(line), result.find(" @") != std::string::npos});
    }
    EXPECT_GT(results, 0) << point << ": no run of "
                          << livereplay::contract::FirstWord(row.scan.empty() ? row.apply : row.scan)
                          << " gives a result";
  }
  // A template whose request or file the operator writes ('<planRequest.spec>',
  // <@complete-worklist.json>) is not a line to run as printed.
  auto is_template = [](const std::string& line) {
    for (size_t at = line.find('<'); at != std::string::npos; at = line.find('<', at + 1)) {
      const size_t close = line.find('>', at);
      if (at + 1 < line.size() && line[at + 1] != ' ' && close != std::string::npos &&
          line.find(' ', at) > close)
        return true;
    }
    return false;
  };
  std::set<std::string> ran;
  std::set<std::string> shapes;
  std::vector<const Printed*> later;
  std::map<std::string, const Printed*> savers;  // a saved file -> the line that saves it
  auto run = [&](const Printed& p) {
    if (!ran.insert(p.line).second) return;
    const PrintedCommandRunner::Outcome o = runner.Run(p.line);
    EXPECT_TRUE(o.ok) << point << ": the result of " << p.result << " prints at " << p.member << "\n"
                      << p.line << "\nwhich fails as printed: " << o.error;
  };
  // Whether every file the line reads is there, its savers run first: the manifest, which the
  // printed commands lay out, and each "@file" some printed line saves.
  auto ready = [&](const Printed& p) {
    if (p.line.find(kManifest) != std::string::npos && !std::filesystem::exists(runner.Path(manifest)))
      return false;
    for (const std::vector<std::string>& step : CommandWordsOf(p.line)) {
      for (const std::string& word : step) {
        if (!word.starts_with("@") || std::filesystem::exists(runner.Path(word.substr(1)))) continue;
        auto saver = savers.find(word.substr(1));
        if (saver != savers.end()) run(*saver->second);
        if (!std::filesystem::exists(runner.Path(word.substr(1)))) return false;
      }
    }
    return true;
  };
  for (const Printed& p : printed) {
    // The batches and pages of one list print the same stage with other files and numbers: the
    // first of each list stands for the rest (a line is told by its member, the list index left
    // out, and each step's first five words), so the walk stays short on a catalog of many
    // operations and sections.
    std::string shape = p.result + " ";
    for (size_t i = 0; i < p.member.size(); ++i) {
      const bool index =
          p.member[i] >= '0' && p.member[i] <= '9' && p.member.find('/', i) != std::string::npos;
      shape += index ? '#' : p.member[i];
    }
    for (const std::vector<std::string>& step : CommandWordsOf(p.line)) {
      for (size_t i = 0; i < step.size() && i < 5; ++i) shape += " " + step[i];
      shape += " &&";
    }
    if (is_template(p.line)) {
      EXPECT_FALSE(p.given_file && p.line.find("<@") != std::string::npos)
          << point << ": the result of " << p.result << ", given an @file, prints at " << p.member << "\n"
          << p.line << "\nwith a file placeholder where it should name a file";
      continue;
    }
    if (const std::string target = SaveTarget(p.line); !target.empty()) savers.emplace(target, &p);
    if (!shapes.insert(shape).second) continue;
    // A line printed for a later step (reading the manifest before the workspace is laid out, or
    // a batch printed before its save) waits until the other lines have run.
    if (!ready(p)) {
      later.push_back(&p);
      continue;
    }
    run(p);
  }
  for (const Printed* p : later) {
    ready(*p);
    run(*p);
  }
  // A floor from the stage table: the finished tree prints far more lines than it has stage rows,
  // so a walk that ran fewer ran next to nothing.
  EXPECT_GE(ran.size(), std::size(livereplay::contract::kStages))
      << point << ": " << printed.size() << " lines printed, " << ran.size() << " run";
}

class LiveReplayJourney : public LiveReplayJourneyTest {
 protected:
  // Runs a printed line in `runner`'s folder; the line must run as printed, and every command line
  // its result prints must name a stage row by its main word.
  json RunPrinted(const std::string& line, PrintedCommandRunner& runner) {
    CheckRoutes(line);
    PrintedCommandRunner::Outcome o = runner.Run(line);
    EXPECT_TRUE(o.ok) << line << "\n" << o.error;
    json out = ParseResult(o.out);
    if (out.is_discarded()) return json();
    modes_.insert(out.value("mode", ""));
    // The first result of each stage and status is searched (the route test covers every stage
    // on its own): later results of the same kind print the same commands.
    if (searched_.insert(out.value("mode", "") + "|" + out.value("status", "")).second) {
      std::vector<std::string> printed;
      CollectPrintedCommands(out, printed);
      for (const std::string& p : printed) CheckRoutes(p);
    }
    return out;
  }
  json RunPrinted(const std::string& line) { return RunPrinted(line, runner_); }

  // RunPrinted, once per distinct line of the journey (several saved packets print the same
  // batch commands); null for a line already run or an empty one.
  json Once(const std::string& line) {
    if (line.empty() || !ran_.insert(line).second) return json();
    return RunPrinted(line);
  }

  // A command the operator types, as a stage would print it.
  static std::string Typed(Stage stage) { return "vellora scan vador . " + std::string(ScanWord(stage)); }

  void CheckRoutes(const std::string& line) {
    if (!routed_.insert(line).second) return;
    for (const auto& step : CommandWordsOf(line)) {
      if (step.size() >= 2 && step[0] == "vellora" && (step[1] == "scan" || step[1] == "apply")) {
        EXPECT_EQ(RouteProblem(step), "") << line;
      }
    }
  }

  // The saved repair script run as bash runs it: checked by bash itself, then line by line.
  void RunRepairScript(const std::string& script, PrintedCommandRunner& runner) {
    base::ProcessOptions check;
    check.argv = {"bash", "-n", runner.Path(script)};
    check.timeout = std::chrono::seconds(30);
    base::ProcessResult checked = base::RunProcess(check);
    EXPECT_TRUE(checked.Success()) << script << "\n" << checked.StatusText() << checked.err;
    PrintedCommandRunner::Outcome o = runner.Run("bash " + script);
    EXPECT_TRUE(o.ok) << o.error;
  }

  // Runs the next commands `printed` (an audit's result) names, in order, but the pages of the
  // missing-section queues, which are reports that change nothing. Gives what the audit
  // `audit_line` printed when it was the last of them to run (the tree as it now stands), else null.
  json RunNextCommands(const json& printed, const std::string& audit_line, PrintedCommandRunner& runner) {
    json again;
    for (const json& line : printed.value("nextCommands", json::array())) {
      if (Names(line.get<std::string>(), ScanWord(Stage::kGaps))) continue;
      json out = RunPrinted(line.get<std::string>(), runner);
      again = line.get<std::string>() == audit_line ? std::move(out) : json();
    }
    return again;
  }

  // The audit `audit` run, then its printed next commands in order, until it says "passed" or
  // `audits` audits have run; the last audit. `first`, when given, is what that audit printed on
  // the tree as it stands, and counts as the first audit; so does the audit itself when it is the
  // last of the next commands.
  json FollowAudit(const std::string& audit, int audits, PrintedCommandRunner& runner, json first = json()) {
    json result = std::move(first);
    for (int round = 0; round < audits; ++round) {
      if (result.is_null()) result = RunPrinted(audit, runner);
      if (result.value("status", "") == "passed" || round + 1 == audits) break;
      result = RunNextCommands(result, audit, runner);
    }
    return result;
  }

  // One round of an operator who runs only what the audit prints: the audit; its repair plan's
  // saved script and post-repair commands, when it has a plan; then its next commands. Returns
  // the audit. `captures`: the operator also takes the captures the saved packets ask for (their
  // operator batches captured, then imported, after the script) and follows a plain instruction a
  // post-repair result gives in words (FollowPlainInstruction).
  json RepairRound(const std::string& audit_line, PrintedCommandRunner& runner, bool captures = false) {
    json audit = RunPrinted(audit_line, runner);
    if (audit.value("status", "") == "passed") return audit;
    const json plan =
        audit.contains("operatorPacket") ? audit["operatorPacket"].value("repairPlan", json()) : json();
    if (const std::string save = Text(plan, "/saveNextRepairScriptCommand"); !save.empty()) {
      RunPrinted(save, runner);
      RunRepairScript(SaveTarget(save), runner);
      if (captures) CaptureAndImport(SavedBatches(SaveTarget(save), runner), false);
    }
    if (plan.is_object()) {
      for (const json& line : plan.value("postRepairCommands", json::array())) {
        const json result = RunPrinted(line.get<std::string>(), runner);
        if (captures) FollowPlainInstruction(result, runner);
      }
    }
    RunNextCommands(audit, audit_line, runner);
    return audit;
  }

  // RepairRound until the audit passes or `rounds` rounds have run; the last audit's status.
  std::string RepairRounds(const std::string& audit_line, int rounds, PrintedCommandRunner& runner) {
    for (int round = 0; round < rounds; ++round) {
      json audit = RepairRound(audit_line, runner);
      if (audit.value("status", "") == "passed") return "passed";
    }
    return RunPrinted(audit_line, runner).value("status", "");
  }

  // What a round of the road may change, as one text: every file of the project by its path and
  // digest, but the files a round saves only to read them (the planning files at the tree's root,
  // beside its manifest and bundle) and the apply capture's run folders (a capture run again
  // adds one whatever it finds).
  std::string TreeState() const {
    const std::filesystem::path root(project_.path());
    const std::filesystem::path tree = root / livereplay::contract::kRoot;
    std::map<std::string, std::string> files;
    for (auto it = std::filesystem::recursive_directory_iterator(root); it != decltype(it)(); ++it) {
      const std::filesystem::path& path = it->path();
      if (it->is_directory() && path.filename() == "apply-results") {
        it.disable_recursion_pending();
        continue;
      }
      if (!it->is_regular_file()) continue;
      if (path.parent_path() == tree && path.filename() != "manifest.json" &&
          path.filename() != "evidence-bundle.json")
        continue;
      files[path.lexically_relative(root).string()] = base::Sha256Hex(ReadBytes(path.string()));
    }
    std::string out;
    for (const auto& [path, digest] : files) out += path + " " + digest + "\n";
    return out;
  }

  // The line a printed refusal gives the operator for a source that is not this tree's ("move it
  // aside and lay its template out again with `<line>`"), run as printed. Returns whether there
  // was one.
  bool FollowPlainInstruction(const json& result, PrintedCommandRunner& runner) {
    constexpr std::string_view kAside = "; move it aside and lay its template out again with `";
    bool followed = false;
    for (const json& issue : result.value("blockingIssues", json::array())) {
      const std::string text = issue.is_string() ? issue.get<std::string>() : "";
      const size_t at = text.find(kAside);
      if (at == std::string::npos) continue;
      const size_t start = at + kAside.size();
      const std::string line = text.substr(start, text.find('`', start) - start);
      EXPECT_EQ(RunPrinted(line, runner).value("status", ""), "applied") << line;
      followed = true;
    }
    return followed;
  }

  // The road from the tree as it stands, by printed lines alone (RepairRound, the operator taking
  // the captures): rounds until the audit passes,
  // each of which must change the tree (a round that changes nothing would repeat itself for
  // ever), `rounds` at most.
  void WalkTheRoad(const std::string& audit_line, int rounds) {
    for (int round = 1; round <= rounds; ++round) {
      const std::string before = TreeState();
      ran_.clear();  // a line run in an earlier round may have more to do now
      const json audit = RepairRound(audit_line, runner_, true);
      if (audit.value("status", "") == "passed" || HasFailure()) return;
      if (TreeState() == before) {
        ADD_FAILURE() << "round " << round << " changed nothing; the audit said " << audit.value("status", "")
                      << " " << audit.value("blockingIssues", json()).dump().substr(0, 1500)
                      << "\nits plan: " << audit["operatorPacket"]["repairPlan"].dump().substr(0, 1500);
        return;
      }
    }
    const json audit = RunPrinted(audit_line);
    EXPECT_EQ(audit.value("status", ""), "passed")
        << "after " << rounds << " rounds: " << audit.value("blockingIssues", json()).dump().substr(0, 1500);
  }

  // The operator batches of every packet a saved repair script saves, in order.
  std::vector<json> SavedBatches(const std::string& script, PrintedCommandRunner& runner) {
    std::vector<json> batches;
    std::ifstream lines(runner.Path(script));
    for (std::string line; std::getline(lines, line);) {
      const std::string target = SaveTarget(line);
      if (target.empty() || !std::filesystem::exists(runner.Path(target))) continue;
      for (const json& batch :
           ParseResult(ReadBytes(runner.Path(target))).value("operatorBatches", json::array()))
        batches.push_back(batch);
    }
    return batches;
  }

  // Each batch saved and captured (the apply capture's results hydrated into snapshots); the
  // batches without a capture stage captured by the operator; then every complete batch saved and
  // imported. `fresh`: every capture and import must apply (the first captures of a tree). Returns
  // how many batches the operator captured.
  size_t CaptureAndImport(const std::vector<json>& batches, bool fresh) {
    std::set<std::string> operator_batches;
    for (const json& batch : batches) {
      Once(Text(batch, "/saveBatchCommand"));
      Once(Text(batch, "/dryRunCaptureCommand"));
      json captured = Once(Text(batch, "/executeCaptureCommand"));
      if (fresh && !captured.is_null()) {
        EXPECT_EQ(captured.value("status", ""), "applied") << batch.dump().substr(0, 300);
      }
      if (const std::string hydrate = Text(captured, "/nextCommands/hydrateSnapshots"); !hydrate.empty()) {
        const json hydrated = Once(hydrate);
        if (fresh) {
          EXPECT_EQ(hydrated.value("status", ""), "applied");
        }
      }
      if (batch.value("manualCaptureRequired", false))
        operator_batches.insert(Text(batch, "/suggestedBatchPath"));
    }
    for (const std::string& batch : operator_batches) EXPECT_GT(OperatorCapture(batch), 0) << batch;
    for (const json& batch : batches) {
      Once(Text(batch, "/saveImportBatchCommand"));
      Once(Text(batch, "/dryRunImportCommand"));
      json imported = Once(Text(batch, "/approvedImportCommand"));
      if (fresh && !imported.is_null()) {
        EXPECT_EQ(imported.value("status", ""), "applied") << imported.dump().substr(0, 400);
      }
    }
    return operator_batches.size();
  }

  // From the empty project to "passed"; the printed audit command.
  std::string WalkToPassed() {
    json readiness = RunPrinted(Typed(Stage::kReadiness));
    EXPECT_EQ(RunPrinted(Text(readiness, "/commands/approvedReplay")).value("status", ""), "dry_run_ready");

    // The preflight saves and checks the packet, lays out the evidence tree and ends with the audit.
    json preflight = RunPrinted(Typed(Stage::kPreflight));
    json audit;
    for (const json& line : preflight.value("nextCommands", json::array()))
      audit = RunPrinted(line.get<std::string>());
    EXPECT_TRUE(project_.Exists(kManifest));
    std::string audit_line;
    std::string sources_line;
    for (const json& line : audit.value("nextCommands", json::array())) {
      const std::string text = line.get<std::string>();
      if (audit_line.empty() && Names(text, ScanWord(Stage::kCompletionAudit))) audit_line = text;
      if (Names(text, ApplyWord(Stage::kCaptureSourceWorkspace)) &&
          text.find("--execute") != std::string::npos)
        sources_line = text;
    }
    EXPECT_EQ(RunPrinted(sources_line).value("status", ""), "applied") << sources_line;

    // The audit's repair plan saves a source execution packet per missing section; their operator
    // batches carry the capture stages, then the imports of the complete batches.
    audit = RunPrinted(audit_line);
    const std::string save_script = Text(audit, "/operatorPacket/repairPlan/saveNextRepairScriptCommand");
    RunPrinted(save_script);
    const std::string script = SaveTarget(save_script);
    RunRepairScript(script, runner_);
    const std::vector<json> batches = SavedBatches(script, runner_);
    EXPECT_GE(batches.size(), 5u);
    EXPECT_EQ(CaptureAndImport(batches, true), 2u) << "setup-svc and cleanup captured by the operator";

    // The audit's next commands (normalized diff, manifest sync, bundle, promotion) to "passed".
    EXPECT_EQ(FollowAudit(audit_line, 4, runner_).value("status", ""), "passed");
    return audit_line;
  }

  // This test's project holds the finished tree, and the printed audit command is returned: the
  // first test of the program that needs it walks it here, unless another process of the same
  // program kept one (SharedTreeFolder); later tests copy it in, their own MetadataService named in
  // its configuration. Fails the test when the walk did not reach "passed".
  std::string StartFromFinishedTree(bool walk_here = false) {
    bool walked_here = false;
    if (!finished_ || walk_here) {
      finished_ = std::make_unique<Finished>();
      const std::filesystem::path shared = SharedTreeFolder();
      if (!walk_here && std::filesystem::exists(shared / "audit-line")) {
        CopyTree((shared / "proj").string(), finished_->dir, "proj");
        finished_->audit_line = ReadBytes((shared / "audit-line").string());
        finished_->passed = true;
      } else {
        finished_->audit_line = WalkToPassed();
        finished_->passed = !HasFailure();
        CopyTree(project_.path(), finished_->dir, "proj");
        walked_here = true;
        if (finished_->passed) KeepForOtherProcesses(shared);
      }
    }
    if (!walked_here) {
      std::filesystem::copy(
          finished_->dir.Path("proj"), project_.path(),
          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
      WriteJourneyConfig();
    }
    EXPECT_TRUE(finished_->passed) << "the journey did not reach passed";
    return finished_->audit_line;
  }

  // Where a finished tree is kept for the other processes of this run (the ctest shards that run
  // the journey's later tests copy it rather than walk again): beside the program, named after the
  // program file's identity, so that a rebuilt program never takes a tree an older one walked, and
  // after the run (the process that started this one, and when it started), so that a later run
  // walks again and its times are those of a walk.
  static std::filesystem::path SharedTreeFolder() {
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe");
    struct stat st {};
    if (::stat(program.c_str(), &st) != 0) return {};
    const pid_t parent = ::getppid();
    // The parent's start time: field 22 of its stat line, counted after the ")" that ends its name.
    std::string started;
    {
      std::ifstream stat_file("/proc/" + std::to_string(parent) + "/stat");
      const std::string line((std::istreambuf_iterator<char>(stat_file)), std::istreambuf_iterator<char>());
      std::istringstream fields(line.substr(line.rfind(')') + 1));
      for (int field = 3; field <= 22 && fields >> started; ++field) {
      }
    }
    return program.parent_path() / "journey-tree" /
           (std::to_string(st.st_ino) + "-" + std::to_string(st.st_size) + "-" +
            std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + "-run-" +
            std::to_string(parent) + "." + started);
  }

  // Keeps this test's finished tree at `shared` for other processes, whole or not at all (built
  // beside it and renamed into place), and takes away what older programs kept.
  void KeepForOtherProcesses(const std::filesystem::path& shared) const {
    if (shared.empty()) return;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(shared.parent_path(), ec)) {
      if (entry.path() != shared) std::filesystem::remove_all(entry.path(), ec);
    }
    const std::filesystem::path building = shared.string() + ".tmp-" + std::to_string(::getpid());
    std::filesystem::create_directories(building / "proj", ec);
    std::filesystem::copy(project_.path(), building / "proj", std::filesystem::copy_options::recursive, ec);
    std::ofstream line(building / "audit-line");
    line << finished_->audit_line;
    line.close();
    // Only a whole copy is kept: another process takes whatever stands at `shared`.
    if (ec || !line || std::rename(building.c_str(), shared.c_str()) != 0)
      std::filesystem::remove_all(building, ec);
  }

  static void TearDownTestSuite() { finished_.reset(); }

  struct Finished {
    TempDir dir;
    std::string audit_line;
    bool passed = false;
  };
  static std::unique_ptr<Finished> finished_;

  std::set<std::string> ran_;
  std::set<std::string> routed_;
  std::set<std::string> searched_;
  std::set<std::string> modes_;  // of every result a printed line gave in this test
};

std::unique_ptr<LiveReplayJourney::Finished> LiveReplayJourney::finished_;

// git run in `dir` with a fixed author; the test stops when it fails.
void Git(const std::string& dir, std::vector<std::string> args) {
  base::ProcessOptions run;
  run.argv = {"git", "-c", "user.name=Journey", "-c", "user.email=journey@example.com", "-C", dir};
  run.argv.insert(run.argv.end(), args.begin(), args.end());
  run.timeout = std::chrono::seconds(120);
  base::ProcessResult r = base::RunProcess(run);
  ASSERT_TRUE(r.Success()) << args.front() << ": " << r.StatusText() << r.err;
}

// One row of a snapshot rewritten; returns the row as it was.
json SetFirstRowName(const std::string& file, const json& name) {
  json doc = json::parse(std::ifstream(file));
  json& tables = doc.at("tableSnapshots");
  json& row = tables.begin()->at("rows").at(0);
  json before = row;
  row["name"] = name;
  std::ofstream(file, std::ios::trunc) << doc.dump(2);
  return before;
}

// Walks from an empty project whatever an earlier run kept, so that it never passes on a tree it
// did not walk; the later tests of the run take the tree it keeps.
TEST_F(LiveReplayJourney, PrintedCommandsCarryAnEmptyProjectToPassed) {
  ASSERT_FALSE(project_.Exists("outputs"));
  const std::string audit_line = StartFromFinishedTree(/*walk_here=*/true);
  ASSERT_FALSE(HasFailure());
  // A walk, not a copy of a walked tree: it met each stage that writes the tree on the way.
  for (Stage stage :
       {Stage::kWorkspace, Stage::kCaptureSourceWorkspace, Stage::kApplyCapture, Stage::kSnapshotFromChanges,
        Stage::kQueryScanCapture, Stage::kQueryReadbackCapture, Stage::kEvidenceImport,
        Stage::kNormalizedDiff, Stage::kManifestSync, Stage::kEvidenceBundle})
    EXPECT_TRUE(modes_.contains(std::string(ApplyWord(stage)))) << ApplyWord(stage) << " never ran";
  EXPECT_EQ(RunPrinted(Typed(Stage::kEnvironment)).value("status", ""), "passed");
  json preflight_end = RunPrinted(Typed(Stage::kPreflight));
  EXPECT_EQ(preflight_end.value("status", ""), "passed")
      << preflight_end.value("blockingIssues", json()).dump();
  // Rerunning the audit changes nothing: the tree stays passed.
  EXPECT_EQ(RunPrinted(audit_line).value("status", ""), "passed");
}

TEST_F(LiveReplayJourney, EveryPrintedLineRunsAsPrintedOnTheFinishedTree) {
  StartFromFinishedTree();
  ASSERT_FALSE(HasFailure());
  RunEveryPrintedLine(project_.path(), "passed", ProjectTyping::kDotInside);
}

TEST_F(LiveReplayJourney, EveryPrintedLineRunsAsPrintedFromTheParentOfAFolderWithABlank) {
  StartFromFinishedTree();
  ASSERT_FALSE(HasFailure());
  RunEveryPrintedLine(project_.path(), "passed", ProjectTyping::kNameWithABlankFromItsParent);
}

TEST_F(LiveReplayJourney, AChangedSnapshotRowKeepsTheAuditFromPassedUntilItsImportRestoresIt) {
  const std::string audit_line = StartFromFinishedTree();
  ASSERT_FALSE(HasFailure());
  const std::string snapshot = project_.Path("outputs/setup-svc-live-replay/roles/create/setup-svc.json");
  const json row = SetFirstRowName(snapshot, "changed-after-the-diff");
  json audit = RunPrinted(audit_line);
  EXPECT_NE(audit.value("status", ""), "passed");
  EXPECT_NE(audit.dump().find(
                "normalizedDiffStale:outputs/setup-svc-live-replay/roles/create/normalized-diff.json"),
            std::string::npos);
  // The snapshot no longer holds what its import wrote: the remedy imports its source again,
  // which puts the row back, and the diff, run again, passes; never passed while the change stays.
  EXPECT_EQ(FollowAudit(audit_line, 4, runner_, audit).value("status", ""), "passed");
  const json restored = json::parse(std::ifstream(snapshot));
  EXPECT_EQ(restored["tableSnapshots"].begin()->at("rows").at(0), row);
}

TEST_F(LiveReplayJourney, RowsDroppedFromASnapshotWhoseNewDigestIsWrittenIntoItsDiffAreStaleUntilRestored) {
  const std::string audit_line = StartFromFinishedTree();
  ASSERT_FALSE(HasFailure());
  const std::string folder = project_.Path("outputs/setup-svc-live-replay/roles/create/");
  const std::string original = ReadBytes(folder + "metadata-service.json");
  json snapshot = json::parse(original);
  for (auto& [name, table] : snapshot.at("tableSnapshots").items()) {
    if (table.contains("rows")) table["rows"] = json::array();
  }
  const std::string edited = snapshot.dump(2);
  std::ofstream(folder + "metadata-service.json", std::ios::trunc) << edited;
  json diff = json::parse(std::ifstream(folder + "normalized-diff.json"));
  diff["snapshotDigests"]["metadata-service"] = "sha256:" + base::Sha256Hex(edited);
  std::ofstream(folder + "normalized-diff.json", std::ios::trunc) << diff.dump(2);

  json audit = RunPrinted(audit_line);
  EXPECT_NE(audit.value("status", ""), "passed");
  EXPECT_NE(audit.dump().find(
                "normalizedDiffStale:outputs/setup-svc-live-replay/roles/create/normalized-diff.json"),
            std::string::npos);
  // The printed road imports the snapshot's source again, which puts the rows back, and runs the
  // diff again, clean.
  EXPECT_EQ(FollowAudit(audit_line, 4, runner_, audit).value("status", ""), "passed");
  EXPECT_EQ(json::parse(ReadBytes(folder + "metadata-service.json")), json::parse(original));
}

TEST_F(LiveReplayJourney, AWrongSetupSvcCaptureImportedThenFixedAtItsSourceComesBackToPassed) {
  const std::string audit_line = StartFromFinishedTree();
  ASSERT_FALSE(HasFailure());
  const std::string rel = "outputs/setup-svc-live-replay/roles/update/setup-svc.json";
  const std::string source = project_.Path("captures/" + rel);
  const std::string target = project_.Path(rel);
  const std::string captured = ReadBytes(source);
  // The wrong capture, imported and diffed: the diff is dirty and the audit blocked.
  SetFirstRowName(source, "a-row-the-tenant-never-held");
  std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing);
  json diffed = RunPrinted("vellora apply vador . " + std::string(ApplyWord(Stage::kNormalizedDiff)) + " " +
                           kManifest + " --execute --approval " +
                           std::string(livereplay::contract::ApprovalPhrase(Stage::kNormalizedDiff)));
  EXPECT_EQ(diffed.value("status", ""), "diffs_failed") << diffed.dump().substr(0, 600);
  EXPECT_NE(RunPrinted(audit_line).value("status", ""), "passed");
  // The operator captures the source again, correctly; printed commands alone lead back. The
  // repair plan heads with the import of that source, never with a diff's capture source.
  std::ofstream(source, std::ios::trunc) << captured;
  const std::string primary = Text(RunPrinted(audit_line), "/operatorPacket/repairPlan/primaryCommand");
  EXPECT_TRUE(Names(primary, ApplyWord(Stage::kEvidenceImport))) << primary;
  EXPECT_EQ(RepairRounds(audit_line, 3, runner_), "passed");
}

// `from` replaced by `to` (the same length) in `file`, whose size and time stay as they were.
void EditKeepingSizeAndTime(const std::string& file, const std::string& from, const std::string& to) {
  ASSERT_EQ(from.size(), to.size());
  std::string text = ReadBytes(file);
  const size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from << " in " << file;
  text.replace(at, from.size(), to);
  const auto when = std::filesystem::last_write_time(file);
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  std::filesystem::last_write_time(file, when);
}

TEST_F(LiveReplayJourney, AFailedEvidenceFileWithASoundSourceComesBackThroughTheRepairScript) {
  const std::string audit_line = StartFromFinishedTree();
  ASSERT_FALSE(HasFailure());
  const std::string evidence =
      project_.Path("outputs/setup-svc-live-replay/roles/create/metadata-service.json");
  json doc = json::parse(std::ifstream(evidence));
  doc["status"] = "failed";
  std::ofstream(evidence, std::ios::trunc) << doc.dump(2);
  json audit = RunPrinted(audit_line);
  EXPECT_NE(audit.value("status", ""), "passed");
  const std::string save_script = Text(audit, "/operatorPacket/repairPlan/saveNextRepairScriptCommand");
  RunPrinted(save_script);
  RunRepairScript(SaveTarget(save_script), runner_);
  // The post-repair commands end with the audit: the source imported again, unchanged, leaves the
  // sound diff as current as it was, so that audit passes.
  json last;
  for (const json& line : audit["operatorPacket"]["repairPlan"].value("postRepairCommands", json::array()))
    last = RunPrinted(line.get<std::string>());
  EXPECT_EQ(last.value("mode", ""), ScanWord(Stage::kCompletionAudit));
  EXPECT_EQ(last.value("status", ""), "passed") << last.value("blockingIssues", json()).dump().substr(0, 600);
}

// The finished tree passes wherever it lies, under whatever name, however the project is typed.
// Each audit below catches its own fault: the identity read from the folder the tree lay in when
// it was walked (any move), from its name (the rename), from file times or modes (the clone), or a
// typing of the project folder read wrongly (a name from its parent, "./" inside it, an absolute
// path with a space); one audit per fault keeps the test short.
TEST_F(LiveReplayJourney, TheFinishedTreePassesWhereverItLiesAndHoweverItIsTyped) {
  StartFromFinishedTree();
  ASSERT_FALSE(HasFailure());
  const std::string word(ScanWord(Stage::kCompletionAudit));
  enum class Typing { kNameFromParent, kDotSlashInside, kAbsolute };
  auto passes = [&](const std::string& tree, Typing typed) {
    const std::filesystem::path at(tree);
    PrintedCommandRunner parent(at.parent_path().string());
    PrintedCommandRunner inside(tree);
    json audit;
    switch (typed) {
      case Typing::kNameFromParent:
        audit = RunPrinted("vellora scan vador " + ShellQuoted(at.filename().string()) + " " + word, parent);
        break;
      case Typing::kDotSlashInside:
        audit = RunPrinted("vellora scan vador ./ " + word, inside);
        break;
      case Typing::kAbsolute:
        audit = RunPrinted("vellora scan vador " + ShellQuoted(tree) + " " + word, parent);
        break;
    }
    EXPECT_EQ(audit.value("status", ""), "passed") << tree;
  };
  {
    SCOPED_TRACE("the finished tree copied elsewhere, then renamed");
    TempDir dir;
    const std::string copy = CopyTree(project_.path(), dir, "moved/deeper/proj");
    passes(copy, Typing::kNameFromParent);
    std::filesystem::rename(copy, dir.Path("moved/deeper/renamed copy"));
    passes(dir.Path("moved/deeper/renamed copy"), Typing::kAbsolute);
  }
  {
    SCOPED_TRACE("the finished tree committed and cloned");
    TempDir dir;
    const std::string copy = CopyTree(project_.path(), dir, "origin");
    Git(copy, {"init", "-q"});
    Git(copy, {"add", "-A"});
    Git(copy, {"commit", "-q", "-m", "evidence"});
    Git(dir.path(), {"clone", "-q", copy, dir.Path("clone-of-origin")});
    passes(dir.Path("clone-of-origin"), Typing::kDotSlashInside);
  }
}

TEST_F(LiveReplayJourney, AnotherProjectsPerOperationEvidenceIsRefusedByItsTreeIdentity) {
  const std::string audit_line = StartFromFinishedTree();
  ASSERT_FALSE(HasFailure());
  TempDir dir;
  const std::string other = CopyTree(project_.path(), dir, "other");
  std::filesystem::remove_all(other + "/outputs");
  std::filesystem::remove_all(other + "/captures");
  PrintedCommandRunner runner(other);
  // Its own workspace, laid out by the preflight's printed commands.
  for (const json& line : RunPrinted(Typed(Stage::kPreflight), runner).value("nextCommands", json::array()))
    RunPrinted(line.get<std::string>(), runner);
  ASSERT_TRUE(std::filesystem::exists(other + "/" + kManifest));
  const std::string theirs = Text(json::parse(project_.Read(kManifest)), "/evidenceTreeId");
  const std::string ours = Text(json::parse(std::ifstream(other + "/" + kManifest)), "/evidenceTreeId");
  ASSERT_NE(theirs, "");
  ASSERT_NE(ours, "");
  EXPECT_NE(theirs, ours);
  const std::string op = "outputs/setup-svc-live-replay/roles/create/";
  for (const char* file : {"setup-svc.json", "metadata-service.json", "query-readback.json",
                           "normalized-diff.json", "cleanup.json"}) {
    std::filesystem::copy_file(project_.Path(op + file), other + "/" + op + file,
                               std::filesystem::copy_options::overwrite_existing);
  }
  json evidence = RunPrinted(Typed(Stage::kEvidence), runner);
  EXPECT_NE(evidence.value("status", ""), "passed");
  EXPECT_NE(evidence.dump().find("evidenceFileProjectMismatch=" + theirs + ":" + op + "setup-svc.json"),
            std::string::npos)
      << evidence.dump().substr(0, 2000);
  // The printed road (the audit, then every command it prints) never turns them into this
  // project's evidence: the evidence scan still refuses them by the tree identity they carry.
  RunNextCommands(RunPrinted(audit_line, runner), audit_line, runner);
  evidence = RunPrinted(Typed(Stage::kEvidence), runner);
  EXPECT_NE(evidence.value("status", ""), "passed");
  EXPECT_NE(evidence.dump().find("evidenceFileProjectMismatch=" + theirs + ":" + op + "setup-svc.json"),
            std::string::npos)
      << "after the printed road: " << evidence.dump().substr(0, 2000);
}

// The states a tree passes through, each made from the finished tree on an operation of its own,
// walked back to "passed" together by printed lines alone (WalkTheRoad: every line must run as
// printed, and no round may leave the tree as it found it): one operation's captures not taken yet;
// one failed evidence file (its size and time kept); a wrong setup-svc capture imported and diffed
// dirty, its source still wrong (the repair names the snapshots' sources to capture again, not the
// diff's sections, whose packets could hold none); evidence edited since its import, its size and
// time kept (its import restores it); a source edited since its import (no verdict changes); a
// source stamped for another tree, its evidence gone (the refusal names both trees and the line
// that lays its template out again, and the operator moves it aside as it says); an evidence file
// replaced by an empty folder, and one replaced by a link inside the tree that leads nowhere
// (neither holds anything, so the import puts the file in its place); one replaced by a folder
// holding a file (the writer refuses it, so the road moves it aside, as the refusal says, before
// the import). The fresh tree's road is the walk every test starts from.
TEST_F(LiveReplayJourney, TheRoadFromEveryStateOfATreeLeadsToPassed) {
  const std::string audit_line = StartFromFinishedTree();
  ASSERT_FALSE(HasFailure());
  const std::string root = "outputs/setup-svc-live-replay/";
  {
    SCOPED_TRACE("half captured");
    std::filesystem::remove_all(project_.Path("captures/" + root + "fields/create"));
    for (const char* type : {"setup-svc", "metadata-service", "query-readback", "cleanup"})
      std::filesystem::remove(project_.Path(root + "fields/create/" + type + ".json"));
  }
  EditKeepingSizeAndTime(project_.Path(root + "objects/update/metadata-service.json"),
                         "\"status\": \"passed\"", "\"status\": \"failed\"");
  {
    SCOPED_TRACE("dirty diff");
    const std::string rel = root + "roles/update/setup-svc.json";
    SetFirstRowName(project_.Path("captures/" + rel), "a-row-the-tenant-never-held");
    std::filesystem::copy_file(project_.Path("captures/" + rel), project_.Path(rel),
                               std::filesystem::copy_options::overwrite_existing);
    RunPrinted("vellora apply vador . " + std::string(ApplyWord(Stage::kNormalizedDiff)) + " " + kManifest +
               " --execute --approval " +
               std::string(livereplay::contract::ApprovalPhrase(Stage::kNormalizedDiff)));
  }
  const std::string edited = project_.Path(root + "roles/create/setup-svc.json");
  const std::string imported = ReadBytes(edited);
  EditKeepingSizeAndTime(edited, "roles-create", "roles-crXate");
  SetFirstRowName(project_.Path("captures/" + root + "profiles/create/setup-svc.json"),
                  "edited-at-its-source");
  const std::string foreign = "captures/" + root + "layouts/create/setup-svc.json";
  {
    json source = json::parse(project_.Read(foreign));
    source["evidenceTreeId"] = "lrt-0123456789abcdef0123456789abcdef";
    project_.Write(foreign, source.dump(2));
    std::filesystem::remove(project_.Path(root + "layouts/create/setup-svc.json"));
  }

  const std::string folder_at = root + "objects/delete/metadata-service.json";
  const std::string link_at = root + "layouts/delete/metadata-service.json";
  {
    SCOPED_TRACE("evidence replaced by what holds nothing");
    std::filesystem::remove(project_.Path(folder_at));
    std::filesystem::create_directory(project_.Path(folder_at));
    std::filesystem::remove(project_.Path(link_at));
    std::filesystem::create_symlink("nowhere.json", project_.Path(link_at));
  }
  const std::string full_folder_at = root + "fields/delete/metadata-service.json";
  {
    SCOPED_TRACE("evidence replaced by a folder holding a file");
    std::filesystem::remove(project_.Path(full_folder_at));
    project_.Write(full_folder_at + "/operator-notes.txt", "kept\n");
  }

  // The dirty diff's repair heads with the packets of its snapshots' sources.
  const json plan = RunPrinted(audit_line)["operatorPacket"]["repairPlan"];
  bool recapture = false;
  for (const json& line : plan.value("nextRepairCommands", json::array())) {
    const std::string text = line.get<std::string>();
    recapture = recapture || (Names(text, ScanWord(Stage::kSourceExecutionPacket)) &&
                              text.find("--domain roles --operation update --artifact-type setup-svc") !=
                                  std::string::npos);
  }
  EXPECT_TRUE(recapture) << plan.dump().substr(0, 2000);
  for (const json& group : plan.value("groups", json::array()))
    EXPECT_NE(group.value("artifactType", ""), "normalized-diff") << group.dump();

  WalkTheRoad(audit_line, 5);
  EXPECT_EQ(ReadBytes(edited), imported) << "the edited evidence, restored by its import";
  EXPECT_TRUE(project_.Exists(foreign + ".aside"));
  for (const std::string& rel : {folder_at, link_at, full_folder_at}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(project_.Path(rel)))) << rel;
  }
  EXPECT_EQ(project_.Read(full_folder_at + ".aside/operator-notes.txt"), "kept\n")
      << "the operator's folder, moved aside whole";
}

// Each kind of evidence file an import wrote, edited by hand after "passed" so that it still passes
// its judge, its source untouched: a cleanup's deleted rows (size and time kept), a MetadataService
// snapshot's source kind (size and time kept), a readback with a member added, a setup-svc row
// renamed. No verdict passes them and no bundle seals them; the printed road imports their
// recorded sources, which restores the bytes the import wrote, and reaches "passed".
TEST_F(LiveReplayJourney, EachKindOfEvidenceFileEditedAfterPassedIsRestoredByItsImportBeforePassing) {
  const std::string audit_line = StartFromFinishedTree();
  ASSERT_FALSE(HasFailure());
  const std::string root = "outputs/setup-svc-live-replay/";
  const std::string cleanup = root + "roles/update/cleanup.json";
  const std::string snapshot = root + "fields/update/metadata-service.json";
  const std::string readback = root + "objects/update/query-readback.json";
  const std::string setup_svc = root + "layouts/update/setup-svc.json";
  std::map<std::string, std::string> imported;
  for (const std::string& rel : {cleanup, snapshot, readback, setup_svc})
    imported[rel] = ReadBytes(project_.Path(rel));
  EditKeepingSizeAndTime(project_.Path(cleanup), "\"deletedRows\": 1", "\"deletedRows\": 2");
  EditKeepingSizeAndTime(project_.Path(snapshot), "\"operation-changes\"", "\"operation-chXnges\"");
  {
    std::string text = imported[readback];
    ASSERT_EQ(text.front(), '{');
    text.insert(1, "\n  \"checkedByHand\": true,");
    std::ofstream(project_.Path(readback), std::ios::binary | std::ios::trunc) << text;
  }
  SetFirstRowName(project_.Path(setup_svc), "renamed-by-hand");

  const json audit = RunPrinted(audit_line);
  EXPECT_NE(audit.value("status", ""), "passed");
  for (const auto& [rel, bytes] : imported) {
    EXPECT_NE(audit.dump().find("evidenceFileChangedSinceImport:" + rel), std::string::npos)
        << rel << "\n"
        << audit.value("blockingIssues", json()).dump().substr(0, 1500);
  }
  const json sealed = RunPrinted("vellora apply vador . " + std::string(ApplyWord(Stage::kEvidenceBundle)) +
                                 " " + kManifest + " --execute --approval " +
                                 std::string(livereplay::contract::ApprovalPhrase(Stage::kEvidenceBundle)));
  EXPECT_NE(sealed.value("status", ""), "applied") << "a bundle sealed over evidence edited since its import";

  WalkTheRoad(audit_line, 4);
  for (const auto& [rel, bytes] : imported) EXPECT_EQ(ReadBytes(project_.Path(rel)), bytes) << rel;
}

// A manifest that reads well but no longer fits the tree it stands in gets the road a deleted
// manifest gets: it is moved aside and laid out again over the evidence that stands, with the
// identity that evidence records, touching none of it.
TEST_F(LiveReplayJourney, AManifestThatNoLongerFitsItsTreeTakesTheRoadOfADeletedOne) {
  struct Case {
    const char* name;
    void (*change)(json& manifest);
  };
  const Case cases[] = {
      {"an operation's entry removed by hand",
       [](json& manifest) {
         for (json& domain : manifest.at("domains")) {
           if (domain.value("domain", "") != "roles") continue;
           json& operations = domain.at("operations");
           for (auto it = operations.begin(); it != operations.end(); ++it) {
             if (it->value("operation", "") == "update") {
               operations.erase(it);
               break;
             }
           }
         }
       }},
      {"another tree's manifest copied over",
       [](json& manifest) { manifest["evidenceTreeId"] = "lrt-0123456789abcdef0123456789abcdef"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* folder : {"outputs", "captures"}) std::filesystem::remove_all(project_.Path(folder));
    const std::string audit_line = StartFromFinishedTree();
    ASSERT_FALSE(HasFailure());
    const std::string manifest = project_.Path(kManifest);
    json doc = json::parse(ReadBytes(manifest));
    const std::string tree = doc.value("evidenceTreeId", "");
    const std::string evidence = project_.Path("outputs/setup-svc-live-replay/roles/update/setup-svc.json");
    const std::string before = ReadBytes(evidence);
    c.change(doc);
    std::ofstream(manifest, std::ios::trunc) << doc.dump(2);
    const json audit = RunPrinted(audit_line);
    EXPECT_NE(audit.value("status", ""), "passed");
    EXPECT_NE(audit.value("blockingIssues", json()).dump().find("manifest: "), std::string::npos)
        << audit.value("blockingIssues", json()).dump().substr(0, 1500);
    WalkTheRoad(audit_line, 4);
    EXPECT_EQ(json::parse(ReadBytes(manifest)).value("evidenceTreeId", ""), tree);
    EXPECT_EQ(ReadBytes(evidence), before);
  }
}

// The MetadataService side of an operation captured wrong: the tenant's changes drifted at its
// hydrate, so its source holds the drifted changes and the snapshot built from them, imported,
// and the diff ran dirty. Hydrating that source again would take the same changes from it: the
// repair names the step that fetches the operation's changes again, and the road reaches "passed".
TEST_F(LiveReplayJourney, ADirtyDiffWhoseMetadataServiceSideDriftedFetchesTheChangesAgain) {
  const std::string audit_line = StartFromFinishedTree();
  ASSERT_FALSE(HasFailure());
  const std::string rel = "outputs/setup-svc-live-replay/roles/update/metadata-service.json";
  const std::string source = project_.Path("captures/" + rel);
  {
    json doc = json::parse(ReadBytes(source));
    for (json& change : doc.at("changes"))
      if (change.contains("after") && change["after"].contains("name")) change["after"]["name"] = "drifted";
    for (auto& [name, table] : doc.at("tableSnapshots").items())
      for (json& row : table.at("rows"))
        if (row.contains("name")) row["name"] = "drifted";
    std::ofstream(source, std::ios::trunc) << doc.dump(2);
  }
  const json packet = {{"artifacts", json::array({{{"domain", "roles"},
                                                   {"operation", "update"},
                                                   {"artifactType", "metadata-service"},
                                                   {"path", rel},
                                                   {"sourcePath", "captures/" + rel}}})}};
  const json imported =
      RunPrinted("vellora apply vador . " + std::string(ApplyWord(Stage::kEvidenceImport)) + " " +
                 livereplay::contract::ShellPath(packet.dump()) + " --execute --approval " +
                 std::string(livereplay::contract::ApprovalPhrase(Stage::kEvidenceImport)));
  ASSERT_EQ(imported.value("status", ""), "applied") << imported.dump().substr(0, 600);
  const json diffed = RunPrinted("vellora apply vador . " + std::string(ApplyWord(Stage::kNormalizedDiff)) +
                                 " " + kManifest + " --execute --approval " +
                                 std::string(livereplay::contract::ApprovalPhrase(Stage::kNormalizedDiff)));
  EXPECT_EQ(diffed.value("status", ""), "diffs_failed") << diffed.dump().substr(0, 600);

  const json plan = RunPrinted(audit_line)["operatorPacket"]["repairPlan"];
  bool refetch = false;
  for (const json& line : plan.value("nextRepairCommands", json::array())) {
    const std::string text = line.get<std::string>();
    refetch = refetch || (Names(text, ApplyWord(Stage::kSnapshotFromChanges)) &&
                          text.find("roles") != std::string::npos);
  }
  EXPECT_TRUE(refetch) << plan.dump().substr(0, 2000);
  WalkTheRoad(audit_line, 5);
  EXPECT_EQ(ReadBytes(project_.Path(rel)).find("drifted"), std::string::npos);
}

// A tree laid out before trees had an identity: every identity taken out, it passes where it lies.
TEST_F(LiveReplayJourney, TheRoadFromATreeBeforeTheIdentityLeadsToPassed) {
  const std::string audit_line = StartFromFinishedTree();
  ASSERT_FALSE(HasFailure());
  for (const char* folder : {"outputs", "captures"}) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(project_.Path(folder))) {
      if (!entry.is_regular_file() || entry.path().extension() != ".json") continue;
      json doc = json::parse(ReadBytes(entry.path().string()), nullptr, false);
      if (!doc.is_object() || !doc.contains("evidenceTreeId")) continue;
      doc.erase("evidenceTreeId");
      std::ofstream(entry.path(), std::ios::trunc) << doc.dump(2);
    }
  }
  WalkTheRoad(audit_line, 3);
}

// A finished tree whose manifest is gone: the road lays the manifest out again over the evidence
// that stands, with the identity that evidence records, touching none of it.
TEST_F(LiveReplayJourney, TheRoadFromAFinishedTreeWhoseManifestIsGoneLeadsToPassed) {
  const std::string audit_line = StartFromFinishedTree();
  ASSERT_FALSE(HasFailure());
  const std::string manifest = project_.Path(kManifest);
  const std::string tree = json::parse(ReadBytes(manifest)).value("evidenceTreeId", "");
  ASSERT_FALSE(tree.empty());
  const std::string evidence = project_.Path("outputs/setup-svc-live-replay/roles/create/setup-svc.json");
  const std::string before = ReadBytes(evidence);
  std::filesystem::remove(manifest);
  WalkTheRoad(audit_line, 4);
  EXPECT_EQ(json::parse(ReadBytes(manifest)).value("evidenceTreeId", ""), tree);
  EXPECT_EQ(ReadBytes(evidence), before);
}

}  // namespace
}  // namespace vellora::test
