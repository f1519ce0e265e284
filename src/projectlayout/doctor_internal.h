// What the layout doctor's checks share while one report is built.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "projectlayout/doctor.h"

namespace vellora::projectlayout {

struct DoctorRun {
  std::string root;  // the resolved absolute project path
  Registry registry;
  Report report;

  void Error(std::string_view code, std::string path, std::string_view message) {
    report.errors.push_back({std::string(code), std::move(path), std::string(message)});
  }
  void Warning(std::string_view code, std::string path, std::string_view message) {
    report.warnings.push_back({std::string(code), std::move(path), std::string(message)});
  }
};

// The project conventions: state roots, reference index, execution inputs, duplicated library
// archives, state file sizes and the delivery tree, all warnings.
void CheckConventions(DoctorRun& run);

}  // namespace vellora::projectlayout
