#pragma once

#include "vrcommon/mailbox/vrmailbox.h"

#include <cstdint>

/// Notices that another compositor has started, and tells once its system layer can be sent to
/// again. Messages to the system layer's mailbox are not kept while no compositor has it, so what
/// the old compositor was sent must be sent again to the new one.
///
/// On the page's thread only. A mailbox of its own exists only while it waits for the server to
/// say that the system layer's mailbox is there.
class CSystemLayerWatch {
public:
    /// Call once a frame with the compositor's process id (0 while there is none). True on the
    /// first call after the system layer of a new compositor has its mailbox. With nothing to send
    /// again, a new compositor is only noted.
    bool HasNewSystemLayer(uint32_t unCompositorPid, bool bHasSomethingToResend);

private:
    void AskToBeTold();

    uint32_t m_unCompositorPid = 0;
    int32_t m_nRequest = 0;
    bool m_bTold = false;
    CVRMailbox m_mailbox;
};
