#pragma once

#include "statuspanel/basestations/basestationtypes.h"
#include "statuspanel/kit/vrwindow.h"

#include <QVector>

#include <cstdint>

class CQMessageBoxPushButton;
class QLabel;
class QMovie;
class QPushButton;
class QTableWidget;
class QVBoxLayout;

/// Where the user finishes a second-generation firmware update that did not complete. It scans
/// for stations that advertise their update mode ("FSX-DFU"), lists each by its serial or
/// address, and hands the chosen one to the firmware update. The same scan drops the records of
/// stations that run normally again; a scan that finds none lets the user end the prompt. Modal;
/// deletes itself when closed.
class CQBaseStationRecoveryWindow : public CQVRWindow {
    Q_OBJECT

public:
    explicit CQBaseStationRecoveryWindow(QWidget* pParent = nullptr);

    /// Takes the recovery warning away and shows the window.
    static void Present(CQBaseStationRecoveryWindow* pWindow);

    QSize sizeHint() const override;

protected:
    void closeEvent(QCloseEvent* pEvent) override;
    void showEvent(QShowEvent* pEvent) override;

private slots:
    void OnUpdateDevice();
    void OnRefresh();
    void OnDone();
    void OnScanCompleted(uintptr_t hContext, bool bSuccess,
                         const QVector<BaseStationScan_t>& scanResults);
    void OnScanProgressTimeout();
    void OnClicked(bool bChecked);

private:
    struct Candidate_t {
        uint64_t nHardwareId = 0;
        QString strAddress;
        QString strDisplayText;
    };

    void BuildLayout();
    void StartScan();
    void ClearTable();
    void UpdateStateDisplay();
    /// The scan has run longer than it may.
    bool HasScanExpired() const;

    bool m_bScanning = false;
    /// Seconds since start.
    double m_flScanStart = 0;
    bool m_bScanSucceeded = false;
    /// For a listed station without a record; 0 when none can be chosen.
    uint64_t m_nDefaultHardwareId = 0;
    QVBoxLayout* m_pMainLayout = nullptr;
    QLabel* m_pPictureLabel = nullptr;
    QLabel* m_pLoadingLabel = nullptr;
    QMovie* m_pLoadingAnimation = nullptr;
    QLabel* m_pStatusLabel = nullptr;
    QTableWidget* m_pStationTable = nullptr;
    CQMessageBoxPushButton* m_pUpdateButton = nullptr;
    QPushButton* m_pRefreshButton = nullptr;
    CQMessageBoxPushButton* m_pDoneButton = nullptr;
};
