// The short requests that find out what a platform service offers: the MetadataService capability
// probe of provider selection and the version probes of the compatibility gates. Each goes
// through its own client with a time limit of 3 s (shortened by tests) that verifies server
// certificates.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "httpclient/transport.h"

namespace vellora::compatibility {

// The time limit of one probe: 3 s, unless a test has shortened it.
std::chrono::milliseconds ProbeTimeout();

// A new client for one probe: ProbeTimeout(), redirects followed, no cookies.
httpclient::Transport ProbeTransport();

// Replaces ProbeTimeout() while alive. For tests only; not thread-safe.
class ScopedProbeTimeoutForTesting {
 public:
  explicit ScopedProbeTimeoutForTesting(std::chrono::milliseconds timeout);
  ~ScopedProbeTimeoutForTesting();
  ScopedProbeTimeoutForTesting(const ScopedProbeTimeoutForTesting&) = delete;
  ScopedProbeTimeoutForTesting& operator=(const ScopedProbeTimeoutForTesting&) = delete;

 private:
  std::optional<std::chrono::milliseconds> previous_;
};

}  // namespace vellora::compatibility
