/*
 * Writes the text of an apply capture journal and derives the retry, unknown and hydrate batches
 * back from it. ApplyJournalHead gives the first line and ApplyJournalStep the later ones, which
 * refer to records by their position in that head. DeriveApplyBatches replays the steps in order
 * over what earlier runs left, so the last readable step of a record decides where it goes.
 * WithJournalRecords puts a derived batch in place of a packet's journal reference, and the
 * functions after it build on that to read batch files, find the latest unknown one and print the
 * command that follows it up.
 */
#include "livereplay/contract/apply_journal.h"

#include <fmt/format.h>

#include <cstdint>
#include <optional>

#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "jsonx/jsonx.h"
#include "jsonx/writer.h"
#include "livereplay/contract/apply_runs.h"
#include "livereplay/contract/command_line.h"
#include "livereplay/contract/layout.h"
#include "livereplay/contract/safe_writer.h"
#include "livereplay/contract/stages.h"
#include "metadata/values.h"

namespace vellora::livereplay::contract {
namespace {

using nlohmann::json;

constexpr std::string_view kJournalMark = "applyCaptureJournal";
// Indexed by the numeric value of ApplyStep, in both directions: ApplyJournalStep writes the word
// and StepOf casts the index back. The order must therefore match the enum, and a new state needs
// its word at the same position.
constexpr std::string_view kStepWords[] = {"applying", "applied", "failed", "unknown", "skipped"};

std::optional<ApplyStep> StepOf(const json& line) {
  auto it = line.find("state");
  if (it == line.end() || !it->is_string()) return std::nullopt;
  for (size_t i = 0; i < std::size(kStepWords); ++i) {
    if (*it == kStepWords[i]) return static_cast<ApplyStep>(i);
  }
  return std::nullopt;
}

// A missing member and one that is not a string both read as "", so callers test only for empty.
std::string Text(const json& line, std::string_view key) {
  auto it = line.find(key);
  return it != line.end() && it->is_string() ? it->get<std::string>() : "";
}

// The map's order carries over, so the records come out sorted by key and not in the order they
// were applied.
std::vector<json> Values(const std::map<std::string, json>& records) {
  std::vector<json> out;
  out.reserve(records.size());
  for (const auto& [key, record] : records) out.push_back(record);
  return out;
}

void ReadKeyed(const json& head, std::string_view member, std::map<std::string, json>& into) {
  auto it = head.find(member);
  if (it == head.end() || !it->is_object()) return;
  for (const auto& [key, record] : it->items()) {
    if (record.is_object()) into[key] = record;
  }
}

// The journal a batch names: a plain file name of a run's journal, beside the batch in its results
// folder.
std::string JournalPath(std::string_view project, const json& packet, const std::string& cwd) {
  const std::string name = Text(packet, kApplyJournalKey);
  const std::string directory = metadata::StringValue(packet, "operationResultsDir");
  // The suffix test has to come before the subtraction below, which would wrap around for a
  // shorter name. For "run-000003-journal.jsonl" the part left is "run-000003", number 3; a name
  // whose number is 0 is refused like one that is no run's.
  if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
      !name.ends_with(kApplyJournalSuffix) ||
      ApplyRunNumber(std::string_view(name).substr(0, name.size() - kApplyJournalSuffix.size())) == 0)
    throw Error(fmt::format("apply journal {}: not a run's journal", name));
  const std::string path = ResolveEvidenceFile(project, base::JoinPaths(directory, name));
  return ContainedPath(std::string(project.empty() ? "." : project), path, "read", cwd);
}

}  // namespace

std::string_view ApplyBatchWord(ApplyBatch batch) {
  switch (batch) {
    case ApplyBatch::kRetry:
      return "retry";
    case ApplyBatch::kUnknown:
      return "unknown";
    case ApplyBatch::kHydrate:
      return "hydrate";
  }
  return "";
}

const std::vector<json>& ApplyJournalBatches::Of(ApplyBatch batch) const {
  return batch == ApplyBatch::kRetry ? retry : batch == ApplyBatch::kUnknown ? unknown : hydrate;
}

