/*
 * Checks a project against a fixed table of capability rules that name the service versions a
 * capability needs, and renders the outcome as JSON. CheckProject loads the config, answers a
 * meridane project without looking up versions, and otherwise passes each known rule through the
 * MetadataService check and then the setup-svc check. A check starts as passed and can only get
 * worse, and the report takes the worst status among its checks. A config that fails to load does
 * not end the run: its error text goes into the messages instead.
 */
#include "compatibility/compatibility.h"

#include <fmt/format.h>

#include <array>
#include <nlohmann/json.hpp>
#include <optional>

#include "base/error.h"
#include "cli/distribution.h"
#include "compatibility/versions.h"
#include "config/config.h"
#include "version/info.h"

namespace vellora::compatibility {
namespace {

// One row of the rule table. The required skill version is only reported: no function below
// compares it with the current one, so it does not affect the status.
struct CapabilityRule {
  std::string_view capability;
  std::string_view label;
  std::string_view required_skill;
  std::string_view required_metadata_service;  // "" when the rule needs none
  std::string_view required_setup_svc;         // "" when the rule needs none
  std::string_view reason;
  std::string_view meridane_message;
};

// The first rule leaves the MetadataService version empty and so is checked against setup-svc
// alone; the second goes through both checks. The array size has to grow with the list, and a size
// too large would add a blank rule that matches an empty name.
constexpr std::array<CapabilityRule, 2> kRules = {{
    {"highcode.publishValidationGate",
     "High-code publish remote validation for classes, triggers, and timers", "2.2.7-vador", "", "19.3.R20",
     "High-code publish depends on the CLI and target setup-svc validate endpoints /api/vlfag/validate, "
     "/api/trigger/validate, and /api/vlPeak/validate; setup-svc version checks are advisory because "
     "customer "
     "branches may carry the capability under non-R version labels.",
     "This compatibility rule targets Solvane setup-svc validation routes; meridane high-code uses the "
     "independent authenticated main-app Struts Action contract."},
    {"setupSvc.apiRegistrar.remoteRuntime",
     "API registrar runtime debug/logs and high-code remote invocation adjustments", "2.2.33-vador", "1.1.41",
     "19.7.R8",
     "Requires MetadataService API registrar metadata contracts and reminds operators to confirm setup-svc "
     "runtime debug/log, raw SOAP/XML POST, and remote invocation contract support.",
     "This compatibility rule targets Solvane setup-svc runtime routes; meridane API-registrar runtime "
     "debug/log actions remain unsupported, while metadata CRUD uses MetadataService."},
}};

// Placed between "setup-svc version " or "MetadataService version " and the load error, hence the
// small first letter and the space at the end.
constexpr std::string_view kNotReady = "could not be checked because Vellora CLI config is not ready: ";

// Names are compared exactly. The null result lets CheckProject pass over an unknown name without
// failing.
const CapabilityRule* FindRule(std::string_view name) {
  for (const CapabilityRule& rule : kRules) {
    if (rule.capability == name) return &rule;
  }
  return nullptr;
}

// Higher is worse.
int Severity(std::string_view status) {
  // Any other status, "passed" and "not_applicable" included, ranks 0, so an unknown version
  // outranks a pass but yields to a warning.
  if (status == "blocked") return 3;
  if (status == "warning") return 2;
  if (status == "unknown") return 1;
  return 0;
}

// Fills in what does not depend on the project's service versions. The message stays unset, which
// CheckSetupSvc relies on to tell whether the MetadataService check has already written one.
Check Start(const CapabilityRule& rule, const std::string& status) {
  Check c;
  c.capability = rule.capability;
  c.label = rule.label;
  c.status = status;
  // The suffix is read at each call, so a distribution override in force shows up in the reported
  // version.
  c.current_skill_version = std::string(version::kSkillVersion) + cli::CurrentDistribution().version_suffix;
  c.required_skill_version = rule.required_skill;
  c.reason = rule.reason;
  return c;
}

// What the checks of one solvane project share: the versions and, when loading failed, why.
struct Facts {
  internal::Version metadata_service;
  internal::Version setup_svc;
  std::optional<std::string> load_error;
};

// Sets the status without looking at the earlier one, so it must run on a fresh check, before
// CheckSetupSvc.
void CheckMetadataService(const CapabilityRule& rule, const Facts& facts, Check& c) {
  const internal::Version& current = facts.metadata_service;
  c.current_metadata_service = current.version;
  c.required_metadata_service = rule.required_metadata_service;
  // An empty version is caught before the comparison, so a version that could not be found is
  // reported as unknown and not as too low.
  if (current.version.empty()) {
    c.status = "unknown";
    c.message = facts.load_error ? fmt::format("MetadataService version {}{}", kNotReady, *facts.load_error)
                                 : "MetadataService version is not available; configure "
                                   "metadataService.version/metadataServiceVersion or expose /vlmonitor/sck.";
  } else if (CompareMetadataServiceVersion(current.version, rule.required_metadata_service) < 0) {
    // Only a negative comparison blocks; a version that compares equal to the required one passes.
    c.status = "blocked";
    c.message = fmt::format("MetadataService version {} is lower than required {}.", current.version,
                            rule.required_metadata_service);
  } else {
    c.message = fmt::format("MetadataService version {} from {} satisfies {}.", current.version,
                            current.source, rule.required_metadata_service);
  }
}

// A setup-svc result advises: it never blocks a check on its own.
void CheckSetupSvc(const CapabilityRule& rule, const Facts& facts, Check& c) {
  const internal::Version& current = facts.setup_svc;
  c.current_setup_svc = current.version;
  c.required_setup_svc = rule.required_setup_svc;
  if (current.version.empty()) {
    // A worse status from the MetadataService check stands: a blocked check stays blocked when the
    // setup-svc version is missing or too low.
    if (c.status != "blocked" && c.status != "warning") c.status = "unknown";
    c.message = facts.load_error ? fmt::format("setup-svc version {}{}", kNotReady, *facts.load_error)
                                 : "setup-svc version is not available; configure "
                                   "setupSvc.version/setupSvcVersion or expose /vlmonitor/sck.";
  } else if (CompareSetupSvcVersion(current.version, rule.required_setup_svc) < 0) {
    if (c.status != "blocked") c.status = "warning";
    c.message = fmt::format(
        "setup-svc version {} is lower than the recommended baseline {}; customer branches may differ, so "
        "confirm the target setup-svc supports this capability or switch environments.",
        current.version, rule.required_setup_svc);
  } else if (c.message.empty()) {
    // Reached only when the rule has no MetadataService requirement, since that check leaves a
    // message on every path. For a rule with both, the MetadataService message is the one kept
    // when setup-svc is satisfied.
    c.message = fmt::format("setup-svc version {} from {} satisfies {}.", current.version, current.source,
                            rule.required_setup_svc);
  }
}

// Leaves the key out of the object for an empty value, so readers of the JSON must treat these
// keys as optional.
void SetIfNotEmpty(nlohmann::ordered_json& out, const char* key, const std::string& value) {
  if (!value.empty()) out[key] = value;
}

}  // namespace

// Returns one check per known name, in the order given, and a repeated name gives a repeated
// check. With no known names the checks are empty and the status is "passed", or "not_applicable"
// for a meridane project.
Report CheckProject(const std::string& project_dir, const std::vector<std::string>& names) {
  std::optional<config::Config> settings;
  std::optional<std::string> load_error;
  try {
    settings = config::Load(project_dir);
  } catch (const Error& e) {
    // Only vellora::Error is held back here; other exceptions leave the function. The settings
    // then stay empty, so the project skips the meridane branch and goes on to the version checks.
    load_error = e.what();
  }

  Report report;
  if (settings && settings->settings().IsMeridane()) {
    report.status = "not_applicable";
    report.platform_mode = "meridane";
    for (const std::string& name : names) {
      const CapabilityRule* rule = FindRule(name);
      if (rule == nullptr) continue;
      Check c = Start(*rule, "not_applicable");
      c.message = rule->meridane_message;
      report.checks.push_back(std::move(c));
    }
    return report;
  }

  report.status = "passed";
  std::optional<Facts> facts;  // resolved with the first known name: unknown names cost no probe
  for (const std::string& name : names) {
    const CapabilityRule* rule = FindRule(name);
    if (rule == nullptr) continue;
    if (!facts) {
      // Points into the local settings, which outlive the loop, and is null when the config did
      // not load.
      const config::Settings* loaded = settings ? &settings->settings() : nullptr;
      facts = Facts{internal::ResolveMetadataServiceVersion(project_dir, loaded),
                    internal::ResolveSetupSvcVersion(loaded), load_error};
    }
    Check c = Start(*rule, "passed");
    // The order matters: this check sets the status outright, while the setup-svc check reads the
    // status and message it leaves behind.
    if (!rule->required_metadata_service.empty()) CheckMetadataService(*rule, *facts, c);
    if (!rule->required_setup_svc.empty()) CheckSetupSvc(*rule, *facts, c);
    // Checks of unknown, blocked and warning in turn move the report from passed to unknown to
    // blocked, where it stays because 2 is not greater than 3.
    if (Severity(c.status) > Severity(report.status)) report.status = c.status;
    report.checks.push_back(std::move(c));
  }
  return report;
}

// Checks the rules in table order, so a rule added to the table is covered without a change here.
Report CheckAll(const std::string& project_dir) {
  std::vector<std::string> names;
  for (const CapabilityRule& rule : kRules) names.emplace_back(rule.capability);
  return CheckProject(project_dir, names);
}

// An ordered_json object keeps insertion order, so the order of these assignments is the key order
// of the output. The platform mode appears only for meridane projects, as CheckProject sets it
// nowhere else.
nlohmann::ordered_json ToJSON(const Report& report) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["status"] = report.status;
  SetIfNotEmpty(out, "platformMode", report.platform_mode);
  nlohmann::ordered_json checks = nlohmann::ordered_json::array();
  for (const Check& c : report.checks) {
    nlohmann::ordered_json item = nlohmann::ordered_json::object();
    item["capability"] = c.capability;
    item["label"] = c.label;
    item["status"] = c.status;
    item["currentSkillVersion"] = c.current_skill_version;
    item["requiredSkillVersion"] = c.required_skill_version;
    SetIfNotEmpty(item, "currentMetadataServiceVersion", c.current_metadata_service);
    SetIfNotEmpty(item, "requiredMetadataServiceVersion", c.required_metadata_service);
    SetIfNotEmpty(item, "currentSetupSvcVersion", c.current_setup_svc);
    SetIfNotEmpty(item, "requiredSetupSvcVersion", c.required_setup_svc);
    item["message"] = c.message;
    SetIfNotEmpty(item, "reason", c.reason);
    checks.push_back(std::move(item));
  }
  out["checks"] = std::move(checks);
  return out;
}

}  // namespace vellora::compatibility
