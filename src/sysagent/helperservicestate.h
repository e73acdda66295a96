#pragma once

// The service's connection to the server: it reads the events addressed to its own process from
// the server's ring, starts the dashboard in the console user's name and raises the priority of
// the display runtime's host. Everything here runs on the service's main thread.

#include "vrcommon/sharedstate/eventring.h"
#include "vrcore/ipc/ipcpipe.h"

#include <cstdint>

class CHelperServiceState {
public:
    CHelperServiceState();

    /// 0, 301 (no server, or no answer), 302 (the ring could not be opened), or the server's
    /// refusal.
    uint32_t ConnectToServer();

    /// One pass over the ring; false ends the service.
    bool PollServerEvents();

    /// Decided once at the service's start, before the first poll.
    void SetDashboardFilesReady(bool bReady) { m_bDashboardFilesReady = bReady; }

private:
    void OnStartDashboard();
    void OnElevateDisplayHost();

    /// The type of the next record for this process, if any; false for none.
    bool TakeNextEvent(vr::EVREventType& eType);

    CIPCPipe m_pipe;
    CReadOnlySharedBlock<EventRing_t> m_ring;
    CEventRingReader m_reader;
    uint32_t m_unProcessId;
    /// The server's process, whose user is the console user here.
    uint32_t m_unServerProcessId = 0;
    bool m_bDashboardFilesReady = false;
    bool m_bDashboardStarted = false;
};
