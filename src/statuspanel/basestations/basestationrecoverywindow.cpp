/*
 * Runs the window in which the user finds a base station that still advertises its update-mode
 * name and starts its firmware update again. Showing the window starts a scan through the
 * controller; a one-second timer keeps the countdown going until OnScanCompleted gets the answer
 * or the time limit passes. The stations found become table rows whose radio buttons carry the
 * address and hardware id, and OnUpdateDevice reads the choice back from those buttons.
 * m_bScanning, m_bScanSucceeded and the table's row count together decide what is visible, so
 * UpdateStateDisplay has to follow a change to them while the window stays open.
 */
#include "statuspanel/basestations/basestationrecoverywindow.h"

#include "statuspanel/basestations/basestationcontroller.h"
#include "statuspanel/basestations/basestationupdatestart.h"
#include "statuspanel/basestations/showandactivatewindow.h"
#include "statuspanel/kit/appearance.h"
#include "statuspanel/kit/horizontalspacerwidget.h"
#include "statuspanel/kit/messageboxpushbutton.h"
#include "statuspanel/kit/verticalspacerwidget.h"
#include "statuspanel/system/firmwaremanifestquery.h"
#include "statuspanel/window/vrstatuscontroller.h"
#include "vrcore/timer.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMovie>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

constexpr int k_nWidth = 500;
constexpr int k_nHeight = 250;
constexpr int k_nScanSeconds = 10;
/// How long the window waits for the scan's answer before it calls the scan incomplete.
constexpr double k_flScanLimitSeconds = 13;
constexpr int k_nProgressMilliseconds = 1000;
constexpr int k_nLoadingSize = 50;
// Pixel values before DPI scaling, as are the other sizes here; they go through ScaledPixels or
// the DPI scale before use.
constexpr int k_rnColumnWidths[] = {20, 100, 20};
constexpr int k_nRowHeight = 20;
constexpr const char* k_pchUpdateModeName = "FSX-DFU";
// Dynamic properties of each row's radio button; OnScanCompleted writes them and OnUpdateDevice
// reads them, so both must use the same names.
constexpr const char* k_pchAddressProperty = "__sAddress";
constexpr const char* k_pchHardwareIdProperty = "__nHardwareId";

/// The generations' update firmware is one: the id that the last of them gives.
uint64_t ChooseDefaultHardwareId() {
    std::vector<uint64_t> ids;
    CQBaseStationController::GetKnownHardwareIds(2, &ids);
    QString strFirmware;
    for (uint64_t nId : ids) {
        const QString strText =
            QString::fromStdString(GetFirmwareManifestQuery().GetString(nId, "Firmware"));
        // One id without a firmware text, or with a text that differs from the one before in more
        // than case, means there is no common default, and the answer is 0. If two ids both name
        // the same file, the second id is returned.
        if (strText.isEmpty() ||
            (!strFirmware.isEmpty() && strText.compare(strFirmware, Qt::CaseInsensitive) != 0))
            return 0;
        strFirmware = strText;
    }
    return ids.empty() ? 0 : ids.back();
}

/// "C0FF-EE00-0013": the address in text order; pairs past a bad digit read 00.
QString FormatAddressForDisplay(const std::string& sAddress) {
    RadioAddressBytes_t bytes{};
    CQBaseStationController::ParseRadioAddress(sAddress, &bytes);
    // The bytes are stored last pair first.
    return QString::asprintf("%2.2X%2.2X-%2.2X%2.2X-%2.2X%2.2X", bytes[5], bytes[4], bytes[3],
                             bytes[2], bytes[1], bytes[0]);
}

/// A station that advertises its normal name: "FSX-" and 8 upper-case hexadecimal digits.
bool IsNormalStationName(const QString& strName) {
    static const QString k_strDigits = QStringLiteral("0123456789ABCDEF");
    // The length check also keeps out the update-mode name, which has 7 characters. "FSX-00AB12CD"
    // passes, while "FSX-00ab12cd" fails on its lower-case digits and the all-zero number is
    // refused outright.
    if (strName.size() != 12 || !strName.startsWith(QLatin1String("FSX-")) ||
        strName.compare(QLatin1String("FSX-00000000"), Qt::CaseInsensitive) == 0)
        return false;
    return std::all_of(strName.begin() + 4, strName.end(),
                       [](QChar ch) { return k_strDigits.contains(ch); });
}

} // namespace

