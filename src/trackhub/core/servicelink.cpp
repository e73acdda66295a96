/*
 * Starts the helper service, lets it connect and hands it work. Requests go out as events
 * addressed to the service's process, and its reports come back as messages on its connection,
 * where the handlers set an event that the asking thread waits for. Reports count only from a
 * context that OnServiceConnect has marked as the service, after comparing its process id with the
 * service manager's. Each request clears its event before it is queued, and each wait has a time
 * limit.
 */
#include "trackhub/core/servicelink.h"

#include "generated_proto/vr_session_messages.pb.h"
#include "outside/quarnapi.h"
#include "trackhub/core/clients/processlifetime.h"
#include "vrcommon/names/enumnames.h"
#include "vrcommon/service/servicecontrol.h"
#include "vrcore/assert.h"
#include "vrcore/files.h"
#include "vrcore/ipc/connectionthread.h"
#include "vrcore/pathregistry.h"
#include "vrcore/paths.h"

using namespace vr;

namespace {

// Five queries have four pauses of 250 ms between them, so a service that never gets to running is
// given up after about a second.
constexpr int k_nStateQueries = 5;
constexpr uint32_t k_unQueryIntervalMs = 250;
constexpr uint32_t k_unDashboardWaitMs = 1000;
constexpr uint32_t k_unPriorityWaitMs = 2000;

/// A service manager that cannot be asked counts as a stopped service.
EVRInitError WaitForRunningService(uint32_t& unProcessId) {
    for (int nQuery = 0; nQuery < k_nStateQueries; ++nQuery) {
        if (nQuery > 0)
            ThreadSleep(k_unQueryIntervalMs);
        EServiceState eState = ServiceState_Unknown;
        // Stopped and stopping end the wait at once. A state named neither here nor below is asked
        // for again.
        if (!GetServiceProcessInfo(&unProcessId, &eState) || eState == ServiceState_Stopped ||
            eState == ServiceState_StopPending || eState == ServiceState_Unknown) {
            return VRInitError_Init_MenuShellServiceStopped;
        }
        if (eState == ServiceState_Running)
            return VRInitError_None;
    }
    return VRInitError_Init_MenuShellServicePending;
}

} // namespace

// The result comes from the state found at the end, not from the attempt to start: a failed start
// is logged, and the query then decides. A runtime without the sysagent file succeeds with nothing
// to do.
EVRInitError CServiceLink::StartService() {
    if (!FileExists(JoinPath(PathRegistry_GetBinPath(), "sysagent")))
        return VRInitError_None;

    if (IsServiceInstalled()) {
        // Kept in a variable, so that the stop happens whatever the assertion compiles to.
        const bool bSysAgentStopped = StopService();
        VR_ASSERT(bSysAgentStopped);
        const QuarnApi_t* pStore = GetQuarnApi();
        if (const EVRInitError eError = StartHelperService(
                PathRegistry_GetRuntimePath().c_str(),
                pStore ? pStore->QuarnAPI_GetQuarnInstallPath() : nullptr, true)) {
            LogInfo("Failed to start sysagent: %s", EVRInitErrorToMessage(eError));
        }
    }
    uint32_t unProcessId = 0;
    EServiceState eState = ServiceState_Unknown;
    return GetServiceProcessInfo(&unProcessId, &eState) && eState == ServiceState_Running
               ? VRInitError_None
               : VRInitError_Init_SysAgentStartupFailed;
}

void CServiceLink::DismissService() {
    // The exchange takes the id and clears it in one step, so a second call queues no second quit.
    if (const uint32_t unProcessId = m_unConnectedService.exchange(0))
        m_events.QueueProcessEvent(VREvent_Quit, {.unPid = unProcessId}, unProcessId);
}

void CServiceLink::RegisterHandlers(CConnectionThread& connection) {
    connection.RegisterHandler<VRMsg_ServiceConnect>(*this, &CServiceLink::OnServiceConnect);
    // The response waits for the whole start: about a second for the service to run and one more
    // for its report.
    connection.RegisterHandler<VRMsg_StartDashboard>([this](auto&, const auto&, auto& response) {
        response.set_error(StartDashboard());
        return true;
    });
    connection.RegisterHandler<VRMsg_DashboardStarted, CAppCoreContext>(
        [this](CAppCoreContext& sender, const auto& request) {
            // A report from another client is dropped, or it could end the wait with a result of
            // its own.
            if (sender.IsService()) {
                // Stored before the event is set, so that the woken thread reads this result and
                // not an earlier one.
                m_eDashboardResult = static_cast<EVRInitError>(request.error());
                m_dashboardReported.Set();
            }
            return true;
        });
    connection.RegisterHandler<VRMsg_ZentraPrioritySet, CAppCoreContext>(
        [this](CAppCoreContext& sender, const auto&) {
            if (sender.IsService())
                m_priorityReported.Set();
            return true;
        });
}

