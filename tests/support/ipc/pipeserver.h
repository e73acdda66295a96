#pragma once

#include "vrcore/ipc/connectionthread.h"
#include "vrcore/ipc/pipelistener.h"

namespace support {

struct PipeClient_t : IConnectionContext {
    std::string GetName() const override { return "client"; }
    void SetPipeCorrupted(bool bValue) override { bCorrupted = bValue; }

    std::atomic<bool> bCorrupted = false;
};

/// The least that serves a pipe in the shared resource namespace. Its contexts are PipeClient_t.
class CPipeServer : IPipeListenerCallback, IConnectionManager {
public:
    using RegisterHandlers_t = std::function<void(CConnectionThread&)>;
    using OnClosed_t = std::function<void(const PipeClient_t&)>;

    /// Throws when the pipe cannot be opened.
    CPipeServer(const char* pchPipeName, RegisterHandlers_t registerHandlers,
                OnClosed_t onClosed = {});

private:
    void NewPipeConnection(std::unique_ptr<CIPCPipe> pPipe) override;
    bool IsShuttingDown() const override { return false; }
    void ConnectionClosed(const std::shared_ptr<IConnectionContext>& pContext) override;

    const RegisterHandlers_t m_registerHandlers;
    const OnClosed_t m_onClosed;
    std::vector<std::unique_ptr<CConnectionThread>> m_connections;
    CPipeListener m_listener; ///< Last, so that it stops first.
};

} // namespace support
