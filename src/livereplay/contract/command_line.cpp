/*
 * Builds shell command lines as text and rewrites recorded ones for another project folder; no
 * command is run here. ShellCommand gathers the words, and SaveCommand adds the folder and the
 * redirect to a finished command. RetypedCommand goes the other way: LineWords splits a line,
 * RetypedPath moves its paths, and the words are quoted again. It finds the project as word 3 and
 * a manifest as word 5, counted from 0, so a change of word order in the builders must be made
 * there too.
 */
#include "livereplay/contract/command_line.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "base/error.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "jsonx/writer.h"
#include "livereplay/contract/identity.h"
#include "livereplay/contract/layout.h"
#include "livereplay/contract/stages.h"

namespace vellora::livereplay::contract {

// The word goes in as it is, without quoting, so text that may hold blanks or quotes must come
// through Path or already be quoted.
ShellCommand& ShellCommand::Word(std::string_view word) {
  // Room for a usual command line at once, rather than growing it word by word.
  if (text_.empty()) text_.reserve(std::max<size_t>(word.size(), 192));
  if (!text_.empty()) text_ += ' ';
  text_ += word;
  return *this;
}

ShellCommand& ShellCommand::Path(std::string_view path) { return Word(ShellPath(path)); }

ShellCommand& ShellCommand::Option(std::string_view name, std::string_view value) {
  return Word(name).Path(value);
}

std::string RedirectCommand(std::string_view command, std::string_view target) {
  return std::string(command) + " > " + ShellPath(target);
}

// An empty result means there is no folder to make: out/a.json gives out, while a.json gives "."
// and so an empty string.
std::string SaveFolder(std::string_view target) {
  std::string dir = base::PathDir(target);
  return dir == "." ? std::string() : dir;
}

std::string MakeFolderCommand(std::string_view folder) { return "mkdir -p " + ShellPathArgument(folder); }

// The folder comes first because the shell opens the target before it runs the command and does
// not create folders. With && a failed mkdir stops the line there.
std::string SaveCommand(std::string_view command, std::string_view target) {
  const std::string dir = SaveFolder(target);
  if (dir.empty()) return RedirectCommand(command, target);
  return MakeFolderCommand(dir) + " && " + RedirectCommand(command, target);
}

// The field is put inside the quoted jq filter as it stands, so it must be a plain jq path without
// a single quote.
std::string SaveFieldCommand(std::string_view command, std::string_view field, std::string_view target,
                             bool executable) {
  // A result leaves a script or text member out when it has nothing to hold; jq -r would then
  // save the word "null", a script that fails when run. "// empty" saves an empty file instead.
  std::string out =
      SaveCommand(std::string(command) + " | jq -r '." + std::string(field) + " // empty'", target);
  if (executable) out += " && chmod +x " + ShellPathArgument(target);
  return out;
}

std::string ImportArgument(std::string_view path) { return "@" + ShellPath(path); }

std::string InputOrInlineArgument(std::string_view input_file, const nlohmann::json& inline_input) {
  return input_file.empty() ? ShellPath(jsonx::Marshal(inline_input)) : ImportArgument(input_file);
}

std::string InputArgument(std::string_view input_file, std::string_view placeholder) {
  return input_file.empty() ? std::string(placeholder) : ImportArgument(input_file);
}

std::string EvidenceImportCommand(std::string_view project, std::string_view argument, bool approved) {
  ShellCommand command("vellora");
  command.Word("apply").Word("vador").Path(project).Word(ApplyWord(Stage::kEvidenceImport)).Word(argument);
  if (approved)
    return command.Word("--execute --approval").Word(ApprovalPhrase(Stage::kEvidenceImport)).Text();
  return command.Word("--dry-run").Text();
}

std::string RetypedPath(std::string_view path, std::string_view recorded, std::string_view project) {
  const std::string word(path);
  if (base::TrimSpace(word).empty() || base::IsAbsPath(word)) return word;
  const std::string folder = base::CleanPath(RecordedProject(recorded));
  const std::string target = base::CleanPath(word);
  std::string rel;
  if (folder == ".") {
    rel = target;
  } else if (!base::IsAbsPath(folder)) {
    try {
      rel = base::RelPath(folder, target);
    } catch (const Error&) {
      return word;
    }
  } else {
    return word;
  }
  // The slash matters: a folder called ..x is still inside the project.
  if (rel == ".." || rel.starts_with("../")) return word;
  return base::CleanPath(base::JoinPaths(RecordedProject(project), rel));
}

namespace {

// One word of a printed line: its text with the quotes taken off, or an operator ("&&", "|",
// ">") that stood unquoted.
struct LineWord {
  std::string text;
  bool op = false;
};

// The words of a line as the shell splits the lines ShellPath quotes (single quotes, "'\''" for a
// quote inside them); nullopt for a shape those lines never take (an open quote, a double quote,
// a backslash outside quotes, another operator).
std::optional<std::vector<LineWord>> LineWords(std::string_view line) {
  std::vector<LineWord> out;
  // The word being read; nullopt between words (a word may be empty: '').
  std::optional<std::string> open;
  auto close_word = [&out, &open] {
    if (open) out.push_back({std::move(*open), false});
    open.reset();
  };
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    std::string& word = open ? *open : open.emplace();
    bool in_word = true;
    if (c == ' ') {
      in_word = false;
    } else if (c == '\\' && line.substr(i, 2) == "\\'") {
      word += '\'';
      ++i;
    } else if (c == '\'') {
      // Quoted text is taken whole up to the next quote, so an && or > inside it is no operator.
      const size_t close = line.find('\'', i + 1);
      if (close == std::string_view::npos) return std::nullopt;
      word += line.substr(i + 1, close - i - 1);
      i = close;
    } else if (line.substr(i, 2) == "&&" || c == '|' || c == '>') {
      in_word = false;
      if (word.empty()) open.reset();
      close_word();
      out.push_back({c == '&' ? "&&" : std::string(1, c), true});
      if (c == '&') ++i;
      continue;
    } else if (c == '"' || c == '\\' || c == ';' || c == '<' || c == '&' || c == '\n' || c == '`' ||
               c == '$') {
      return std::nullopt;
    } else {
      word += c;
    }
    // A blank ends the word; an empty word that only a blank opened is none.
    if (!in_word) {
      if (word.empty()) open.reset();
      close_word();
    }
  }
  close_word();
  return out;
}

}  // namespace

