// Recorded human decisions on test scope (`decide testing`) and immutable test-run evidence
// (`record testing`) under evidence/testing/ of a project. Neither command ever replaces what
// exists: a decision folder or run folder appears whole, or the command fails and leaves none.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "testgovernance/records.h"

namespace vellora::testgovernance {

// Records the decision in evidence/testing/decisions/<changeSetId>/ (recommendation.json, then
// human-decision.json) of the project at `project_path` (absolute, or relative to `cwd`).
// Throws vellora::Error with the first broken rule, "decision already exists for changeSetId
// <id>; decisions are immutable", or a file-system error; nothing is then written.
DecisionResult Decide(const std::string& project_path, const DecisionRequest& request,
                      const std::string& cwd);

// Records the run in evidence/testing/runs/<runId>/ (readbacks/, screenshots/, logs/,
// manifest.json, summary.md, defect-links.md) against the change set's stored decision. Throws
// as Decide, with "runId <id> already exists; run evidence is immutable".
RunResult RecordRun(const std::string& project_path, const RunRequest& request, const std::string& cwd);

// The stored decision at `path`. Throws the read or decoder error unchanged, "invalid human
// decision contract" (schema, change-set id or confirmation), or "invalid selectedScope" when
// the scope is not exactly one of the five names.
HumanDecision ReadDecision(const std::string& path);

// Writes `value` two-space-indented with a final newline to `path` (mode 0644 for a new file),
// replacing it atomically. Throws base::PathError.
void WriteJSON(const std::string& path, const nlohmann::ordered_json& value);

// `target` relative to `base` with "/" separators; `target` itself when no relative path exists.
std::string RelPath(std::string_view base, std::string_view target);

}  // namespace vellora::testgovernance
