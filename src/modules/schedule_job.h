// Scheduled jobs of a solvane tenant. Every verb posts to its row of the endpoint table and prints
// the setup service's answer as compact JSON, whatever its business result.
#pragma once

#include "cli/invocation.h"

namespace vellora::modules {

// vellora <verb> scheduleJob <projectPath> [body]. getList asks the lookup service for the
// programs a job can run: {"prefix":"vlp","searchKeyWord":"","page":1,"pageSize":9999} with the
// keys of the optional body set over it (read before the configuration is loaded). Every other
// verb is the generic table call. Throws "unsupported scheduleJob action: <verb>" for a verb
// without a row, before anything is read; the reading, configuration or request failure.
void HandleScheduleJob(const cli::Invocation& inv);

}  // namespace vellora::modules
