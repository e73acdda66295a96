#pragma once

#include "appcore/system/systemcontext.h"
#include "vrcore/timer.h"

#include <mutex>
#include <set>

/// Turns the loss of the server into one quit event for each poller, and ends a process that polls
/// on regardless. For any thread.
class CConnectionLoss {
public:
    explicit CConnectionLoss(const SystemContext_t& context) : m_context(context) {}

    void Reset();

    /// Connects a broken pipe again. Once that has failed, gives the quit event to a poller that
    /// has not had it: one is known by its overlay, or without one by the address of its cursor.
    ///
    /// Looking at the pipe costs a system call, and an idle poller finds nothing some ninety times
    /// a second; so until the loss, the pipe is looked at once a period, and a poll in between
    /// costs no system call. A lost server is then noticed up to a period later.
    std::optional<vr::VREvent_t> PollQuitEvent(vr::VROverlayHandle_t ulOverlay,
                                               const void* pCursor);

    /// Tells the server, and gains the process more time.
    void AcknowledgeQuit();

private:
    static constexpr int64_t k_nPipeCheckPeriodTicks = GetTicksPerSecond() / 10;
    static constexpr float k_flQuitTimeoutSeconds = 5;
    static constexpr float k_flAcknowledgedQuitTimeoutSeconds = 60;

    const SystemContext_t& m_context;
    std::atomic<float> m_flQuitTimeout = k_flQuitTimeoutSeconds;
    std::atomic<int64_t> m_nNextPipeCheck = 0; ///< In ticks.
    std::atomic<bool> m_bLost = false;

    std::mutex m_mutex;
    std::optional<double> m_flLostTime;
    std::set<std::pair<vr::VROverlayHandle_t, uintptr_t>> m_toldPollers;
};
