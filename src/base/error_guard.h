// Running a step whose vellora::Error is told again with what the caller knows (a saved id, the
// jobs already accepted), the failure kept as the cause.
#pragma once

#include "base/error.h"

namespace vellora::base {

// Runs `step` and returns what it returns; a vellora::Error it throws is handed to `rethrow`,
// which throws in its place. Anything else passes unchanged.
template <class Step, class Rethrow>
auto GuardErrors(Step&& step, Rethrow&& rethrow) -> decltype(step()) {
  try {
    return step();
  } catch (const Error& e) {
    rethrow(e);
    throw;  // `rethrow` always throws; kept for the compiler
  }
}

}  // namespace vellora::base
