#include "statuspanel/basestations/windows/scanforbasestationswindow.h"

#include "statuspanel/basestations/basestationcontroller.h"
#include "statuspanel/basestations/windows/basestationwindowkit.h"
#include "statuspanel/diagnostics/diagnosticslinklabel.h"
#include "statuspanel/kit/appearance.h"
#include "statuspanel/kit/horizontalspacerwidget.h"
#include "statuspanel/kit/messageboxpushbutton.h"
#include "statuspanel/kit/verticalspacerwidget.h"
#include "vrcore/timer.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMovie>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

/// The advertised names of first-generation stations begin so.
constexpr const char* k_pchScanFilter = "FS1-BS";
constexpr int k_nScanTimeoutSeconds = 10;
constexpr int k_nScanCountdownSeconds = 11;
/// A scan not answered by then is given up as incomplete.
constexpr double k_flScanGiveUpSeconds = 13.0;
constexpr int k_nProgressIntervalMs = 1000;
constexpr int k_nIdentifyIntervalMs = 250;
constexpr int k_nIdentifyTicks = 25;

enum EColumn { Column_Rssi = 0, Column_Name = 1, Column_Identify = 2, Column_Count = 3 };
constexpr int k_columnWidths[Column_Count] = {30, 120, 120};

} // namespace

CQScanForBaseStationsWindow::CQScanForBaseStationsWindow(QWidget* pParent)
    : CQVRWindow(pParent), m_hContext(NewBaseStationRequestContext()) {
    SetUpBaseStationWindow(this, tr("Settings_BaseStation_BaseStation10"), {500, 250}, true);

    m_pMainLayout = new QVBoxLayout(ContentWidget());
    m_pHeaderIcon = new QLabel;
    m_pHeaderIcon->setPixmap(LoadBaseStationPixmap("icons:scan_base10.png"));
    m_pHeaderIcon->setFixedSize(m_pHeaderIcon->pixmap().size());
    m_pAnimation = new QLabel;
    m_pMovie = MakeLoadingMovie(this, 50);
    m_pAnimation->setMovie(m_pMovie);
    m_pStatusLabel = new QLabel;
    m_pStatusLabel->setWordWrap(true);
    m_pStatusLabel->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);

    m_pTable = new QTableWidget;
    SetUpBaseStationTable(m_pTable, k_columnWidths, true, Qt::ScrollBarAlwaysOff);

    m_pRefreshButton = new CQMessageBoxPushButton(tr("ScanForBaseStations_Refresh"));
    m_pDoneButton = new CQMessageBoxPushButton(tr("MessageBox_Done"));
    m_pDoneButton->setDefault(true);

    auto* pIconColumn = new QVBoxLayout;
    pIconColumn->addWidget(m_pHeaderIcon);
    pIconColumn->addStretch();
    auto* pStatusRow = new QHBoxLayout;
    pStatusRow->addWidget(m_pAnimation);
    pStatusRow->addWidget(m_pStatusLabel);
    auto* pContent = new QVBoxLayout;
    pContent->addLayout(pStatusRow);
    pContent->addWidget(m_pTable);
    pContent->addWidget(new CQVerticalSpacerWidget(10));
    pContent->addStretch();
    auto* pTopRow = new QHBoxLayout;
    pTopRow->addLayout(pIconColumn);
    pTopRow->addWidget(new CQHorizontalSpacerWidget(15));
    pTopRow->addLayout(pContent, 1);
    m_pMainLayout->addLayout(pTopRow);
    m_pMainLayout->addStretch();
    auto* pButtons = new QHBoxLayout;
    pButtons->addStretch();
    pButtons->addWidget(m_pRefreshButton);
    pButtons->addWidget(m_pDoneButton);
    m_pMainLayout->addLayout(pButtons);

    RefreshUi();
    connect(CQBaseStationController::Instance(), &CQBaseStationController::SIG_BaseStationScanDone,
            this, &CQScanForBaseStationsWindow::OnScanCompleted);
    connect(m_pRefreshButton, &QPushButton::clicked, this, &CQScanForBaseStationsWindow::OnRefresh);
    connect(m_pDoneButton, &QPushButton::clicked, this, &CQScanForBaseStationsWindow::OnDone);
}

QSize CQScanForBaseStationsWindow::sizeHint() const {
    return {500, 250};
}

void CQScanForBaseStationsWindow::ShowAndActivate() {
    m_bAdvancedMode = QGuiApplication::queryKeyboardModifiers() == Qt::ShiftModifier;
    show();
    raise();
    activateWindow();
}

void CQScanForBaseStationsWindow::closeEvent(QCloseEvent* pEvent) {
    pEvent->accept();
}

void CQScanForBaseStationsWindow::showEvent(QShowEvent* pEvent) {
    CQVRWindow::showEvent(pEvent);
    OnRefresh();
}

void CQScanForBaseStationsWindow::OnRefresh() {
    if (m_bScanning)
        return;
    m_sIdentifyTarget.clear();
    m_pTable->clearContents();
    m_pTable->setRowCount(0);
    m_pTable->setFixedHeight(0);
    m_nResultCount = 0;
    m_flScanStartTime = GetSecondsSinceStart();
    m_bScanSucceeded = false;
    m_bScanning = CQBaseStationController::Instance()->BaseStationScan(
        m_hContext, QLatin1String(k_pchScanFilter), {}, k_nScanTimeoutSeconds);
    RefreshUi();
    if (m_bScanning)
        QTimer::singleShot(k_nProgressIntervalMs, this,
                           &CQScanForBaseStationsWindow::OnScanProgressTimeout);
}

