/*
 * Holds one process-wide level, detected on first use. LimitVectors caps a request at what
 * Detected finds, so a later call can raise the level again.
 */
#include "base/cpu.h"

#include <algorithm>
#include <atomic>

namespace vellora::base {
namespace {

VectorLevel Detected() {
#if defined(__x86_64__)
  // Widest first; both AVX-512 features must be present.
  if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi")) return VectorLevel::kAvx512Vbmi;
  if (__builtin_cpu_supports("avx2")) return VectorLevel::kAvx2;
#endif
  return VectorLevel::kNone;
}

std::atomic<VectorLevel>& InUse() {
  static std::atomic<VectorLevel> level{Detected()};
  return level;
}

}  // namespace

VectorLevel Vectors() { return InUse().load(std::memory_order_relaxed); }

void LimitVectors(VectorLevel level) { InUse().store(std::min(level, Detected()), std::memory_order_relaxed); }

}  // namespace vellora::base
