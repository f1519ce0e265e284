/*
 * Builds clients for short probes, reading the time limit afresh for each one from a process-wide
 * optional that, when set, overrides the built-in default.
 */
#include "compatibility/probe.h"

namespace vellora::compatibility {
namespace {

constexpr std::chrono::milliseconds kProbeTimeout{3000};
std::optional<std::chrono::milliseconds> probe_timeout_override;

}  // namespace

std::chrono::milliseconds ProbeTimeout() { return probe_timeout_override.value_or(kProbeTimeout); }

httpclient::Transport ProbeTransport() {
  httpclient::Options options;
  options.timeout = ProbeTimeout();
  return httpclient::Transport(options);
}

ScopedProbeTimeoutForTesting::ScopedProbeTimeoutForTesting(std::chrono::milliseconds timeout)
    : previous_(probe_timeout_override) {
  probe_timeout_override = timeout;
}

// Restores the saved value, not the default, so nested overrides must end in reverse order: 50 ms
// inside 100 ms goes back to 100 ms, then to none.
ScopedProbeTimeoutForTesting::~ScopedProbeTimeoutForTesting() { probe_timeout_override = previous_; }

}  // namespace vellora::compatibility
