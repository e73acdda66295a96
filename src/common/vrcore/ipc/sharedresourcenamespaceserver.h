#pragma once

#include "vrcore/ipc/ipcpipe.h"
#include "vrcore/thread.h"

/// The thread that tells each client of the namespace pipe the namespace: one request per
/// connection. A silent client is dropped after a second, and holds up nobody meanwhile.
class CSharedResourceNamespaceServer : public CThread {
public:
    explicit CSharedResourceNamespaceServer(uint32_t unNamespace) : m_unNamespace(unNamespace) {}
    ~CSharedResourceNamespaceServer() override;

private:
    struct Client_t {
        std::unique_ptr<CIPCPipe> pPipe;
        os::CDeadline deadline;
    };

    bool Init() override;
    int Run() override;

    /// True when the client is done with.
    bool Serve(const Client_t& client, uint32_t unWaitMs) const;

    const uint32_t m_unNamespace;
    CIPCPipe m_pipe;
};
