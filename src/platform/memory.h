// Asking the system for memory that is cheap to fill.
#pragma once

#include <cstddef>

namespace bookcull {

// Asks for large pages behind the memory from `start` on, `bytes` long,
// where the system has them: a million records then cost a few hundred
// page faults instead of tens of thousands. Changes nothing else; where the
// system has no such thing it does nothing.
void prefer_large_pages(void* start, std::size_t bytes);

}  // namespace bookcull
