#pragma once

// Control of the helper service, sysagent, through the service manager. Starting and stopping block
// for as long as the service's wait hints allow. Failures are logged.

#include "tandril/initerror.h"

#include <cstdint>
#include <optional>

inline constexpr char k_szHelperServiceName[] = "Lumetra Service";

enum EServiceState : int32_t {
    ServiceState_ContinuePending = 0,
    ServiceState_PausePending = 1,
    ServiceState_Paused = 2,
    ServiceState_Running = 3,
    ServiceState_StartPending = 4,
    ServiceState_StopPending = 5,
    ServiceState_Stopped = 6,
    ServiceState_Unknown = 7,
};

/// True only when the service is registered and its program file is there.
bool IsServiceInstalled();
/// Nothing when the service manager could not be asked, which is logged.
std::optional<bool> QueryServiceInstalled();

/// The process id is 0 while the service does not run. pState may be null.
bool GetServiceProcessInfo(uint32_t* pProcessId, EServiceState* pState);

/// Starts the service unless it runs already. With bWait, a service that gives up during its start
/// yields its own error. pchStorePath may be null.
vr::EVRInitError StartHelperService(const char* pchRuntimePath, const char* pchStorePath,
                                    bool bWait);

/// True when the service is stopped afterwards. One that does not stop in time is killed.
bool StopService();
