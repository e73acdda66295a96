// The stand-in for the service manager. It has no process of its own and runs services as the
// calling user: registrations lie in the registry file, and the last report of each service in the
// run folder.

#include "outside/servicemanager.h"

#include "os/namedmutex.h"
#include "os/process.h"
#include "os/runfolder.h"
#include "vrcore/files.h"
#include "vrcore/paths.h"
#include "vrcore/registry.h"

#include <array>
#include <climits>
#include <functional>
#include <type_traits>

namespace {

/// Holds the program of each service under its name.
constexpr char k_szServicesKey[] = "HKEY_LOCAL_MACHINE/Services";

/// What a service is given until its own first report, and after a request to stop.
constexpr uint32_t k_unStartWaitHintMs = 30000;
constexpr uint32_t k_unStopWaitHintMs = 3000;

/// The exit code of a service whose process ended without reporting that it had stopped.
constexpr uint32_t k_unProcessAborted = 1067;

/// A file in the run folder, as it lies in memory.
struct ServiceRecord_t {
    ServiceStatus_t status;
    /// Tells the service's process from a later one with the same id.
    std::array<char, PATH_MAX> executable{};

    bool IsProcessAlive() const {
        return os::IsProcessRunning(status.unProcessId) &&
               os::GetProcessExecutablePath(status.unProcessId).starts_with(executable.data());
    }
};
static_assert(std::is_trivially_copyable_v<ServiceRecord_t>);

os::CStatus WriteStatus(bool bWritten) {
    return bWritten ? os::CStatus() : os::CError(EIO);
}

/// One registered service, which no other process changes while this object lives.
class CLockedService {
public:
    static os::CResult<CLockedService> Open(const std::string& sService) {
        const auto sProgramPath = RegistryGetString(k_szServicesKey, sService);
        if (!sProgramPath)
            return os::CError(ENOENT);

        const auto runFolder = os::GetRunFolder();
        if (!runFolder)
            return runFolder.Error();
        auto mutex = os::CNamedMutex::OpenOrCreate("ServiceManager/" + sService);
        if (!mutex)
            return mutex.Error();
        if (!os::IsLocked(mutex->Lock()))
            return os::CError(ENOLCK);
        return CLockedService(*std::move(mutex), *sProgramPath,
                              JoinPath(*runFolder, os::RunFileName(sService, ".service")));
    }

    const std::string& GetProgramPath() const { return m_sProgramPath; }
    const ServiceStatus_t& GetStatus() const { return m_record.status; }

    os::CStatus Start(std::vector<std::string> arguments) {
        if (GetStatus().eState != EServiceRunState::Stopped)
            return os::CError(EALREADY);
        arguments.insert(arguments.begin(), m_sProgramPath);
        const auto process = os::CProcess::Spawn({.arguments = arguments, .bDetached = true});
        if (!process)
            return process.Error();

        m_record = {{.eState = EServiceRunState::StartPending,
                     .unWaitHintMs = k_unStartWaitHintMs,
                     .unProcessId = process->Id()}};
        os::GetProcessExecutablePath(process->Id()).copy(m_record.executable.data(), PATH_MAX - 1);
        return Save();
    }

    os::CStatus RequestStop() {
        const auto process = os::CProcess::Open(GetStatus().unProcessId);
        if (!process)
            return process.Error();
        if (GetStatus().eState != EServiceRunState::StopPending) {
            m_record.status.eState = EServiceRunState::StopPending;
            m_record.status.unWaitHintMs = k_unStopWaitHintMs;
        }
        const os::CStatus signalled = process->Signal(os::ESignal::Terminate);
        return signalled ? Save() : signalled;
    }

    os::CStatus Report(const ServiceStatus_t& status) {
        const uint32_t unProcessId = GetStatus().unProcessId;
        if (unProcessId != os::GetCurrentProcessId())
            return os::CError(EPERM);
        m_record.status = status;
        m_record.status.unProcessId = status.eState == EServiceRunState::Stopped ? 0 : unProcessId;
        return Save();
    }

private:
    CLockedService(os::CNamedMutex mutex, std::string sProgramPath, std::string sRecordPath)
        : m_mutex(std::move(mutex)), m_sProgramPath(std::move(sProgramPath)),
          m_sRecordPath(std::move(sRecordPath)) {
        if (ReadFileToBuffer(m_sRecordPath, &m_record, sizeof(m_record)) != sizeof(m_record))
            m_record = {};
        m_record.executable.back() = '\0';
        if (GetStatus().eState != EServiceRunState::Stopped && !m_record.IsProcessAlive())
            m_record = {{.unExitCode = k_unProcessAborted}};
    }

    os::CStatus Save() const {
        return WriteStatus(WriteStringToFileAtomic(
            m_sRecordPath, {reinterpret_cast<const char*>(&m_record), sizeof(m_record)}));
    }

    os::CNamedMutex m_mutex;
    std::string m_sProgramPath;
    std::string m_sRecordPath;
    ServiceRecord_t m_record;
};

template <typename Result, typename Operation, typename... Args>
Result WithService(const std::string& sService, Operation operation, const Args&... args) {
    auto service = CLockedService::Open(sService);
    if (!service)
        return service.Error();
    return std::invoke(operation, *service, args...);
}

class CServiceManager final : public IServiceManager {
    os::CStatus Install(const std::string& sService, const std::string& sProgramPath) override {
        return WriteStatus(RegistrySetValue(k_szServicesKey, sService, sProgramPath));
    }

    os::CStatus Open(const std::string& sService) override {
        return WithService<os::CStatus>(sService, [](auto&) { return os::CStatus(); });
    }

    os::CResult<std::string> QueryProgramPath(const std::string& sService) override {
        return WithService<os::CResult<std::string>>(sService, &CLockedService::GetProgramPath);
    }

    os::CResult<ServiceStatus_t> QueryStatus(const std::string& sService) override {
        return WithService<os::CResult<ServiceStatus_t>>(sService, &CLockedService::GetStatus);
    }

    os::CStatus Start(const std::string& sService,
                      const std::vector<std::string>& arguments) override {
        return WithService<os::CStatus>(sService, &CLockedService::Start, arguments);
    }

    os::CStatus RequestStop(const std::string& sService) override {
        return WithService<os::CStatus>(sService, &CLockedService::RequestStop);
    }

    os::CStatus ReportStatus(const std::string& sService, const ServiceStatus_t& status) override {
        return WithService<os::CStatus>(sService, &CLockedService::Report, status);
    }
};

} // namespace

IServiceManager* GetServiceManager() {
    static CServiceManager s_manager;
    return &s_manager;
}
