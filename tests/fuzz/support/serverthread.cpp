/*
 * Runs one server per process on a thread of its own. Starting sets up folders and environment,
 * waits until the host thread has reported the result of Init, then connects a client that keeps
 * the server up. Stopping raises an atomic flag, which the loop checks before each frame, and
 * joins the thread.
 */
#include "fuzz/support/serverthread.h"

#include "fuzz/support/fuzzinput.h"
#include "fuzz/support/hostthread.h"
#include "fuzz/support/pipeclient.h"
#include "trackhub/core/trackhub.h"
#include "vrcore/environment.h"
#include "vrcore/timer.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

namespace fuzz {
namespace {

constexpr auto k_frameInterval = std::chrono::milliseconds(10);

class CServerThread {
public:
    /// Again, it does nothing.
    void Stop() {
        m_bStop = true;
        m_host.Join();
    }

private:
    void Run(const CHostThread::Report_t& report) {
        CTrackHub server({.sConfigFolder = Folders().ConfigPath()});
        report(server.Init());
        while (!m_bStop) {
            server.RunFrame();
            std::this_thread::sleep_for(k_frameInterval);
        }
    }

    std::atomic<bool> m_bStop = false;
    // Declared after the flag because its constructor starts the thread, and Run reads the flag.
    CHostThread m_host{[this](const auto& report) { Run(report); }};
};

std::optional<CServerThread>& Server() {
    static std::optional<CServerThread> s_server;
    return s_server;
}

} // namespace

void StartServerThread(const char* pchRuntimeFolder, const std::function<void()>& prepare) {
    if (Server())
        return;
    Folders();
    InitHighResTimer();
    SetEnvironmentVariableAsString("VR_OVERRIDE", pchRuntimeFolder);
    SetEnvironmentVariableAsString("LUMETRA_APPKEY", k_pchServerAppKey);
    if (prepare)
        prepare();
    // Returns once Init is reported. A stopped server stays in the optional, so a later start does
    // nothing.
    Server().emplace();
    // libFuzzer calls no FuzzTargetEnd at the end of its runs: there the exit handler stands in.
    std::atexit(StopServerThread);
    KeepServerAlive();
}

void StopServerThread() {
    if (Server())
        Server()->Stop();
}

} // namespace fuzz
