#pragma once

#include "statuspanel/window/vrstatusobject.h"

#include <array>
#include <cstdint>

class CQVRStatusController;
class QTimer;

/// The health of the running system as a whole, decided anew by each status check of the status
/// controller: the first problem found, in the order of the check, sets its state code.
class CQVRSystemStatus : public CQVRStatusObject {
    Q_OBJECT

public:
    explicit CQVRSystemStatus(CQVRStatusController& controller);

    /// The play area's last calibration state: 1 fine, 100 to 199 warnings, 200 on errors.
    int32_t GetChaperoneState() const override { return m_nChaperoneState; }

    /// While either is not 0, every check ends in this state.
    void SetForcedState(int32_t nCode, int32_t nDetail);

    bool HaveTenSecondsPassed() const { return m_bTenSecondsPassed; }

    /// The web helper and the dashboard process.
    static constexpr size_t k_unSystemPrograms = 2;
    /// A new run starts its programs afresh: none of them is missing before it has run.
    void ForgetSystemPrograms();

public slots:
    void OnFirstCheck() override;
    void OnStatusChecked() override;

signals:
    void SIG_TenSecondsSinceStartup();

private slots:
    void OnTenSecondsStartupTimeoutHappened();
    void OnQuarnConnectFinished(bool bSuccess);

private:
    /// Each answers false when it set a state that ends the check.
    bool CheckHeadsetAndDriverPrompts();
    bool CheckFarspireEvents();
    bool CheckZentraHost();
    bool CheckCompositor();
    bool CheckPlayArea();
    bool CheckTrackHub();
    /// A program that the system keeps running, seen running in this run and gone since.
    bool CheckSystemPrograms();
    bool CheckHeadset();
    /// The helper service goes with the display runtime: missing, it is a problem; present
    /// without it, it is removed.
    bool CheckHelperService();
    void CheckGraphicsDriver();
    void CheckSafeMode();
    /// Connects the store client when it runs, lets it go when it stops, and reports a client
    /// that refuses to connect.
    void CheckStoreClientConnection();

    CQVRStatusController& m_controller;
    QTimer* m_pTenSecondsTimer;
    int32_t m_nChaperoneState = 1;
    int32_t m_nForcedCode = 0;
    int32_t m_nForcedDetail = 0;
    bool m_bTenSecondsPassed = false;
    bool m_bUniverseInvalidLogged = false;
    bool m_bPoseCheckEnabled = true;
    bool m_bPoseSettingRead = false;
    /// The removal of the helper service is asked for once per process.
    bool m_bServiceRemovalRequested = false;
    bool m_bOpenXRPromptChecked = false;
    bool m_bStoreClientSeenRunning = false;
    /// Until the store client has been seen running again after it stopped.
    bool m_bStoreClientStopSeen = false;
    bool m_bConnectProblemReported = false;
    bool m_bTooRecentLogArmed = true;
    /// Which of the system's programs ran in this run, by their order in the check.
    std::array<bool, k_unSystemPrograms> m_programsSeen{};
};