std::string RetypedCommand(std::string_view line, std::string_view recorded, std::string_view project,
                           std::string_view save_to) {
  // With the same project and no new target the line is returned unsplit, so even a shape
  // LineWords refuses passes through here.
  if (RecordedProject(recorded) == RecordedProject(project) && save_to.empty()) return std::string(line);
  std::optional<std::vector<LineWord>> words = LineWords(line);
  if (!words) return "";
  auto path = [&](const std::string& word) { return RetypedPath(word, recorded, project); };
  std::string out;
  std::string vellora_step;  // the retyped vellora step, for a save elsewhere
  std::string step_text;
  bool saves = false;
  bool piped = false;
  // The words of the current step, as read so far (operators end a step's own words).
  std::vector<std::string> step;
  bool after_operator = false;
  auto append = [&](std::string_view text) {
    if (!out.empty()) out += ' ';
    out += text;
    // Words after a pipe or redirect stay out of step_text, which therefore holds the bare command
    // that SaveCommand can redirect again.
    if (!after_operator) {
      if (!step_text.empty()) step_text += ' ';
      step_text += text;
    }
  };
  for (size_t i = 0; i < words->size(); ++i) {
    const LineWord& w = (*words)[i];
    if (w.op) {
      if (w.text == "&&") {
        if (!step.empty() && step[0] == "vellora") vellora_step = step_text;
        step.clear();
        step_text.clear();
        after_operator = false;
        append("&&");
        // append has just put && into step_text; without this second clear the next step would
        // begin with it.
        step_text.clear();
        continue;
      }
      if (!step.empty() && step[0] == "vellora") vellora_step = step_text;
      after_operator = true;
      piped = piped || w.text == "|";
      append(w.text);
      if (w.text == ">" && i + 1 < words->size() && !(*words)[i + 1].op) {
        saves = true;
        append(ShellPath(path((*words)[++i].text)));
      }
      continue;
    }
    std::string text = w.text;
    if (!after_operator) {
      const size_t at = step.size();
      step.push_back(text);
      if (step[0] == "vellora" && at == 3 && step[2] == "vador") {
        text = std::string(project);
      } else if (step[0] == "vellora" && at == 5 && !text.starts_with("-") && !text.starts_with("@")) {
        text = path(text);
      } else if (text.starts_with("@") && step[0] == "vellora") {
        // The @ is taken off before the path is moved and put back outside the quotes.
        append(ImportArgument(path(text.substr(1))));
        continue;
      } else if ((step[0] == "mkdir" && at >= 2 && step[1] == "-p") ||
                 (step[0] == "chmod" && at == 2 && step[1] == "+x")) {
        append(ShellPathArgument(path(text)));
        continue;
      }
    }
    append(ShellPath(text));
  }
  // A last step with no operator after it counts only if no earlier vellora step was kept: in a
  // save followed by an apply, the save wins.
  if (!step.empty() && step[0] == "vellora" && vellora_step.empty()) vellora_step = step_text;
  // Only the vellora step is reused here. SaveCommand makes the folder of save_to, so the old
  // mkdir is dropped. A piped line is returned below with its own target, since what it saves is
  // not the step's direct output.
  if (!save_to.empty() && saves && !piped && !vellora_step.empty()) return SaveCommand(vellora_step, save_to);
  return out;
}

