#pragma once

#include "vrcore/ipc/ipcpipe.h"
#include "vrcore/thread.h"

class IPipeListenerCallback {
public:
    /// Called on the listener's thread, which accepts nobody else meanwhile.
    virtual void NewPipeConnection(std::unique_ptr<CIPCPipe> pPipe) = 0;

protected:
    ~IPipeListenerCallback() = default;
};

/// The thread that accepts the clients of a server's pipe. The pipe, in the shared resource
/// namespace, is open from construction on; Start fails when it could not be opened.
class CPipeListener : public CThread {
public:
    CPipeListener(IPipeListenerCallback& callback, std::string_view sPipeName);
    ~CPipeListener() override;

private:
    bool Init() override;
    int Run() override;
    void OnExit() override { m_pipe.Close(); }

    IPipeListenerCallback& m_callback;
    const std::string m_sThreadName;
    CIPCPipe m_pipe;
};
