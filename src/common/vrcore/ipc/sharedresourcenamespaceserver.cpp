/*
 * Answers namespace requests on a thread of its own, one reply per connection. The loop accepts a
 * client, gives it a brief chance to send its request, and puts it on a list if nothing has come,
 * so that one slow client does not keep the next from being accepted. Listed clients are polled
 * without waiting on each turn until they are served, close, or pass their deadline. Closing the
 * listening pipe is what ends the loop.
 */
#include "vrcore/ipc/sharedresourcenamespaceserver.h"

#include "vrcore/ipc/pipestream.h"
#include "vrcore/ipc/sharedresourcenamespace.h"
#include "vrcore/threadwatchdog.h"

namespace {

constexpr const char* k_pchThreadName = "CSharedResourceNamespaceServer";
constexpr float k_flWatchdogSeconds = 5.0f;
constexpr uint32_t k_unIdleWaitMs = 1000;
constexpr uint32_t k_unBusyWaitMs = 10;
/// From the greeting to the client's request. A loaded machine leaves a client that has just been
/// greeted without a processor for over a second, so the request has the time of any transfer.
constexpr auto k_requestTimeout = CPipeStream::k_transferTimeout;

} // namespace

CSharedResourceNamespaceServer::~CSharedResourceNamespaceServer() {
    // Run leaves its loop only when waiting for a connection fails, so the pipe is closed before
    // the join. Both happen here because the thread uses members that are destroyed after this
    // body.
    m_pipe.Close();
    Join();
}

bool CSharedResourceNamespaceServer::Init() {
    LogInfo("CSharedResourceNamespaceServer starting up\n");
    SetName(k_pchThreadName);
    SetPriority(k_nThreadPriorityNormal + 1);
    const bool bListening = m_pipe.Create(k_pchNamespacePipeName, false);
    if (!bListening)
        LogWithLevel(LogLevel_Error, "CSharedResourceNamespaceServer failed to create pipe\n");
    return bListening;
}

int CSharedResourceNamespaceServer::Run() {
    CThreadWatchdogRegistration watchdog(k_pchThreadName, k_flWatchdogSeconds);
    std::vector<Client_t> slowClients;
    std::unique_ptr<CIPCPipe> pAccepted;
    // The longest wait, 1 second, lies well under the watchdog's 5, so an idle thread still checks
    // in on time. With clients on the list it drops to 10 ms, so that they are polled often.
    while (m_pipe.WaitForConnection(slowClients.empty() ? k_unIdleWaitMs : k_unBusyWaitMs,
                                    pAccepted)) {
        watchdog.Checkin();
        if (pAccepted) {
            Client_t client{std::move(pAccepted), k_requestTimeout};
            if (!Serve(client, k_unBusyWaitMs))
                slowClients.push_back(std::move(client));
        }
        // Dropping an entry destroys its pipe object. A client added just above gets a second look
        // here in the same turn.
        std::erase_if(slowClients, [this](const Client_t& client) { return Serve(client, 0); });
    }
    LogInfo("CSharedResourceNamespaceServer shutting down\n");
    return 0;
}

bool CSharedResourceNamespaceServer::Serve(const Client_t& client, uint32_t unWaitMs) const {
    IPCMessageHeader_t header;
    const bool bOpen = client.pPipe->GetNextMessage(header, unWaitMs);
    if (header.eType == VRMsg_None) {
        // Nothing has come yet, but the connection is open and has time left: the client stays. A
        // closed connection falls through and is logged as a time-out too.
        if (bOpen && !client.deadline.HasPassed())
            return false;
        LogWithLevel(LogLevel_Error,
                     "CSharedResourceNamespaceServer timed out waiting for client message\n");
    } else if (header.eType != VRMsg_GetNamespace) {
        LogWithLevel(LogLevel_Error,
                     "CSharedResourceNamespaceServer received unexpected message type %u\n",
                     header.eType);
    } else if (client.pPipe->SendMessage(VRMsg_GetNamespaceResponse, header.unSequence,
                                         std::as_bytes(std::span(&m_unNamespace, 1)))) {
        LogInfo("CSharedResourceNamespaceServer sent namespace data: %u\n", m_unNamespace);
    } else {
        LogWithLevel(LogLevel_Error,
                     "CSharedResourceNamespaceServer failed to reply with namespace data %u\n",
                     m_unNamespace);
    }
    return true;
}
