// Command lines the live replay prints for an operator, taken as bash takes them: split into
// words (quotes and backslashes removed, "&&", "|", ">" and "<" standing apart when unquoted),
// collected from a stage's JSON result, and run in-process the way bash would run the few shapes
// the stages print: `vellora ...` (through app::Run), `| jq -r '.field // empty'`, `> file` (which fails
// like bash when the file's folder does not exist, before the command runs), `mkdir -p`,
// `chmod +x` and `bash script.sh`, joined by "&&".
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "livereplay/apply_modes.h"
#include "livereplay/contract/stages.h"
#include "metadataverbs/scan.h"
#include "support/cli.h"

namespace vellora::test {

// One word of a split line; `op` is true for an unquoted operator ("&&", "||", "|", ">", "<", ";").
struct ShellWord {
  std::string text;
  bool op = false;
};

// The words of `line` as bash splits them (no expansion: the stages print none).
inline std::vector<ShellWord> SplitShellWords(const std::string& line) {
  std::vector<ShellWord> out;
  std::string word;
  bool in_word = false;
  auto end_word = [&] {
    if (in_word) out.push_back({word, false});
    word.clear();
    in_word = false;
  };
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == ' ' || c == '\t' || c == '\n') {
      end_word();
    } else if (c == '\'') {
      size_t close = line.find('\'', i + 1);
      if (close == std::string::npos) throw std::runtime_error("unclosed quote in: " + line);
      word += line.substr(i + 1, close - i - 1);
      in_word = true;
      i = close;
    } else if (c == '"') {
      in_word = true;
      for (++i; i < line.size() && line[i] != '"'; ++i) {
        if (line[i] == '\\' && i + 1 < line.size() && std::string("\"\\$`").find(line[i + 1]) != std::string::npos)
          ++i;
        word += line[i];
      }
      if (i >= line.size()) throw std::runtime_error("unclosed quote in: " + line);
    } else if (c == '\\' && i + 1 < line.size()) {
      word += line[++i];
      in_word = true;
    } else if ((c == '&' || c == '|') && i + 1 < line.size() && line[i + 1] == c) {
      end_word();
      out.push_back({std::string(2, c), true});
      ++i;
    } else if (c == '|' || c == '>' || c == '<' || c == ';') {
      end_word();
      out.push_back({std::string(1, c), true});
    } else {
      word += c;
      in_word = true;
    }
  }
  end_word();
  return out;
}

// The plain words of each "&&"- or "||"-joined step of `line`, up to the step's first other operator.
inline std::vector<std::vector<std::string>> CommandWordsOf(const std::string& line) {
  std::vector<std::vector<std::string>> steps(1);
  bool stopped = false;
  for (const ShellWord& w : SplitShellWords(line)) {
    if (w.op && (w.text == "&&" || w.text == "||")) {
      steps.emplace_back();
      stopped = false;
    } else if (w.op) {
      stopped = true;
    } else if (!stopped) {
      steps.back().push_back(w.text);
    }
  }
  return steps;
}

// Every printed `vellora scan|apply ...` line in a result: each string member (at any depth)
// that holds "vellora " at the start of one of its lines or after "&& ", line by line.
inline void CollectPrintedCommands(const nlohmann::json& value, std::vector<std::string>& out) {
  if (value.is_object() || value.is_array()) {
    for (const auto& item : value) CollectPrintedCommands(item, out);
    return;
  }
  if (!value.is_string()) return;
  std::istringstream lines(value.get<std::string>());
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("vellora ") || line.find("&& vellora ") != std::string::npos) out.push_back(line);
  }
}

// What a printed vellora step routes to, asked of the dispatchers' own tables: "" when it names
// a stage row by the row's main word (or names any word of a scan row that is not a stage),
// else why it does not. A stage printed by another of its words would route, but would keep its
// spelling when the row's main word is changed. The word after "vador" is the project, unless it
// is itself a word the dispatcher routes (a command printed without a project).
inline std::string RouteProblem(const std::vector<std::string>& words) {
  if (words.size() < 4 || words[0] != "vellora") return "not a vellora stage command";
  if (words[2] != "vador") return "target is not vador";
  const bool scan = words[1] == "scan";
  if (!scan && words[1] != "apply") return "verb " + words[1] + " is neither scan nor apply";
  // "" when `word` routes by its row's main word; "alias" for another word of a row; "none".
  auto routes = [&](const std::string& word) -> std::string {
    if (scan) {
      // Read by the scan verb before its rows.
      if (word == "summary") return "";
      const std::string_view words = metadataverbs::ScanRowWords(word);
      if (words.empty()) return "none";
      const bool stage = std::ranges::any_of(livereplay::contract::kStages,
                                             [&](const auto& row) { return row.scan == words; });
      return !stage || word == livereplay::contract::FirstWord(words) ? "" : "alias";
    }
    const livereplay::ApplyMode* mode = livereplay::FindApplyMode(word);
    if (mode == nullptr) return "none";
    return word == mode->name ? "" : "alias";
  };
  for (size_t at : {size_t{3}, size_t{4}}) {
    if (at >= words.size()) break;
    const std::string found = routes(words[at]);
    if (found.empty()) return "";
    if (found == "alias") return words[at] + " is not its row's main word";
  }
  return "no stage row holds " + (words.size() >= 5 ? words[4] : words[3]);
}

// Runs printed lines in `cwd` as bash would run them (see the top of this file).
class PrintedCommandRunner {
 public:
  explicit PrintedCommandRunner(std::string cwd) : cwd_(std::move(cwd)) {}

  struct Outcome {
    bool ok = true;
    std::string out;    // the last step's standard output (before any redirection)
    std::string error;  // why the line stopped
    std::vector<CliResult> runs;
  };

