// The stand-in for the service manager's library. The services are the supervisor's, which runs
// as root; this asks it over its socket, and it decides what the caller may do.

#include "outside/servicemanager.h"

#include "servicemanager/protocol/supervisorprotocol.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

/// One request and its answer. The answer's "error" is a system error code, 0 for success.
os::CResult<Json::Value> Ask(Json::Value request) {
    const std::string sFolder = GetSupervisorFolder();
    // Checked anew for each request, before the socket is touched.
    if (const os::CStatus checked = CheckSupervisorFolder(sFolder); !checked)
        return checked.Error();
    const std::string sSocket = GetSupervisorSocketPath();
    sockaddr_un address{.sun_family = AF_UNIX, .sun_path = {}};
    // The terminator needs room too: with Linux's 108 bytes, a path of 107 characters still fits.
    if (sSocket.size() >= sizeof(address.sun_path))
        return os::CError(ENAMETOOLONG);
    std::memcpy(address.sun_path, sSocket.c_str(), sSocket.size() + 1);

    const os::CFileDescriptor connection(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!connection)
        return os::CError::Last();
    if (connect(connection.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) !=
        0)
        return os::CError::Last();
    Json::Value answer;
    // The supervisor answers one request per connection, so each call connects afresh. A failure
    // in either direction becomes EPROTO.
    if (!WriteMessage(connection.Get(), request) || !ReadMessage(connection.Get(), answer))
        return os::CError(EPROTO);
    // The supervisor's own refusals arrive here, such as ENOENT for a service that is not
    // registered.
    if (const int nError = answer["error"].asInt())
        return os::CError(nError);
    return answer;
}

// For operations whose answer carries nothing but success or an error.
os::CStatus AskStatus(Json::Value request) {
    const auto answer = Ask(std::move(request));
    return answer ? os::CStatus() : os::CStatus(answer.Error());
}

// The supervisor picks its action by "operation" and finds the service by "service"; callers add
// what else the action needs.
Json::Value Request(const char* pchOperation, const std::string& sService) {
    Json::Value request;
    request["operation"] = pchOperation;
    request["service"] = sService;
    return request;
}

// Keeps no state of its own: each method is one request, and the supervisor holds the
// registrations and statuses.
class CServiceManager final : public IServiceManager {
    os::CStatus Install(const std::string& sService, const std::string& sProgramPath) override {
        Json::Value request = Request("install", sService);
        request["program"] = sProgramPath;
        return AskStatus(request);
    }

    // The supervisor gives EPERM to a caller other than root.
    os::CStatus Uninstall(const std::string& sService) override {
        return AskStatus(Request("uninstall", sService));
    }

    // No handle is kept. Success means only that the service was registered when asked.
    os::CStatus Open(const std::string& sService) override {
        return AskStatus(Request("query", sService));
    }

    os::CResult<std::string> QueryProgramPath(const std::string& sService) override {
        const auto answer = Ask(Request("query", sService));
        if (!answer)
            return answer.Error();
        return (*answer)["program"].asString();
    }

    os::CResult<ServiceStatus_t> QueryStatus(const std::string& sService) override {
        // The supervisor reaps ended processes before it answers, so a service that died without
        // reporting Stopped shows exit code 1067 here.
        const auto answer = Ask(Request("query", sService));
        if (!answer)
            return answer.Error();
        return StatusFromJson((*answer)["status"]);
    }

    os::CStatus Start(const std::string& sService,
                      const std::vector<std::string>& arguments) override {
        Json::Value request = Request("start", sService);
        // Set first, so that a start without arguments sends an empty array rather than no member.
        request["arguments"] = Json::arrayValue;
        for (const std::string& sArgument : arguments)
            request["arguments"].append(sArgument);
        // Success means that the process was spawned; the service stays StartPending until it
        // reports.
        return AskStatus(request);
    }

    os::CStatus RequestStop(const std::string& sService) override {
        // Returns once the termination signal is sent, not when the service has ended.
        return AskStatus(Request("stop", sService));
    }

    // Must be called from the service's own process: the supervisor compares the connection's
    // process id with the one it started, and fills in the status's process id itself.
    os::CStatus ReportStatus(const std::string& sService, const ServiceStatus_t& status) override {
        Json::Value request = Request("report", sService);
        request["status"] = StatusToJson(status);
        return AskStatus(request);
    }
};

} // namespace

IServiceManager* GetServiceManager() {
    // Built on the first call and shared by all callers, who must not delete it.
    static CServiceManager s_manager;
    return &s_manager;
}
