/*
 * Serves one client on a thread of its own: Run takes messages off the pipe and Dispatch gives
 * each to the handler of its type, until the pipe fails, Dispatch returns false, the manager shuts
 * down or a stop is asked for. Atomic flags tie that thread to the others: they ask it to stop,
 * tell that a handler may be at work, and let a single caller report the closing. The handler map
 * has no lock, so it must not change while the thread runs.
 */
#include "vrcore/ipc/connectionthread.h"

#include "vrcore/threadwatchdog.h"
#include "vrcore/timer.h"

namespace {

constexpr float k_flWatchdogSeconds = 20.0f;
constexpr uint32_t k_unMessageWaitMs = 200;
constexpr uint32_t k_unExpectedExitMs = 12000;
constexpr double k_flSlowMessageSeconds = 0.005;

} // namespace

CConnectionThread::CConnectionThread(std::unique_ptr<CIPCPipe> pPipe, IConnectionManager& manager,
                                     std::shared_ptr<IConnectionContext> pContext)
    : m_pPipe(std::move(pPipe)), m_manager(manager), m_pContext(std::move(pContext)) {
    SetName("Connection");
}

CConnectionThread::~CConnectionThread() {
    RequestStop();
    // Run uses this object's members, so the thread must end before they are destroyed: after 12
    // seconds a line is logged and the wait goes on without a limit.
    if (!Join(k_unExpectedExitMs)) {
        LogWithLevel(LogLevel_Warning, "Still waiting for the connection of %s to end\n",
                     m_pContext->GetName().c_str());
        Join();
    }
}

bool CConnectionThread::RegisterHandler(VRMsgType eType,
                                        std::unique_ptr<MessageHandler_t> pHandler) {
    // When the type is taken, the first handler stays and the refused one is destroyed with
    // pHandler.
    const bool bAdded = m_handlers.try_emplace(eType, std::move(pHandler)).second;
    if (!bAdded) {
        LogInfo("Attempt to register second handler for message type %s\n",
                VRMsgTypeToString(eType));
    }
    return bAdded;
}

void CConnectionThread::ForceDisconnect() {
    if (m_bReportedClosed.exchange(true))
        return;
    RequestStop();
    ReportClosed("forced to disconnect");
}

void CConnectionThread::RequestStop() {
    m_bStop = true;
    // Closing wakes an idle thread; a busy one still has its response to send.
    if (!m_bDispatching)
        m_pPipe->Close();
}

void CConnectionThread::ReportClosed(const char* pchHow) {
    LogInfo("Process %s %s (%s)\n", m_pContext->GetName().c_str(), pchHow, GetName().c_str());
    // The copy keeps the context alive through the call, even if this object is destroyed before
    // the manager returns.
    m_manager.ConnectionClosed(std::shared_ptr(m_pContext));
}

int CConnectionThread::Run() {
    CThreadWatchdogRegistration watchdog("Connection", k_flWatchdogSeconds);
    IPCMessageHeader_t header;
    while (!m_bStop && m_pPipe->GetNextMessage(header, k_unMessageWaitMs) &&
           !m_manager.IsShuttingDown()) {
        watchdog.Checkin();
        if (header.eType == VRMsg_None)
            continue;
        m_bDispatching = true;
        // The flag is raised before m_bStop is read, and RequestStop writes m_bStop before it
        // reads the flag. So either this thread sees the stop, or RequestStop sees the flag and
        // leaves the pipe open for the response.
        if (m_bStop || !Dispatch(header))
            break;
        m_bDispatching = false;
        m_manager.MessageServed();
    }
    if (!m_bReportedClosed.exchange(true))
        ReportClosed("disconnected");
    m_pPipe->Close();
    return 0;
}

bool CConnectionThread::Dispatch(const IPCMessageHeader_t& header) {
    const int64_t nStartTicks = GetTicks();
    if (IsLogLevelEnabled(LogLevel_Detail)) {
        LogWithLevel(LogLevel_Detail, "Processing Message of type %s (%u bytes) from %s\n",
                     VRMsgTypeToString(header.eType), header.unLength,
                     m_pContext->GetName().c_str());
    }
    const auto it = m_handlers.find(header.eType);
    if (it == m_handlers.end()) {
        LogInfo("Unknown message type %s (%u byte payload) from %s. Disconnecting.\n",
                VRMsgTypeToString(header.eType), header.unLength, m_pContext->GetName().c_str());
        m_pContext->SetPipeCorrupted(true);
        return false;
    }

    const bool bHandled =
        it->second->Handle(*m_pPipe, *m_pContext, header.unSequence, header.unLength);
    // Covers the lookup and the handler: 0.0123 seconds is logged, 0.004 is not.
    const double flSeconds = TicksToSeconds(GetTicks() - nStartTicks);
    if (flSeconds > k_flSlowMessageSeconds) {
        LogInfo("Processing message %s from %s took %0.3g seconds\n",
                VRMsgTypeToString(header.eType), m_pContext->GetName().c_str(), flSeconds);
    }
    return bHandled;
}
