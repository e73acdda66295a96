#pragma once

#include "statuspanel/window/statuscodes.h"
#include "statuspanel/window/vrstate.h"

#include <QObject>

#include <cstdint>

class CQVRStatusController;
class QTimer;

/// The health of the running system as a whole, decided anew by each status check of the status
/// controller: the first problem found, in the order of the check, sets its state code.
class CQVRSystemStatus : public QObject {
    Q_OBJECT

public:
    explicit CQVRSystemStatus(CQVRStatusController& controller);

    /// True when the resulting state is Ready. Announces a change with SIG_StatusChanged.
    bool SetState(int32_t nCode, int32_t nDetail);

    /// The state shown for the system; VRState_Undefined before the first check.
    vr::EVRState GetVRState() const;
    int32_t GetStateCode() const { return m_nStateCode; }
    int32_t GetStateDetail() const { return m_nStateDetail; }
    uint64_t GetWarnings() const { return m_ulWarnings; }
    void AddWarning(uint64_t ulBit);
    void RemoveWarning(uint64_t ulBit);
    /// The play area's last calibration state: 1 fine, 100 to 199 warnings, 200 on errors.
    int32_t GetChaperoneState() const { return m_nChaperoneState; }

    /// While either is not 0, every check ends in this state.
    void SetForcedState(int32_t nCode, int32_t nDetail);

    bool HaveTenSecondsPassed() const { return m_bTenSecondsPassed; }

public slots:
    void OnStatusChecked();

signals:
    void SIG_StatusChanged();
    void SIG_TenSecondsSinceStartup();

private:
    /// Each answers false when it set a state that ends the check.
    bool CheckCompositor();
    bool CheckPlayArea();
    bool CheckHeadset();

    CQVRStatusController& m_controller;
    QTimer* m_pTenSecondsTimer;
    bool m_bChanged = true;
    int32_t m_nStateCode = Error_None;
    int32_t m_nStateDetail = 0;
    vr::EVRState m_eLevel = vr::VRState_Undefined;
    uint64_t m_ulWarnings = 0;
    int32_t m_nChaperoneState = 1;
    int32_t m_nForcedCode = 0;
    int32_t m_nForcedDetail = 0;
    bool m_bTenSecondsPassed = false;
    bool m_bUniverseInvalidLogged = false;
    bool m_bPoseCheckEnabled = true;
    bool m_bPoseSettingRead = false;
};
