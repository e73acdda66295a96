/*
 * Times a caller's reads against a bare robust, process-shared mutex, and holds those reads to
 * allocating nothing. The allocation check wraps the reads inside the timed call, so a read that
 * starts to allocate throws out of the comparison.
 */
#include "support/mutexfloor.h"

#include "support/counting/allocations.h"

#include <pthread.h>
#include <stdexcept>

namespace {

// The mutex is local, so no other thread can contend for it. Its setup runs once a call, and
// weighs less on each operation as nOperations grows.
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

bool bench::RunsWithoutAllocating(const std::function<void()>& work) {
    const size_t unAllocations = support::GetThreadAllocations();
    work();
    return support::GetThreadAllocations() == unAllocations;
}

void bench::RunWithoutAllocating(const std::function<void()>& work) {
    if (!RunsWithoutAllocating(work))
        throw std::runtime_error("A read allocated memory");
}

bench::Measurement_t bench::CompareReadsWithMutex(const std::function<void()>& read,
                                                  int nOperations) {
    return CompareTimes([&] { RunWithoutAllocating(read); },
                        [=] { LockAndUnlockRobustMutex(nOperations); }, nOperations);
}
