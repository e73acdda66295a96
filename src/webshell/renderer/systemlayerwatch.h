#pragma once

#include "vrcommon/mailbox/vrmailbox.h"

#include <cstdint>

/// Notices that another compositor has started, and tells once its system layer answers. Messages
/// to the system layer's mailbox are not kept while no compositor has it, so what the old
/// compositor was sent must be sent again to the new one.
///
/// The server may still hold the mailbox of a compositor that was killed, for a while after the
/// new one has started; only an answer shows a live one. The killed one cannot answer.
///
/// On the page's thread only. A mailbox of its own exists only while it waits for the answer.
class CSystemLayerWatch {
public:
    /// Call once a frame with the compositor's process id (0 while there is none). True on the
    /// first call after the system layer of a new compositor has answered. With nothing to send
    /// again, a new compositor is only noted.
    bool HasNewSystemLayer(uint32_t unCompositorPid, bool bHasSomethingToResend);
    /// While a question waits for its answer, which comes by mailbox, not as an event.
    bool IsWaiting() const { return m_mailbox.IsRegistered(); }

private:
    void StartWaiting();
    void Ask();

    uint32_t m_unCompositorPid = 0;
    int32_t m_nFirstQuestion = 0; ///< Of this wait; answers to earlier ones do not count.
    int32_t m_nLastQuestion = 0;
    uint32_t m_unFramesToNextQuestion = 0;
    bool m_bAnswered = false;
    CVRMailbox m_mailbox;
};
