#include "support/mutexfloor.h"

#include <cstdlib>
#include <pthread.h>
#include <stdexcept>

namespace {

thread_local size_t t_unAllocations = 0;

void LockAndUnlockRobustMutex(int nOperations) {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_t mutex;
    pthread_mutex_init(&mutex, &attributes);
    for (int i = 0; i < nOperations; ++i) {
        pthread_mutex_lock(&mutex);
        pthread_mutex_unlock(&mutex);
    }
}

} // namespace

[[gnu::noinline]] void* operator new(size_t unSize) {
    ++t_unAllocations;
    if (void* pMemory = std::malloc(unSize))
        return pMemory;
    throw std::bad_alloc();
}

[[gnu::noinline]] void operator delete(void* pMemory) noexcept {
    std::free(pMemory);
}

[[gnu::noinline]] void operator delete(void* pMemory, size_t) noexcept {
    std::free(pMemory);
}

void bench::RunWithoutAllocating(const std::function<void()>& work) {
    const size_t unAllocations = t_unAllocations;
    work();
    if (t_unAllocations != unAllocations)
        throw std::runtime_error("A read allocated memory");
}

bench::Measurement_t bench::CompareReadsWithMutex(const std::function<void()>& read,
                                                  int nOperations) {
    return CompareTimes([&] { RunWithoutAllocating(read); },
                        [=] { LockAndUnlockRobustMutex(nOperations); }, nOperations);
}
