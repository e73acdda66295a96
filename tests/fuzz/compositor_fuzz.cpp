// What a client may write on the compositor's pipe: message headers and payloads, parsed and
// handled by the compositor's own dispatch. The compositor runs in this process on the software
// GPU, its main loop on a thread of its own, against a server that runs as its own process with
// the simulated headset; each input is one connection.

#include "fuzz/support/fuzzinput.h"
#include "fuzz/support/hostthread.h"
#include "fuzz/support/pipeclient.h"
#include "gpu/device.h"
#include "scenemixer/process/scenemixer.h"
#include "support/childprocess.h"
#include "vrcore/environment.h"
#include "vrcore/ipc/ipcpipe.h"
#include "vrcore/json.h"
#include "vrcore/timer.h"

#include <cstdlib>
#include <optional>
#include <thread>

namespace {

/// The compositor's main thread: it makes the compositor, and runs it until the process exits.
class CCompositorThread {
public:
    CCompositorThread() {
        SeedGpuSpeed();
        // libFuzzer ends the process without its destructors after a fault, and the server, kept
        // alive, would outlive it.
        m_server.emplace(support::StartProgram(
            {"setpriv", "--pdeathsig", "KILL", LUMETRA_FUZZ_RUNTIME_DIR "/bin/linux64/trackhub"}));
        WaitForServer();
        m_host.emplace([](const fuzz::CHostThread::Report_t& report) {
            CSceneMixer mixer(0, CompositorCommandLine_t{});
            const vr::EVRInitError eResult = mixer.Init();
            report(eResult);
            if (eResult == vr::VRInitError_None)
                mixer.MainLoop();
        });
    }

    /// Takes the compositor down before the process's own objects go: without its server, it
    /// ends as any client does. Again, it does nothing.
    void Stop() {
        if (m_bStopped)
            return;
        m_bStopped = true;
        m_server->Kill();
        m_host->Join();
    }

private:
    /// A compositor that knows no speed for its GPU measures it for seconds first.
    static void SeedGpuSpeed() {
        const std::vector<gpu::AdapterDesc_t> adapters = gpu::EnumerateAdapters();
        Json::Value settings;
        Json::Value& speed = settings["GpuSpeed"];
        speed["gpuSpeedVendor"] =
            adapters.empty() ? "" : adapters.front().sDescription.substr(0, 63);
        speed["gpuSpeedDriver"] = "Unknown";
        speed["gpuSpeedVersion"] = 2;
        speed["gpuSpeedCount"] = 1;
        speed["gpuSpeed0"] = 2;
        Json_WriteFile(fuzz::Folders().ConfigPath("overwrite.vrsettings"), settings);
    }

    void WaitForServer() {
        const bool bListening = support::WaitFor([] {
            CIPCPipe pipe;
            return pipe.Connect(k_pchServerPipeName);
        });
        if (!bListening)
            std::abort();
        fuzz::KeepServerAlive();
    }

    std::optional<support::CChildProcess> m_server;
    std::optional<fuzz::CHostThread> m_host;
    bool m_bStopped = false; ///< On the thread that exits the process.
};

CCompositorThread& Compositor() {
    static CCompositorThread s_compositor;
    return s_compositor;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::Folders();
    InitHighResTimer();
    SetEnvironmentVariableAsString("VR_OVERRIDE", LUMETRA_FUZZ_RUNTIME_DIR);
    SetEnvironmentVariableAsString("LUMETRA_APPKEY", "tandril.component.scenemixer");
    Compositor();
    // libFuzzer calls no FuzzTargetEnd at the end of its runs: there the exit handler stands in.
    std::atexit([] { Compositor().Stop(); });
    return 0;
}

extern "C" void FuzzTargetEnd() {
    Compositor().Stop();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t unSize) {
    // Quitting ends the compositor rather than finds a fault, and screenshots and dumps write
    // files wherever the client names.
    fuzz::TalkThroughPipe(k_pchCompositorPipeName, fuzz::AsText(pData, unSize),
                          {VRMsg_CompositorQuit, VRMsg_CompositorRequestScreenshot,
                           VRMsg_CompositorTakeStereoScreenshot, VRMsg_CompositorSubmitScreenshot,
                           VRMsg_CompositorDumpImages, VRMsg_CompositorDumpImagesAll});
    return 0;
}
