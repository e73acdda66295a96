#pragma once

#include "tandril/events.h"

/// The session server's mailbox "trl/driver" with the dashboard link and the shader overrides.
class ITRLSessionMailbox {
public:
    virtual ~ITRLSessionMailbox() = default;

    /// Registers the mailbox, its handlers and the value listeners; from TRLServer::Init.
    virtual void Register() = 0;
    /// Handles waiting messages; from the server's frame thread.
    virtual void PumpMessages() = 0;
    /// Host events 114, 502 and 1900.
    virtual void OnHostEvent(const vr::VREvent_t& event) = 0;
    virtual void OnConnectionLost() = 0;
    /// The events thread's watch step: shader overrides.
    virtual void OnWatchStep() = 0;
    virtual void SendDashboardTabs(bool bForce) = 0;
    /// From a hand-tracking device as it activates, on the host's threads.
    virtual void RequestDashboardTutorial() = 0;
    /// The headset's debug requests, on the host's threads.
    virtual void HandleDebugRequest(const char* pchRequest, char* pchResponse, uint32_t unSize) = 0;
};
