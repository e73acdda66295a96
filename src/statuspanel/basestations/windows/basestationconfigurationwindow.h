#pragma once

#include "statuspanel/basestations/windows/channelconfiguration.h"
#include "statuspanel/kit/vrwindow.h"

#include <QPixmap>
#include <QVector>

#include <cstdint>
#include <vector>

class CQMessageBoxPushButton;
class QHBoxLayout;
class QLabel;
class QMovie;
class QTableWidget;
class QTimer;
class QVBoxLayout;

/// The modal window in which the user looks after the sync-on-beam channels of the second-
/// generation stations: it scans, reads the channel of every station it heard, marks stations
/// that share a channel and those it could not read, makes one blink, changes one channel through
/// the channel chooser, or moves every conflicting station to a free channel. Every step of its
/// work is a state, entered from the event loop; one request is out at a time, identify aside.
class CQBaseStationConfigurationWindow : public CQVRWindow {
    Q_OBJECT
public:
    enum EConfigureState : int32_t {
        ConfigureState_Idle = 0,
        ConfigureState_NextBaseStation = 1,
        ConfigureState_Scanning = 2,
        ConfigureState_ScanDone = 3,
        ConfigureState_ReadingProperties = 4,
        ConfigureState_ReadPropertiesDone = 5,
        ConfigureState_WritingChannel = 6,
        ConfigureState_WriteChannelDone = 7,
    };

    explicit CQBaseStationConfigurationWindow(QWidget* pParent);

    /// Advanced when exactly Shift is held now.
    void ShowAndActivate();

    const std::vector<BaseStationConfigEntry_t>& GetEntries() const { return m_entries; }
    int FindEntry(const QString& sText) const { return FindConfigEntry(m_entries, sText); }
    EConfigureState GetState() const { return m_eState; }
    uintptr_t GetRequestContext() const { return m_hContext; }

    QSize sizeHint() const override;

signals:
    void SIG_AdvanceToState(int nNextState);

protected:
    void closeEvent(QCloseEvent* pEvent) override;
    void showEvent(QShowEvent* pEvent) override;

private slots:
    void OnAdvanceToState(int nNextState);
    void OnScanProgressTimeout();
    void OnUpdateIdentify();
    void OnIdentifyClicked(const QString& strContext);
    void OnChannelLinkActivated(const QString& strURLLink);
    void OnConfigureApplyChannel(const QString& strTargetName, int nNewChannel);
    void OnScanForMore();
    void OnAutomaticConfiguration();
    void OnStop();
    void OnCancel();
    void OnDone();
    void OnConfigureScanDone(uintptr_t hContext, bool bSuccess,
                             const QVector<BaseStationScan_t>& scanResults);
    void OnConfigureReadPropertiesDone(uintptr_t hContext, const QString& strName,
                                       uint32_t nPropertiesMask, bool bSuccess,
                                       QString strJsonResults);
    void OnConfigureIdentifyDone(uintptr_t hContext, const QString& strName, bool bSuccess);
    void OnConfigureSetSyncOnBeamChannelDone(uintptr_t hContext, const QString& strName,
                                             int nSOBChannel, bool bSuccess);

private:
    void BuildWidgets();
    QHBoxLayout* MakeLegendRow(const char* pchIcon, const char* pchToken);
    void EnterState(EConfigureState eState);
    void PickNextBaseStation();
    void StartScan();
    void StartRead();
    void StartWrite();
    void FinishRun();
    void StartJobs();
    void RebuildTableRows();
    void RefreshUi();
    void RefreshTable();
    void RefreshIdleRow(int nRow);
    QString BuildUnknownChannelsText() const;
    void OfferRetry(const QString& sName);
    bool IsBusy() const { return m_eState != ConfigureState_Idle; }
    bool IsCurrentRow(int nRow) const;

    const uintptr_t m_hContext;
    QVBoxLayout* m_pMainLayout = nullptr;
    QLabel* m_pHeaderIcon = nullptr;
    QLabel* m_pProgressAnimation = nullptr;
    QMovie* m_pProgressMovie = nullptr;
    QLabel* m_pProgressText = nullptr;
    QTableWidget* m_pTable = nullptr;
    QTimer* m_pIdentifyTimer = nullptr;
    QVBoxLayout* m_pTrackingLegend = nullptr;
    QVBoxLayout* m_pIdentifyLegend = nullptr;
    QVBoxLayout* m_pConflictLegend = nullptr;
    QVBoxLayout* m_pErrorLegend = nullptr;
    CQMessageBoxPushButton* m_pAutomaticButton = nullptr;
    CQMessageBoxPushButton* m_pScanForMoreButton = nullptr;
    CQMessageBoxPushButton* m_pStopButton = nullptr;
    CQMessageBoxPushButton* m_pCancelButton = nullptr;
    CQMessageBoxPushButton* m_pDoneButton = nullptr;
    QPixmap m_seen;
    QPixmap m_seenDim;
    QPixmap m_identify;
    QPixmap m_identifyHover;
    QPixmap m_identifyDisabled;
    QPixmap m_identifyDisabledHover;
    QPixmap m_warning;
    QPixmap m_redX;
    std::vector<BaseStationConfigEntry_t> m_entries;
    QString m_sTargetName;
    int32_t m_nTargetChannel = -1;
    std::vector<ChannelJob_t> m_jobs;
    EConfigureState m_eState = ConfigureState_Idle;
    bool m_bAdvancedMode = false;
    bool m_bStopRequested = false;
    bool m_bCancelRequested = false;
    bool m_bChannelsChanged = false;
    bool m_bShowTrackingLegend = false;
    bool m_bShowIdentifyLegend = false;
    bool m_bShowConflictLegend = false;
    bool m_bShowErrorLegend = false;
    /// Seconds since start.
    double m_flScanStartTime = 0;
};
