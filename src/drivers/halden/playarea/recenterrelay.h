#pragma once

#include "haldensession.h"

#include "vrcommon/mailbox/vrmailbox.h"

/// Passes the runtime's requests to recenter on to the compositor, which resets the seated and
/// standing zero poses. On the server's frame thread.
class CRecenterRelay {
public:
    static constexpr char k_pchMailboxName[] = "oculus_hmd";
    static constexpr char k_pchMessageType[] = "seated_and_standing_position_reset";

    explicit CRecenterRelay(const IHaldenSession& session) : m_session(session) {}

    /// Clears the runtime's flag, whether or not the compositor can be told. The mailbox is
    /// registered at the first request that reaches it, and tried again at the next one.
    void OnRecenterRequested();

private:
    const IHaldenSession& m_session;
    CVRMailbox m_mailbox;
};
