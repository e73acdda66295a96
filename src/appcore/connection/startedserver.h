#pragma once

#include "appcore/connection/appcore.h"
#include "os/process.h"

/// A server process that this client has started. When several clients start one at once, all but
/// one exit, and each client finds the pipe of the one that stays.
class CStartedServer {
public:
    /// Logs a failure.
    static std::optional<CStartedServer> StartServer(const ServerConnectOptions_t& options);

    /// Not answering when the server runs but offers no namespace in the time that a client
    /// waits for one: a server that is stopped may go on later, so it must be left to run.
    vr::EVRInitError ConnectPipe(CIPCPipe& pipe) const;

    /// For a server that is of no use: gives it some seconds to exit, and then kills it.
    void WaitForExitOrKill();

private:
    explicit CStartedServer(os::CProcess process) : m_process(std::move(process)) {}

    vr::EVRInitError ReportSilentServer() const;

    os::CProcess m_process;
};
