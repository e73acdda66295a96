/*
 * Scans for base stations, reads their properties and changes their channels, driven by a state
 * machine. SIG_AdvanceToState is queued to OnAdvanceToState, which stores the state, redraws and
 * enters it; the step started there ends in a controller signal or a failure, and both emit the
 * next state until Idle, where FinishRun reports and resets. m_jobs decides what NextBaseStation
 * does: empty, it reads stations without a known channel; filled, it works through the jobs. Table
 * rows and job indices both count through m_entries, so the entries must keep their order during a
 * run.
 */
#include "statuspanel/basestations/windows/basestationconfigurationwindow.h"

#include "statuspanel/basestations/basestationcontroller.h"
#include "statuspanel/basestations/windows/configurechannelwindow.h"
#include "statuspanel/diagnostics/clickableicon.h"
#include "statuspanel/diagnostics/diagnosticslinklabel.h"
#include "statuspanel/kit/appearance.h"
#include "statuspanel/kit/horizontalspacerwidget.h"
#include "statuspanel/kit/layoutvisibility.h"
#include "statuspanel/kit/messageboxpushbutton.h"
#include "statuspanel/kit/verticalspacerwidget.h"
#include "statuspanel/window/dismissablewarnings.h"
#include "statuspanel/window/vrstatuscontroller.h"
#include "vrcore/json.h"
#include "vrcore/timer.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMovie>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int k_nIdentifyIntervalMs = 250;
constexpr int k_nProgressIntervalMs = 1000;
constexpr int k_nScanTimeoutSeconds = 10;
// One more than the timeout, since RefreshUi cuts off the fraction: after 3.2 seconds 11 - 3.2 =
// 7.8 shows as 7, which is the 6.8 seconds left, rounded up.
constexpr int k_nScanCountdownSeconds = 11;
// Sent with each property read, and applied again to the mask in the answer, so that only these
// bits are taken over.
constexpr uint32_t k_unReadMask = 0x7FE0;
constexpr int k_nVisibleRows = 10;
constexpr const char* k_pchScanFilter = "FSX-";
constexpr const char* k_pchCurrentStyle = "QLabel { font: bold; color: white; }";
constexpr const char* k_pchHighlightedStyle = "QLabel { color: #00FF00; }";

// Columns 3 and 7 have no name and get no cell widget here, but they count towards Column_Count,
// so the width list needs an entry for them too.
enum EColumn {
    Column_Tracking = 0,
    Column_Rssi = 1,
    Column_Name = 2,
    Column_Status = 4,
    Column_Channel = 5,
    Column_Identify = 6,
    Column_Count = 8,
};
constexpr int k_columnWidths[Column_Count] = {20, 30, 100, 20, 20, 80, 20, 20};

