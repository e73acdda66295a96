#include "vrcommon/service/servicecontrol.h"

#include "os/process.h"
#include "outside/servicemanager.h"
#include "vrcore/assert.h"
#include "vrcore/environment.h"
#include "vrcore/files.h"
#include "vrcore/paths.h"
#include "vrcore/strings.h"

#include <algorithm>

using namespace std::chrono_literals;

namespace {

constexpr vr::EVRInitError k_eStartFailed = vr::VRInitError_Init_SysAgentStartupFailed;
constexpr os::Duration k_killTimeout = 5s;

struct StateInfo_t {
    EServiceRunState eRunState;
    EServiceState eState;
    const char* pchName;
};

constexpr StateInfo_t k_states[] = {
    {EServiceRunState::Stopped, ServiceState_Stopped, "SERVICE_STOPPED"},
    {EServiceRunState::StartPending, ServiceState_StartPending, "SERVICE_START_PENDING"},
    {EServiceRunState::StopPending, ServiceState_StopPending, "SERVICE_STOP_PENDING"},
    {EServiceRunState::Running, ServiceState_Running, "SERVICE_RUNNING"},
    {EServiceRunState::ContinuePending, ServiceState_ContinuePending, "SERVICE_CONTINUE_PENDING"},
    {EServiceRunState::PausePending, ServiceState_PausePending, "SERVICE_PAUSE_PENDING"},
    {EServiceRunState::Paused, ServiceState_Paused, "SERVICE_PAUSED"},
};

StateInfo_t DescribeState(EServiceRunState eRunState) {
    const auto it = std::ranges::find(k_states, eRunState, &StateInfo_t::eRunState);
    return it != std::end(k_states) ? *it
                                    : StateInfo_t{eRunState, ServiceState_Unknown, "UNKNOWN STATE"};
}

/// Logs a failed result under the name of its step.
template <typename Result>
bool Succeeded(const Result& result, const char* pchStep) {
    if (!result) {
        LogWithLevel(LogLevel_Error, "%s failed: %s", pchStep,
                     GetSystemErrorString(result.Error().Code()).c_str());
    }
    return static_cast<bool>(result);
}

/// The helper service, with its status as of the last query.
class CHelperService {
public:
    static std::optional<CHelperService> Open() {
        const auto manager = OpenServiceManager();
        if (!Succeeded(manager, "OpenSCManager") ||
            !Succeeded((*manager)->Open(k_szHelperServiceName), "OpenService"))
            return std::nullopt;
        CHelperService service(**manager);
        return service.QueryHelperServiceStatus() ? std::optional(service) : std::nullopt;
    }

    const ServiceStatus_t& Status() const { return m_status; }
    bool Is(EServiceRunState eState) const { return m_status.eState == eState; }

    bool QueryHelperServiceStatus() {
        const auto status = m_manager.QueryStatus(k_szHelperServiceName);
        if (!Succeeded(status, "QueryServiceStatusEx"))
            return false;
        m_status = *status;
        return true;
    }

    bool Start(const std::vector<std::string>& arguments) {
        return Succeeded(m_manager.Start(k_szHelperServiceName, arguments), "StartService");
    }

    bool RequestStop() {
        return Succeeded(m_manager.RequestStop(k_szHelperServiceName), "ControlService");
    }

    /// False when the service let its wait hint pass without progress.
    bool WaitWhile(EServiceRunState ePending) {
        int64_t nProgressTicks = os::GetTicks();
        while (Is(ePending)) {
            const uint32_t unCheckPoint = m_status.unCheckPoint;
            os::SleepFor(std::clamp<os::Duration>(WaitHint() / 10, 100ms, 1000ms));
            if (!QueryHelperServiceStatus() || !Is(ePending))
                break;
            if (m_status.unCheckPoint > unCheckPoint)
                nProgressTicks = os::GetTicks();
            else if (os::Duration(os::GetTicks() - nProgressTicks) > WaitHint())
                return false;
        }
        return true;
    }

    bool WaitWhileStopping() {
        if (WaitWhile(EServiceRunState::StopPending))
            return true;
        LogWithLevel(LogLevel_Error, "Timeout waiting for service to stop");
        return false;
    }

private:
    explicit CHelperService(IServiceManager& manager) : m_manager(manager) {}
    os::Duration WaitHint() const { return std::chrono::milliseconds(m_status.unWaitHintMs); }

