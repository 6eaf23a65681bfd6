// Memory made present before it is written. A large buffer's first writes
// otherwise cost a page fault per 4 kB page, one after the other: on a
// virtual machine some microseconds each, most of a large load's time.
#pragma once

#include <cstddef>

// Makes the pages of size bytes from start, fresh memory of this process
// that is about to be written, present and zeroed. A large range is shared
// among a few threads, which fault their parts side by side; a small one is
// left to fault on demand. Only a hint: where the kernel cannot do it, the
// pages fault when first written, as without it.
void prefault(void* start, std::size_t size);
