#pragma once

#include "statuspanel/basestations/basestationtypes.h"
#include "statuspanel/kit/vrwindow.h"

#include <QVector>

#include <cstdint>

class CQMessageBoxPushButton;
class QLabel;
class QMovie;
class QTableWidget;
class QVBoxLayout;

/// A small modal window that scans for first-generation stations, lists those the tracking
/// system knows and offers a link that makes each blink. A scan that is never answered ends as
/// incomplete after 13 seconds; a late answer still fills the list.
class CQScanForBaseStationsWindow : public CQVRWindow {
    Q_OBJECT
public:
    explicit CQScanForBaseStationsWindow(QWidget* pParent);

    /// Advanced, which lists unknown stations too, when exactly Shift is held now.
    void ShowAndActivate();
    uintptr_t GetRequestContext() const { return m_hContext; }
    bool IsScanning() const { return m_bScanning; }

    QSize sizeHint() const override;

protected:
    void closeEvent(QCloseEvent* pEvent) override;
    void showEvent(QShowEvent* pEvent) override;

private slots:
    void OnRefresh();
    void OnDone();
    void OnScanCompleted(uintptr_t hContext, bool bSuccess,
                         const QVector<BaseStationScan_t>& scanResults);
    void OnScanProgressTimeout();
    void OnIdentifyTimeout();
    void OnIdentifyLinkActivated(const QString& strURLLink);

private:
    void RefreshUi();

    const uintptr_t m_hContext;
    bool m_bAdvancedMode = false;
    bool m_bScanning = false;
    /// Seconds since start.
    double m_flScanStartTime = 0;
    int32_t m_nResultCount = 0;
    bool m_bScanSucceeded = false;
    int32_t m_nIdentifyCountdown = 0;
    /// Empty while no station blinks.
    QString m_sIdentifyTarget;
    QVBoxLayout* m_pMainLayout = nullptr;
    QLabel* m_pHeaderIcon = nullptr;
    QLabel* m_pAnimation = nullptr;
    QMovie* m_pMovie = nullptr;
    QLabel* m_pStatusLabel = nullptr;
    QTableWidget* m_pTable = nullptr;
    CQMessageBoxPushButton* m_pRefreshButton = nullptr;
    CQMessageBoxPushButton* m_pDoneButton = nullptr;
};
