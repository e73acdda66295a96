#include "statuspanel/basestations/windows/basestationtester.h"

#include "statuspanel/basestations/basestationcontroller.h"
#include "statuspanel/basestations/windows/basestationwindowkit.h"
#include "statuspanel/kit/appearance.h"
#include "statuspanel/kit/messageboxpushbutton.h"
#include "statuspanel/kit/verticalspacerwidget.h"
#include "statuspanel/runtime/vrcontroller.h"
#include "vrcore/json.h"
#include "vrcore/timer.h"
#include "vrcore/version.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int k_nStateIntervalMs = 100;
constexpr uint32_t k_unReadMask = 0x7FF0;
constexpr int k_nMaxDelaySeconds = 30;
constexpr const char* k_pchCurrentStyle = "QLabel { font: bold; color: white; }";
constexpr const char* k_pchSerialProperty = "__sSerial";
constexpr const char* k_pchIndexProperty = "__nIndex";

enum EColumn {
    Column_Selected = 0,
    Column_Name = 1,
    Column_Address = 2,
    Column_Power = 3,
    Column_Channel = 4,
    Column_Fails = 5,
    Column_Delay = 6,
    Column_Count = 7,
};
constexpr int k_columnWidths[Column_Count] = {20, 100, 100, 90, 90, 90, 90};

bool IsWaiting(CQBaseStationTester::ETestState eState) {
    return eState == CQBaseStationTester::TestState_ReadingProperties ||
           eState == CQBaseStationTester::TestState_SettingPowerState ||
           eState == CQBaseStationTester::TestState_SettingChannel;
}

/// Seconds and milliseconds: "12:034".
QString SecondsText(double flSeconds) {
    return QStringLiteral("%1:%2")
        .arg(static_cast<int64_t>(flSeconds))
        .arg(static_cast<int64_t>(flSeconds * 1000) % 1000, 3, 10, QLatin1Char('0'));
}

} // namespace

bool IsBugReporterAvailable(QWidget*) {
    CQVRController* pVR = CQVRController::Instance();
    return pVR->IsQuarnBetaUniverse() || HasRuntimeVersionFile() || pVR->IsQuarnPublicUniverse();
}

CQBaseStationTester* CQBaseStationTester::Instance(QWidget* pParent) {
    static CQBaseStationTester* s_pTester = new CQBaseStationTester(pParent);
    return s_pTester;
}

CQBaseStationTester::CQBaseStationTester(QWidget* pParent)
    : CQVRWindow(pParent), m_hContext(NewBaseStationRequestContext()) {
    m_pStateTimer = new QTimer(this);
    m_pStateTimer->setInterval(k_nStateIntervalMs);
    for (const char* const* ppchName = CQBaseStationController::GetHighlightedBaseStations();
         ppchName && *ppchName; ++ppchName) {
        BaseStationTestEntry_t& entry = m_stations.emplace_back();
        entry.sName = QLatin1String(*ppchName);
        ResetEntry(entry);
    }
    SetUpBaseStationWindow(this, tr("Base Station Test"), {600, 250}, false);
    BuildWidgets();

    CQBaseStationController* pController = CQBaseStationController::Instance();
    connect(pController, &CQBaseStationController::SIG_BaseStationReadPropertiesDone, this,
            &CQBaseStationTester::OnReadPropertiesDone);
    connect(pController, &CQBaseStationController::SIG_BS2_SetSyncOnBeamChannelDone, this,
            &CQBaseStationTester::OnSetSyncOnBeamChannelDone);
    connect(pController, &CQBaseStationController::SIG_BS2_SetPowerStateDone, this,
            &CQBaseStationTester::OnSetPowerStateDone);
    connect(m_pStateTimer, &QTimer::timeout, this, &CQBaseStationTester::OnStateTimerTimeout);
    connect(this, &CQBaseStationTester::SIG_AdvanceState, this,
            &CQBaseStationTester::OnAdvanceState, Qt::QueuedConnection);
    connect(m_pRestartButton, &QPushButton::clicked, this, &CQBaseStationTester::OnRestartClicked);
    connect(m_pStartButton, &QPushButton::clicked, this, &CQBaseStationTester::OnStartClicked);
    connect(m_pStopButton, &QPushButton::clicked, this, &CQBaseStationTester::OnStopClicked);
    connect(m_pCancelButton, &QPushButton::clicked, this, &CQBaseStationTester::OnCancelClicked);
}

