#include "base/cpu.h"

namespace vellora::base {

bool HasAvx2() {
#if defined(__x86_64__)
  static const bool kHas = __builtin_cpu_supports("avx2");
  return kHas;
#else
  return false;
#endif
}

}  // namespace vellora::base
