#pragma once

#include "vrcommon/sharedstate/eventring.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

/// Lets a periodic task of the main loop stop while nothing happens, and start again as soon as
/// anybody writes to the system's event ring, where its input and its events arrive. A thread of
/// its own sleeps on the ring while armed; the main loop does not wake for it until then.
/// Lives as long as the process, like the main loop it calls into.
class CEventRingWake {
public:
    /// onWrite runs on the default main context, once for each arming that a write ends.
    explicit CEventRingWake(std::function<void()> onWrite);
    CEventRingWake(const CEventRingWake&) = delete;
    CEventRingWake& operator=(const CEventRingWake&) = delete;

    /// Read before the task looks at the ring, so that a write during its look counts.
    uint32_t GetWriteMark() const { return m_sleeper.GetWriteMark(); }

    /// Calls onWrite once the ring has been written past unSeenMark. False where the ring cannot
    /// be opened: the task must not stop then.
    bool Arm(uint32_t unSeenMark);
    /// The task runs again of its own accord, and needs no call.
    void Disarm();

private:
    void Run();
    static int OnWritten(void* pThis);

    std::function<void()> m_onWrite;
    CEventRingSleeper m_sleeper;
    bool m_bStarted = false; ///< The sleeping thread, made on the first arming, never joined.
    bool m_bRingOpen = false;

    std::mutex m_mutex; ///< Guards the two below.
    std::condition_variable m_armed;
    bool m_bArmed = false;
    uint32_t m_unSeenMark = 0;
};
