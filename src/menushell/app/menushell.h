#pragma once

#include "menushell/app/deskviewlibrary.h"
#include "menushell/app/screenshotmanager.h"
#include "menushell/app/xdesktopevents.h"
#include "vrcommon/consoles/consoleforwarder.h"
#include "vrcommon/store/quarnworker.h"
#include "vrcore/singleinstancelock.h"
#include "vrcore/threadwatchdog.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vr {
class IVRSystem;
struct VREvent_t;
} // namespace vr

/// The dashboard process: an overlay application of the running system that shows the desktop in
/// the headset through a capture library, takes the dashboard's screenshots for the store client
/// and passes its log to open consoles. It runs until the runtime's quit event. Everything runs on
/// the main thread.
///
/// Exit codes: 0 after the quit event, when another instance runs, and for a restart that started;
/// -1 when a GPU check or a restart fails; -2 when the runtime cannot be reached; -3 when an
/// interface, the headset or the capture library is missing.
class CMenuShell final : CXDesktopEvents::ISink {
public:
    CMenuShell(std::string sExecutablePath, std::vector<std::string> arguments);
    ~CMenuShell();

    int RealMain();

    static constexpr int k_nExitFailed = -1;
    static constexpr int k_nExitNoRuntime = -2;
    static constexpr int k_nExitMissingPart = -3;

private:
    bool HasSwitch(std::string_view svSwitch) const;

    /// Each returns the exit code when the process must end there.
    std::optional<int> StartUp();
    std::optional<int> ConnectRuntime();
    std::optional<int> FetchRequiredInterfaces();
    std::optional<int> PrepareClientInterfaces();
    std::optional<int> StartDesktopCapture();

    bool UseNewDesktop() const;
    void RunMainLoop();
    void PumpDesktopEvents();
    void ProcessVREvents();
    void ProcessVREvent(const vr::VREvent_t& event);
    int ShutDown();

    /// Starts this program again with "-skip_duplication_gpu_check"; 0 when it started.
    int StartNewInstance() const;

    void OnMonitorChange(CXDesktopEvents::EMonitorChange eChange) override;
    void OnRawPointerMotion(int32_t nDeltaX, int32_t nDeltaY, uint32_t unExtraInformation) override;

    const std::string m_sExecutablePath;
    const std::vector<std::string> m_arguments;

    std::optional<CSingleInstanceLock> m_instanceLock;
    bool m_bQuit = false;
    bool m_bRestart = false;
    bool m_bConnected = false;

    vr::IVRSystem* m_pSystem = nullptr;
    std::unique_ptr<CXDesktopEvents> m_pDesktopEvents; ///< Null without an X display.
    bool m_bWatchingMonitors = false;
    CDeskViewLibrary m_deskView;

    CMenuShellScreenshotManager m_screenshots;
    std::optional<CConsoleForwarder> m_consoles;
    std::optional<CQuarnWorker> m_quarnWorker;
    std::optional<CThreadWatchdogRegistration> m_watchdog;
};
