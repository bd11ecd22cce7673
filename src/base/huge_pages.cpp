/*
 * Rounds a range inward to 2 MB boundaries before advising the kernel.
 */
#include "base/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace vrim {

void AdviseHugePages(void* p, size_t bytes) {
  constexpr uintptr_t kHuge = uintptr_t{1} << 21;
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(kHuge - 1);
  // From 1 MB to 5 MB, only 2 to 4 is advised.
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace vrim