  Outcome Run(const std::string& line) {
    Outcome o;
    std::vector<ShellWord> words = SplitShellWords(line);
    size_t i = 0;
    while (i < words.size() && o.ok) {
      std::vector<std::string> command;
      std::string jq_field;
      std::string target;
      for (; i < words.size() && !(words[i].op && (words[i].text == "&&" || words[i].text == "||")); ++i) {
        const ShellWord& w = words[i];
        if (w.op && w.text == ">" && i + 1 < words.size()) {
          target = words[++i].text;
        } else if (w.op && w.text == "|" && i + 3 < words.size() && words[i + 1].text == "jq" &&
                   words[i + 2].text == "-r") {
          jq_field = words[i + 3].text;
          i += 3;
        } else if (w.op) {
          o.ok = false;
          o.error = "operator " + w.text + " is not one the harness runs: " + line;
          return o;
        } else {
          command.push_back(w.text);
        }
      }
      const bool or_else = i < words.size() && words[i].text == "||";
      if (i < words.size()) ++i;  // "&&" or "||"
      Step(command, jq_field, target, o);
      if (!or_else) continue;
      // "a || b": b runs only when a failed; when a succeeded the line goes on after b.
      if (o.ok) {
        for (; i < words.size() && !(words[i].op && words[i].text == "&&"); ++i) {
        }
        if (i < words.size()) ++i;
      } else {
        o.ok = true;
        o.error.clear();
      }
    }
    return o;
  }

  std::string Path(const std::string& rel) const {
    std::filesystem::path p(rel);
    return p.is_absolute() ? rel : (std::filesystem::path(cwd_) / p).string();
  }

 private:
  void Step(const std::vector<std::string>& command, const std::string& jq_field, const std::string& target,
            Outcome& o) {
    if (command.empty()) {
      o.ok = false;
      o.error = "empty command";
      return;
    }
    // bash opens the redirection before it runs the command.
    if (!target.empty()) {
      std::filesystem::path dir = std::filesystem::path(Path(target)).parent_path();
      if (!std::filesystem::is_directory(dir)) {
        o.ok = false;
        o.error = "bash: " + target + ": No such file or directory";
        return;
      }
    }
    std::string out;
    if (command[0] == "vellora") {
      CliResult r = RunCli({command.begin() + 1, command.end()}, cwd_);
      out = r.out;
      if (r.status != 0) {
        o.ok = false;
        std::ostringstream why;
        why << r;
        o.error = why.str();
      }
      o.runs.push_back(std::move(r));
    } else if (command[0] == "mkdir" && command.size() >= 3 && command[1] == "-p") {
      for (size_t k = 2; k < command.size(); ++k) std::filesystem::create_directories(Path(command[k]));
    } else if (command[0] == "test" && command.size() == 4 && command[1] == "!" && command[2] == "-d") {
      if (std::filesystem::is_directory(std::filesystem::symlink_status(Path(command[3])))) {
        o.ok = false;
        o.error = "test: " + command[3] + " is a folder";
      }
    } else if (command[0] == "mv" && command.size() == 3) {
      // mv renames; onto an existing folder it would move into it instead, which no line asks for.
      std::error_code ec;
      if (std::filesystem::exists(std::filesystem::symlink_status(Path(command[2])))) {
        o.ok = false;
        o.error = "mv: " + command[2] + " exists already";
        return;
      }
      std::filesystem::rename(Path(command[1]), Path(command[2]), ec);
      if (ec) {
        o.ok = false;
        o.error = "mv: " + command[1] + ": " + ec.message();
        return;
      }
    } else if (command[0] == "chmod" && command.size() == 3 && command[1] == "+x") {
      ::chmod(Path(command[2]).c_str(), 0755);
    } else if (command[0] == "bash" && command.size() == 2) {
      std::ifstream script(Path(command[1]));
      for (std::string line; o.ok && std::getline(script, line);) {
        if (line.empty() || line.starts_with("#") || line.starts_with("set ")) continue;
        Outcome inner = Run(line);
        o.runs.insert(o.runs.end(), inner.runs.begin(), inner.runs.end());
        if (!inner.ok) {
          o.ok = false;
          o.error = "script line failed: " + line + "\n" + inner.error;
        }
      }
    } else {
      o.ok = false;
      o.error = "the harness does not run " + command[0];
      return;
    }
    if (o.ok && !jq_field.empty()) {
      nlohmann::json doc = ParseResult(out);
      if (doc.is_discarded()) {
        o.ok = false;
        o.error = "jq: the result is not JSON";
        return;
      }
      // ".a.b" names the member b of the member a; ".a // empty" prints nothing when a is missing.
      constexpr std::string_view kOrEmpty = " // empty";
      std::string field = jq_field;
      const bool or_empty = field.ends_with(kOrEmpty);
      if (or_empty) field.resize(field.size() - kOrEmpty.size());
      std::string pointer = field.starts_with(".") ? field.substr(1) : field;
      std::replace(pointer.begin(), pointer.end(), '.', '/');
      const nlohmann::json::json_pointer at("/" + pointer);
      if (doc.contains(at) && !doc.at(at).is_null()) {
        const nlohmann::json& v = doc.at(at);
        out = (v.is_string() ? v.get<std::string>() : v.dump()) + "\n";
      } else if (or_empty) {
        out.clear();
      } else {
        // jq -r prints "null" for a missing member and succeeds: the saved file would hold "null".
        o.ok = false;
        o.error = "jq: the result has no member " + jq_field + " (jq -r would save \"null\")";
        return;
      }
    }
    o.out = std::move(out);
    if (!target.empty()) {
      std::ofstream(Path(target), std::ios::binary | std::ios::trunc) << o.out;
    }
  }

  std::string cwd_;
};

}  // namespace vellora::test
