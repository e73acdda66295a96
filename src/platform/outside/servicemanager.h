#pragma once

// Our declarations of the service manager, which keeps the machine's services, starts them on
// request and knows their state. It is reached through its library, "servicemanager".

#include "os/error.h"

#include <cstdint>
#include <string>
#include <vector>

enum class EServiceRunState : uint32_t {
    Stopped = 1,
    StartPending = 2,
    StopPending = 3,
    Running = 4,
    ContinuePending = 5,
    PausePending = 6,
    Paused = 7,
};

/// The exit code of a service that has a code of its own to give.
constexpr uint32_t k_unServiceSpecificError = 1066;

/// What a service last reported of itself.
struct ServiceStatus_t {
    EServiceRunState eState = EServiceRunState::Stopped;
    uint32_t unExitCode = 0;
    uint32_t unServiceExitCode = 0; ///< Counts with k_unServiceSpecificError only.
    uint32_t unCheckPoint = 0;      ///< Grows while a pending change makes progress.
    uint32_t unWaitHintMs = 0;      ///< The longest time until the next check point or state.
    uint32_t unProcessId = 0;       ///< Filled in by the manager; 0 while stopped.
    bool bRunsInSystemProcess = false;
};

/// Every operation but Install fails with "not found" for a service that is not registered.
class IServiceManager {
public:
    /// Registers the service, or changes its program.
    virtual os::CStatus Install(const std::string& sService, const std::string& sProgramPath) = 0;

    /// Removes the registration; a running service goes on until it stops.
    virtual os::CStatus Uninstall(const std::string& sService) = 0;

    /// Succeeds when the service is registered and the caller may use it.
    virtual os::CStatus Open(const std::string& sService) = 0;

    virtual os::CResult<std::string> QueryProgramPath(const std::string& sService) = 0;
    virtual os::CResult<ServiceStatus_t> QueryStatus(const std::string& sService) = 0;

    /// Starts the program of a stopped service with these arguments; it is then start-pending.
    virtual os::CStatus Start(const std::string& sService,
                              const std::vector<std::string>& arguments) = 0;

    /// The service gets the request as SIGTERM, and is then stop-pending.
    virtual os::CStatus RequestStop(const std::string& sService) = 0;

    /// For the service's own process.
    virtual os::CStatus ReportStatus(const std::string& sService,
                                     const ServiceStatus_t& status) = 0;
};

/// The library's entry point. Callers go through OpenServiceManager().
extern "C" [[gnu::visibility("default")]] IServiceManager* GetServiceManager();

/// The manager lives as long as the process.
os::CResult<IServiceManager*> OpenServiceManager();