std::string ApplyJournalHead(const std::vector<std::pair<std::string, const json*>>& records,
                             const std::map<std::string, json>& applied, const std::map<std::string, json>& unknown) {
  json head = json::object();
  head[kJournalMark] = 1;
  json taken = json::array();
  // The index in this array is the `at` of the later steps. Each record should be an object, since
  // the reader passes over other entries and counts positions among those it keeps.
  for (const auto& [key, record] : records) taken.push_back({{"key", key}, {"record", *record}});
  head["records"] = std::move(taken);
  // Written even when there is nothing to carry over, so the member is an object in every head.
  head["applied"] = json::object();
  for (const auto& [key, record] : applied) head["applied"][key] = record;
  head["unknown"] = json::object();
  for (const auto& [key, record] : unknown) head["unknown"][key] = record;
  return jsonx::Marshal(head) + "\n";
}

std::string ApplyJournalStep(size_t at, ApplyStep step, std::string_view plan_id, std::string_view operation_id) {
  json line = {{"at", at}, {"state", kStepWords[static_cast<size_t>(step)]}};
  if (!plan_id.empty()) line["planId"] = plan_id;
  if (!operation_id.empty()) line["operationId"] = operation_id;
  return jsonx::Marshal(line) + "\n";
}

ApplyJournalBatches DeriveApplyBatches(std::string_view journal) {
  const size_t end = journal.find('\n');
  json head;
  try {
    // Without a line feed `end` is npos and the whole text is taken as the head; the loop over the
    // steps then starts at the end and reads nothing.
    head = jsonx::Parse(journal.substr(0, end));
  } catch (const Error& e) {
    throw Error(std::string("not an apply capture journal: ") + e.what());
  }
  if (!head.is_object() || !head.contains(kJournalMark)) throw Error("not an apply capture journal");
  std::vector<std::pair<std::string, const json*>> records;
  if (auto it = head.find("records"); it != head.end() && it->is_array()) {
    for (const json& taken : *it) {
      auto record = taken.find("record");
      if (!taken.is_object() || record == taken.end() || !record->is_object()) continue;
      records.emplace_back(Text(taken, "key"), &*record);
    }
  }
  std::map<std::string, json> applied, unknown;
  ReadKeyed(head, "applied", applied);
  ReadKeyed(head, "unknown", unknown);
  // Empty for a record that no step has named, which sets "never sent" apart from every state
  // below.
  std::vector<std::optional<ApplyStep>> last(records.size());
  for (size_t from = end == std::string_view::npos ? journal.size() : end + 1; from < journal.size();) {
    size_t to = journal.find('\n', from);
    // A line without its line feed was cut short by a run that ended while writing it.
    if (to == std::string_view::npos) break;
    json line;
    try {
      line = jsonx::Parse(journal.substr(from, to - from));
    } catch (const Error&) {
      // A complete line that does not parse is passed over as null and the lines after it still
      // count, unlike the cut-short last line, which ends the loop.
      line = nullptr;
    }
    // Moved on before the checks, because the `continue` below would otherwise read the same line
    // for ever.
    from = to + 1;
    const std::optional<ApplyStep> step = line.is_object() ? StepOf(line) : std::nullopt;
    auto at = line.is_object() ? line.find("at") : line.end();
    // With three records only positions 0 to 2 are taken. A line that fails here changes neither
    // the maps nor `last`.
    if (!step || at == line.end() || !at->is_number_integer() || at->get<int64_t>() < 0 ||
        static_cast<uint64_t>(at->get<int64_t>()) >= records.size())
      continue;
    const auto i = static_cast<size_t>(at->get<int64_t>());
    const auto& [key, record] = records[i];
    last[i] = step;
    // Each step starts from a fresh copy of the head's record, so what an earlier step added, such
    // as a plan id, does not carry over to a later one.
    json r = *record;
    switch (*step) {
      case ApplyStep::kApplying:
      case ApplyStep::kUnknown:
        if (const std::string plan = Text(line, "planId"); !plan.empty()) r["planId"] = plan;
        // "applying" is treated like "unknown": if the journal stops after it, the record is
        // already in the unknown batch with its mark.
        r[kApplyOutcomeKey] = kApplyOutcomeUnknown;
        unknown[key] = std::move(r);
        break;
      case ApplyStep::kApplied:
        // The record may have been taken from an unknown batch and still carry the mark.
        r.erase(std::string(kApplyOutcomeKey));
        if (const std::string id = Text(line, "operationId"); !id.empty()) r["operationId"] = id;
        applied[key] = std::move(r);
        // Also drops an entry with this key that an earlier run left, which settles it.
        unknown.erase(key);
        break;
      case ApplyStep::kFailed:
        unknown.erase(key);
        break;
      case ApplyStep::kSkipped:
        // The maps stay as the earlier record with the same key left them, but `last` is now set,
        // and that keeps this one out of the retry batch.
        break;
    }
  }
  ApplyJournalBatches out;
  // Retry goes by position, the other two batches by key. With nothing carried over and four
  // distinct keys, A applied, B only "applying", C failed and D without a step give hydrate [A],
  // unknown [B] and retry [C, D].
  for (size_t i = 0; i < records.size(); ++i) {
    if (last[i] && *last[i] != ApplyStep::kFailed) continue;
    json r = *records[i].second;
    // A failed apply is no longer in doubt, so its mark goes; a record without a step is returned
    // just as the head held it.
    if (last[i]) r.erase(std::string(kApplyOutcomeKey));
    out.retry.push_back(std::move(r));
  }
  out.unknown = Values(unknown);
  out.hydrate = Values(applied);
  return out;
}