void CQBaseStationTester::BuildWidgets() {
    m_pMainLayout = new QVBoxLayout(ContentWidget());
    m_pStatusLabel = new QLabel;
    m_pTable = new QTableWidget;
    SetUpBaseStationTable(m_pTable, k_columnWidths, false, Qt::ScrollBarAlwaysOff);
    m_pTable->setRowCount(static_cast<int>(m_stations.size()));
    m_pTable->setFixedHeight(BaseStationTableHeight(m_pTable->rowCount()));
    for (int nRow = 0; nRow < m_pTable->rowCount(); ++nRow) {
        auto* pCheckBox = new QCheckBox;
        pCheckBox->setProperty(k_pchSerialProperty, m_stations[nRow].sName);
        pCheckBox->setProperty(k_pchIndexProperty, nRow);
        pCheckBox->setChecked(m_stations[nRow].bSelected);
        connect(pCheckBox, &QCheckBox::clicked, this,
                &CQBaseStationTester::OnBaseStationCheckBoxClicked);
        m_pTable->setCellWidget(nRow, Column_Selected, pCheckBox);
        m_pTable->setCellWidget(nRow, Column_Name, new QLabel(m_stations[nRow].sName));
        for (int nColumn = Column_Address; nColumn < Column_Count; ++nColumn)
            m_pTable->setCellWidget(nRow, nColumn, new QLabel);
    }

    m_pRestartButton = new CQMessageBoxPushButton(tr("Restart"));
    m_pRestartButton->setVisible(false);
    m_pStartButton = new CQMessageBoxPushButton(tr("Start"));
    m_pStopButton = new CQMessageBoxPushButton(tr("Stop"));
    m_pStopButton->setVisible(false);
    m_pCancelButton = new CQMessageBoxPushButton(tr("MessageBox_Cancel"));
    m_pCancelButton->setDefault(true);

    m_pMainLayout->addWidget(m_pStatusLabel);
    m_pMainLayout->addWidget(new CQVerticalSpacerWidget(5));
    m_pMainLayout->addWidget(m_pTable);
    m_pMainLayout->addWidget(new CQVerticalSpacerWidget(5));
    m_pMainLayout->addStretch();
    auto* pButtons = new QHBoxLayout;
    pButtons->addStretch();
    for (CQMessageBoxPushButton* pButton :
         {m_pRestartButton, m_pStartButton, m_pStopButton, m_pCancelButton})
        pButtons->addWidget(pButton);
    m_pMainLayout->addLayout(pButtons);
    ContentWidget()->setFixedWidth(ScaledPixels(sizeHint().width()));
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

QSize CQBaseStationTester::sizeHint() const {
    return {600, 250};
}

void CQBaseStationTester::ResetEntry(BaseStationTestEntry_t& entry) {
    entry.eState = TestState_Idle;
    entry.flWaitUntil = 0;
    entry.nFails = 0;
    entry.properties = {};
}

float CQBaseStationTester::RandomDelay() {
    return static_cast<float>(GetSecondsSinceStart() + 1 + std::rand() % k_nMaxDelaySeconds);
}

CQBaseStationTester::ETestState CQBaseStationTester::RandomNextChange() {
    return std::rand() % 2 == 0 ? TestState_SetChannel : TestState_SetPowerState;
}

int CQBaseStationTester::FindStation(const QString& sName) const {
    if (sName.isEmpty())
        return -1;
    for (size_t unIndex = 0; unIndex < m_stations.size(); ++unIndex) {
        if (m_stations[unIndex].sName.compare(sName, Qt::CaseInsensitive) == 0)
            return static_cast<int>(unIndex);
    }
    return -1;
}

int CQBaseStationTester::FindNextStation(const QString& sAfter) const {
    const int nCount = static_cast<int>(m_stations.size());
    const int nStart = (FindStation(sAfter) + 1) % std::max(nCount, 1);
    const double flNow = GetSecondsSinceStart();
    for (int nLooked = 0; nLooked < nCount; ++nLooked) {
        const int nIndex = (nStart + nLooked) % nCount;
        const BaseStationTestEntry_t& entry = m_stations[nIndex];
        if (entry.bSelected && flNow > entry.flWaitUntil)
            return nIndex;
    }
    return -1;
}

void CQBaseStationTester::showEvent(QShowEvent* pEvent) {
    CQVRWindow::showEvent(pEvent);
    CQBaseStationController::Instance()->SetInactivityStandbyBlocked(true);
    m_flStartTime = 0;
    m_bStopRequested = false;
    m_bCancelRequested = false;
    m_pStartButton->setVisible(true);
    m_pStopButton->setVisible(false);
    m_pRestartButton->setVisible(false);
    RefreshStatusLabel();
    RefreshTable();
}

void CQBaseStationTester::closeEvent(QCloseEvent* pEvent) {
    m_pStateTimer->stop();
    pEvent->accept();
    CQBaseStationController::Instance()->SetInactivityStandbyBlocked(false);
}

void CQBaseStationTester::OnStateTimerTimeout() {
    emit SIG_AdvanceState();
}

void CQBaseStationTester::OnAdvanceState() {
    RefreshStatusLabel();
    RefreshTable();
    if (m_bStopRequested || m_bCancelRequested) {
        WindDown();
        return;
    }
    int nCurrent = FindStation(m_sCurrentName);
    if (nCurrent < 0) {
        nCurrent = FindNextStation({});
        if (nCurrent < 0)
            return;
        m_sCurrentName = m_stations[nCurrent].sName;
    }
    Step(m_stations[nCurrent]);
}

void CQBaseStationTester::WindDown() {
    size_t unSettled = 0;
    for (BaseStationTestEntry_t& entry : m_stations) {
        // A station with a request out keeps waiting for its answer; the next tick counts it.
        if (IsWaiting(entry.eState))
            continue;
        entry.eState = TestState_Idle;
        entry.flWaitUntil = 0;
        ++unSettled;
    }
    if (unSettled != m_stations.size())
        return;
    if (m_bCancelRequested) {
        close();
    } else {
        m_pRestartButton->setVisible(true);
        m_pStartButton->setVisible(true);
    }
}

void CQBaseStationTester::Step(BaseStationTestEntry_t& station) {
    CQBaseStationController* pController = CQBaseStationController::Instance();
    BaseStationRadioProperties_t& props = station.properties;
    switch (station.eState) {
    case TestState_Idle:
        station.eState = TestState_ReadProperties;
        return;
    case TestState_ReadProperties:
        station.eState = TestState_ReadingProperties;
        if (!pController->BaseStationReadProperties(m_hContext, station.sName, k_unReadMask, true))
            station.eState = TestState_ReadPropertiesDone;
        return;
    case TestState_ReadingProperties:
    case TestState_SettingPowerState:
    case TestState_SettingChannel:
        return;
    case TestState_ReadPropertiesDone:
        // A station that told no address or power state stays here and is only passed over.
        if (!props.sAddress.empty() && props.nPowerState != -1)
            station.eState = props.nPowerState == PowerState_Off ? TestState_SetPowerState
                                                                 : TestState_SetChannel;
        break;
    case TestState_SetPowerState:
        station.eState = TestState_SettingPowerState;
        if (!pController->BS2_SetPowerState(m_hContext, station.sName,
                                            props.nPowerState == PowerState_On ? PowerState_Off
                                                                               : PowerState_On))
            station.eState = TestState_SetPowerStateDone;
        return;
    case TestState_SetPowerStateDone:
        station.flWaitUntil = RandomDelay();
        station.eState =
            props.nPowerState == PowerState_On ? RandomNextChange() : TestState_SetPowerState;
        break;
    case TestState_SetChannel:
        station.eState = TestState_SettingChannel;
        if (!pController->BS2_SetSyncOnBeamChannel(
                m_hContext, station.sName,
                props.nChannel >= 0 && props.nChannel <= 15 ? props.nChannel + 1 : 1))
            station.eState = TestState_SetChannelDone;
        return;
    case TestState_SetChannelDone:
        station.flWaitUntil = RandomDelay();
        station.eState = RandomNextChange();
        break;
    }
    MoveOn();
}

void CQBaseStationTester::MoveOn() {
    const int nNext = FindNextStation(m_sCurrentName);
    if (nNext >= 0)
        m_sCurrentName = m_stations[nNext].sName;
    else
        m_sCurrentName.clear();
}

void CQBaseStationTester::OnReadPropertiesDone(uintptr_t hContext, const QString& strName,
                                               uint32_t nPropertiesMask, bool bSuccess,
                                               QString strJsonResults) {
    const int nIndex = FindStation(strName);
    if (hContext != m_hContext || nIndex < 0)
        return;
    BaseStationTestEntry_t& station = m_stations[nIndex];
    station.eState = TestState_ReadPropertiesDone;
    if (!bSuccess) {
        ++station.nFails;
        return;
    }
    Json::Value answer;
    if (Json_ParseString(strJsonResults.toStdString(), answer) == JsonResult_Ok)
        ReadRadioProperties(answer, nPropertiesMask, &station.properties);
}

void CQBaseStationTester::OnSetPowerStateDone(uintptr_t hContext, const QString& strName,
                                              EPowerState_t ePowerState, bool bSuccess) {
    const int nIndex = FindStation(strName);
    if (hContext != m_hContext || nIndex < 0)
        return;
    BaseStationTestEntry_t& station = m_stations[nIndex];
    if (bSuccess)
        station.properties.nPowerState = ePowerState;
    else
        ++station.nFails;
    station.eState = TestState_SetPowerStateDone;
}

void CQBaseStationTester::OnSetSyncOnBeamChannelDone(uintptr_t hContext, const QString& strName,
                                                     int nSOBChannel, bool bSuccess) {
    const int nIndex = FindStation(strName);
    if (hContext != m_hContext || nIndex < 0)
        return;
    BaseStationTestEntry_t& station = m_stations[nIndex];
    if (bSuccess)
        station.properties.nChannel = nSOBChannel;
    else
        ++station.nFails;
    station.eState = TestState_SetChannelDone;
}

void CQBaseStationTester::RefreshStatusLabel() {
    if (m_bStopRequested || m_bCancelRequested)
        return;
    const double flElapsed = m_flStartTime == 0 ? 0 : GetSecondsSinceStart() - m_flStartTime;
    const int64_t nSeconds = static_cast<int64_t>(flElapsed);
    const int64_t nHours = nSeconds / 3600;
    m_pStatusLabel->setText(
        QStringLiteral("Elapsed Time: %1:%2:%3:%4")
            .arg(nHours)
            .arg(nSeconds / 60 - 60 * nHours, 2, 10, QLatin1Char('0'))
            .arg(nSeconds % 60, 2, 10, QLatin1Char('0'))
            .arg(static_cast<int64_t>(flElapsed * 1000) % 1000, 3, 10, QLatin1Char('0')));
}

void CQBaseStationTester::RefreshTable() {
    const double flNow = GetSecondsSinceStart();
    for (int nRow = 0; nRow < m_pTable->rowCount(); ++nRow) {
        const BaseStationTestEntry_t& entry = m_stations[nRow];
        const BaseStationRadioProperties_t& props = entry.properties;
        const bool bCurrent = entry.sName.compare(m_sCurrentName, Qt::CaseInsensitive) == 0;
        for (int nColumn = 0; nColumn < Column_Count; ++nColumn) {
            if (QWidget* pCell = m_pTable->cellWidget(nRow, nColumn))
                pCell->setStyleSheet(bCurrent ? QLatin1String(k_pchCurrentStyle)
                                              : QLatin1String(""));
        }
        const auto label = [&](int nColumn) {
            return qobject_cast<QLabel*>(m_pTable->cellWidget(nRow, nColumn));
        };
        label(Column_Name)->setToolTip(BuildInfoText(entry.sName, props, nullptr));
        label(Column_Address)->setText(QString::fromStdString(props.sAddress));
        const bool bPowerNext =
            entry.eState == TestState_SetPowerState || entry.eState == TestState_SettingPowerState;
        label(Column_Power)
            ->setText(props.nPowerState == -1
                          ? QString()
                          : QStringLiteral("Power: %1%2")
                                .arg(props.nPowerState == PowerState_On ? QStringLiteral("On")
                                                                        : QStringLiteral("Off"),
                                     bPowerNext ? QStringLiteral(" (*)") : QString()));
        const bool bChannelNext =
            entry.eState == TestState_SetChannel || entry.eState == TestState_SettingChannel;
        label(Column_Channel)
            ->setText(props.nChannel == -1
                          ? QString()
                          : QStringLiteral("Channel: %1%2")
                                .arg(props.nChannel)
                                .arg(bChannelNext ? QStringLiteral(" (*)") : QString()));
        label(Column_Fails)
            ->setText(entry.nFails == 0 ? QString()
                                        : QStringLiteral("Fails: %1").arg(entry.nFails));
        label(Column_Delay)
            ->setText(entry.flWaitUntil == 0
                          ? QString()
                          : QStringLiteral("Delay: ") +
                                SecondsText(std::max(entry.flWaitUntil - flNow, 0.0)));
    }
}

void CQBaseStationTester::OnStartClicked() {
    if (!m_pStartButton->isVisible())
        return;
    m_bStopRequested = false;
    m_pRestartButton->setVisible(false);
    m_pStartButton->setVisible(false);
    m_pStopButton->setVisible(true);
    m_flStartTime = GetSecondsSinceStart();
    if (!m_pStateTimer->isActive())
        m_pStateTimer->start();
}

void CQBaseStationTester::OnStopClicked() {
    if (m_bStopRequested || !m_pStopButton->isVisible())
        return;
    m_pStopButton->setVisible(false);
    m_bStopRequested = true;
}

void CQBaseStationTester::OnRestartClicked() {
    if (!m_bStopRequested || !m_pRestartButton->isVisible())
        return;
    m_bStopRequested = false;
    m_pRestartButton->setVisible(false);
    m_pStartButton->setVisible(false);
    m_pStopButton->setVisible(true);
    for (BaseStationTestEntry_t& entry : m_stations)
        ResetEntry(entry);
    m_sCurrentName.clear();
    m_flStartTime = GetSecondsSinceStart();
}

void CQBaseStationTester::OnCancelClicked() {
    if (m_bCancelRequested)
        return;
    m_bCancelRequested = true;
    if (!m_pStateTimer->isActive())
        close();
}

void CQBaseStationTester::OnBaseStationCheckBoxClicked(bool bChecked) {
    const int nIndex = sender() ? sender()->property(k_pchIndexProperty).toInt() : -1;
    if (nIndex >= 0 && nIndex < static_cast<int>(m_stations.size()))
        m_stations[nIndex].bSelected = bChecked;
}
