#pragma once

#include "statuspanel/basestations/windows/basestationwindowkit.h"
#include "statuspanel/kit/vrwindow.h"

#include <QPixmap>
#include <QStringList>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CQDiagnosticsExplanationLabel;
class CQMessageBoxPushButton;
class QCheckBox;
class QLabel;
class QMovie;
class QRadioButton;
class QTableWidget;
class QTimer;
class QVBoxLayout;
struct BaseStationRecord_t;

/// The modal window in which the user turns base-station power management on or off, picks the
/// standby mode and looks after the stations it controls: which are managed, which the radio
/// could not reach (with a link to try again), which the tracking system sees, which can blink,
/// and which are to be forgotten. It keeps no policy: every change goes to the controller and
/// the settings, and it redraws itself from the controller's records when they change.
class CQBaseStationPowerManagementWindow : public CQVRWindow {
    Q_OBJECT
public:
    explicit CQBaseStationPowerManagementWindow(QWidget* pParent);

    /// Fills the window, then shows it.
    void ShowAndActivate();
    uintptr_t GetRequestContext() const { return m_hContext; }
    /// The row of the station, case ignored; -1 when it has none.
    int FindRowBySerial(const QString& sSerial) const;

    QSize sizeHint() const override;

protected:
    void closeEvent(QCloseEvent* pEvent) override;

private slots:
    void OnBaseStationDiscovered(int nDeviceIndex);
    void OnBaseStationPowerManagement();
    void OnBaseStationPowerManagementDone();
    void OnBaseStationIdentifyDone(uintptr_t hContext, const QString& strName, bool bSuccess);
    void OnBaseStationReadPropertiesDone(uintptr_t hContext, const QString& strName,
                                         uint32_t nPropertiesMask, bool bSuccess,
                                         QString strJsonResults);
    void OnMasterPowerManagementCheckBoxClicked(bool bChecked);
    void OnBaseStationPowerManagedCheckBoxClicked(bool bChecked);
    void OnRefreshLinkActivated(const QString& strURLLink);
    void OnIdentifyClicked(const QString& strContext);
    void OnBaseStationForgetCheckBoxClicked(bool bChecked);
    void OnRefreshAllClicked();
    void OnDoneClicked();
    void OnStandbyModeClicked();
    void OnUpdateIdentify();

private:
    /// Identify state of one station, kept while the window lives.
    struct IdentifyEntry_t {
        IdentifyBlink_t blink;
        /// 0 while not known.
        uint64_t nRadioVersion = 0;
        std::string sSerial;
    };

    void BuildWidgets();
    QLayout* MakeLegendRow(const char* pchIcon, const char* pchToken);
    void UpdateWindow();
    void RebuildTable();
    void UpdateStationList();
    void AddStationRow(const BaseStationRecord_t& record);
    void PlaceIdentifySupport(const BaseStationRecord_t& record, bool bManaged);
    void SetIdentifyCell(const std::string& sSerial);
    bool IsPartialStandbyAvailable() const;
    int ReadMode() const;
    QString SenderSerial() const;

    const uintptr_t m_hContext;
    bool m_bShowTrackingLegend = false;
    bool m_bShowIdentifyLegend = false;
    bool m_bShowFailureLegend = false;
    /// The standby choice is shown: partial standby exists and a listed station has it.
    bool m_bShowStandbyChoice = false;
    QMovie* m_pProgressMovie = nullptr;
    QPixmap m_seenDim;
    QPixmap m_seen;
    QPixmap m_warning;
    QPixmap m_greenCheck;
    QPixmap m_identify;
    QPixmap m_identifyHover;
    QPixmap m_identifyDisabled;
    QPixmap m_identifyDisabledHover;
    QVBoxLayout* m_pMainLayout = nullptr;
    QVBoxLayout* m_pStandbyModeLayout = nullptr;
    QVBoxLayout* m_pSectionLayout = nullptr;
    QVBoxLayout* m_pTrackingLegend = nullptr;
    QVBoxLayout* m_pIdentifyLegend = nullptr;
    QVBoxLayout* m_pFailureLegend = nullptr;
    QCheckBox* m_pMasterCheckBox = nullptr;
    CQDiagnosticsExplanationLabel* m_pMasterExplanation = nullptr;
    QLabel* m_pWarningLabel = nullptr;
    QRadioButton* m_pPartialStandby = nullptr;
    CQDiagnosticsExplanationLabel* m_pPartialExplanation = nullptr;
    QRadioButton* m_pFullStandby = nullptr;
    CQDiagnosticsExplanationLabel* m_pFullExplanation = nullptr;
    QTableWidget* m_pTable = nullptr;
    CQMessageBoxPushButton* m_pRefreshAllButton = nullptr;
    CQMessageBoxPushButton* m_pDoneButton = nullptr;
    QTimer* m_pIdentifyTimer = nullptr;
    /// Serials ticked for forgetting, in the order ticked.
    QStringList m_forgetList;
    /// The listed stations' serials in display order. The records stay the controller's, which
    /// frees them when it shuts down, so each is looked up again when needed.
    std::vector<std::string> m_stations;
    std::map<std::string, IdentifyEntry_t> m_identifyTable;
};
