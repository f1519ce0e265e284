// The replay packet read as a capture stage's input. The packet that `scan ...-packet` prints and
// the journey saves lists its work under "domains" (each with its "operations" and their
// "evidenceFiles"), where the capture stages, which look for records, find none; this turns
// those operations into the records the stages read. Pure: reads no file, never throws.
#pragma once

#include <nlohmann/json.hpp>

namespace vellora::livereplay::capture {

// `input` as it is when it already holds capture records (SnapshotFromChangesItems)
// or has no "domains" array. Otherwise a copy with "artifacts" added: one record
// {domain, operation, artifactType} per evidence file of every operation (its artifact type
// read from the file's path), in packet order; every other member is kept, so the stage's own
// settings (applyResultsDir, manifestPath, applyRequest, ...) still apply.
nlohmann::json WithOperationRecords(const nlohmann::json& input);

}  // namespace vellora::livereplay::capture
