#pragma once

#include "tethra/driver_tethra/session/itrldebugpaneldevices.h"
#include "tethra/driver_tethra/session/trldebugcanvas.h"
#include "tethra/driver_tethra/session/trldebugwindow.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class ITRLDebugPanelHost;
class TRLStatsTable;
class TRLFrameLog;
class TRLFrameStats;
class TRLTimingRings;

/// What the debug panel shows and acts on: the session's statistics, traffic log and frame
/// times, and the session server for its encoder and links.
struct TRLDebugPanelSources_t {
    ITRLDebugPanelHost& host;
    TRLStatsTable& stats;
    TRLFrameLog& frameLog;
    TRLFrameStats* pFrameStats = nullptr;
    /// The session root's timing rings; null in a session without them.
    const TRLTimingRings* pTimingRings = nullptr;
    /// The headset, the controllers and the audio; null in a session without them.
    std::unique_ptr<ITRLDebugPanelDevices> pDevices;
};

/// The session's advanced debug window: graphs of the traffic, timing and statistics, and
/// controls that reset the stream, inject failures and tune values while the session runs. The
/// setting "showAdvancedGraphs" shows it; the mouse acts on it only once "QUILT" was typed into
/// it. It also writes the session's verbose JSON log.
///
/// Threads: the window thread owns the window and the canvas; the events thread wakes it; the
/// server's threads show or hide it and ask for the verbose log.
class TRLDebugPanel {
public:
    static constexpr int32_t k_nCanvasSize = 682;
    static constexpr char k_pchTitle[] = "Lumetra Remote Detailed Debug";
    static constexpr std::string_view k_svUnlockWord = "QUILT";
    static constexpr size_t k_unControls = 50;
    static constexpr uint32_t k_unBackground = 0x602c2f36;
    static constexpr uint32_t k_unDrawColor = 0x60ffffff;
    static constexpr uint32_t k_unRebuiltBackground = 0xff801010;
    static constexpr int32_t k_nFramesToDump = 5000;

    explicit TRLDebugPanel(TRLDebugPanelSources_t sources);
    ~TRLDebugPanel();
    TRLDebugPanel(const TRLDebugPanel&) = delete;
    TRLDebugPanel& operator=(const TRLDebugPanel&) = delete;

    /// From the debug-refresh work: starts the window thread on first use, then wakes it.
    void Wake();
    /// Lets the window thread draw, while the window is shown.
    void RequestDebugRedraw();
    /// From the host's settings-changed event: shows or hides the window as the setting says.
    void ApplyShowSetting();
    /// Appends the verbose JSON log.
    void WriteVerboseLog(std::string& sText);
    /// The frame log, the verbose log and the encoder's next frames, into the diagnostics folder.
    void Dump();

    /// The encoder status as the window shows it: this session's encoder among the process's
    /// live encoder sessions, its input and bit depth and the link's peer; beside it the other
    /// sessions.
    struct EncoderStatus_t {
        std::string sStatus;
        std::string sOtherSessions;
    };
    EncoderStatus_t EncoderStatusText();

    /// Whether mouse input reaches the controls in this process.
    static bool IsMouseEnabled();

private:
    void AddControls();
    TRLDebugControl_t& AppendControl(TRLDebugControl_t control);
    void Refresh();
    bool ReadShowSetting();
    bool IsServerMode() const { return true; }

    void WindowThread(std::stop_token stop);
    void PumpWindow();
    void OnKey(int32_t nKey, bool bDown);
    void DrawGraphs(int32_t nWidth, int32_t nHeight, uint32_t unBackground);
    void DrawTimingStrips();
    void DrawFrameColumns();
    void DrawStatisticsList();
    void DrawStatus();
    void DrawPointer();
    void DrawLatencyGraph();
    void DrawAudio();
    void ToggleHeadsetFlag(uint8_t unFlag);
    void AppendDeviceLogs(std::string& sText);

    void SetStatistic(const char* pchName, double flValue);
    std::string FailFuzzName(int32_t nParameter) const;

    TRLDebugPanelSources_t m_sources;
    std::array<TRLDebugControl_t, k_unControls> m_controls;
    std::unique_ptr<TRLDebugCanvas> m_pCanvas;
    std::unique_ptr<TRLDebugWindow> m_pWindow; ///< The window thread's.

    std::atomic<bool> m_bShown = false;
    std::atomic<bool> m_bWantShown = false; ///< Applied to the window by its thread.
    std::atomic<bool> m_bActive = false;
    int32_t m_nLatencyDivisor = 4;

    std::mutex m_wakeMutex;
    std::condition_variable_any m_wakeChanged;
    bool m_bWake = false; ///< Under the wake mutex.
    bool m_bWindowLost = false;
    std::jthread m_thread;

    // The window thread's mouse and keyboard state.
    int32_t m_nMouseX = -1;
    int32_t m_nMouseY = -1;
    uint32_t m_unButtons = 0;
    std::string m_sTyped;
    std::deque<std::pair<int32_t, int32_t>> m_recentPointer;
};
