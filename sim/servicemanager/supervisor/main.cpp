// servicesupervisor [FOLDER]: keeps the machine's services in FOLDER (else the library's default):
// their registrations in "services.json", their processes and last reports in memory. It runs as
// root and starts each service as itself, with its own environment and its library's folder as
// the system's. Registering and removing a
// service is for root; starting, stopping and asking are for every user, as for a service that
// has been made startable by all; a report is taken only from the service's own process.
// SIGTERM or SIGINT ends it; the services go on.

#include "servicemanager/protocol/supervisorprotocol.h"

#include "os/process.h"
#include "vrcore/json.h"
#include "vrcore/paths.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

/// What a service is given until its own first report, and after a request to stop.
constexpr uint32_t k_unStartWaitHintMs = 30000;
constexpr uint32_t k_unStopWaitHintMs = 3000;
/// The exit code of a service whose process ended without reporting that it had stopped.
constexpr uint32_t k_unProcessAborted = 1067;
constexpr int k_nReapIntervalMs = 100;

volatile sig_atomic_t g_bQuit = false;

struct Service_t {
    std::string sProgramPath;
    ServiceStatus_t status;
    std::optional<os::CProcess> process;
};

struct Caller_t {
    uint32_t unProcessId;
    uint32_t unUserId;
};

class CSupervisor {
public:
    explicit CSupervisor(std::string sFolder)
        : m_sRegistrations(JoinPath(sFolder, "services.json")) {
        Json::Value registrations;
        Json_ReadFile(m_sRegistrations, registrations);
        for (const auto& sName : JsonAsObject(registrations).getMemberNames())
            m_services[sName].sProgramPath = registrations[sName].asString();
    }

    Json::Value Handle(const Json::Value& request, const Caller_t& caller) {
        const std::string sOperation = request["operation"].asString();
        const std::string sName = request["service"].asString();
        Json::Value answer;
        answer["error"] = 0;
        if (sOperation == "install") {
            answer["error"] = Install(sName, request["program"].asString(), caller);
            return answer;
        }
        const auto it = m_services.find(sName);
        if (it == m_services.end()) {
            answer["error"] = ENOENT;
            return answer;
        }
        Service_t& service = it->second;
        if (sOperation == "uninstall")
            answer["error"] = Uninstall(it, caller);
        else if (sOperation == "query") {
            answer["program"] = service.sProgramPath;
            answer["status"] = StatusToJson(service.status);
        } else if (sOperation == "start")
            answer["error"] = Start(service, request["arguments"]);
        else if (sOperation == "stop")
            answer["error"] = Stop(service);
        else if (sOperation == "report")
            answer["error"] = Report(service, StatusFromJson(request["status"]), caller);
        else
            answer["error"] = EINVAL;
        return answer;
    }

    /// A process that has gone without reporting that it stopped was aborted.
    void Reap() {
        for (auto& [sName, service] : m_services) {
            if (!service.process || !service.process->HasExited())
                continue;
            service.process->WaitForExit();
            service.process.reset();
            if (service.status.eState != EServiceRunState::Stopped)
                service.status = {.unExitCode = k_unProcessAborted};
        }
    }

private:
    int Install(const std::string& sName, const std::string& sProgram, const Caller_t& caller) {
        if (caller.unUserId != 0)
            return EPERM;
        if (sName.empty() || sProgram.empty())
            return EINVAL;
        m_services[sName].sProgramPath = sProgram;
        return SaveRegistrations();
    }

    int Uninstall(std::map<std::string, Service_t>::iterator it, const Caller_t& caller) {
        if (caller.unUserId != 0)
            return EPERM;
        m_services.erase(it);
        return SaveRegistrations();
    }

    int Start(Service_t& service, const Json::Value& arguments) {
        if (service.status.eState != EServiceRunState::Stopped)
            return EALREADY;
        std::vector<std::string> command{service.sProgramPath};
        for (const Json::Value& argument : JsonAsArray(arguments))
            command.push_back(argument.asString());
        // The library lies beside the supervisor, which is where the system looks for it.
        auto process = os::CProcess::Spawn(
            {.arguments = command,
             .environment = {{"LD_LIBRARY_PATH", StripFilename(os::GetExecutablePath())}},
             .bDetached = true});
        if (!process)
            return process.Error().Code();
        service.status = {.eState = EServiceRunState::StartPending,
                          .unWaitHintMs = k_unStartWaitHintMs,
                          .unProcessId = process->Id()};
        service.process = *std::move(process);
        return 0;
    }

