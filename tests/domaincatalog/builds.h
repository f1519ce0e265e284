// The three package kinds a build can have, for tests that run each of them.
#pragma once

#include <string>

#include "cli/distribution.h"

namespace vellora::test {

struct Build {
  std::string kind;          // the package kind the build has
  std::string package_name;  // its DistributionPackageName
};

inline const Build kUiapi{"uiapi", "vl-fernhollow-uiapi"};
inline const Build kVador{"vador", "vl-fernhollow"};
inline const Build kUniversal{"universal", "vl-fernhollow-universal"};

// Switches the process to `build` for the lifetime of the object.
class UseBuild {
 public:
  explicit UseBuild(const Build& build) : override_(cli::Distribution{build.package_name, "", "auto", ""}) {}

 private:
  cli::ScopedDistributionOverride override_;
};

}  // namespace vellora::test