CQBaseStationRecoveryWindow::CQBaseStationRecoveryWindow(QWidget* pParent)
    : CQVRWindow(pParent), m_nDefaultHardwareId(ChooseDefaultHardwareId()) {
    setWindowTitle(tr("BS20_UpdateRecovery_Title"));
    SetTitle(tr("BS20_UpdateRecovery_Title"));
    // Closing frees the window, so no pointer to it may be used once control is back in the event
    // loop. The connection below and the pending timers end with it.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    SetCloseButtonVisible(false);
    SetEscapeClosesWindow(false);
    setMinimumSize(ScaledPixels(k_nWidth), ScaledPixels(k_nHeight));
    BuildLayout();
    UpdateStateDisplay();
    // The signal may also carry answers to scans that others asked for; OnScanCompleted picks out
    // its own by the context.
    connect(CQBaseStationController::Instance(), &CQBaseStationController::SIG_BaseStationScanDone,
            this, &CQBaseStationRecoveryWindow::OnScanCompleted);
}

// Takes down the warning about the update that failed to complete as the window that deals with it
// comes up.
void CQBaseStationRecoveryWindow::Present(CQBaseStationRecoveryWindow* pWindow) {
    CQVRStatusController::Instance()->RemoveDismissableWarning(
        DismissableWarning_BaseStationUpdateFailedToComplete);
    ShowAndActivateWindow(pWindow);
}

QSize CQBaseStationRecoveryWindow::sizeHint() const {
    return {ScaledPixels(k_nWidth), ScaledPixels(k_nHeight)};
}

void CQBaseStationRecoveryWindow::BuildLayout() {
    QWidget* pContent = ContentWidget();
    const double flScale = GetDpiScale();

    m_pPictureLabel = new QLabel(pContent);
    const QPixmap picture =
        ScalePixmapForDpi(QPixmap(QStringLiteral("icons:scan_base20_b.png")), 1.0);
    m_pPictureLabel->setPixmap(picture);
    m_pPictureLabel->setFixedSize(picture.size());

    m_pLoadingLabel = new QLabel(pContent);
    m_pLoadingAnimation = new QMovie(QStringLiteral("icons:icon_loading.gif"), {}, this);
    const int nLoadingSize = static_cast<int>(std::lround(k_nLoadingSize * flScale));
    m_pLoadingAnimation->setScaledSize({nLoadingSize, nLoadingSize});
    m_pLoadingAnimation->setCacheMode(QMovie::CacheAll);
    m_pLoadingLabel->setMovie(m_pLoadingAnimation);
    m_pStatusLabel = new QLabel(pContent);
    m_pStatusLabel->setWordWrap(true);
    m_pStatusLabel->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);

    m_pStationTable = new QTableWidget(0, 3, pContent);
    for (int nColumn = 0; nColumn < 3; ++nColumn)
        m_pStationTable->setColumnWidth(nColumn, ScaledPixels(k_rnColumnWidths[nColumn]));
    m_pStationTable->horizontalHeader()->setStretchLastSection(false);
    m_pStationTable->horizontalHeader()->hide();
    m_pStationTable->verticalHeader()->hide();
    m_pStationTable->verticalHeader()->setDefaultSectionSize(ScaledPixels(k_nRowHeight));
    // Selection, focus and editing are off because the choice lives in the radio buttons of column
    // 0, not in the table's own selection.
    m_pStationTable->setSelectionMode(QAbstractItemView::NoSelection);
    m_pStationTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pStationTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pStationTable->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pStationTable->setAlternatingRowColors(false);
    m_pStationTable->setShowGrid(false);
    m_pStationTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pStationTable->setFocusPolicy(Qt::NoFocus);
    m_pStationTable->setSortingEnabled(false);
    // Without scroll bars, only the rows within this fixed height can be seen, so it has to follow
    // the row count: 0 while empty, rows times row height once OnScanCompleted has filled the
    // table.
    m_pStationTable->setFixedHeight(0);

    auto* pPictureColumn = new QVBoxLayout;
    pPictureColumn->addWidget(m_pPictureLabel);
    pPictureColumn->addStretch();
    auto* pStatusRow = new QHBoxLayout;
    pStatusRow->addWidget(m_pLoadingLabel);
    pStatusRow->addWidget(m_pStatusLabel);
    auto* pStatusColumn = new QVBoxLayout;
    pStatusColumn->addLayout(pStatusRow);
    pStatusColumn->addWidget(new CQVerticalSpacerWidget(5));
    pStatusColumn->addWidget(m_pStationTable);
    pStatusColumn->addWidget(new CQVerticalSpacerWidget(5));
    pStatusColumn->addStretch();
    auto* pRow = new QHBoxLayout;
    pRow->addLayout(pPictureColumn);
    pRow->addWidget(new CQHorizontalSpacerWidget(15));
    pRow->addLayout(pStatusColumn);

    m_pUpdateButton = new CQMessageBoxPushButton(tr("BS20_UpdateRecovery_UpdateDevice"));
    m_pRefreshButton = new QPushButton(tr("BS20_UpdateRecovery_Refresh"));
    m_pDoneButton = new CQMessageBoxPushButton(tr("MessageBox_Done"));
    m_pDoneButton->setDefault(true);
    connect(m_pUpdateButton, &QPushButton::clicked, this,
            &CQBaseStationRecoveryWindow::OnUpdateDevice);
    connect(m_pRefreshButton, &QPushButton::clicked, this, &CQBaseStationRecoveryWindow::OnRefresh);
    connect(m_pDoneButton, &QPushButton::clicked, this, &CQBaseStationRecoveryWindow::OnDone);
    auto* pButtons = new QHBoxLayout;
    pButtons->addStretch();
    pButtons->addWidget(m_pUpdateButton);
    pButtons->addWidget(m_pRefreshButton);
    pButtons->addWidget(m_pDoneButton);

    // Adding the rows to a layout installed on pContent gives the buttons and spacers, created
    // without a parent, pContent as their parent and owner.
    m_pMainLayout = new QVBoxLayout(pContent);
    m_pMainLayout->addLayout(pRow);
    m_pMainLayout->addStretch();
    m_pMainLayout->addLayout(pButtons);
}

