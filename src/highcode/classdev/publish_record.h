// The classValidationResult records the class publish builds itself: the record of a structure
// policy refusal, and the record of a validation evidence file.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

namespace vellora::highcode {

// The record of a source the structure policy refused: status "failed", valid false, the class
// name, source file and digest, the policy's messages (left out when empty), diagnostics null,
// the other texts empty and classpathEntries 0.
nlohmann::ordered_json ClassPolicyRecord(const std::string& name, const std::string& source_file,
                                         const std::string& digest,
                                         const std::vector<std::string>& violations,
                                         const std::vector<std::string>& warnings);

// The text of a validation evidence file read as a classValidationResult: its members in the
// record's order, absent ones at their zero value, optional ones left out when empty, unknown
// ones dropped. Throws "invalid validation evidence: <reason>" for text that is not a JSON
// object or a member of the wrong type.
nlohmann::ordered_json DecodeValidationEvidence(const std::string& text);

}  // namespace vellora::highcode
