/*
 * Builds an apply stage's usage line from its row in kStages, printing the main word and leaving
 * out other spellings.
 */
#include "livereplay/contract/stages.h"

#include <fmt/format.h>

namespace vellora::livereplay::contract {

std::string ApplyUsage(Stage stage) {
  const StageRow& row = StageOf(stage);
  return fmt::format("vellora apply vador [projectPath] {} {} [--dry-run|--execute --approval {}]",
                     FirstWord(row.apply), row.input, row.phrase);
}

}  // namespace vellora::livereplay::contract
