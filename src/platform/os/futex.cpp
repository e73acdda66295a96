/*
 * Sleeps on a word and wakes its sleepers through the raw futex system call.
 */
#include "os/futex.h"

#include <cerrno>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace os {

bool FutexWait(const FutexWord& word, uint32_t unExpected, CDeadline deadline) {
    if (deadline.Ticks() <= 0)
        return false;
    const timespec end = TicksToTimespec(deadline.Ticks());
    // FUTEX_WAIT_BITSET takes an absolute end, where FUTEX_WAIT takes a duration. A changed word
    // or a signal also gives true, so callers must check the word again.
    return syscall(SYS_futex, &word, FUTEX_WAIT_BITSET, unExpected,
                   deadline.IsNever() ? nullptr : &end, nullptr, FUTEX_BITSET_MATCH_ANY) == 0 ||
           errno != ETIMEDOUT;
}

int FutexWake(const FutexWord& word, int nMostWaiters) {
    const long nWoken = syscall(SYS_futex, &word, FUTEX_WAKE, nMostWaiters, nullptr, nullptr, 0);
    return nWoken > 0 ? static_cast<int>(nWoken) : 0;
}

} // namespace os
