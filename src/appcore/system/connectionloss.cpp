/*
 * Watches the pipe on behalf of event polling. Until a loss, polls look at a shared check time and
 * one of them tries to reconnect when it is due; after a loss, every poll takes the lock, tests
 * the deadline and then receives the quit event or nothing. Only Reset leaves the lost state.
 */
#include "appcore/system/connectionloss.h"

#include "appcore/connection/appcore.h"
#include "generated_proto/vr_session_messages.pb.h"
#include "vrcore/assert.h"
#include "vrcore/timer.h"

#include <cinttypes>

void CConnectionLoss::Reset() {
    const std::scoped_lock lock(m_mutex);
    m_flQuitTimeout = k_flQuitTimeoutSeconds;
    m_nNextPipeCheck = 0;
    m_bLost = false;
    m_flLostTime.reset();
    m_toldPollers.clear();
}

std::optional<vr::VREvent_t> CConnectionLoss::PollQuitEvent(vr::VROverlayHandle_t ulOverlay,
                                                            const void* pCursor) {
    // Once the loss is known the check time no longer matters, so each poller gets its event
    // without delay.
    if (!m_bLost && GetTicks() < m_nNextPipeCheck.load(std::memory_order_relaxed))
        return std::nullopt;
    const std::scoped_lock lock(m_mutex);
    if (!m_flLostTime) {
        m_nNextPipeCheck.store(GetTicks() + k_nPipeCheckPeriodTicks, std::memory_order_relaxed);
        if (m_context.connection.Reconnect())
            return std::nullopt;
        LogWithLevel(LogLevel_Error, "Lost connection to Track Hub\n");
        m_flLostTime = GetSecondsSinceStart();
        m_bLost = true;
    }

    const float flTimeout = m_flQuitTimeout;
    // With a loss at 100 s and a timeout of 5, a poll at 104 s passes and one at 105 s ends the
    // process.
    VR_ASSERT_FATAL_MSG(GetSecondsSinceStart() - *m_flLostTime < flTimeout,
                        "Aborting due to ignoring Quit event after %.1f seconds!", flTimeout);

    // An overlay's pollers count as one, whatever cursors they use.
    const uintptr_t unCursorKey = ulOverlay ? 0 : reinterpret_cast<uintptr_t>(pCursor);
    if (!m_toldPollers.insert({ulOverlay, unCursorKey}).second)
        return std::nullopt;
    LogWithLevel(LogLevel_Detail,
                 "Lost connection - returning quit event to FilterOverlayHandle %" PRIu64,
                 ulOverlay);
    vr::VREvent_t event{vr::VREvent_Quit, vr::k_unTrackedDeviceIndexInvalid};
    event.data.process.unPid = m_context.unProcessId;
    event.data.process.bForced = true;
    event.data.process.bConnectionLost = true;
    return event;
}

void CConnectionLoss::AcknowledgeQuit() {
    // The 60 seconds also run from the loss, not from this call.
    m_flQuitTimeout = k_flAcknowledgedQuitTimeoutSeconds;
    m_context.connection.SendMessage<VRMsg_AcknowledgeQuit_Exiting>();
}
