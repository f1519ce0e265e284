// How the scan tests show a report: printed as the command prints it, with the temporary project
// path replaced by "<project>" so that golden files do not depend on where the test ran.
#pragma once

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "jsonx/writer.h"

namespace vellora::test {

inline std::string ShownReport(const nlohmann::ordered_json& report, const std::string& project) {
  std::ostringstream out;
  jsonx::Print(out, report, jsonx::kIndented);
  std::string text = out.str();
  for (size_t at; (at = text.find(project)) != std::string::npos;)
    text.replace(at, project.size(), "<project>");
  return text;
}

}  // namespace vellora::test
