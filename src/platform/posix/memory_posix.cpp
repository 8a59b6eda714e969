#include <sys/mman.h>

#include <cstdint>

#include "platform/memory.h"

namespace bookcull {

void prefer_large_pages(void* start, std::size_t bytes) {
  // Only whole large pages inside the range can be asked for.
  constexpr std::uintptr_t kLarge = std::uintptr_t{2} << 20;
  const auto begin = (reinterpret_cast<std::uintptr_t>(start) + kLarge - 1) & ~(kLarge - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(start) + bytes) & ~(kLarge - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace bookcull
