// The process's heap, for commands that build many small records.
#pragma once

#include <cstddef>

namespace vellora::base {

// Makes the next `bytes` of the heap ready at once and asks the kernel to back them with large
// pages where it gives them on request (madvise MADV_HUGEPAGE), and keeps freed memory in the heap.
// Every first touch of a small page is a trap, on a virtual machine a costly one: a command that
// builds and frees tens of thousands of small records spends more on those traps than on its work.
// Costs no resident memory until used; a heap that outgrows `bytes` grows as before. Never fails:
// where the kernel or the allocator says no, the heap stays as it was.
void ReserveHeapInLargePages(size_t bytes);

// Asks the kernel to back with large pages, where it gives them on request, the large pages that
// lie whole inside the `bytes` at `data` (memory of a block of its own: a large allocation).
// Worth it for blocks of several large pages that are written through: each small page of them
// would otherwise be one trap. Never fails.
void AdviseLargePages(const void* data, size_t bytes);

// The size of a large page.
inline constexpr size_t kLargePageBytes = size_t{2} << 20;

}  // namespace vellora::base
