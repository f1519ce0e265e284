/*
 * Serves the settings compiled in from build macros, or those of a live override, through one
 * unsynchronised global pointer. Each override restores the pointer it found, so nested overrides
 * must end in reverse order of creation.
 */
#include "cli/distribution.h"

#include "build_settings.h"

namespace vellora::cli {
namespace {

const Distribution& Built() {
  static const Distribution kBuilt{VELLORA_DISTRIBUTION_PACKAGE_NAME, VELLORA_DISTRIBUTION_VERSION_SUFFIX,
                                   VELLORA_DEFAULT_EXECUTION_MODE, VELLORA_STRICT_EXECUTION_MODE};
  return kBuilt;
}

const Distribution* g_override = nullptr;

}  // namespace

const Distribution& CurrentDistribution() { return g_override != nullptr ? *g_override : Built(); }

Distribution BuiltDistribution() { return Built(); }

ScopedDistributionOverride::ScopedDistributionOverride(Distribution d)
    : previous_(g_override), value_(std::move(d)) {
  // A reference taken from CurrentDistribution now points into this object and dies with it.
  g_override = &value_;
}

ScopedDistributionOverride::~ScopedDistributionOverride() { g_override = previous_; }

}  // namespace vellora::cli
