#pragma once

#include "statuspanel/basestations/basestationtypes.h"
#include "statuspanel/basestations/windows/radioproperties.h"
#include "statuspanel/kit/vrwindow.h"

#include <QString>

#include <cstdint>
#include <vector>

class CQMessageBoxPushButton;
class QLabel;
class QTableWidget;
class QTimer;
class QVBoxLayout;

/// Whether the bug reporter, and with it the test bench, is offered: on the store's beta or public
/// universe, or in a build that has a runtime version file. The window is not looked at.
bool IsBugReporterAvailable(QWidget* pWindow);

/// A hidden test bench for second-generation stations: for every ticked station of the
/// controller's highlighted list it changes the power state and the channel over the radio, again
/// and again at random intervals, and counts the failures. One request is out at a time; the
/// stations take turns. While it is shown, inactivity does not put the stations into standby.
class CQBaseStationTester : public CQVRWindow {
    Q_OBJECT
public:
    enum ETestState : int32_t {
        TestState_Idle = 0,
        TestState_ReadProperties = 1,
        TestState_ReadingProperties = 2,
        TestState_ReadPropertiesDone = 3,
        TestState_SetPowerState = 4,
        TestState_SettingPowerState = 5,
        TestState_SetPowerStateDone = 6,
        TestState_SetChannel = 7,
        TestState_SettingChannel = 8,
        TestState_SetChannelDone = 9,
    };

    struct BaseStationTestEntry_t {
        bool bSelected = true;
        QString sName;
        ETestState eState = TestState_Idle;
        /// Seconds since start before which it is not picked again; 0 no wait.
        float flWaitUntil = 0;
        int32_t nFails = 0;
        BaseStationRadioProperties_t properties;
    };

    /// The one tester, made on first use as a child of the given window; it lives as long as the
    /// process.
    static CQBaseStationTester* Instance(QWidget* pParent);

    explicit CQBaseStationTester(QWidget* pParent);

    const std::vector<BaseStationTestEntry_t>& GetStations() const { return m_stations; }
    uintptr_t GetRequestContext() const { return m_hContext; }
    /// The next selected station after the named one whose wait is over; -1 when none.
    int FindNextStation(const QString& sAfter) const;

    QSize sizeHint() const override;

signals:
    void SIG_AdvanceState();

protected:
    void closeEvent(QCloseEvent* pEvent) override;
    void showEvent(QShowEvent* pEvent) override;

private slots:
    void OnBaseStationCheckBoxClicked(bool bChecked);
    void OnRestartClicked();
    void OnStopClicked();
    void OnStartClicked();
    void OnCancelClicked();
    void OnAdvanceState();
    void OnReadPropertiesDone(uintptr_t hContext, const QString& strName, uint32_t nPropertiesMask,
                              bool bSuccess, QString strJsonResults);
    void OnSetSyncOnBeamChannelDone(uintptr_t hContext, const QString& strName, int nSOBChannel,
                                    bool bSuccess);
    void OnSetPowerStateDone(uintptr_t hContext, const QString& strName, EPowerState_t ePowerState,
                             bool bSuccess);
    void OnStateTimerTimeout();

private:
    void BuildWidgets();
    void WindDown();
    void Step(BaseStationTestEntry_t& station);
    void MoveOn();
    void RefreshStatusLabel();
    void RefreshTable();
    int FindStation(const QString& sName) const;
    static void ResetEntry(BaseStationTestEntry_t& entry);
    static float RandomDelay();
    static ETestState RandomNextChange();

    const uintptr_t m_hContext;
    /// Seconds since start; 0 while not started.
    double m_flStartTime = 0;
    bool m_bStopRequested = false;
    bool m_bCancelRequested = false;
    QVBoxLayout* m_pMainLayout = nullptr;
    QLabel* m_pStatusLabel = nullptr;
    QTableWidget* m_pTable = nullptr;
    CQMessageBoxPushButton* m_pRestartButton = nullptr;
    CQMessageBoxPushButton* m_pStopButton = nullptr;
    CQMessageBoxPushButton* m_pStartButton = nullptr;
    CQMessageBoxPushButton* m_pCancelButton = nullptr;
    QTimer* m_pStateTimer = nullptr;
    std::vector<BaseStationTestEntry_t> m_stations;
    /// The station worked on; empty for none.
    QString m_sCurrentName;
};