json WithJournalRecords(std::string_view project, const json& packet, const std::string& cwd) {
  if (!packet.is_object() || !packet.contains(kApplyJournalKey)) return packet;
  const std::string word = Text(packet, kApplyJournalBatchKey);
  std::optional<ApplyBatch> batch;
  for (ApplyBatch b : {ApplyBatch::kRetry, ApplyBatch::kUnknown, ApplyBatch::kHydrate}) {
    if (ApplyBatchWord(b) == word) batch = b;
  }
  std::string path;
  try {
    path = JournalPath(project, packet, cwd);
    // Checked only once the path is known, so that the message about a wrong word names the
    // journal too.
    if (!batch) throw Error(fmt::format("no batch named {}", word));
    json out = packet;
    // Of returns a reference into the temporary batches; the assignment copies the records before
    // that temporary is destroyed.
    out["artifacts"] = DeriveApplyBatches(base::ReadFile(path)).Of(*batch);
    out.erase(std::string(kApplyJournalKey));
    out.erase(std::string(kApplyJournalBatchKey));
    return out;
  } catch (const Error& e) {
    // An empty path means JournalPath itself threw, and its message is passed on unchanged. Later
    // errors get the path put in front.
    if (path.empty()) throw;
    throw Error(fmt::format("apply journal {}: {}", path, e.what()));
  }
}

std::vector<json> ReadApplyBatchRecords(std::string_view project, const std::string& path, const std::string& cwd) {
  json batch;
  try {
    batch = WithJournalRecords(project, metadata::ReadJSONFile(path), cwd);
  } catch (const Error&) {
    // To the caller, a batch that cannot be read looks the same as one without records.
    return {};
  }
  std::vector<json> out;
  auto records = batch.is_object() ? batch.find("artifacts") : batch.end();
  if (records == batch.end() || !records->is_array()) return out;
  for (const json& record : *records) {
    if (record.is_object()) out.push_back(record);
  }
  return out;
}

// Only the newest unknown file is looked at, and an empty one does not lead back to an older run.
// That is enough because a run's unknown batch starts from what its head carried over from earlier
// runs.
std::string LatestApplyUnknownBatch(std::string_view project, std::string_view directory, const std::string& cwd) {
  const std::string batch = LatestApplyRunFile(project, directory, kApplyUnknownSuffix, cwd);
  if (batch.empty()) return "";
  const std::string root(project.empty() ? "." : project);
  try {
    if (ReadApplyBatchRecords(project, ContainedPath(root, ResolveEvidenceFile(project, batch), "read", cwd), cwd)
            .empty())
      return "";
  } catch (const Error&) {
    return "";
  }
  return batch;
}

// The batch path is relative to the project, so the project is joined on for the printed argument.
// The command carries both --execute and the stage's approval phrase, as an execute run needs the
// two together.
std::string ApplyOutcomesFindOutCommand(std::string_view project, const std::string& cwd) {
  const std::string batch = LatestApplyUnknownBatch(project, kDefaultApplyResultsDir, cwd);
  if (batch.empty()) return "";
  return ShellCommand("vellora apply vador")
      .Path(project)
      .Word(ApplyWord(Stage::kApplyCapture))
      .Word(ImportArgument(base::JoinPaths(project, batch)))
      .Word("--execute --approval")
      .Word(ApprovalPhrase(Stage::kApplyCapture))
      .Text();
}

}  // namespace vellora::livereplay::contract