// Walks a list that ends with a null pointer; a null list matches nothing. Whole names are
// compared, without regard to case.
bool IsHighlightedName(const QString& sName) {
    for (const char* const* ppchName = CQBaseStationController::GetHighlightedBaseStations();
         ppchName && *ppchName; ++ppchName) {
        if (sName.compare(QLatin1String(*ppchName), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QLabel* MakeCentredLabel() {
    auto* pLabel = new QLabel;
    pLabel->setAlignment(Qt::AlignCenter);
    return pLabel;
}

} // namespace

// The context handle marks this window's requests. The controller is shared, so its signals can
// also belong to requests made elsewhere, and the handlers drop those with another handle.
// BuildWidgets has to come before RefreshUi and the connects, which use the widgets.
CQBaseStationConfigurationWindow::CQBaseStationConfigurationWindow(QWidget* pParent)
    : CQVRWindow(pParent), m_hContext(NewBaseStationRequestContext()) {
    SetUpBaseStationWindow(this, tr("BS20_ConfigureChannel_Title"), {530, 250}, true);
    BuildWidgets();
    RefreshUi();

    CQBaseStationController* pController = CQBaseStationController::Instance();
    connect(pController, &CQBaseStationController::SIG_BaseStationScanDone, this,
            &CQBaseStationConfigurationWindow::OnConfigureScanDone);
    connect(pController, &CQBaseStationController::SIG_BaseStationReadPropertiesDone, this,
            &CQBaseStationConfigurationWindow::OnConfigureReadPropertiesDone);
    connect(pController, &CQBaseStationController::SIG_BaseStationIdentifyDone, this,
            &CQBaseStationConfigurationWindow::OnConfigureIdentifyDone);
    connect(pController, &CQBaseStationController::SIG_BS2_SetSyncOnBeamChannelDone, this,
            &CQBaseStationConfigurationWindow::OnConfigureSetSyncOnBeamChannelDone);
    connect(m_pScanForMoreButton, &QPushButton::clicked, this,
            &CQBaseStationConfigurationWindow::OnScanForMore);
    connect(m_pAutomaticButton, &QPushButton::clicked, this,
            &CQBaseStationConfigurationWindow::OnAutomaticConfiguration);
    connect(m_pStopButton, &QPushButton::clicked, this, &CQBaseStationConfigurationWindow::OnStop);
    connect(m_pCancelButton, &QPushButton::clicked, this,
            &CQBaseStationConfigurationWindow::OnCancel);
    connect(m_pDoneButton, &QPushButton::clicked, this, &CQBaseStationConfigurationWindow::OnDone);
    // Queued, so an emit returns at once and the next step runs from the event loop. With a direct
    // connection the steps would nest: ten stations whose read fails to start would go ten rounds
    // deep before the first handler returned.
    connect(this, &CQBaseStationConfigurationWindow::SIG_AdvanceToState, this,
            &CQBaseStationConfigurationWindow::OnAdvanceToState, Qt::QueuedConnection);
}

QSize CQBaseStationConfigurationWindow::sizeHint() const {
    return {530, 250};
}

// Creates most widgets without a parent; they get one when their layout joins m_pMainLayout, which
// belongs to ContentWidget(). What is visible is decided later by RefreshUi, so whatever it
// touches has to exist when this returns.
void CQBaseStationConfigurationWindow::BuildWidgets() {
    m_pMainLayout = new QVBoxLayout(ContentWidget());

    m_pHeaderIcon = new QLabel;
    m_pHeaderIcon->setPixmap(LoadBaseStationPixmap("icons:scan_base20_b.png"));
    m_pHeaderIcon->setFixedSize(m_pHeaderIcon->pixmap().size());
    m_pProgressAnimation = new QLabel;
    m_pProgressMovie = MakeLoadingMovie(this, 50);
    m_pProgressAnimation->setMovie(m_pProgressMovie);
    m_pProgressText = new QLabel;
    m_pProgressText->setWordWrap(true);

    m_pTable = new QTableWidget;
    SetUpBaseStationTable(m_pTable, k_columnWidths, true, Qt::ScrollBarAsNeeded);

    m_pIdentifyTimer = new QTimer(this);
    m_pIdentifyTimer->setInterval(k_nIdentifyIntervalMs);
    connect(m_pIdentifyTimer, &QTimer::timeout, this,
            &CQBaseStationConfigurationWindow::OnUpdateIdentify);

    m_pTrackingLegend = new QVBoxLayout;
    m_pTrackingLegend->addLayout(
        MakeLegendRow("icons:base_seen.png", "BS20_ConfigureChannel_VisibleNowInTracking"));
    m_pTrackingLegend->addLayout(
        MakeLegendRow("icons:base_seen_dim.png", "BS20_ConfigureChannel_ObservedInTracking"));
    m_pIdentifyLegend = new QVBoxLayout;
    m_pIdentifyLegend->addLayout(
        MakeLegendRow("icons:base_identify.png", "BS20_ConfigureChannel_Identify"));
    m_pConflictLegend = new QVBoxLayout;
    m_pConflictLegend->addLayout(
        MakeLegendRow("icons:icon_warning.png", "BS20_ConfigureChannel_ConflictLegend"));
    m_pErrorLegend = new QVBoxLayout;
    m_pErrorLegend->addLayout(
        MakeLegendRow("icons:red_x.png", "BS20_ConfigureChannel_ErrorLegend"));

    m_pAutomaticButton =
        new CQMessageBoxPushButton(tr("BS20_ConfigureChannel_AutomaticConfiguration"));
    m_pScanForMoreButton = new CQMessageBoxPushButton(tr("BS20_ConfigureChannel_ScanForMore"));
    m_pStopButton = new CQMessageBoxPushButton(tr("MessageBox_Stop"));
    m_pCancelButton = new CQMessageBoxPushButton(tr("MessageBox_Cancel"));
    m_pDoneButton = new CQMessageBoxPushButton(tr("MessageBox_Done"));
    m_pDoneButton->setDefault(true);

    m_seen = LoadBaseStationPixmap("icons:base_seen.png");
    m_seenDim = LoadBaseStationPixmap("icons:base_seen_dim.png");
    m_identify = LoadBaseStationPixmap("icons:base_identify.png");
    m_identifyHover = LoadBaseStationPixmap("icons:base_identify_hover.png");
    m_identifyDisabled = LoadBaseStationPixmap("icons:base_identify_disabled.png");
    m_identifyDisabledHover = LoadBaseStationPixmap("icons:base_identify_disabled_hover.png");
    m_warning = LoadBaseStationPixmap("icons:icon_warning.png");
    m_redX = LoadBaseStationPixmap("icons:red_x.png");

    auto* pIconColumn = new QVBoxLayout;
    pIconColumn->addWidget(m_pHeaderIcon);
    pIconColumn->addStretch();
    auto* pProgressRow = new QHBoxLayout;
    pProgressRow->addWidget(m_pProgressAnimation);
    pProgressRow->addWidget(m_pProgressText, 1);
    pProgressRow->addStretch();
    auto* pContentColumn = new QVBoxLayout;
    pContentColumn->addLayout(pProgressRow);
    pContentColumn->addWidget(new CQVerticalSpacerWidget(5));
    pContentColumn->addWidget(m_pTable);
    pContentColumn->addWidget(new CQVerticalSpacerWidget(5));
    pContentColumn->addStretch();
    auto* pTopRow = new QHBoxLayout;
    pTopRow->addLayout(pIconColumn);
    pTopRow->addWidget(new CQHorizontalSpacerWidget(15));
    pTopRow->addLayout(pContentColumn, 1);
    m_pMainLayout->addLayout(pTopRow);
    m_pMainLayout->addStretch();
    m_pMainLayout->addLayout(m_pTrackingLegend);
    m_pMainLayout->addLayout(m_pIdentifyLegend);
    m_pMainLayout->addLayout(m_pConflictLegend);
    m_pMainLayout->addLayout(m_pErrorLegend);
    m_pMainLayout->addWidget(new CQVerticalSpacerWidget(5));
    auto* pButtons = new QHBoxLayout;
    pButtons->addStretch();
    for (CQMessageBoxPushButton* pButton :
         {m_pScanForMoreButton, m_pAutomaticButton, m_pStopButton, m_pCancelButton, m_pDoneButton})
        pButtons->addWidget(pButton);
    m_pMainLayout->addLayout(pButtons);
}

QHBoxLayout* CQBaseStationConfigurationWindow::MakeLegendRow(const char* pchIcon,
                                                             const char* pchToken) {
    return MakeBaseStationLegendRow(pchIcon, tr(pchToken), false, 0);
}

// Advanced mode needs Shift alone: with Ctrl+Shift the comparison fails. It is read before show(),
// because showEvent begins the scan whose results are marked by it.
void CQBaseStationConfigurationWindow::ShowAndActivate() {
    m_bAdvancedMode = QGuiApplication::queryKeyboardModifiers() == Qt::ShiftModifier;
    show();
    raise();
    activateWindow();
}

// Starts a scan unless a run is under way. Qt also sends this event when a minimised window is
// restored, so a rescan can begin then too.
void CQBaseStationConfigurationWindow::showEvent(QShowEvent* pEvent) {
    CQVRWindow::showEvent(pEvent);
    OnScanForMore();
}

void CQBaseStationConfigurationWindow::OnScanForMore() {
    if (!IsBusy())
        emit SIG_AdvanceToState(ConfigureState_Scanning);
}

// The conflict warning is withdrawn only if FinishRun has set m_bChannelsChanged; looking at the
// stations and closing the window leaves it in place. The status controller may be absent, hence
// the check.
void CQBaseStationConfigurationWindow::closeEvent(QCloseEvent* pEvent) {
    m_pIdentifyTimer->stop();
    if (m_bChannelsChanged) {
        if (CQVRStatusController* pStatus = CQVRStatusController::Instance())
            pStatus->RemoveDismissableWarning(
                DismissableWarning_BasestationsSyncOnBeamChannelConflict);
    }
    pEvent->accept();
}

// Stop and Cancel take effect here, between two steps; a request already sent is not aborted. If
// Stop is pressed while a station is being read, its answer is still stored, and then
// ReadPropertiesDone is turned into Idle. Idle itself has to pass the test, or it would be emitted
// again and again and FinishRun would not be reached.
void CQBaseStationConfigurationWindow::OnAdvanceToState(int nNextState) {
    const EConfigureState eOld = m_eState;
    m_eState = static_cast<EConfigureState>(nNextState);
    CQBaseStationController::Instance()->GetLog().Log(
        "%s: Current state: %d, Next state: %d.\n",
        "CQBaseStationConfigurationWindow::OnAdvanceToState", eOld, nNextState);
    // Redrawn before the state is entered, so the table is up to date when FinishRun puts a
    // message on top of it.
    RefreshUi();
    if ((m_bStopRequested || m_bCancelRequested) && nNextState != ConfigureState_Idle) {
        emit SIG_AdvanceToState(ConfigureState_Idle);
        return;
    }
    EnterState(m_eState);
}

void CQBaseStationConfigurationWindow::EnterState(EConfigureState eState) {
    switch (eState) {
    case ConfigureState_Idle:
        FinishRun();
        break;
    case ConfigureState_NextBaseStation:
        PickNextBaseStation();
        break;
    case ConfigureState_Scanning:
        StartScan();
        break;
    // The Done states do no work of their own; they lead to NextBaseStation, the one place that
    // chooses what comes next.
    case ConfigureState_ScanDone:
    case ConfigureState_ReadPropertiesDone:
    case ConfigureState_WriteChannelDone:
        emit SIG_AdvanceToState(ConfigureState_NextBaseStation);
        break;
    case ConfigureState_ReadingProperties:
        StartRead();
        break;
    case ConfigureState_WritingChannel:
        StartWrite();
        break;
    }
}

// Picks the next job or, without jobs, the next station to read, and goes Idle when none is left.
// The target is stored before the emit, because the redraw and StartRead or StartWrite find the
// station by m_sTargetName.
void CQBaseStationConfigurationWindow::PickNextBaseStation() {
    if (!m_jobs.empty()) {
        const auto job =
            std::find_if(m_jobs.begin(), m_jobs.end(),
                         [](const ChannelJob_t& candidate) { return !candidate.bAttempted; });
        if (job == m_jobs.end()) {
            emit SIG_AdvanceToState(ConfigureState_Idle);
            return;
        }
        m_nTargetChannel = job->nNewChannel;
        m_sTargetName = QString::fromStdString(m_entries[job->nEntryIndex].scan.strName);
        // Marked before it starts, so a job that fails is not picked again and the run comes to an
        // end.
        job->bAttempted = true;
        // A job with -1 only reads, as OfferRetry asks for it; any other value is a channel to
        // write.
        emit SIG_AdvanceToState(m_nTargetChannel == -1 ? ConfigureState_ReadingProperties
                                                       : ConfigureState_WritingChannel);
        return;
    }
    // The automatic reading after a scan: on from the station read last.
    const int nLast = FindEntry(m_sTargetName);
    // After a finished run m_sTargetName is empty; FindEntry then has to give -1, so that the loop
    // starts at 0. With entry 2 read last it starts at 3. The attempt flag keeps a station that
    // failed from being tried again after each scan.
    for (size_t unIndex = nLast + 1; unIndex < m_entries.size(); ++unIndex) {
        const BaseStationConfigEntry_t& entry = m_entries[unIndex];
        if (entry.properties.nChannel == -1 && !entry.bConnectionAttempted &&
            !entry.bFirmwareUpdateRequired) {
            m_sTargetName = QString::fromStdString(entry.scan.strName);
            emit SIG_AdvanceToState(ConfigureState_ReadingProperties);
            return;
        }
    }
    emit SIG_AdvanceToState(ConfigureState_Idle);
}

// Empties the table but keeps m_entries, into which the results are merged. Until then there are
// fewer rows than entries, which is why RefreshTable takes the smaller count.
void CQBaseStationConfigurationWindow::StartScan() {
    m_pTable->clearContents();
    m_pTable->setRowCount(0);
    m_pTable->setFixedHeight(0);
    // Set before the refresh: the one in OnAdvanceToState still counted from the start of the
    // previous scan.
    m_flScanStartTime = GetSecondsSinceStart();
    RefreshUi();
    QTimer::singleShot(k_nProgressIntervalMs, this,
                       &CQBaseStationConfigurationWindow::OnScanProgressTimeout);
    // Without a started scan the window can't count on an answer, so the run is ended here.
    if (!CQBaseStationController::Instance()->BaseStationScan(
            m_hContext, QLatin1String(k_pchScanFilter), {}, k_nScanTimeoutSeconds))
        emit SIG_AdvanceToState(ConfigureState_Idle);
}

// The attempt is noted even if the request can't start, so that the automatic reading doesn't pick
// this station again and RefreshIdleRow reports a failed connection, not a cancelled one. Without
// a request the Done state follows directly, and the run goes on with the next station.
void CQBaseStationConfigurationWindow::StartRead() {
    const int nIndex = FindEntry(m_sTargetName);
    if (nIndex >= 0) {
        m_entries[nIndex].bConnectionAttempted = true;
        if (CQBaseStationController::Instance()->BaseStationReadProperties(
                m_hContext, m_sTargetName, k_unReadMask, true))
            return;
    }
    emit SIG_AdvanceToState(ConfigureState_ReadPropertiesDone);
}

// Works as StartRead does. The entry's channel is not touched here: it changes once the controller
// reports success, and FinishRun compares it with the job.
void CQBaseStationConfigurationWindow::StartWrite() {
    const int nIndex = FindEntry(m_sTargetName);
    if (nIndex >= 0) {
        m_entries[nIndex].bConnectionAttempted = true;
        if (CQBaseStationController::Instance()->BS2_SetSyncOnBeamChannel(m_hContext, m_sTargetName,
                                                                          m_nTargetChannel))
            return;
    }
    emit SIG_AdvanceToState(ConfigureState_WriteChannelDone);
}

// Reports the result, then resets the run; with Cancel the window closes without a report. The
// messages need m_jobs, so it is cleared after them. Jobs left behind would make
// PickNextBaseStation skip the reading after the next scan.
void CQBaseStationConfigurationWindow::FinishRun() {
    if (m_bCancelRequested) {
        close();
        return;
    }
    const QString sTitle = tr("BS20_ConfigureChannel_Title");
    // An automatic plan can hold a single job too, so the flag is needed besides the size.
    if (m_jobs.size() == 1 && m_jobs.front().bRequestedByUser) {
        const ChannelJob_t& job = m_jobs.front();
        const BaseStationConfigEntry_t& entry = m_entries[job.nEntryIndex];
        const QString sName = QString::fromStdString(entry.scan.strName);
        const int nChannel = entry.properties.nChannel;
        // A read job has succeeded if the channel is known now, a write job if the stored channel
        // is the one asked for. With 7 asked for and 3 still stored, the failure message appears.
        if (job.nNewChannel == -1) {
            if (nChannel == -1)
                ShowBaseStationWarning(sTitle,
                                       tr("BS20_ConfigureChannel_ConnectionFailure").arg(sName));
        } else if (nChannel == job.nNewChannel) {
            m_bChannelsChanged = true;
        } else {
            ShowBaseStationWarning(
                sTitle, tr("BS20_ConfigureChannel_ChannelConfigurationFailure").arg(sName));
        }
    } else if (!m_jobs.empty()) {
        // Plans again from the channels as they are now; the new jobs are only counted, not run.
        // If two are left after a stop or a failed write, the incomplete message names 2.
        const std::vector<ChannelJob_t> remaining =
            PlanChannelChanges(m_entries, [] { return std::rand(); });
        const QString sUnknown = BuildUnknownChannelsText();
        if (!remaining.empty())
            ShowBaseStationInformation(
                sTitle,
                tr("BS20_ConfigureChannel_AutoConfig_Incomplete").arg(remaining.size()) + sUnknown);
        else
            ShowBaseStationInformation(
                sTitle, tr("BS20_ConfigureChannel_AutoConfig_SuccessfulCompletion") + sUnknown);
        m_bChannelsChanged = true;
    }
    // A stop request that stayed set would turn the next run into Idle at its first step.
    m_bStopRequested = false;
    m_jobs.clear();
    m_sTargetName.clear();
    m_nTargetChannel = -1;
}

// Redraws the countdown once a second and arms itself again; the chain ends at the first tick
// outside Scanning.
void CQBaseStationConfigurationWindow::OnScanProgressTimeout() {
    if (m_eState != ConfigureState_Scanning)
        return;
    RefreshUi();
    QTimer::singleShot(k_nProgressIntervalMs, this,
                       &CQBaseStationConfigurationWindow::OnScanProgressTimeout);
}

void CQBaseStationConfigurationWindow::OnConfigureScanDone(
    uintptr_t hContext, bool, const QVector<BaseStationScan_t>& scanResults) {
    if (hContext != m_hContext)
        return;
    const bool bAdvanced = m_bAdvancedMode;
    MergeScanRecords(m_entries, scanResults, [bAdvanced](const QString& sName) {
        return bAdvanced && IsHighlightedName(sName);
    });
    RebuildTableRows();
    emit SIG_AdvanceToState(ConfigureState_ScanDone);
}

// Row n shows m_entries[n], and the other methods rely on that. Status, channel and identify icon
// start empty, since they depend on later answers; RefreshTable and RefreshIdleRow fill them.
void CQBaseStationConfigurationWindow::RebuildTableRows() {
    m_pTable->clearContents();
    m_pTable->setRowCount(static_cast<int>(m_entries.size()));
    for (int nRow = 0; nRow < m_pTable->rowCount(); ++nRow) {
        const BaseStationScan_t& scan = m_entries[nRow].scan;
        QLabel* pTracking = MakeCentredLabel();
        // An untracked station keeps an empty cell. For a tracked one, a device index of -1 gives
        // the dim icon and any other the bright one.
        if (scan.bTracked) {
            const bool bNow = scan.nDeviceIndex != -1;
            pTracking->setPixmap(bNow ? m_seen : m_seenDim);
            pTracking->setToolTip(bNow ? tr("BS20_ConfigureChannel_VisibleNowInTracking")
                                       : tr("BS20_ConfigureChannel_ObservedInTracking"));
        }
        m_pTable->setCellWidget(nRow, Column_Tracking, pTracking);
        QLabel* pRssi = MakeCentredLabel();
        pRssi->setPixmap(LoadBaseStationPixmap(CQBaseStationController::GetRssiIcon(scan.nRssi)));
        pRssi->setToolTip(tr("BS20_ConfigureChannel_RSSI").arg(scan.nRssi));
        m_pTable->setCellWidget(nRow, Column_Rssi, pRssi);
        m_pTable->setCellWidget(nRow, Column_Name,
                                new QLabel(QString::fromStdString(scan.strName)));
        auto* pIdentify = new CQClickableIcon;
        connect(pIdentify, &CQClickableIcon::SIG_Clicked, this,
                &CQBaseStationConfigurationWindow::OnIdentifyClicked);
        m_pTable->setCellWidget(nRow, Column_Identify, pIdentify);
        m_pTable->setCellWidget(nRow, Column_Status, MakeCentredLabel());
        m_pTable->setCellWidget(nRow, Column_Channel, new QLabel);
    }
    // With 4 stations the table is 4 rows high; with 13 it stays at 10 and scrolls.
    m_pTable->setFixedHeight(
        BaseStationTableHeight(std::min(m_pTable->rowCount(), k_nVisibleRows)));
}

// For this window's own requests, success and failure both lead to ReadPropertiesDone, so a failed
// read or an answer that can't be parsed doesn't stall the run. The entry then keeps its old
// values, with -1 for a channel still unknown.
void CQBaseStationConfigurationWindow::OnConfigureReadPropertiesDone(uintptr_t hContext,
                                                                     const QString& strName,
                                                                     uint32_t nPropertiesMask,
                                                                     bool bSuccess,
                                                                     QString strJsonResults) {
    if (hContext != m_hContext)
        return;
    const int nIndex = FindEntry(strName);
    Json::Value answer;
    if (bSuccess && nIndex >= 0 &&
        Json_ParseString(strJsonResults.toLatin1().toStdString(), answer) == JsonResult_Ok) {
        BaseStationConfigEntry_t& entry = m_entries[nIndex];
        ReadRadioProperties(answer, nPropertiesMask & k_unReadMask, &entry.properties);
        const uint32_t unVersions =
            BaseStationProperty_McuVersion | BaseStationProperty_RadioVersion;
        // Judged only if both version bits are in the answer's mask; with just one of them the
        // flag keeps its value.
        if ((nPropertiesMask & unVersions) == unVersions)
            entry.bFirmwareUpdateRequired = NeedsFirmwareUpdate(entry.properties);
    }
    emit SIG_AdvanceToState(ConfigureState_ReadPropertiesDone);
}

// The reported channel goes into the entry without another read, and the conflict test and
// FinishRun work from it. On failure the old channel stays, which FinishRun recognises as a failed
// write.
void CQBaseStationConfigurationWindow::OnConfigureSetSyncOnBeamChannelDone(uintptr_t hContext,
                                                                           const QString& strName,
                                                                           int nSOBChannel,
                                                                           bool bSuccess) {
    if (hContext != m_hContext)
        return;
    if (const int nIndex = FindEntry(strName); bSuccess && nIndex >= 0)
        m_entries[nIndex].properties.nChannel = nSOBChannel;
    emit SIG_AdvanceToState(ConfigureState_WriteChannelDone);
}

// Notes when the answer came, for the blinking that OnUpdateIdentify drives. Identify runs beside
// the state machine, so no state follows.
void CQBaseStationConfigurationWindow::OnConfigureIdentifyDone(uintptr_t hContext,
                                                               const QString& strName, bool) {
    if (hContext != m_hContext)
        return;
    if (const int nIndex = FindEntry(strName); nIndex >= 0)
        m_entries[nIndex].identify.flAnswer = static_cast<float>(GetSecondsSinceStart());
}

// Empty if no channel is unknown, so that callers can append it to their message without a test.
QString CQBaseStationConfigurationWindow::BuildUnknownChannelsText() const {
    const int nUnknown = CountUnknownChannels(m_entries);
    if (nUnknown == 0)
        return {};
    return QStringLiteral("\n\n") +
           tr("BS20_ConfigureChannel_AutoConfig_UnknownChannels").arg(nUnknown);
}

// The plan also holds jobs with -1, for which no free channel was found. Two counts tell the cases
// apart: 3 planned and 2 movable ask with both numbers, 3 and 3 ask with one, 3 and 0 only warn,
// and 0 planned reports no conflicts. Each early return after planning leaves m_jobs empty,
// because PickNextBaseStation and RefreshTable take a filled list for a job run.
void CQBaseStationConfigurationWindow::OnAutomaticConfiguration() {
    if (IsBusy())
        return;
    const QString sTitle = tr("BS20_ConfigureChannel_Title");
    m_jobs = PlanChannelChanges(m_entries, [] { return std::rand(); });
    const QString sUnknown = BuildUnknownChannelsText();
    const size_t unPlanned = m_jobs.size();
    if (unPlanned == 0) {
        ShowBaseStationInformation(
            sTitle, tr("BS20_ConfigureChannel_AutoConfig_NoChannelConflictsFound") + sUnknown);
        return;
    }
    // These have to go: PickNextBaseStation would take -1 for a request to read.
    std::erase_if(m_jobs, [](const ChannelJob_t& job) { return job.nNewChannel == -1; });
    const size_t unMovable = m_jobs.size();
    if (unMovable == 0) {
        ShowBaseStationWarning(
            sTitle, tr("BS20_ConfigureChannel_AutoConfig_NoFreeChannels").arg(unPlanned));
        return;
    }
    const QString sQuestion = unMovable < unPlanned
                                  ? tr("BS20_ConfigureChannel_AutoConfig_NotEnoughFreeChannels")
                                        .arg(unMovable)
                                        .arg(unPlanned)
                                  : tr("BS20_ConfigureChannel_AutoConfigContinue").arg(unMovable);
    // Closing the box without an answer keeps the channels as they are.
    if (!AskBaseStationQuestion(sTitle, sQuestion, tr("MessageBox_Continue"),
                                tr("MessageBox_Cancel"))) {
        m_jobs.clear();
        return;
    }
    StartJobs();
}

// An empty list must not get through: NextBaseStation without jobs would begin the automatic
// reading.
void CQBaseStationConfigurationWindow::StartJobs() {
    if (m_jobs.empty())
        return;
    // RefreshIdleRow sets status pictures but takes none away, so a conflict solved by this run
    // would keep its warning sign if it weren't cleared here.
    for (int nRow = 0; nRow < m_pTable->rowCount(); ++nRow) {
        if (auto* pStatus = qobject_cast<QLabel*>(m_pTable->cellWidget(nRow, Column_Status)))
            pStatus->setPixmap({});
        // The icon keeps its own pictures and shows them again on the next hover.
        if (auto* pIcon = qobject_cast<QLabel*>(m_pTable->cellWidget(nRow, Column_Identify)))
            pIcon->setPixmap({});
    }
    emit SIG_AdvanceToState(ConfigureState_NextBaseStation);
}

// The link target is the station's name, as RefreshIdleRow sets it. With a known channel the
// chooser opens and isn't waited for: its choice arrives later through SIG_ApplyChannel. Without
// one, outdated firmware gets an explanation, and otherwise a retry is offered.
void CQBaseStationConfigurationWindow::OnChannelLinkActivated(const QString& strURLLink) {
    const int nIndex = FindEntry(strURLLink);
    if (nIndex < 0)
        return;
    const BaseStationConfigEntry_t& entry = m_entries[nIndex];
    if (entry.properties.nChannel != -1) {
        auto* pChooser = new CQConfigureChannelWindow(this, strURLLink);
        connect(pChooser, &CQConfigureChannelWindow::SIG_ApplyChannel, this,
                &CQBaseStationConfigurationWindow::OnConfigureApplyChannel);
        pChooser->show();
        pChooser->raise();
        pChooser->activateWindow();
    } else if (entry.bFirmwareUpdateRequired) {
        ShowBaseStationWarning(tr("BS20_ConfigureChannel_Title"),
                               tr("BS20_ConfigureChannel_FirmwareUpdateRequired").arg(strURLLink));
    } else {
        OfferRetry(strURLLink);
    }
}

// A retry is a job with channel -1. Unlike the automatic reading it isn't held back by
// bConnectionAttempted, since PickNextBaseStation doesn't look at that flag for jobs.
void CQBaseStationConfigurationWindow::OfferRetry(const QString& sName) {
    if (AskBaseStationQuestion(tr("BS20_ConfigureChannel_Title"),
                               tr("BS20_ConfigureChannel_FailedToConnectRetry").arg(sName),
                               tr("MessageBox_Retry"), tr("MessageBox_Cancel")))
        OnConfigureApplyChannel(sName, -1);
}

// Serves both the chooser and the retry. -1 skips the channel checks; any other value has to lie
// between k_nFirstChannel and k_nLastChannel and differ from the present channel, or the call does
// nothing.
void CQBaseStationConfigurationWindow::OnConfigureApplyChannel(const QString& strTargetName,
                                                               int nNewChannel) {
    const int nIndex = FindEntry(strTargetName);
    if (nIndex < 0)
        return;
    if (nNewChannel != -1 && (nNewChannel < k_nFirstChannel || nNewChannel > k_nLastChannel ||
                              nNewChannel == m_entries[nIndex].properties.nChannel))
        return;
    m_jobs = {{.nEntryIndex = nIndex, .nNewChannel = nNewChannel, .bRequestedByUser = true}};
    StartJobs();
}

// A radio version of 0 means that none is known. After an attempt this counts as a failed
// connection and leads to a retry; without an attempt the identify request is sent anyway.
// Blinking starts only if the controller accepts the request, and a click during the blinking does
// nothing.
void CQBaseStationConfigurationWindow::OnIdentifyClicked(const QString& strContext) {
    const int nIndex = FindEntry(strContext);
    if (nIndex < 0)
        return;
    BaseStationConfigEntry_t& entry = m_entries[nIndex];
    const uint32_t unRadio = entry.properties.nRadioVersion;
    if (entry.bConnectionAttempted && unRadio == 0) {
        OfferRetry(strContext);
    } else if (unRadio != 0 && !CQBaseStationController::IsVersionSupported(2, unRadio)) {
        ShowBaseStationWarning(
            tr("BS20_ConfigureChannel_Title"),
            tr("BS20_ConfigureChannel_IdentifyRequiresFirmareUpdate").arg(strContext));
    } else if (!entry.identify.IsBlinking() &&
               CQBaseStationController::Instance()->BaseStationIdentify(m_hContext, strContext)) {
        entry.identify.flStart = static_cast<float>(GetSecondsSinceStart());
        m_pIdentifyTimer->start();
    }
}

// One timer serves all rows: each tick advances the icons that blink, and the timer stops when
// none is left.
void CQBaseStationConfigurationWindow::OnUpdateIdentify() {
    bool bAnyBlinking = false;
    const double flNow = GetSecondsSinceStart();
    for (size_t unIndex = 0; unIndex < m_entries.size(); ++unIndex) {
        IdentifyBlink_t& identify = m_entries[unIndex].identify;
        if (!identify.IsBlinking())
            continue;
        auto* pIcon = qobject_cast<CQClickableIcon*>(
            m_pTable->cellWidget(static_cast<int>(unIndex), Column_Identify));
        // The |= makes the call for each station. With a || that stops at the first true, the
        // icons after the first blinking one would stand still.
        bAnyBlinking |= identify.TickIcon(flNow, pIcon, m_identify, m_identifyHover);
    }
    if (!bAnyBlinking)
        m_pIdentifyTimer->stop();
}

// Only sets a flag, which OnAdvanceToState acts on at the next step; meanwhile the redraw shows
// the cancelling text. OnCancel works the same way, but FinishRun then closes the window.
void CQBaseStationConfigurationWindow::OnStop() {
    if (m_bStopRequested)
        return;
    m_bStopRequested = true;
    RefreshUi();
}

void CQBaseStationConfigurationWindow::OnCancel() {
    if (m_bCancelRequested)
        return;
    m_bCancelRequested = true;
    RefreshUi();
}

void CQBaseStationConfigurationWindow::OnDone() {
    close();
}

// Brings the widgets in line with the state. RefreshTable has to run first, because it works out
// the legend flags that are used below.
void CQBaseStationConfigurationWindow::RefreshUi() {
    RefreshTable();

    QString sProgress;
    switch (m_eState) {
    case ConfigureState_Idle:
        sProgress = m_entries.empty() ? tr("BS20_ConfigureChannel_ProgressScanNoStationsFound")
                                      : tr("BS20_ConfigureChannel_ProgressScanComplete");
        break;
    case ConfigureState_Scanning:
    case ConfigureState_ScanDone: {
        // At the start 11 is held down to 10; if the answer takes 12 seconds, -1 is held at 0.
        const int nLeft = std::clamp(static_cast<int>(k_nScanCountdownSeconds -
                                                      (GetSecondsSinceStart() - m_flScanStartTime)),
                                     0, k_nScanTimeoutSeconds);
        sProgress = tr("BS20_ConfigureChannel_ProgressScanning").arg(nLeft);
        break;
    }
    case ConfigureState_ReadingProperties:
    case ConfigureState_ReadPropertiesDone:
        sProgress = tr("BS20_ConfigureChannel_ProgressConnecting");
        break;
    case ConfigureState_WritingChannel:
    case ConfigureState_WriteChannelDone:
        sProgress = tr("BS20_ConfigureChannel_ProgressWritingChannel");
        break;
    // This state moves on at once, so the previous text stays and doesn't flicker.
    case ConfigureState_NextBaseStation:
        break;
    }
    if (IsBusy() && (m_bStopRequested || m_bCancelRequested))
        sProgress = tr("BS20_ConfigureChannel_ProgressCancelling");
    if (!sProgress.isEmpty())
        m_pProgressText->setText(sProgress);

    m_pProgressAnimation->setVisible(IsBusy());
    if (IsBusy() && m_pProgressMovie->state() != QMovie::Running)
        m_pProgressMovie->start();
    else if (!IsBusy())
        m_pProgressMovie->stop();
    m_pTable->setVisible(m_pTable->rowCount() > 0);
    SetLayoutWidgetsVisible(m_pTrackingLegend, m_bShowTrackingLegend);
    SetLayoutWidgetsVisible(m_pIdentifyLegend, m_bShowIdentifyLegend);
    SetLayoutWidgetsVisible(m_pConflictLegend, m_bShowConflictLegend);
    SetLayoutWidgetsVisible(m_pErrorLegend, m_bShowErrorLegend);

    const bool bScanning =
        m_eState == ConfigureState_Scanning || m_eState == ConfigureState_ScanDone;
    m_pScanForMoreButton->setVisible(!IsBusy());
    m_pDoneButton->setVisible(!IsBusy());
    m_pAutomaticButton->setVisible(!IsBusy() && m_pTable->rowCount() > 0);
    m_pStopButton->setVisible(IsBusy() && !bScanning);
    m_pCancelButton->setVisible(IsBusy() && !bScanning);
    adjustSize();
}

// No row is current once Stop or Cancel is pressed, so the highlight goes at once, even if the
// request is still running.
bool CQBaseStationConfigurationWindow::IsCurrentRow(int nRow) const {
    return !m_bCancelRequested && !m_bStopRequested && IsBusy() &&
           QString::fromStdString(m_entries[nRow].scan.strName)
                   .compare(m_sTargetName, Qt::CaseInsensitive) == 0;
}

// Draws names and channels in each state, and adds links, icons and status signs through
// RefreshIdleRow when idle. The legend flags start false here and are set by the rows that need
// them, so a legend shows only while its sign is in use.
void CQBaseStationConfigurationWindow::RefreshTable() {
    m_bShowTrackingLegend = false;
    m_bShowIdentifyLegend = false;
    m_bShowConflictLegend = false;
    m_bShowErrorLegend = false;
    const int nRows = std::min(m_pTable->rowCount(), static_cast<int>(m_entries.size()));
    if (nRows > 0 && std::any_of(m_entries.begin(), m_entries.end(),
                                 [](const auto& entry) { return entry.scan.bTracked; }))
        m_bShowTrackingLegend = true;

    // Has to come before the loop that fetches the channel widgets: setCellWidget deletes the
    // label it replaces, so a pointer taken earlier would dangle. Rows that already have a link
    // label are left alone.
    if (!m_bCancelRequested && !IsBusy()) {
        for (int nRow = 0; nRow < nRows; ++nRow) {
            if (qobject_cast<CQDiagnosticsLinkLabel*>(m_pTable->cellWidget(nRow, Column_Channel)))
                continue;
            auto* pLink = new CQDiagnosticsLinkLabel;
            // Otherwise QLabel would try to open the station's name as a link itself and not emit
            // linkActivated.
            pLink->setOpenExternalLinks(false);
            connect(pLink, &QLabel::linkActivated, this,
                    &CQBaseStationConfigurationWindow::OnChannelLinkActivated);
            m_pTable->setCellWidget(nRow, Column_Channel, pLink);
        }
    }

    for (int nRow = 0; nRow < nRows; ++nRow) {
        const BaseStationConfigEntry_t& entry = m_entries[nRow];
        const bool bCurrent = IsCurrentRow(nRow);
        auto* pName = qobject_cast<QLabel*>(m_pTable->cellWidget(nRow, Column_Name));
        auto* pChannel = qobject_cast<QLabel*>(m_pTable->cellWidget(nRow, Column_Channel));
        if (pName) {
            pName->setStyleSheet(bCurrent ? QLatin1String(k_pchCurrentStyle)
                                 : (m_bAdvancedMode && entry.bHighlighted)
                                     ? QLatin1String(k_pchHighlightedStyle)
                                     : QLatin1String(""));
        }
        if (!pChannel)
            continue;
        if (bCurrent) {
            pChannel->setText(tr("BS20_ConfigureChannel_Connecting"));
            pChannel->setStyleSheet(QLatin1String(k_pchCurrentStyle));
            if (m_pTable->rowCount() > k_nVisibleRows)
                m_pTable->scrollTo(m_pTable->model()->index(nRow, Column_Name),
                                   QAbstractItemView::PositionAtCenter);
        } else {
            // In the reading after a scan, a station not reached yet stays blank; the dashes mean
            // that it was tried or that jobs are running. This plain text also replaces a link, so
            // a channel can't be clicked during a run; RefreshIdleRow puts the link back.
            const int nChannel = entry.properties.nChannel;
            if (nChannel != -1)
                pChannel->setText(tr("BS20_ConfigureChannel_Channel").arg(nChannel));
            else if (entry.bConnectionAttempted || !m_jobs.empty())
                pChannel->setText(tr("BS20_ConfigureChannel_Channel").arg(QStringLiteral("--")));
            else
                pChannel->clear();
            pChannel->setStyleSheet({});
        }
    }

    if (!IsBusy() && !m_bCancelRequested) {
        for (int nRow = 0; nRow < nRows; ++nRow)
            RefreshIdleRow(nRow);
        if (m_pTable->rowCount() > k_nVisibleRows)
            m_pTable->scrollToTop();
    }
    // During a run the view follows the current station, so the scroll bar is locked until the
    // window is idle.
    if (m_pTable->rowCount() > k_nVisibleRows)
        m_pTable->verticalScrollBar()->setEnabled(!m_bCancelRequested && !IsBusy());
}

void CQBaseStationConfigurationWindow::RefreshIdleRow(int nRow) {
    const BaseStationConfigEntry_t& entry = m_entries[nRow];
    const QString sName = QString::fromStdString(entry.scan.strName);
    if (m_bAdvancedMode) {
        if (QWidget* pName = m_pTable->cellWidget(nRow, Column_Name)) {
            // A copy, because the address comes from the scan and is filled in for the tool tip
            // only.
            BaseStationRadioProperties_t shown = entry.properties;
            shown.sAddress = entry.scan.strAddress;
            const BaseStationScanLines_t scanLines{entry.scan.nRssi, entry.scan.nHits};
            pName->setToolTip(BuildInfoText(sName, shown, &scanLines));
        }
    }

    if (auto* pIcon = qobject_cast<CQClickableIcon*>(m_pTable->cellWidget(nRow, Column_Identify))) {
        // The version test is the one in OnIdentifyClicked, so that icon and click agree. With
        // neither a version nor an attempt the icon is left as it is.
        const uint32_t unRadio = entry.properties.nRadioVersion;
        if (unRadio != 0) {
            pIcon->SetContext(sName);
            if (CQBaseStationController::IsVersionSupported(2, unRadio)) {
                pIcon->SetPixmaps(m_identify, m_identifyHover);
                pIcon->setToolTip(tr("BS20_ConfigureChannel_Identify"));
            } else {
                pIcon->SetPixmaps(m_identifyDisabled, m_identifyDisabledHover);
                pIcon->setToolTip(
                    tr("BS20_ConfigureChannel_IdentifyRequiresFirmareUpdate").arg(sName));
            }
            m_bShowIdentifyLegend = true;
        } else if (entry.bConnectionAttempted) {
            pIcon->SetContext(sName);
            pIcon->SetPixmaps(m_identifyDisabled, m_identifyDisabledHover);
            pIcon->setToolTip(tr("BS20_ConfigureChannel_ConnectionFailure").arg(sName));
            m_bShowIdentifyLegend = true;
        }
    }

    const int nChannel = entry.properties.nChannel;
    auto* pLink = qobject_cast<CQDiagnosticsLinkLabel*>(m_pTable->cellWidget(nRow, Column_Channel));
    if (pLink) {
        pLink->SetLink(tr("BS20_ConfigureChannel_Channel")
                           .arg(nChannel == -1 ? QStringLiteral("--") : QString::number(nChannel)),
                       sName);
        pLink->setOpenExternalLinks(false);
    }
    auto* pStatus = qobject_cast<QLabel*>(m_pTable->cellWidget(nRow, Column_Status));
    QString sToolTip;
    // An unknown channel comes before a conflict, so a row shows one sign at most. Its tool tip
    // names the first reason that fits: outdated firmware, a failed attempt, or a run that ended
    // before the station's turn.
    if (nChannel == -1) {
        if (pStatus)
            pStatus->setPixmap(m_redX);
        sToolTip = entry.bFirmwareUpdateRequired
                       ? tr("BS20_ConfigureChannel_FirmwareUpdateRequired")
                   : entry.bConnectionAttempted ? tr("BS20_ConfigureChannel_ConnectionFailure")
                                                : tr("BS20_ConfigureChannel_CancelledConnection");
        sToolTip = sToolTip.arg(sName);
        m_bShowErrorLegend = true;
    } else if (HasChannelConflict(m_entries, nRow)) {
        if (pStatus)
            pStatus->setPixmap(m_warning);
        sToolTip = tr("BS20_ConfigureChannel_ConflictWarning").arg(sName);
        m_bShowConflictLegend = true;
    }
    if (!sToolTip.isEmpty()) {
        if (pStatus)
            pStatus->setToolTip(sToolTip);
        if (pLink)
            pLink->setToolTip(sToolTip);
    }
}