// Each show asks for a new scan, unless one is still running.
void CQBaseStationRecoveryWindow::showEvent(QShowEvent* pEvent) {
    CQVRWindow::showEvent(pEvent);
    StartScan();
}

void CQBaseStationRecoveryWindow::OnRefresh() {
    StartScan();
}

// The limit is 3 seconds longer than the 10 the radio is asked to scan, which leaves the answer
// time to arrive: after 12.9 seconds this is false, after 13 it is true.
bool CQBaseStationRecoveryWindow::HasScanExpired() const {
    return GetSecondsSinceStart() - m_flScanStart >= k_flScanLimitSeconds;
}

// The radio buttons go with their rows, and with them the addresses and ids they carry, so a
// choice or a row count that is still needed must be read first.
void CQBaseStationRecoveryWindow::ClearTable() {
    m_pStationTable->clearContents();
    m_pStationTable->setRowCount(0);
    m_pStationTable->setFixedHeight(0);
}

void CQBaseStationRecoveryWindow::StartScan() {
    // A second request during a scan would reset the clock and start another chain of timers.
    if (m_bScanning)
        return;
    ClearTable();
    // The clock starts before the request, so time spent inside that call counts towards the
    // limit.
    m_flScanStart = GetSecondsSinceStart();
    m_bScanSucceeded = false;
    // The window's address serves only as a tag by which OnScanCompleted knows its answer.
    m_bScanning = CQBaseStationController::Instance()->BaseStationScan(
        reinterpret_cast<uintptr_t>(this), QStringLiteral("FSX-"), {}, k_nScanSeconds);
    // A refused request ends the scan at once and shows the incomplete text, with Refresh to try
    // again.
    if (!m_bScanning || HasScanExpired())
        m_bScanning = m_bScanSucceeded = false;
    UpdateStateDisplay();
    if (m_bScanning)
        QTimer::singleShot(k_nProgressMilliseconds, this,
                           &CQBaseStationRecoveryWindow::OnScanProgressTimeout);
}

