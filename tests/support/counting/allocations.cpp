#include "support/counting/allocations.h"

#include <cstdlib>
#include <new>

namespace {

// The executable's own thread-local storage is set up before any code of the program runs, and
// reading it never allocates.
thread_local size_t t_unAllocations = 0;

} // namespace

size_t support::GetThreadAllocations() {
    return t_unAllocations;
}

// Each is exported, so that the loaded libraries call it in place of the C library's.
#define COUNTED [[gnu::visibility("default"), gnu::noinline]]

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)

COUNTED void* operator new(size_t unSize) {
    ++t_unAllocations;
    if (void* pMemory = std::malloc(unSize))
        return pMemory;
    throw std::bad_alloc();
}

// Every form that frees with operator delete, so that the sanitizer sees one allocator: the
// standard library takes its temporary buffers with the non-throwing form.
COUNTED void* operator new(size_t unSize, const std::nothrow_t&) noexcept {
    ++t_unAllocations;
    return std::malloc(unSize);
}

COUNTED void* operator new[](size_t unSize) {
    return operator new(unSize);
}

COUNTED void* operator new[](size_t unSize, const std::nothrow_t& nothrow) noexcept {
    return operator new(unSize, nothrow);
}

COUNTED void operator delete(void* pMemory) noexcept {
    std::free(pMemory);
}

COUNTED void operator delete(void* pMemory, size_t) noexcept {
    std::free(pMemory);
}

COUNTED void operator delete[](void* pMemory) noexcept {
    std::free(pMemory);
}

COUNTED void operator delete[](void* pMemory, size_t) noexcept {
    std::free(pMemory);
}

#else

// The standard library's operator new calls malloc, so it is counted here too.
extern "C" {
void* __libc_malloc(size_t unSize);
void* __libc_calloc(size_t unCount, size_t unSize);
void* __libc_realloc(void* pMemory, size_t unSize);

COUNTED void* malloc(size_t unSize) {
    ++t_unAllocations;
    return __libc_malloc(unSize);
}

COUNTED void* calloc(size_t unCount, size_t unSize) {
    ++t_unAllocations;
    return __libc_calloc(unCount, unSize);
}

COUNTED void* realloc(void* pMemory, size_t unSize) {
    ++t_unAllocations;
    return __libc_realloc(pMemory, unSize);
}
}

#endif
