#include "base/heap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace vellora::base {
namespace {

constexpr uintptr_t kLargePage = kLargePageBytes;
// Below the allocator's smallest threshold for mapping a block apart, so each comes from the heap.
constexpr size_t kProbeBytes = 64 * 1024;

}  // namespace

void ReserveHeapInLargePages(size_t bytes) {
  // The heap grows by `bytes` beyond what a request needs, is not given back when freed, and
  // serves the large blocks too (which would otherwise be mapped apart, in small pages).
  const int step = static_cast<int>(bytes);
  if (mallopt(M_TOP_PAD, step) == 0 || mallopt(M_TRIM_THRESHOLD, 2 * step) == 0 ||
      mallopt(M_MMAP_THRESHOLD, step) == 0) {
    return;
  }
  const auto start = reinterpret_cast<uintptr_t>(sbrk(0));
  std::vector<void*> probes;
  while (reinterpret_cast<uintptr_t>(sbrk(0)) == start && probes.size() < 64) {
    void* probe = malloc(kProbeBytes);
    if (probe == nullptr) break;
    probes.push_back(probe);
  }
  for (void* probe : probes) free(probe);
  const auto end = reinterpret_cast<uintptr_t>(sbrk(0));
  if (end > start) AdviseLargePages(reinterpret_cast<void*>(start), end - start);
}

void AdviseLargePages(const void* data, size_t bytes) {
  const auto begin = reinterpret_cast<uintptr_t>(data);
  const uintptr_t first = (begin + kLargePage - 1) & ~(kLargePage - 1);
  const uintptr_t last = (begin + bytes) & ~(kLargePage - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace vellora::base