// Redraws the countdown once a second and arms itself again while the scan lasts. An answer ends
// the chain by clearing m_bScanning; without one, the limit ends it and the scan counts as failed.
void CQBaseStationRecoveryWindow::OnScanProgressTimeout() {
    if (m_bScanning && HasScanExpired())
        m_bScanning = m_bScanSucceeded = false;
    UpdateStateDisplay();
    if (m_bScanning)
        QTimer::singleShot(k_nProgressMilliseconds, this,
                           &CQBaseStationRecoveryWindow::OnScanProgressTimeout);
}

void CQBaseStationRecoveryWindow::UpdateStateDisplay() {
    m_pLoadingLabel->setVisible(m_bScanning);
    const bool bRunning = m_pLoadingAnimation->state() == QMovie::Running;
    if (m_bScanning && !bRunning)
        m_pLoadingAnimation->start();
    else if (!m_bScanning && bRunning)
        m_pLoadingAnimation->stop();

    const bool bHasRows = m_pStationTable->rowCount() > 0;
    if (m_bScanning) {
        // The extra second keeps the display at 10 during the first second. After 3.4 seconds, 11
        // - 3.4 = 7.6 is cut to 7; past 11 seconds the value would turn negative, so it is held at
        // 0 until the answer or the limit comes.
        const int nLeft = std::clamp(
            static_cast<int>(k_nScanSeconds + 1 - (GetSecondsSinceStart() - m_flScanStart)), 0,
            k_nScanSeconds);
        m_pStatusLabel->setText(tr("BS20_UpdateRecovery_Scanning").arg(nLeft));
    } else if (m_bScanSucceeded) {
        m_pStatusLabel->setText(bHasRows ? tr("BS20_UpdateRecovery_FoundStations")
                                         : tr("BS20_UpdateRecovery_NoStationsFound"));
    } else {
        m_pStatusLabel->setText(tr("BS20_UpdateRecovery_Incomplete"));
    }
    // All three buttons are hidden during a scan. Afterwards Done is there with either Update or
    // Refresh, depending on whether there are rows; this does not look at m_bScanSucceeded, so
    // rows from a scan reported as failed can still be updated.
    m_pUpdateButton->setVisible(!m_bScanning && bHasRows);
    m_pRefreshButton->setVisible(!m_bScanning && !bHasRows);
    m_pDoneButton->setVisible(!m_bScanning);
    // Lets the window follow the table's height and the buttons that came or went.
    adjustSize();
}