void CQScanForBaseStationsWindow::OnScanProgressTimeout() {
    if (m_bScanning && GetSecondsSinceStart() - m_flScanStartTime >= k_flScanGiveUpSeconds) {
        m_bScanning = false;
        m_bScanSucceeded = false;
    }
    RefreshUi();
    if (m_bScanning)
        QTimer::singleShot(k_nProgressIntervalMs, this,
                           &CQScanForBaseStationsWindow::OnScanProgressTimeout);
}

void CQScanForBaseStationsWindow::OnScanCompleted(uintptr_t hContext, bool bSuccess,
                                                  const QVector<BaseStationScan_t>& scanResults) {
    if (hContext != m_hContext)
        return;
    m_bScanning = false;
    m_bScanSucceeded = bSuccess;
    if (bSuccess) {
        m_nResultCount = static_cast<int32_t>(scanResults.size());
        for (const BaseStationScan_t& record : scanResults) {
            const QString sTracked = QString::fromStdString(record.strTrackedName);
            if (!m_bAdvancedMode && sTracked.isEmpty())
                continue;
            const int nRow = m_pTable->rowCount();
            m_pTable->insertRow(nRow);
            auto* pRssi = new QLabel;
            pRssi->setPixmap(
                LoadBaseStationPixmap(CQBaseStationController::GetRssiIcon(record.nRssi)));
            m_pTable->setCellWidget(nRow, Column_Rssi, pRssi);
            m_pTable->setCellWidget(
                nRow, Column_Name,
                new QLabel(sTracked.isEmpty() ? QString::fromStdString(record.strName) : sTracked));
            if (sTracked.isEmpty())
                continue;
            auto* pLink = new CQDiagnosticsLinkLabel;
            pLink->SetLink(tr("MenuAction_IdentifyBaseStation"), sTracked);
            pLink->setOpenExternalLinks(false);
            connect(pLink, &QLabel::linkActivated, this,
                    &CQScanForBaseStationsWindow::OnIdentifyLinkActivated);
            m_pTable->setCellWidget(nRow, Column_Identify, pLink);
        }
        m_pTable->setFixedHeight(BaseStationTableHeight(m_pTable->rowCount()));
    }
    RefreshUi();
}

void CQScanForBaseStationsWindow::OnIdentifyLinkActivated(const QString& strURLLink) {
    if (!m_sIdentifyTarget.isEmpty())
        return;
    CQBaseStationController* pController = CQBaseStationController::Instance();
    // The controller refuses to identify a station whose last contact failed.
    if (BaseStationRecord_t* pRecord = pController->FindBaseStation(strURLLink);
        pRecord && pRecord->HasContactFailure())
        pRecord->ClearContactHistory();
    if (!pController->BaseStationIdentify(m_hContext, strURLLink))
        return;
    m_nIdentifyCountdown = k_nIdentifyTicks;
    m_sIdentifyTarget = strURLLink;
    OnIdentifyTimeout();
}

void CQScanForBaseStationsWindow::OnIdentifyTimeout() {
    if (m_sIdentifyTarget.isEmpty())
        return;
    --m_nIdentifyCountdown;
    RefreshUi();
    if (m_nIdentifyCountdown <= 0) {
        m_nIdentifyCountdown = 0;
        m_sIdentifyTarget.clear();
        return;
    }
    QTimer::singleShot(k_nIdentifyIntervalMs, this,
                       &CQScanForBaseStationsWindow::OnIdentifyTimeout);
}

void CQScanForBaseStationsWindow::OnDone() {
    m_sIdentifyTarget.clear();
    close();
}

void CQScanForBaseStationsWindow::RefreshUi() {
    m_pAnimation->setVisible(m_bScanning);
    if (m_bScanning && m_pMovie->state() != QMovie::Running)
        m_pMovie->start();
    else if (!m_bScanning)
        m_pMovie->stop();

    if (m_bScanning) {
        const int nLeft = std::clamp(static_cast<int>(k_nScanCountdownSeconds -
                                                      (GetSecondsSinceStart() - m_flScanStartTime)),
                                     0, k_nScanTimeoutSeconds);
        m_pStatusLabel->setText(tr("ScanForBaseStations_Scanning").arg(nLeft));
    } else if (!m_bScanSucceeded) {
        m_pStatusLabel->setText(tr("ScanForBaseStation_Incomplete"));
    } else if (m_nResultCount == 0) {
        m_pStatusLabel->setText(tr("ScanForBaseStation_NoStationsFound"));
    } else if (m_pTable->rowCount() == 0) {
        m_pStatusLabel->setText(tr("ScanForBaseStation_NoKnownStations"));
    } else {
        m_pStatusLabel->setText(tr("ScanForBaseStation_FoundStations"));
    }
    m_pTable->setVisible(!m_bScanning && m_pTable->rowCount() > 0);

    if (!m_sIdentifyTarget.isEmpty()) {
        for (int nRow = 0; nRow < m_pTable->rowCount(); ++nRow) {
            auto* pName = qobject_cast<QLabel*>(m_pTable->cellWidget(nRow, Column_Name));
            if (!pName || pName->text().compare(m_sIdentifyTarget, Qt::CaseInsensitive) != 0)
                continue;
            pName->setVisible(m_nIdentifyCountdown == 0 || m_nIdentifyCountdown % 2 == 1);
            break;
        }
    }
    m_pRefreshButton->setVisible(!m_bScanning);
    m_pDoneButton->setVisible(!m_bScanning);
    adjustSize();
}