    IServiceManager& m_manager;
    ServiceStatus_t m_status;
};

std::vector<std::string> MakeStartArguments(const char* pchRuntimePath, const char* pchStorePath) {
    std::vector arguments{StripTrailingSlashes(EmptyIfNull(pchRuntimePath)),
                          StripTrailingSlashes(EmptyIfNull(pchStorePath))};
    if (GetEnvironmentVariableAsBool("SYSAGENT_WAIT_FOR_DEBUGGER", false))
        arguments.emplace_back("/Debug");
    if (GetEnvironmentVariableAsBool("SYSAGENT_CRASH", false))
        arguments.emplace_back("/Crash");
    return arguments;
}

vr::EVRInitError ReportFailedStart(const ServiceStatus_t& status) {
    LogWithLevel(LogLevel_Error, "Service not started.");
    LogWithLevel(LogLevel_Error, "  Current State: %s", DescribeState(status.eState).pchName);
    LogWithLevel(LogLevel_Error, "  Exit Code: %d", status.unExitCode);
    LogWithLevel(LogLevel_Error, "  Check Point: %d", status.unCheckPoint);
    LogWithLevel(LogLevel_Error, "  Wait Hint: %d", status.unWaitHintMs);

    const bool bHasOwnError =
        status.unExitCode == k_unServiceSpecificError && status.unServiceExitCode != 0;
    return bHasOwnError ? static_cast<vr::EVRInitError>(status.unServiceExitCode) : k_eStartFailed;
}

vr::EVRInitError WaitForStart(CHelperService& service) {
    LogInfo("Service start pending...");
    if (!service.QueryHelperServiceStatus())
        return k_eStartFailed;
    service.WaitWhile(EServiceRunState::StartPending);
    if (!service.Is(EServiceRunState::Running))
        return ReportFailedStart(service.Status());
    LogInfo("Service started successfully.");
    return vr::VRInitError_None;
}

bool KillService(const ServiceStatus_t& status) {
    if (status.bRunsInSystemProcess) {
        LogWithLevel(LogLevel_Error, "Failed to stop system process.");
        return false;
    }
    auto process = os::CProcess::Open(status.unProcessId);
    if (!process) {
        LogWithLevel(LogLevel_Error, "OpenProcess(%d) failed (%d)", status.unProcessId,
                     process.Error().Code());
        return false;
    }
    // Until the process has gone the service counts as stopping, and could not be started again.
    if (!process->Signal(os::ESignal::Kill) || !process->WaitForExit(k_killTimeout)) {
        LogWithLevel(LogLevel_Error, "Failed to terminate service process(%d)", status.unProcessId);
        return false;
    }
    LogInfo("Terminated service process (%d)", status.unProcessId);
    return true;
}

} // namespace

bool IsServiceInstalled() {
    return QueryServiceInstalled().value_or(false);
}

std::optional<bool> QueryServiceInstalled() {
    const auto manager = OpenServiceManager();
    if (!manager) {
        VR_ASSERT_FAILED("OpenSCManager failed: %s",
                         GetSystemErrorString(manager.Error().Code()).c_str());
        return std::nullopt;
    }
    if (const os::CStatus opened = (*manager)->Open(k_szHelperServiceName); !opened) {
        VR_ASSERT_MSG(opened.Error().IsNotFound(), "OpenService failed: %s",
                      GetSystemErrorString(opened.Error().Code()).c_str());
        if (opened.Error().IsNotFound())
            return false;
        return std::nullopt;
    }
    const auto programPath = (*manager)->QueryProgramPath(k_szHelperServiceName);
    if (!Succeeded(programPath, "QueryServiceConfig"))
        return std::nullopt;
    return FileExists(*programPath);
}

bool GetServiceProcessInfo(uint32_t* pProcessId, EServiceState* pState) {
    VR_ASSERT(pProcessId);
    if (!pProcessId)
        return false;

    const auto service = CHelperService::Open();
    if (!service)
        return false;
    *pProcessId = service->Status().unProcessId;
    if (pState)
        *pState = DescribeState(service->Status().eState).eState;
    return true;
}

vr::EVRInitError StartHelperService(const char* pchRuntimePath, const char* pchStorePath,
                                    bool bWait) {
    auto service = CHelperService::Open();
    if (!service)
        return k_eStartFailed;
    if (!service->Is(EServiceRunState::Stopped) && !service->Is(EServiceRunState::StopPending))
        return vr::VRInitError_None;

    if (!service->WaitWhileStopping() ||
        !service->Start(MakeStartArguments(pchRuntimePath, pchStorePath)))
        return k_eStartFailed;
    return bWait ? WaitForStart(*service) : vr::VRInitError_None;
}

bool StopService() {
    auto service = CHelperService::Open();
    if (!service)
        return false;
    if (service->Is(EServiceRunState::Stopped))
        return true;

    service->RequestStop();
    if (!service->QueryHelperServiceStatus())
        return false;
    service->WaitWhileStopping();
    return service->Is(EServiceRunState::Stopped) || KillService(service->Status());
}
