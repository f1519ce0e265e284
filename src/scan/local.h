// The local high-code scan: reads a project's working tree, without any request, and reports for
// eight high-code domains (classes, triggers, timers, client scripts, HTML components, page
// components, static resources, sidecar files) which resources are present, which carry their
// config.json, which could be published, and what is missing. Writes nothing.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace vellora::scan {

// The report record ("mode" "kiv-local-highcode-scan", "source", "runtime", "projectPath",
// "totals", "domains"). `project` "" is `cwd`; a relative one is taken from `cwd` (the process's
// directory when `cwd` is empty). Nothing in the tree makes it fail: missing folders, unreadable
// sub-folders, invalid configurations and missing bundles become issues in the report. Throws
// only when the process's directory is needed and cannot be read.
nlohmann::ordered_json ScanHighCodeProject(const std::string& project, const std::string& cwd = "");

}  // namespace vellora::scan
