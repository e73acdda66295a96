#pragma once

#include "outside/quarnstats.h"
#include "statuspanel/store/accumulatingtimer.h"
#include "statuspanel/store/persistentstats.h"
#include "tandril/events.h"
#include "vrcommon/mailbox/vrmailbox.h"

#include <json/value.h>

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

/// 64-bit FNV-1a of the bytes.
uint64_t ComputeFnv1a64(const void* pBytes, size_t unLength);

/// Statistics of each run of the runtime: rows for the store's game-statistics service while the
/// store client is connected, and the usage that "lumetra.vrstats" adds up over all runs. Other
/// processes add rows through the mailbox "ogs". GUI thread only, except
/// CountWiredControllerWarning.
class CVRStatsTracker {
public:
    /// What the runtime connection knew as the run ended.
    struct RunErrors_t {
        int32_t nInitError = 0;
        int32_t nCompositorError = 0;
    };

    /// What the status window knows of the run that the rows report. Each reads as none until
    /// the status window is there to tell.
    struct StatusFacts_t {
        bool bSafeMode = false;
        uint32_t unWiredWarningShownTime = 0; ///< Seconds since 1970, 0 for never.
        uint32_t unWiredWarningDismissedTime = 0;
        std::string sGraphicsDriver; ///< The graphics driver's version text.
    };

    CVRStatsTracker();
    ~CVRStatsTracker();
    CVRStatsTracker(const CVRStatsTracker&) = delete;
    CVRStatsTracker& operator=(const CVRStatsTracker&) = delete;

    void OnQuarnConnected();
    void OnQuarnDisconnected();
    /// Asks the store for a session and starts the run's timers.
    void BeginSession();
    /// Adds the run to the persistent file, sends the run's rows and ends the store's session.
    /// The run's timers start from zero again, so a later end counts none of them twice.
    void EndSession(const RunErrors_t& errors);

    void RegisterMailbox();
    void UnregisterMailbox();
    void PumpMailbox();

    void OnVREvent(const vr::VREvent_t& event);
    /// Called when a row is made; the status window sets it as it is made.
    void SetStatusFactsSource(std::function<StatusFacts_t()> source) {
        m_statusFacts = std::move(source);
    }
    void SetUsbHostControllerInfo(const std::string& sName, const std::string& sManufacturer,
                                  const std::string& sProvider, const std::string& sDate,
                                  const std::string& sVersion);
    /// Any thread.
    void CountWiredControllerWarning() { ++m_nWiredControllerWarnings; }

    bool HasSession() const { return m_ulSession != 0; }

private:
    enum ETimer : size_t {
        Timer_Session,
        Timer_HeadsetActive,
        Timer_DashboardVisible,
        Timer_KeyboardVisible,
        Timer_BoundsVisible,
        Timer_ControllerActive,
        Timer_ControllerPlugged,
        Timer_AppTime,
        Timer_AppHeadsetActive,
        Timer_AppControllerActive,
        Timer_AppControllerPlugged,
        Timer_Count
    };

    struct UsbHostController_t {
        bool bValid = false;
        std::string sName, sManufacturer, sProvider, sDate, sVersion;
    };

    CAccumulatingTimer& Timer(ETimer eTimer) { return m_timers[eTimer]; }
    float Seconds(ETimer eTimer) const { return m_timers[eTimer].GetElapsedSeconds(); }
    void StartTimers(std::initializer_list<ETimer> timers, bool bStart);

    void OnSessionIssued(const GameStatsSessionIssued_t& issued);
    void UpdateControllerTimers();
    void OnSceneApplicationChanged(uint32_t unPid);
    void AddAppPerformanceRow(uint32_t unPid);
    void AddSessionDetailsRow(const RunErrors_t& errors);
    void AddHeadsetColumns(class COgsRow& row);
    void AddDeviceColumns(class COgsRow& row);
    void AddSettingsColumns(class COgsRow& row);
    StatusFacts_t GetStatusFacts() const;
    /// The setting that the GPU speed measurement wrote, else the primary display adapter's name.
    static std::string GetGpuName();
    void UpdatePersistentFile();
    void ResetRun();

    void OnAddRow(const Json::Value& request);
    void OnSessionRow(const Json::Value& request);

    std::optional<CQuarnCallback<GameStatsSessionIssued_t>> m_sessionIssued;
    std::optional<CQuarnCallback<GameStatsSessionClosed_t>> m_sessionClosed;
    QuarnStatsSession_t m_ulSession = 0;
    IQuarnGameStats* m_pGameStats = nullptr;
    bool m_bCollectingAny = false;
    bool m_bCollectingDetails = false;
    std::map<std::string, Json::Value> m_sessionRows;
    std::array<CAccumulatingTimer, Timer_Count> m_timers;
    std::atomic<int32_t> m_nWiredControllerWarnings = 0;
    uint32_t m_unNotificationCount = 0;
    uint32_t m_unSeatedResetsViaSystemMenu = 0;
    uint32_t m_unSeatedResetsViaApi = 0;
    UsbHostController_t m_usbHostController;
    CVRMailbox m_mailbox;
    int32_t m_nCurrentAppId = 0;
    PersistentStats_t m_persistent;
    std::function<StatusFacts_t()> m_statusFacts;
};
