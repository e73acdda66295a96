#pragma once

#include "os/process.h"
#include "tandril/initerror.h"
#include "vrcore/ipc/ipcpipe.h"
#include "vrcore/ipc/syncobjects.h"

#include <atomic>
#include <mutex>
#include <optional>

namespace vr {
class IAppCoreInternal;
}

/// The named events of a frame; see compositorevents.h.
struct FrameEvents_t {
    std::unique_ptr<IPC::IEvent> pNewFrame;
    std::unique_ptr<IPC::IEvent> pNewPose;
    std::unique_ptr<IPC::IEvent> pNewTextureSetState;
    std::unique_ptr<IPC::IEvent> pHandoffComplete;
    std::unique_ptr<IPC::IEvent> pFinishFrame;
    std::unique_ptr<IPC::IEvent> pNextVsyncIntervalMT;
    std::unique_ptr<IPC::IEvent> pNextVsyncIntervalRT;
};

/// A process's pipe to the compositor, which it starts when none runs, and the events that go with
/// it. Open and Close may not overlap a use of the events; any thread may use the pipe at any time.
class CCompositorConnection {
public:
    explicit CCompositorConnection(vr::IAppCoreInternal& core) : m_core(core) {}

    /// Introduces the process. A failure leaves all closed.
    vr::EVRInitError Open();
    void Close();

    /// From Open to Close, even if the compositor has gone meanwhile.
    bool IsOpen() const { return m_bOpen; }
    bool IsCompositorAlive();

    /// The next Open may start the compositor at once, and waits for it.
    void ClearStartHoldOff();

    /// While open, after the compositor has gone: connects the pipe to the compositor that takes
    /// its place, which it starts when none runs and it has not started one in the hold-off. Waits
    /// for nothing, so that it may be tried again and again. The events stay, being the same for
    /// every compositor of the system.
    vr::EVRInitError Rejoin();

    /// Starts the compositor, unless one of this system runs or is starting, and returns at once:
    /// the next Open joins it. For a process that will soon need it, so that the compositor's
    /// start runs beside the process's own.
    void StartAhead();

    CIPCPipe& GetPipe() { return m_Pipe; }
    /// Only while open.
    const FrameEvents_t& GetEvents() const { return m_events; }

private:
    vr::EVRInitError ConnectPipe();
    bool StartCompositorProcess();
    /// Answering or not yet: a second one would only find the first one's instance lock.
    bool IsStartedCompositorRunning();
    vr::EVRInitError Introduce();
    vr::EVRInitError OpenEvents();

    vr::IAppCoreInternal& m_core;
    CIPCPipe m_Pipe;
    FrameEvents_t m_events;
    std::atomic<bool> m_bOpen = false;

    std::atomic<double> m_flNextCompositorStartTime = 0;
    std::atomic<bool> m_bFirstConnect = true; ///< Then it waits for a compositor to come up.

    std::mutex m_startedMutex;
    std::optional<os::CProcess> m_startedCompositor; ///< The latest one that this process started.
};
