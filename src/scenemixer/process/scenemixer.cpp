/*
 * Runs the compositor's main thread and takes the compositor down. MainLoop repeats RunFrame, with
 * a short sleep between passes, until a quit or termination request, a dead listener or render
 * thread, or a vanished run folder ends it. A pass gives the distorter and system layer their
 * turn, drains system events, drops dead connections, then saves screenshots and pumps the
 * mailbox. The destructor first stops the threads and then cleans up, testing pointers because
 * Init may have stopped partway.
 */
#include "scenemixer/process/scenemixer.h"

#include "os/runfolder.h"
#include "os/termination.h"
#include "scenemixer/frameloop/framemanager.h"
#include "scenemixer/frameloop/hmddistort.h"
#include "scenemixer/frameloop/renderthread.h"
#include "scenemixer/process/clientconnections.h"
#include "scenemixer/process/debugcommands.h"
#include "scenemixer/systemlayer/systemlayer.h"
#include "tandril/tandril_api.h"
#include "vrcommon/hostsystem/audiodevices.h"
#include "vrcore/threadwatchdog.h"
#include "vrcore/tracing.h"

#include <cstdio>

using namespace vr;

namespace {

constexpr float k_flWatchdogSeconds = 5;
constexpr uint32_t k_unPassIntervalMs = 10;
constexpr uint32_t k_unRenderThreadJoinMs = 5000;

} // namespace

CSceneMixer::CSceneMixer(uint32_t unBuildNumber, const CompositorCommandLine_t& commandLine)
    : m_unBuildNumber(unBuildNumber), m_commandLine(commandLine) {
    m_context.bDebug = commandLine.bDebug;
    m_context.bNoDistort = commandLine.bNoDistort;
    m_context.bNoWait = commandLine.bNoWait;
    // The distort personality leaves m_pSystemLayer null, which is why its uses in this class test
    // it first.
    if (commandLine.bPersonalityDistort)
        m_context.ePersonality = CompositorPersonality_Distort;
    else
        m_pSystemLayer = std::make_unique<CSystemLayer>(m_context);
}

CSceneMixer::~CSceneMixer() {
    StopThreads();
    Cleanup();
}

void CSceneMixer::MainLoop() {
    CThreadWatchdogRegistration watchdog("compositor_main", k_flWatchdogSeconds);
    ThreadWatchdogSetProcessPhase("running");
    const auto runFolder = os::CRunFolderWatch::Start();
    while (RunFrame()) {
        // Nobody can reach a compositor whose run folder has gone, nor start another beside it.
        if (runFolder && runFolder->IsGone()) {
            LogInfo("The run folder %s has gone, and the system with it\n",
                    runFolder->Path().c_str());
            break;
        }
        // Reached on each pass that goes on, so a RunFrame that hangs stops the check-ins.
        watchdog.Checkin();
        ThreadSleep(k_unPassIntervalMs);
    }
    ThreadWatchdogSetProcessPhase("shutdown");
    LogInfo("VR compositor shutting down\n");
}

bool CSceneMixer::RunFrame() {
    if (m_context.IsQuitting() || os::GetTerminationRequestCount() > 0)
        return false;
    VR_TRACE_SCOPE("CSceneMixer::RunFrame", "%s", "");
    m_pDistort->RunFrame();
    if (m_pSystemLayer)
        m_pSystemLayer->RunFrame();

    for (VREvent_t event; VRSystem()->PollNextEvent(&event, sizeof(event));)
        HandleSystemEvent(event);
    if (!m_pConnections->IsListening() || !m_pRenderThread->IsAlive())
        return false;

    {
        VR_TRACE_SCOPE("CSceneMixer::RunFrame/Connections", "%s", "");
        m_pConnections->RemoveDeadConnections();
    }
    m_context.screenshots.SaveScreenshot();
    VR_TRACE_SCOPE("CSceneMixer::MailboxProcessing", "%s", "");
    m_context.FlushSystemLayerMessages();
    m_context.mailbox.PumpMessages();
    return true;
}

void CSceneMixer::HandleSystemEvent(const VREvent_t& event) {
    VR_TRACE_SCOPE("CSceneMixer::RunFrame/Events", "%d", event.eType);
    // A quit event sets the flag and is still passed on to the parts below; the next RunFrame then
    // returns false at its first test.
    if (event.eType == VREvent_Quit)
        m_context.RequestQuit();
    else if (event.eType == VREvent_ReprojectionSettingHasChanged)
        ReadGridSetting();

    m_consoles.ProcessEvent(event);
    m_pDistort->HandleEvent(event);
    if (m_pSystemLayer)
        m_pSystemLayer->ProcessEvent(event);
}

// Read during startup and again on VREvent_ReprojectionSettingHasChanged.
void CSceneMixer::ReadGridSetting() {
    m_context.bDoNotFadeToGrid = VRSettings()->GetBool("lumetra", "doNotFadeToGrid");
}

void CSceneMixer::StopThreads() {
    m_context.RequestQuit();
    if (m_pRenderThread && !m_pRenderThread->Join(k_unRenderThreadJoinMs)) {
        // It may wake at any moment, so nothing that it uses can be taken down. The standard
        // error says so too, for a host of the compositor that reads no log.
        constexpr char k_pchStuck[] = "The render thread does not end; exiting without it\n";
        LogWithLevel(LogLevel_Error, k_pchStuck);
        std::fputs(k_pchStuck, stderr);
        // _Exit runs no destructors and no exit handlers, which would otherwise pull objects from
        // under the live thread.
        std::_Exit(EXIT_FAILURE);
    }
    LogWithLevel(LogLevel_Detail, "Render thread joined\n");
    // The connections hold a reference to the render thread, so they go first.
    m_pConnections.reset();
    m_pRenderThread.reset();
}

void CSceneMixer::Cleanup() {
    LogInfo("Cleaning up\n");
    m_context.mailbox.Unregister();
    m_consoles.Stop();
    VRAudioDevices_Shutdown();

    m_pFrameManager.reset();
    if (m_pSystemLayer)
        m_pSystemLayer->ReleaseResources();
    // Releases the GPU objects still registered, while the device that made them is up.
    m_resourceManager.ReportLeaks();
    m_context.pCameraStream = nullptr;
    if (m_pDistort)
        m_pDistort->Shutdown();
    m_pDistort.reset();
    m_plugins.Shutdown();

    // The interface lookup installed by ConnectToServer captures this object, so it is cleared
    // before the object goes.
    ClearInterfaceContext();
    VR_ShutdownInternal();
}