// Ends the scan and rebuilds the table from its results. Stations under the update-mode name
// become candidates, normal names only clear their stored update record, and other names are
// ignored.
void CQBaseStationRecoveryWindow::OnScanCompleted(uintptr_t hContext, bool bSuccess,
                                                  const QVector<BaseStationScan_t>& scanResults) {
    if (hContext != reinterpret_cast<uintptr_t>(this))
        return;
    m_bScanning = false;
    m_bScanSucceeded = bSuccess;

    CQBaseStationController* pController = CQBaseStationController::Instance();
    std::vector<Candidate_t> candidates;
    for (const BaseStationScan_t& result : scanResults) {
        const QString strName = QString::fromStdString(result.strName);
        if (strName.compare(QLatin1String(k_pchUpdateModeName), Qt::CaseInsensitive) != 0) {
            // A station that advertises its own name again has left its update mode.
            if (IsNormalStationName(strName))
                pController->RemoveFirmwareUpdateRecord(strName);
            continue;
        }
        Candidate_t candidate;
        candidate.strAddress = QString::fromStdString(result.strAddress);
        // The record of an earlier update supplies both the hardware id and a text to show; a
        // station without one is shown by its address.
        if (BaseStationUpdateRecord_t record;
            pController->FindFirmwareUpdateRecord(candidate.strAddress, &record)) {
            candidate.nHardwareId = record.nHardwareId;
            candidate.strDisplayText = record.sSubgroup;
        } else {
            candidate.strDisplayText = FormatAddressForDisplay(result.strAddress);
        }
        // A missing or zero id falls back to the common default. If that is 0 too, the station is
        // left out, as there is no id to start an update with, and the window may then say that no
        // stations were found.
        if (candidate.nHardwareId == 0)
            candidate.nHardwareId = m_nDefaultHardwareId;
        if (candidate.nHardwareId != 0)
            candidates.push_back(std::move(candidate));
    }
    // Puts the highest hardware id first, and so into the preselected row; equal ids keep the
    // order of the scan. Ids 5, 9, 5 become 9, 5, 5.
    std::stable_sort(
        candidates.begin(), candidates.end(),
        [](const Candidate_t& a, const Candidate_t& b) { return a.nHardwareId > b.nHardwareId; });

    ClearTable();
    m_pStationTable->setRowCount(static_cast<int>(candidates.size()));
    for (int nRow = 0; nRow < static_cast<int>(candidates.size()); ++nRow) {
        const Candidate_t& candidate = candidates[nRow];
        auto* pButton = new QRadioButton;
        pButton->setProperty(k_pchAddressProperty, candidate.strAddress);
        pButton->setProperty(k_pchHardwareIdProperty,
                             QVariant::fromValue<qulonglong>(candidate.nHardwareId));
        // With Qt's own exclusivity off, OnClicked has to keep the buttons to a single choice.
        pButton->setAutoExclusive(false);
        pButton->setChecked(nRow == 0);
        connect(pButton, &QRadioButton::clicked, this, &CQBaseStationRecoveryWindow::OnClicked);
        m_pStationTable->setCellWidget(nRow, 0, pButton);
        // Plain text: the display text comes from the radio or the stored records.
        auto* pLabel = new QLabel(candidate.strDisplayText);
        pLabel->setTextFormat(Qt::PlainText);
        m_pStationTable->setCellWidget(nRow, 1, pLabel);
    }
    // Three rows of 20 pixels make the table 60 pixels high; an empty result folds it away.
    m_pStationTable->setFixedHeight(m_pStationTable->rowCount() *
                                    m_pStationTable->verticalHeader()->defaultSectionSize());
    UpdateStateDisplay();
}

void CQBaseStationRecoveryWindow::OnClicked(bool) {
    auto* pSender = qobject_cast<QRadioButton*>(sender());
    if (!pSender)
        return;
    // Clears every row, then checks the clicked one again. A click on the button already chosen
    // has just toggled it off, so the last step is what keeps one row chosen.
    for (int nRow = 0; nRow < m_pStationTable->rowCount(); ++nRow) {
        if (auto* pButton = qobject_cast<QRadioButton*>(m_pStationTable->cellWidget(nRow, 0)))
            pButton->setChecked(false);
    }
    pSender->setChecked(true);
}

void CQBaseStationRecoveryWindow::OnDone() {
    CQBaseStationController* pController = CQBaseStationController::Instance();
    // The pending prompt is dropped only after a scan that succeeded and listed nothing. After an
    // incomplete scan, or with stations still listed, it stays pending. The row count must be read
    // before ClearTable sets it to 0.
    if (m_bScanSucceeded && m_pStationTable->rowCount() == 0 &&
        pController->IsRecoveryPromptPending())
        pController->SetPromptForRecovery(false);
    ClearTable();
    close();
}

void CQBaseStationRecoveryWindow::OnUpdateDevice() {
    // Only this button starts an update: a close by the window manager or by Done never does.
    QString strAddress;
    uint64_t nHardwareId = 0;
    for (int nRow = 0; nRow < m_pStationTable->rowCount(); ++nRow) {
        auto* pButton = qobject_cast<QRadioButton*>(m_pStationTable->cellWidget(nRow, 0));
        if (!pButton || !pButton->isChecked())
            continue;
        // Copies the choice into locals, so the update below needs nothing from the window or its
        // table.
        strAddress = pButton->property(k_pchAddressProperty).toString();
        nHardwareId = pButton->property(k_pchHardwareIdProperty).toULongLong();
    }
    // The window closes even when no row is checked; the address is then empty and no update
    // starts.
    close();
    if (!strAddress.isEmpty())
        StartBaseStationUpdate(nHardwareId, strAddress);
}

// Accepts each close without asking the base class, which lets the delete-on-close attribute take
// effect.
void CQBaseStationRecoveryWindow::closeEvent(QCloseEvent* pEvent) {
    pEvent->accept();
}
