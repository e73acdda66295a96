#pragma once

#include <cstddef>

namespace support {

/// How many blocks the calling thread has allocated so far, through malloc, calloc, realloc or
/// operator new, here or in any library loaded into this process. Other threads are not counted.
///
/// A program that calls this replaces the allocation functions for the whole process; they still
/// hand out and free glibc's blocks. Under a sanitizer, which owns malloc, only operator new is
/// counted.
size_t GetThreadAllocations();

} // namespace support
