// The business-data commands on standard CRM and custom objects: vellora <verb> openapi ...
//
// Record operations (query, pageQuery, create, update, delete, upsert) go to the API service's
// /openApi/common, or in a meridane project to the main application's distributor through the
// session client; uploadAttachment and submitApproval serve solvane projects only. The token and
// the API-service address come from the resolved configuration alone: VELLORA_ACCESS_TOKEN is
// never read and a rejected token is never renewed.
#pragma once

#include <chrono>

#include "cli/invocation.h"

namespace vellora::openapi {

// Runs the business-data verb `inv.verb` (compared exactly); `inv.rest` are the words after
// "openapi" (the project path first). Prints the answer as compact JSON on `inv.out` and, after
// a successful write, its success line framed by empty lines on `inv.err`. Throws
// vellora::Error: "unsupported openapi action: <verb>" for any other verb, a pointer to the
// offline documentation for "doc", or the failure of the command (nothing printed then).
void Handle(const cli::Invocation& inv);

// The overall limits of one exchange: API-service and main-app requests, and uploads.
struct TimeLimits {
  std::chrono::milliseconds request{60'000};
  std::chrono::milliseconds upload{600'000};
};

// The limits in force.
const TimeLimits& CurrentTimeLimits();

// Replaces CurrentTimeLimits() while alive. For tests only; not thread-safe.
class ScopedTimeLimitsForTesting {
 public:
  explicit ScopedTimeLimitsForTesting(TimeLimits limits);
  ~ScopedTimeLimitsForTesting();
  ScopedTimeLimitsForTesting(const ScopedTimeLimitsForTesting&) = delete;
  ScopedTimeLimitsForTesting& operator=(const ScopedTimeLimitsForTesting&) = delete;

 private:
  TimeLimits previous_;
};

}  // namespace vellora::openapi