// Both commands name the same file, so the dry run reads what the save wrote; they must run in
// that order from one folder.
SavedPacketCommands SavePacketAndDryRun(std::string_view project, std::string_view packet_file) {
  const std::string_view file = packet_file.empty() ? kSavedPacketFile : packet_file;
  SavedPacketCommands out;
  out.save = SaveCommand(
      ShellCommand("vellora").Word("scan").Word("vador").Path(project).Word(ScanWord(Stage::kPacket)).Text(),
      file);
  out.dry_run = ShellCommand("vellora")
                    .Word("apply")
                    .Word("vador")
                    .Path(project)
                    .Word(ApplyWord(Stage::kPacket))
                    .Word(ImportArgument(file))
                    .Word("--dry-run")
                    .Text();
  return out;
}

// With no packet file the @ word is left out, where SavePacketAndDryRun would fall back to
// kSavedPacketFile.
std::string WorkspaceRunCommand(std::string_view project, std::string_view packet_file) {
  ShellCommand run("vellora");
  run.Word("apply").Word("vador").Path(project).Word(ApplyWord(Stage::kWorkspace));
  if (!packet_file.empty()) run.Word(ImportArgument(packet_file));
  return run.Word("--execute --approval").Word(ApprovalPhrase(Stage::kWorkspace)).Text();
}

// A failed save stops the line at &&, so the workspace run does not start without a new packet.
std::string LayOutTreeCommand(std::string_view project) {
  return SavePacketAndDryRun(project, kSavedPacketFile).save + " && " +
         WorkspaceRunCommand(project, kSavedPacketFile);
}

std::string ManifestScanCommand(std::string_view project, std::string_view word, std::string_view manifest) {
  return ShellCommand("vellora").Word("scan").Word("vador").Path(project).Word(word).Path(manifest).Text();
}

// mode and phrase go in unquoted, so they must be ready for the shell; only project and manifest
// pass through Path.
std::string ManifestApplyCommand(std::string_view project, std::string_view mode, std::string_view manifest,
                                 std::string_view phrase) {
  return ShellCommand("vellora")
      .Word("apply")
      .Word("vador")
      .Path(project)
      .Word(mode)
      .Path(manifest)
      .Word("--execute")
      .Word("--approval")
      .Word(phrase)
      .Text();
}

}  // namespace vellora::livereplay::contract
