#include "livereplay/contract/stages.h"

#include <fmt/format.h>

#include "cli/invocation.h"

namespace vellora::livereplay::contract {

const StageRow* FindScanStage(std::string_view word) {
  for (const StageRow& row : kStages) {
    if (!row.scan.empty() && cli::InList(row.scan, word, cli::Match::kTrimmedLowerCase)) return &row;
  }
  return nullptr;
}

const StageRow* FindApplyStage(std::string_view word) {
  for (const StageRow& row : kStages) {
    if (!row.apply.empty() && cli::InList(row.apply, word, cli::Match::kTrimmedLowerCase)) return &row;
  }
  return nullptr;
}

std::string ApplyUsage(Stage stage) {
  const StageRow& row = StageOf(stage);
  return fmt::format("vellora apply vador [projectPath] {} {} [--dry-run|--execute --approval {}]",
                     FirstWord(row.apply), row.input, row.phrase);
}

}  // namespace vellora::livereplay::contract
