// Compatibility gates: a built-in table of capabilities that depend on the versions of the
// platform's services, the versions a project's environment runs (from environment variables, the
// configuration, or by asking the services), and per capability whether they satisfy it.
//
// Reporting only: nothing here throws or stops a command. A configuration that cannot be loaded,
// an unreachable service or an answer without a version end in "unknown" checks.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace vellora::compatibility {

// One capability's result. JSON keys in field order; the four version keys and `reason` are left
// out when empty.
struct Check {
  std::string capability;                 // capability
  std::string label;                      // label
  std::string status;                     // status: passed, warning, unknown, blocked, not_applicable
  std::string current_skill_version;      // currentSkillVersion: this build's version with its suffix
  std::string required_skill_version;     // requiredSkillVersion: shown, never compared
  std::string current_metadata_service;   // currentMetadataServiceVersion
  std::string required_metadata_service;  // requiredMetadataServiceVersion
  std::string current_setup_svc;          // currentSetupSvcVersion
  std::string required_setup_svc;         // requiredSetupSvcVersion
  std::string message;                    // message
  std::string reason;                     // reason
};

struct Report {
  std::string status;         // the worst status of the checks ("passed" when there are none)
  std::string platform_mode;  // platformMode: "meridane" for meridane projects, else "" (left out)
  std::vector<Check> checks;  // checks: always written, possibly []
};

// The report for the capabilities `names`, in the order given; names that match no rule are
// skipped. Loads the project's configuration (which may resolve solvane credentials and write
// the credential cache); a solvane project may then cost up to three version probes.
Report CheckProject(const std::string& project_dir, const std::vector<std::string>& names);

// CheckProject with every capability of the table, in table order.
Report CheckAll(const std::string& project_dir);

// The report as a JSON record, keys in the order documented above.
nlohmann::ordered_json ToJSON(const Report& report);

// Compares the runs of ASCII digits of `a` and `b` element by element, a missing element counting
// as 0: -1, 0 or 1. "19.7.R10" is above "19.7.R8"; "1.1.41" equals "1.1.41.0".
int CompareMetadataServiceVersion(std::string_view a, std::string_view b);
int CompareSetupSvcVersion(std::string_view a, std::string_view b);

}  // namespace vellora::compatibility
