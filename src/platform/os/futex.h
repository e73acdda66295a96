#pragma once

#include "os/clock.h"

#include <atomic>
#include <climits>
#include <cstdint>

namespace os {

/// A word to wait on. It may lie in shared memory, where it wakes waiters of any process.
using FutexWord = std::atomic<uint32_t>;

inline constexpr int k_nWakeAll = INT_MAX;

/// Sleeps while the word holds unExpected. False when the deadline passed; true may be spurious.
bool FutexWait(const FutexWord& word, uint32_t unExpected, CDeadline deadline);

/// Returns how many sleepers were woken.
int FutexWake(const FutexWord& word, int nMostWaiters);

} // namespace os