    int Stop(Service_t& service) {
        if (!service.process)
            return ESRCH;
        if (service.status.eState != EServiceRunState::StopPending) {
            service.status.eState = EServiceRunState::StopPending;
            service.status.unWaitHintMs = k_unStopWaitHintMs;
        }
        const os::CStatus signalled = service.process->Signal(os::ESignal::Terminate);
        return signalled ? 0 : signalled.Error().Code();
    }

    int Report(Service_t& service, ServiceStatus_t status, const Caller_t& caller) {
        if (!service.process || caller.unProcessId != service.process->Id())
            return EPERM;
        status.unProcessId = status.eState == EServiceRunState::Stopped ? 0 : service.process->Id();
        service.status = status;
        return 0;
    }

    int SaveRegistrations() const {
        Json::Value registrations(Json::objectValue);
        for (const auto& [sName, service] : m_services)
            registrations[sName] = service.sProgramPath;
        return Json_WriteFile(m_sRegistrations, registrations) ? 0 : EIO;
    }

    std::string m_sRegistrations;
    std::map<std::string, Service_t> m_services;
};

os::CFileDescriptor Listen(const std::string& sFolder) {
    if (mkdir(sFolder.c_str(), 0755) != 0 && errno != EEXIST)
        return {};
    if (!CheckSupervisorFolder(sFolder))
        return {};
    // The socket takes its name only once it listens: a client that finds the name connects.
    const std::string sSocket = JoinPath(sFolder, "supervisor.sock");
    const std::string sMaking = sSocket + ".new";
    sockaddr_un address{.sun_family = AF_UNIX, .sun_path = {}};
    if (sMaking.size() >= sizeof(address.sun_path))
        return {};
    std::memcpy(address.sun_path, sMaking.c_str(), sMaking.size() + 1);
    unlink(sMaking.c_str());
    os::CFileDescriptor listener(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listener ||
        bind(listener.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        chmod(sMaking.c_str(), 0666) != 0 || listen(listener.Get(), 64) != 0 ||
        rename(sMaking.c_str(), sSocket.c_str()) != 0)
        return {};
    return listener;
}

void Serve(CSupervisor& supervisor, int nListener) {
    const os::CFileDescriptor connection(accept4(nListener, nullptr, nullptr, SOCK_CLOEXEC));
    ucred credentials{};
    socklen_t unLength = sizeof(credentials);
    if (!connection ||
        getsockopt(connection.Get(), SOL_SOCKET, SO_PEERCRED, &credentials, &unLength) != 0)
        return;
    // A caller that sends nothing must not hold up everybody else.
    const timeval timeout{.tv_sec = 2, .tv_usec = 0};
    setsockopt(connection.Get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    Json::Value request;
    if (!ReadMessage(connection.Get(), request))
        return;
    supervisor.Reap();
    WriteMessage(connection.Get(),
                 supervisor.Handle(request, {uint32_t(credentials.pid), credentials.uid}));
}

} // namespace

int main(int argc, char** argv) {
    const std::string sFolder = argc > 1 ? argv[1] : GetSupervisorFolder();
    const os::CFileDescriptor listener = Listen(sFolder);
    if (!listener) {
        std::fprintf(stderr, "servicesupervisor: cannot serve in %s: %s\n", sFolder.c_str(),
                     std::strerror(errno));
        return 1;
    }
    struct sigaction quit {};
    quit.sa_handler = [](int) { g_bQuit = true; };
    sigaction(SIGTERM, &quit, nullptr);
    sigaction(SIGINT, &quit, nullptr);

    CSupervisor supervisor(sFolder);
    while (!g_bQuit) {
        pollfd waiting{.fd = listener.Get(), .events = POLLIN, .revents = 0};
        if (poll(&waiting, 1, k_nReapIntervalMs) > 0)
            Serve(supervisor, listener.Get());
        supervisor.Reap();
    }
    unlink(JoinPath(sFolder, "supervisor.sock").c_str());
    return 0;
}
