/*
 * Maps the accepted spellings of two audit words to the functions that print their results as
 * JSON. The lookup only returns the entry; the caller runs it with the client and output stream.
 */
#include "vador/livereplay/scan_words.h"

#include <nlohmann/json.hpp>

#include "base/unicode.h"
#include "command/invocation.h"
#include "vador/livereplay/evidence/coverage.h"
#include "vador/livereplay/evidence/readiness.h"
#include "vador/values.h"

namespace vellora::vador {
namespace {

// Further words are not read: both audits take nothing but the connection.
void Readiness(client& c, std::ostream& out, const std::vector<std::string>&) {
  writePrettyJSON(out, toJSON(setupSvcLiveReplayReadinessResult(c.projectPath, c.baseURL, c.cwd)));
}

void Coverage(client& c, std::ostream& out, const std::vector<std::string>&) {
  writePrettyJSON(out, toJSON(buildSetupSvcLiveReplayCoverageResult(c.projectPath, c.cwd)));
}

struct ScanWord {
  std::string_view words;  // space-separated
  LiveReplayScanEntry entry;
};

// Adjacent literals are joined, so the blank ending the first line of each row is needed; without
// it two names would fuse into one.
constexpr ScanWord kScanWords[] = {
    {"setup-svc-live-replay-readiness live-setup-svc-replay-readiness parity-live-replay-readiness "
     "setup-svc-parity-replay-readiness",
     Readiness},
    {"setup-svc-live-replay-coverage setup-svc-live-replay-coverage-audit parity-live-replay-coverage "
     "setup-svc-parity-replay-coverage",
     Coverage},
};

}  // namespace

LiveReplayScanEntry FindLiveReplayScanEntry(std::string_view word) {
  // The word is trimmed and lower-cased before the lookup, so table names must be lower-case. An
  // unknown word gives nullptr, which callers must test for.
  std::string key = base::ToLower(base::TrimSpace(word));
  for (const ScanWord& row : kScanWords) {
    if (command::InList(row.words, key)) return row.entry;
  }
  return nullptr;
}

}  // namespace vellora::vador