bool CServiceLink::OnServiceConnect(CIPCPipe& pipe, CAppCoreContext& context,
                                    const CVRMsg_ServiceConnect& request,
                                    CVRMsg_ServiceConnectResponse& response) {
    // Nothing is exported or marked before this check, so a refused process gets an error and no
    // handles.
    const EVRInitError eError = CheckServiceIdentity(context, request.process_id());
    response.set_error(eError);
    if (eError != VRInitError_None) {
        LogInfo("Refusing service connect from %s: %s\n", context.GetName().c_str(),
                EVRInitErrorToString(eError));
        return true;
    }

    const auto events = m_events.GetBlock().ExportHandles(pipe);
    const auto tracking = m_tracking.ExportHandles(pipe);
    if (!events || !tracking)
        return false;
    context.SetIdentity({.sExecutablePath = request.executable_path()});
    context.MarkAsService();
    // From here on, ElevateDisplayHost and FollowDisplayHost have a service to ask.
    m_unConnectedService = context.GetProcessId();
    LogInfo("Service %s connected\n", context.GetName().c_str());

    response.set_event_write_index(m_events.GetWriteIndex());
    response.set_event_state_handle(events->ulMemory);
    response.set_event_mutex_handle(events->ulMutex);
    response.set_tracking_state_handle(tracking->ulMemory);
    response.set_tracking_mutex_handle(tracking->ulMutex);
    return true;
}

// The claimed id, the connection's id and the service manager's id must all agree. A process 400
// that claims 400 while the manager names 512 is refused. A claim that differs from the
// connection's id is refused without asking the manager.
EVRInitError CServiceLink::CheckServiceIdentity(const CAppCoreContext& context,
                                                uint32_t unClaimedProcessId) const {
    if (m_lifetime.IsQuitting())
        return VRInitError_Init_ShuttingDown;
    uint32_t unService = 0;
    const bool bGenuine = unClaimedProcessId == context.GetProcessId() &&
                          GetServiceProcessInfo(&unService, nullptr) &&
                          unService == context.GetProcessId();
    return bGenuine ? VRInitError_None : VRInitError_Init_InvalidProcessId;
}

EVRInitError CServiceLink::StartDashboard() {
    // A second caller is turned away at once instead of queueing behind a start that may take two
    // seconds.
    const std::unique_lock lock(m_dashboardMutex, std::try_to_lock);
    if (!lock)
        return VRInitError_Init_MenuShellAlreadyStarted;
    uint32_t unService = 0;
    if (const EVRInitError eError = WaitForRunningService(unService))
        return eError;

    // Cleared before the event is queued: a report left from a start that timed out would end the
    // wait early, and clearing later could wipe out a quick answer.
    m_dashboardReported.Reset();
    m_events.QueueSimpleEvent(VREvent_StartDashboard, unService);
    if (!m_dashboardReported.Wait(k_unDashboardWaitMs))
        return VRInitError_Init_MenuShellServiceTimeout;
    return m_eDashboardResult;
}

bool CServiceLink::ElevateDisplayHost(uint32_t unProcessId) {
    // The event carries no process id, so the id has to be in the shared block before the event
    // goes out. The lock ends with this statement and is not held during the wait.
    m_events.GetBlock().Lock()->unDisplayHostProcessId = unProcessId;
    const uint32_t unService = m_unConnectedService;
    if (unService == 0)
        return false;

    m_priorityReported.Reset();
    m_events.QueueSimpleEvent(VREvent_ElevateZentra, unService);
    const bool bReported = m_priorityReported.Wait(k_unPriorityWaitMs);
    LogInfo("The service %s the priority of process %u\n",
            bReported ? "has dealt with" : "did not report on", unProcessId);
    return bReported;
}

void CServiceLink::FollowDisplayHost(uint32_t unProcessId) {
    const uint32_t unService = m_unConnectedService;
    // One request is made for each new pair of host and service. With host 700 and service 512 the
    // first frame asks and later ones return here; if the service comes back as 530, it is asked
    // again. While a request runs, a new pair is not recorded, so a later frame picks it up. A
    // request without a report is not repeated for the same pair.
    if (unProcessId == 0 || unService == 0 ||
        (unProcessId == m_unAskedHost && unService == m_unAskedService) || m_bElevating) {
        return;
    }
    m_unAskedHost = unProcessId;
    m_unAskedService = unService;
    // Set before the thread exists. Were it set by the thread, the next frame could replace
    // m_elevation too early and wait up to two seconds in its join.
    m_bElevating = true;
    // The last request has ended, so that this joins at once.
    m_elevation = std::jthread([this, unProcessId] {
        ElevateDisplayHost(unProcessId);
        m_bElevating = false;
    });
}
