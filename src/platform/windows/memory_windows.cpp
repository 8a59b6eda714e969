#include "platform/memory.h"

namespace bookcull {

// Large pages on Windows need a privilege that ordinary users lack, and
// memory committed as them can never be given back in part.
void prefer_large_pages(void*, std::size_t) {}

}  // namespace bookcull
