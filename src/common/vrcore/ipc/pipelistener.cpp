/*
 * Accepts a server's clients on a thread of its own: the constructor opens the pipe, Init refuses
 * to start without it, and Run hands each connection to the callback until WaitForConnection
 * returns false.
 */
#include "vrcore/ipc/pipelistener.h"

#include "vrcore/threadwatchdog.h"

namespace {

constexpr float k_flWatchdogSeconds = 10.0f;
constexpr uint32_t k_unCheckinIntervalMs = 1000;

} // namespace

CPipeListener::CPipeListener(IPipeListenerCallback& callback, std::string_view sPipeName)
    : m_callback(callback), m_sThreadName("IPC Listen:" + std::string(sPipeName)) {
    SetName(m_sThreadName);
    m_pipe.Create(sPipeName);
}

CPipeListener::~CPipeListener() {
    // Close comes before Join because Run leaves its loop only when the wait on the pipe fails.
    m_pipe.Close();
    Join();
}

bool CPipeListener::Init() {
    const bool bOpen = m_pipe.IsConnected();
    if (!bOpen)
        LogInfo("Listener thread can't start because pipe didn't open (probably in use)\n");
    return bOpen;
}

int CPipeListener::Run() {
    CThreadWatchdogRegistration watchdog(m_sThreadName, k_flWatchdogSeconds);
    std::unique_ptr<CIPCPipe> pAccepted;
    // An idle wait returns true with pAccepted null, which keeps the check-ins about a second
    // apart; time spent in the callback counts against the watchdog's ten seconds.
    while (m_pipe.WaitForConnection(k_unCheckinIntervalMs, pAccepted)) {
        watchdog.Checkin();
        if (pAccepted) {
            const CThreadWatchdogLocation location("NewPipeConnection");
            m_callback.NewPipeConnection(std::move(pAccepted));
        }
    }
    LogInfo("Listener thread ending\n");
    return 0;
}
