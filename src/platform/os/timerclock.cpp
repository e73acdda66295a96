#include "os/timerclock.h"

#include "os/sharedmemory.h"

#include <atomic>
#include <new>

namespace os {
namespace {

struct TimerClockShift_t {
    std::atomic<int64_t> nShiftTicks{0};
};
static_assert(std::atomic<int64_t>::is_always_lock_free);

/// The running system's shift, mapped once and kept until the process ends. Null when the run
/// folder has no room for it: the clock then runs unshifted.
TimerClockShift_t* GetShift() {
    static TimerClockShift_t* s_pShift = [] {
        auto memory =
            CSharedMemory::OpenOrCreate("TimerClock", sizeof(TimerClockShift_t), EAccess::ReadWrite,
                                        [](void* pMemory) { new (pMemory) TimerClockShift_t; });
        if (!memory || memory->Size() < sizeof(TimerClockShift_t))
            return static_cast<TimerClockShift_t*>(nullptr);
        auto* pShift = static_cast<TimerClockShift_t*>(memory->Data());
        memory->Leak();
        return pShift;
    }();
    return s_pShift;
}

} // namespace

int64_t GetTimerClockTicks() {
    const TimerClockShift_t* pShift = GetShift();
    return GetTicks() + (pShift ? pShift->nShiftTicks.load(std::memory_order_relaxed) : 0);
}

void AdvanceTimerClock(Duration duration) {
    if (duration <= Duration::zero())
        return;
    if (TimerClockShift_t* pShift = GetShift())
        pShift->nShiftTicks.fetch_add(duration.count(), std::memory_order_relaxed);
}

} // namespace os
