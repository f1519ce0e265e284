// The four distribution settings, fixed when the program is built (the CMake cache variables
// VELLORA_DISTRIBUTION_PACKAGE_NAME, VELLORA_DISTRIBUTION_VERSION_SUFFIX,
// VELLORA_DEFAULT_EXECUTION_MODE and VELLORA_STRICT_EXECUTION_MODE; the shipped values are their
// defaults).
#pragma once

#include <string>

namespace vellora::cli {

struct Distribution {
  std::string package_name;            // DistributionPackageName
  std::string version_suffix;          // DistributionVersionSuffix
  std::string default_execution_mode;  // DefaultExecutionMode
  std::string strict_execution_mode;   // StrictExecutionMode ("" for none)
};

// The settings in force: the built ones, unless a test has replaced them.
const Distribution& CurrentDistribution();

// The settings this binary was built with.
Distribution BuiltDistribution();

// Test seam: replaces the settings for the lifetime of the object, so that one build can run
// the vador, universal and uiapi behaviours. Not for production code.
class ScopedDistributionOverride {
 public:
  explicit ScopedDistributionOverride(Distribution d);
  ~ScopedDistributionOverride();
  ScopedDistributionOverride(const ScopedDistributionOverride&) = delete;
  ScopedDistributionOverride& operator=(const ScopedDistributionOverride&) = delete;

 private:
  const Distribution* previous_;
  Distribution value_;
};

}  // namespace vellora::cli
