#include "sysagent/helperservicestate.h"

#include "generated_proto/vr_session_messages.pb.h"
#include "os/process.h"
#include "sysagent/dashboardstart.h"
#include "vrcore/ipc/requests.h"
#include "vrcore/ipc/sharedresourcenamespace.h"
#include "vrcore/log.h"

using namespace vr;

namespace {

constexpr uint32_t k_unConnectTimeoutMs = 2000;
constexpr uint32_t k_unConnectFailed = VRInitError_IPC_ConnectFailed;
constexpr uint32_t k_unSharedStateFailed = VRInitError_IPC_SharedStateInitFailed;

} // namespace

CHelperServiceState::CHelperServiceState() : m_unProcessId(os::GetCurrentProcessId()) {}

uint32_t CHelperServiceState::ConnectToServer() {
    if (!InitSharedResourceNamespaceClient() || !m_pipe.Connect("VR_ServerPipe")) {
        LogWithLevel(LogLevel_Error, "Failed to connect to trackhub!");
        return k_unConnectFailed;
    }
    CVRMsg_ServiceConnect request;
    request.set_process_id(m_unProcessId);
    request.set_executable_path(os::GetExecutablePath());
    const auto response = SendRequest<VRMsg_ServiceConnect>(m_pipe, request, k_unConnectTimeoutMs);
    if (!response) {
        LogWithLevel(LogLevel_Error, "No response from trackhub connection!");
        m_pipe.Close();
        return k_unConnectFailed;
    }
    if (response->error() != 0) {
        LogWithLevel(LogLevel_Error, "Connect to trackhub failed with %d!", response->error());
        m_pipe.Close();
        return uint32_t(response->error());
    }
    // The index comes from another process and becomes a slot number.
    if (response->event_write_index() >= EventRing_t::k_unCapacity ||
        !m_ring.InitFromHandles(m_pipe,
                                {response->event_state_handle(), response->event_mutex_handle()})) {
        LogWithLevel(LogLevel_Error, "Failed to open event shared state!");
        m_pipe.Close();
        return k_unSharedStateFailed;
    }
    m_reader = CEventRingReader::AtSlot(m_ring, response->event_write_index());
    m_unServerProcessId = m_pipe.GetPeerProcessId();
    return 0;
}

bool CHelperServiceState::TakeNextEvent(EVREventType& eType) {
    while (const std::optional<VREventRecord_t> record = m_reader.Read(m_ring)) {
        if (record->unTargetProcessId == m_unProcessId) {
            eType = record->eType;
            return true;
        }
    }
    return false;
}

bool CHelperServiceState::PollServerEvents() {
    m_pipe.CheckBrokenPipe();
    if (!m_pipe.IsConnected()) {
        LogInfo("Lost connection to trackhub.");
        return false;
    }
    for (EVREventType eType{}; TakeNextEvent(eType);) {
        switch (eType) {
        case VREvent_StartDashboard:
            OnStartDashboard();
            break;
        case VREvent_ElevateZentra:
            OnElevateDisplayHost();
            break;
        case VREvent_Quit:
            LogInfo("Recieved quit message.");
            return false;
        default:
            break;
        }
    }
    return true;
}

void CHelperServiceState::OnStartDashboard() {
    EVRInitError eResult = VRInitError_None;
    if (m_bDashboardStarted) {
        LogWithLevel(LogLevel_Warning,
                     "OnStartDashboard skipping startup: menushell already started.");
        eResult = VRInitError_Init_MenuShellAlreadyStarted;
    } else if (!m_bDashboardFilesReady) {
        LogWithLevel(LogLevel_Warning,
                     "OnStartDashboard skipping startup: menushell files failed to copy.");
        eResult = VRInitError_Init_MenuShellCopyFailed;
    } else {
        eResult = StartDashboardAsUser(m_unServerProcessId);
        m_bDashboardStarted = eResult == VRInitError_None;
    }
    CVRMsg_DashboardStarted answer;
    answer.set_error(eResult);
    SendOneWay<VRMsg_DashboardStarted>(m_pipe, answer);
}

void CHelperServiceState::OnElevateDisplayHost() {
    const uint32_t unHost = m_ring.Lock()->unDisplayHostProcessId;
    if (unHost == 0)
        return;
    const bool bSet = SetDisplayHostGpuPriority(unHost, m_unServerProcessId);
    if (bSet)
        LogInfo("Set scheduling priority for zentra process %u", unHost);
    else
        LogWithLevel(LogLevel_Error, "Failed to set scheduling priority for zentra process %u",
                     unHost);
    CVRMsg_ZentraPrioritySet answer;
    answer.set_success(bSet);
    answer.set_process_id(unHost);
    SendOneWay<VRMsg_ZentraPrioritySet>(m_pipe, answer);
}
