// How an evidence file, or its capture source, read only to be judged is decoded. Besides the
// evidence, a file the workspace lays out carries texts for the operator who captures it: the
// capture task, the replacement checklist, the required shape, stop conditions, notes and
// suggested commands. They are most of a small file's bytes, and no judge reads them: every judge
// (the verifier, the section statuses, the gap report's facts) looks members up by their own
// names. So a file read to be judged leaves them out, and its largest texts are checked but never
// decoded. A reading that copies or compares whole files uses jsonx::Parse.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string_view>

namespace vellora::livereplay::evidence {

// The top-level members no judge reads.
inline constexpr std::string_view kOperatorOnlyMembers[] = {
    "artifactReplacementChecklist", "captureTask",           "notes",
    "recommendedReadbackCommands",  "requiredCleanupShape",  "requiredDiffShape",
    "requiredReadbackShape",        "requiredSnapshotShape", "stopConditions"};

// jsonx::Parse of a file read to be judged: the same value without kOperatorOnlyMembers, and the
// same errors.
nlohmann::json ParseJudged(std::string_view text);

}  // namespace vellora::livereplay::evidence
