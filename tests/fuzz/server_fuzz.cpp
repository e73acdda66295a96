// What a client may write on the server's pipe: message headers and payloads, parsed and handled
// by the server's own dispatch. The server runs in this process with the simulated headset, its
// main loop on a thread of its own; each input is one connection.

#include "fuzz/support/fuzzinput.h"
#include "fuzz/support/hostthread.h"
#include "fuzz/support/pipeclient.h"
#include "trackhub/core/trackhub.h"
#include "vrcore/environment.h"
#include "vrcore/timer.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

constexpr auto k_frameInterval = std::chrono::milliseconds(10);

/// The server, run on a thread of its own until the process exits.
class CServerThread {
public:
    /// Takes the server down before the process's own objects go. Again, it does nothing.
    void Stop() {
        m_bStop = true;
        m_host.Join();
    }

private:
    void Run(const fuzz::CHostThread::Report_t& report) {
        CTrackHub server({.sConfigFolder = fuzz::Folders().ConfigPath()});
        report(server.Init());
        while (!m_bStop) {
            server.RunFrame();
            std::this_thread::sleep_for(k_frameInterval);
        }
    }

    std::atomic<bool> m_bStop = false;
    fuzz::CHostThread m_host{[this](const auto& report) { Run(report); }};
};

CServerThread& Server() {
    static CServerThread s_server;
    return s_server;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::Folders();
    InitHighResTimer();
    SetEnvironmentVariableAsString("VR_OVERRIDE", LUMETRA_FUZZ_RUNTIME_DIR);
    SetEnvironmentVariableAsString("LUMETRA_APPKEY", k_pchServerAppKey);
    Server();
    // libFuzzer calls no FuzzTargetEnd at the end of its runs: there the exit handler stands in.
    std::atexit([] { Server().Stop(); });
    fuzz::KeepServerAlive();
    return 0;
}

extern "C" void FuzzTargetEnd() {
    Server().Stop();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t unSize) {
    // Asking the server to end or start other processes would end this one or leave strays, and
    // a property dump is written wherever the client names.
    fuzz::TalkThroughPipe(
        k_pchServerPipeName, fuzz::AsText(pData, unSize),
        {VRMsg_QuitProcessRequest, VRMsg_LaunchInternalProcess, VRMsg_WritePropertyDataToFile});
    return 0;
}
