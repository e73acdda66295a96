#include "statuspanel/basestations/windows/basestationpowermanagementwindow.h"

#include "statuspanel/basestations/basestationcontroller.h"
#include "statuspanel/diagnostics/clickableicon.h"
#include "statuspanel/diagnostics/diagnosticsexplanationlabel.h"
#include "statuspanel/diagnostics/diagnosticsheaderlabel.h"
#include "statuspanel/diagnostics/diagnosticshorizontaldivider.h"
#include "statuspanel/diagnostics/diagnosticslinklabel.h"
#include "statuspanel/kit/appearance.h"
#include "statuspanel/kit/layoutvisibility.h"
#include "statuspanel/kit/messageboxpushbutton.h"
#include "statuspanel/kit/verticalspacerwidget.h"
#include "statuspanel/kit/vrmessagebox.h"
#include "tandril/tandril_api.h"
#include "vrcore/timer.h"
#include "vrcore/version.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QMovie>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

constexpr const char* k_pchSection = "lumetra";
constexpr const char* k_pchModeKey = "basestationPowerManagement";
constexpr const char* k_pchTipKey = "ShowBaseStationPowerManagementTip";
constexpr int k_nModeOff = 0;
constexpr int k_nModeFullStandby = 1;
constexpr int k_nModePartialStandby = 2;

constexpr const char* k_pchSerialProperty = "__sSerial";
constexpr const char* k_pchNeedsUpdateProperty = "__bNeedsUpdate";
constexpr const char* k_pchVisibleProperty = "__bVisible";
constexpr const char* k_pchNumEnabledProperty = "__nNumEnabled";

constexpr int k_nIdentifyIntervalMs = 250;
constexpr int k_nLegendIconWidth = 20;

enum EColumn {
    Column_Managed = 0,
    Column_Serial = 1,
    Column_Status = 2,
    Column_Refresh = 3,
    Column_Identify = 4,
    Column_Tracking = 5,
    Column_Count = 7,
};
constexpr int k_columnWidths[Column_Count] = {20, 90, 25, 60, 20, 120, 20};

/// The property bit that carries the radio version of a generation; 0 for an unknown one.
uint32_t RadioVersionBit(int nGeneration) {
    switch (nGeneration) {
    case 1:
        return BaseStationProperty_BS1RadioVersion;
    case 2:
        return BaseStationProperty_RadioVersion;
    default:
        return 0;
    }
}

QString ToQString(const std::string& s) {
    return QString::fromStdString(s);
}

/// Managed first; of the managed, those the radio reaches; then by tracked device, those not
/// tracked now last.
bool ListsBefore(const BaseStationRecord_t& a, const BaseStationRecord_t& b) {
    if (a.bPowerManaged != b.bPowerManaged)
        return a.bPowerManaged;
    if (a.bPowerManaged) {
        if (a.HasContactFailure() != b.HasContactFailure())
            return !a.HasContactFailure();
        // Two that the radio does not reach keep their order.
        if (a.HasContactFailure())
            return false;
    }
    const auto order = [](int32_t nIndex) { return nIndex == -1 ? INT_MAX : nIndex; };
    return order(a.nDeviceIndex) < order(b.nDeviceIndex);
}

} // namespace

CQBaseStationPowerManagementWindow::CQBaseStationPowerManagementWindow(QWidget* pParent)
    : CQVRWindow(pParent), m_hContext(NewBaseStationRequestContext()) {
    SetUpBaseStationWindow(this, tr("BS_PowerManagement_Title"), {520, 250}, true);
    BuildWidgets();

    CQBaseStationController* pController = CQBaseStationController::Instance();
    connect(pController, &CQBaseStationController::SIG_BaseStationDiscovered, this,
            &CQBaseStationPowerManagementWindow::OnBaseStationDiscovered);
    connect(pController, &CQBaseStationController::SIG_BaseStationPowerManagement, this,
            &CQBaseStationPowerManagementWindow::OnBaseStationPowerManagement);
    connect(pController, &CQBaseStationController::SIG_BaseStationPowerManagementDone, this,
            &CQBaseStationPowerManagementWindow::OnBaseStationPowerManagementDone);
    connect(pController, &CQBaseStationController::SIG_BaseStationIdentifyDone, this,
            &CQBaseStationPowerManagementWindow::OnBaseStationIdentifyDone);
    connect(pController, &CQBaseStationController::SIG_BaseStationReadPropertiesDone, this,
            &CQBaseStationPowerManagementWindow::OnBaseStationReadPropertiesDone);
}

QSize CQBaseStationPowerManagementWindow::sizeHint() const {
    return {520, 250};
}

void CQBaseStationPowerManagementWindow::BuildWidgets() {
    m_pProgressMovie = MakeLoadingMovie(this, 20);
    m_seenDim = LoadBaseStationPixmap("icons:base_seen_dim.png");
    m_seen = LoadBaseStationPixmap("icons:base_seen.png");
    m_warning = LoadBaseStationPixmap("icons:icon_warning.png");
    m_greenCheck = LoadBaseStationPixmap("icons:green_check.png");
    m_identify = LoadBaseStationPixmap("icons:base_identify.png");
    m_identifyHover = LoadBaseStationPixmap("icons:base_identify_hover.png");
    m_identifyDisabled = LoadBaseStationPixmap("icons:base_identify_disabled.png");
    m_identifyDisabledHover = LoadBaseStationPixmap("icons:base_identify_disabled_hover.png");

    m_pMainLayout = new QVBoxLayout(ContentWidget());
    m_pStandbyModeLayout = new QVBoxLayout;
    QMargins margins = m_pStandbyModeLayout->contentsMargins();
    margins.setLeft(margins.left() + ScaledPixels(15));
    m_pStandbyModeLayout->setContentsMargins(margins);
    m_pSectionLayout = new QVBoxLayout;
    m_pSectionLayout->setProperty(k_pchVisibleProperty, true);

    m_pMasterCheckBox = new QCheckBox(tr("BS_PowerManagement_Enable"));
    m_pMasterExplanation = new CQDiagnosticsExplanationLabel;
    m_pMasterExplanation->setWordWrap(true);
    m_pMasterExplanation->setText(tr("BS_PowerManagement_Enable_Explanation"));
    m_pWarningLabel = new QLabel(tr("BS_PowerManagement_Enable_Warning"));
    m_pWarningLabel->setWordWrap(true);
    m_pPartialStandby = new QRadioButton(tr("BS_PowerManagement_PartialStandby"));
    m_pPartialStandby->setAutoExclusive(true);
    m_pPartialExplanation = new CQDiagnosticsExplanationLabel;
    m_pPartialExplanation->setWordWrap(true);
    m_pPartialExplanation->setText(tr("BS_PowerManagement_PartialStandby_Explanation"));
    m_pFullStandby = new QRadioButton(tr("BS_PowerManagement_FullStandby"));
    m_pFullStandby->setAutoExclusive(true);
    m_pFullExplanation = new CQDiagnosticsExplanationLabel;
    m_pFullExplanation->setWordWrap(true);
    m_pFullExplanation->setText(tr("BS_PowerManagement_FullStandby_Explanation"));

    m_pTable = new QTableWidget;
    SetUpBaseStationTable(m_pTable, k_columnWidths, false, Qt::ScrollBarAlwaysOff);

    m_pRefreshAllButton = new CQMessageBoxPushButton(tr("MessageBox_RefreshAll"));
    m_pDoneButton = new CQMessageBoxPushButton(tr("MessageBox_Done"));
    m_pDoneButton->setDefault(true);
    m_pIdentifyTimer = new QTimer(this);
    m_pIdentifyTimer->setInterval(k_nIdentifyIntervalMs);

    m_pMainLayout->addWidget(m_pMasterCheckBox);
    m_pMainLayout->addWidget(m_pMasterExplanation);
    m_pStandbyModeLayout->addWidget(m_pPartialStandby);
    m_pStandbyModeLayout->addWidget(m_pPartialExplanation);
    m_pStandbyModeLayout->addWidget(new CQVerticalSpacerWidget(2));
    m_pStandbyModeLayout->addWidget(m_pFullStandby);
    m_pStandbyModeLayout->addWidget(m_pFullExplanation);
    m_pStandbyModeLayout->addWidget(new CQVerticalSpacerWidget(10));
    m_pMainLayout->addLayout(m_pStandbyModeLayout);
    m_pMainLayout->addWidget(m_pWarningLabel);
    m_pMainLayout->addWidget(new CQVerticalSpacerWidget(10));
    auto* pHeader = new CQDiagnosticsHeaderLabel;
    pHeader->setText(tr("BS_PowerManagement_BaseStations"));
    m_pSectionLayout->addWidget(pHeader);
    m_pSectionLayout->addWidget(new CQDiagnosticsHorizontalDivider);
    m_pSectionLayout->addWidget(new CQVerticalSpacerWidget(5));
    m_pSectionLayout->addWidget(m_pTable);
    m_pSectionLayout->addWidget(new CQVerticalSpacerWidget(5));
    m_pMainLayout->addLayout(m_pSectionLayout);
    m_pTrackingLegend = new QVBoxLayout;
    m_pTrackingLegend->addLayout(
        MakeLegendRow("icons:base_seen.png", "BS_PowerManagement_VisibleNowInTracking"));
    m_pTrackingLegend->addLayout(
        MakeLegendRow("icons:base_seen_dim.png", "BS_PowerManagement_ObservedInTracking"));
    m_pIdentifyLegend = new QVBoxLayout;
    m_pIdentifyLegend->addLayout(
        MakeLegendRow("icons:base_identify.png", "BS_PowerManagement_Identify"));
    m_pFailureLegend = new QVBoxLayout;
    m_pFailureLegend->addLayout(
        MakeLegendRow("icons:icon_warning.png", "BS_PowerManagement_ConnectionFailureLegend"));
    m_pMainLayout->addLayout(m_pTrackingLegend);
    m_pMainLayout->addLayout(m_pIdentifyLegend);
    m_pMainLayout->addLayout(m_pFailureLegend);
    m_pMainLayout->addWidget(new CQVerticalSpacerWidget(5));
    m_pMainLayout->addStretch();
    auto* pButtons = new QHBoxLayout;
    pButtons->addStretch();
    pButtons->addWidget(m_pRefreshAllButton);
    pButtons->addWidget(m_pDoneButton);
    m_pMainLayout->addLayout(pButtons);
    ContentWidget()->setFixedWidth(ScaledPixels(sizeHint().width()));
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_pMasterCheckBox, &QCheckBox::clicked, this,
            &CQBaseStationPowerManagementWindow::OnMasterPowerManagementCheckBoxClicked);
    connect(m_pPartialStandby, &QRadioButton::clicked, this,
            &CQBaseStationPowerManagementWindow::OnStandbyModeClicked);
    connect(m_pFullStandby, &QRadioButton::clicked, this,
            &CQBaseStationPowerManagementWindow::OnStandbyModeClicked);
    connect(m_pRefreshAllButton, &QPushButton::clicked, this,
            &CQBaseStationPowerManagementWindow::OnRefreshAllClicked);
    connect(m_pDoneButton, &QPushButton::clicked, this,
            &CQBaseStationPowerManagementWindow::OnDoneClicked);
    connect(m_pIdentifyTimer, &QTimer::timeout, this,
            &CQBaseStationPowerManagementWindow::OnUpdateIdentify);
}

QLayout* CQBaseStationPowerManagementWindow::MakeLegendRow(const char* pchIcon,
                                                           const char* pchToken) {
    return MakeBaseStationLegendRow(pchIcon, tr(pchToken), true, k_nLegendIconWidth);
}

void CQBaseStationPowerManagementWindow::ShowAndActivate() {
    UpdateWindow();
    show();
    raise();
    activateWindow();
}

int CQBaseStationPowerManagementWindow::ReadMode() const {
    vr::IVRSettings* pSettings = vr::VRSettings();
    if (!pSettings)
        return k_nModeOff;
    return std::clamp(pSettings->GetInt32(k_pchSection, k_pchModeKey), k_nModeOff,
                      k_nModePartialStandby);
}

bool CQBaseStationPowerManagementWindow::IsPartialStandbyAvailable() const {
    return CQBaseStationController::IsGeneration2FirmwareAvailable();
}

void CQBaseStationPowerManagementWindow::UpdateWindow() {
    CQBaseStationController* pController = CQBaseStationController::Instance();
    const bool bBusy = pController->IsPowerRequestInFlight();
    const int nMode = ReadMode();
    m_pMasterCheckBox->setEnabled(!bBusy);
    if (m_pMasterCheckBox->isChecked() != (nMode != k_nModeOff))
        m_pMasterCheckBox->setChecked(nMode != k_nModeOff);

    RebuildTable();

    bool bGeneration1 = false;
    bool bGeneration2 = false;
    for (const std::string& sSerial : m_stations) {
        if (const BaseStationRecord_t* pRecord = pController->FindBaseStation(ToQString(sSerial))) {
            bGeneration1 |= pRecord->nGeneration == 1;
            bGeneration2 |= pRecord->nGeneration == 2;
        }
    }
    m_bShowStandbyChoice = IsPartialStandbyAvailable() && bGeneration2;
    if (m_bShowStandbyChoice)
        m_pPartialExplanation->setText(
            bGeneration1 ? tr("BS_PowerManagement_PartialStandby_HybridExplanation")
                         : tr("BS_PowerManagement_PartialStandby_Explanation"));
    if (nMode == k_nModeFullStandby)
        m_pFullStandby->setChecked(true);
    else
        m_pPartialStandby->setChecked(true);

    const bool bSectionVisible = m_pSectionLayout->property(k_pchVisibleProperty).toBool();
    if (bSectionVisible && ((nMode == k_nModeOff && !bBusy) || m_pTable->rowCount() == 0)) {
        m_pSectionLayout->setProperty(k_pchVisibleProperty, false);
        SetLayoutWidgetsVisible(m_pSectionLayout, false);
    } else if (!bSectionVisible && nMode != k_nModeOff && m_pTable->rowCount() > 0) {
        m_pSectionLayout->setProperty(k_pchVisibleProperty, true);
        SetLayoutWidgetsVisible(m_pSectionLayout, true);
    }
    const bool bShowSection = m_pSectionLayout->property(k_pchVisibleProperty).toBool();
    SetLayoutWidgetsVisible(m_pStandbyModeLayout, bShowSection && m_bShowStandbyChoice);
    SetLayoutWidgetsVisible(m_pTrackingLegend, bShowSection && m_bShowTrackingLegend);
    SetLayoutWidgetsVisible(m_pIdentifyLegend, bShowSection && m_bShowIdentifyLegend);
    SetLayoutWidgetsVisible(m_pFailureLegend, bShowSection && m_bShowFailureLegend);

    m_pRefreshAllButton->setVisible(nMode != k_nModeOff && !bBusy &&
                                    m_pProgressMovie->state() != QMovie::Running &&
                                    m_pTable->property(k_pchNumEnabledProperty).toInt() > 0);
    adjustSize();
}

void CQBaseStationPowerManagementWindow::UpdateStationList() {
    CQBaseStationController* pController = CQBaseStationController::Instance();
    const bool bWasEmpty = m_stations.empty();
    QStringList names;
    pController->GetBaseStationNames(names);
    for (const QString& sName : names) {
        const BaseStationRecord_t* pRecord = pController->FindBaseStation(sName);
        if (!pRecord)
            continue;
        const bool bBelongs = !pRecord->bForgotten &&
                              (pRecord->nHardwareId == 0 || pRecord->nManifestRadioVersion != 0);
        const auto listed = std::find(m_stations.begin(), m_stations.end(), pRecord->sSerial);
        if (bBelongs && listed == m_stations.end())
            m_stations.push_back(pRecord->sSerial);
        else if (!bBelongs && listed != m_stations.end())
            m_stations.erase(listed);
    }
    // A record that went away, as all do when the controller shuts down, leaves the list too.
    std::erase_if(m_stations, [pController](const std::string& sSerial) {
        return pController->FindBaseStation(ToQString(sSerial)) == nullptr;
    });
    if (bWasEmpty && m_stations.size() >= 2) {
        std::stable_sort(m_stations.begin(), m_stations.end(),
                         [pController](const std::string& a, const std::string& b) {
                             return ListsBefore(*pController->FindBaseStation(ToQString(a)),
                                                *pController->FindBaseStation(ToQString(b)));
                         });
    }
}

void CQBaseStationPowerManagementWindow::RebuildTable() {
    m_bShowTrackingLegend = false;
    m_bShowIdentifyLegend = false;
    m_bShowFailureLegend = false;
    m_pTable->clearContents();
    m_pTable->setRowCount(0);
    m_pTable->setFixedHeight(0);
    UpdateStationList();

    CQBaseStationController* pController = CQBaseStationController::Instance();
    int nEnabled = 0;
    bool bAnyPending = false;
    for (const std::string& sSerial : m_stations) {
        const BaseStationRecord_t* pRecord = pController->FindBaseStation(ToQString(sSerial));
        nEnabled += pRecord->bPowerManaged ? 1 : 0;
        bAnyPending |= pRecord->bPowerRequestPending;
        AddStationRow(*pRecord);
    }
    m_pTable->setProperty(k_pchNumEnabledProperty, nEnabled);
    m_pTable->setFixedHeight(BaseStationTableHeight(m_pTable->rowCount()));
    if (bAnyPending) {
        if (m_pProgressMovie->state() != QMovie::Running) {
            m_pTable->setEnabled(false);
            m_pProgressMovie->start();
        }
    } else if (m_pProgressMovie->state() == QMovie::Running) {
        m_pTable->setEnabled(true);
        m_pProgressMovie->stop();
    }
}

void CQBaseStationPowerManagementWindow::AddStationRow(const BaseStationRecord_t& record) {
    const int nRow = m_pTable->rowCount();
    m_pTable->insertRow(nRow);
    const QString sSerial = ToQString(record.sSerial);
    const bool bManaged = record.bPowerManaged;
    const bool bFailed = record.HasContactFailure();

    auto* pManaged = new QCheckBox;
    pManaged->setProperty(k_pchSerialProperty, sSerial);
    pManaged->setChecked(bManaged);
    connect(pManaged, &QCheckBox::clicked, this,
            &CQBaseStationPowerManagementWindow::OnBaseStationPowerManagedCheckBoxClicked);
    m_pTable->setCellWidget(nRow, Column_Managed, pManaged);
    m_pTable->setCellWidget(nRow, Column_Serial, new QLabel(sSerial));

    auto* pStatus = new QLabel;
    pStatus->setAlignment(Qt::AlignCenter);
    if (record.bPowerRequestPending) {
        pStatus->setMovie(m_pProgressMovie);
    } else if (bManaged && !bFailed) {
        pStatus->setPixmap(m_greenCheck);
    } else if (bManaged) {
        pStatus->setPixmap(m_warning);
        pStatus->setToolTip(tr("BS_PowerManagement_FailedToConnectRefresh").arg(sSerial));
        m_bShowFailureLegend = true;
    }
    m_pTable->setCellWidget(nRow, Column_Status, pStatus);
    if (record.bPowerRequestPending) {
        m_forgetList.removeAll(sSerial);
        return;
    }

    if (!bFailed)
        PlaceIdentifySupport(record, bManaged);

    if (bManaged) {
        auto* pRefresh = new CQDiagnosticsLinkLabel;
        pRefresh->SetLink(tr("BS_PowerManagement_RefreshLink"), sSerial);
        pRefresh->setOpenExternalLinks(false);
        connect(pRefresh, &QLabel::linkActivated, this,
                &CQBaseStationPowerManagementWindow::OnRefreshLinkActivated);
        m_pTable->setCellWidget(nRow, Column_Refresh, pRefresh);
    }

    if (record.nHardwareId != 0 || (bManaged && !bFailed)) {
        const bool bTrackedNow = record.nDeviceIndex != -1;
        if (bTrackedNow || (bManaged && !bFailed)) {
            auto* pTracking = new QLabel;
            pTracking->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            pTracking->setPixmap(bTrackedNow ? m_seen : m_seenDim);
            m_pTable->setCellWidget(nRow, Column_Tracking, pTracking);
            m_bShowTrackingLegend = true;
        }
        m_forgetList.removeAll(sSerial);
    } else {
        auto* pForget = new QCheckBox(tr("BS_PowerManagement_ForgetBase"));
        pForget->setProperty(k_pchSerialProperty, sSerial);
        pForget->setChecked(m_forgetList.contains(sSerial, Qt::CaseSensitive));
        connect(pForget, &QCheckBox::clicked, this,
                &CQBaseStationPowerManagementWindow::OnBaseStationForgetCheckBoxClicked);
        m_pTable->setCellWidget(nRow, Column_Tracking, pForget);
    }
}

void CQBaseStationPowerManagementWindow::PlaceIdentifySupport(const BaseStationRecord_t& record,
                                                              bool bManaged) {
    if (const auto entry = m_identifyTable.find(record.sSerial); entry != m_identifyTable.end()) {
        if (entry->second.nRadioVersion != 0)
            SetIdentifyCell(record.sSerial);
        return;
    }
    const uint32_t unRadioBit = RadioVersionBit(record.nGeneration);
    if (bManaged && record.nPowerRequestCount > 0 && unRadioBit != 0) {
        m_identifyTable[record.sSerial].sSerial = record.sSerial;
        if (CQBaseStationController::Instance()->BaseStationReadProperties(
                m_hContext, ToQString(record.sSerial), unRadioBit, false))
            m_bShowIdentifyLegend = true;
    } else if (record.nRadioVersion != 0) {
        m_identifyTable[record.sSerial].sSerial = record.sSerial;
        SetIdentifyCell(record.sSerial);
    }
}

void CQBaseStationPowerManagementWindow::SetIdentifyCell(const std::string& sSerial) {
    const auto entry = m_identifyTable.find(sSerial);
    if (entry == m_identifyTable.end())
        return;
    const QString sName = ToQString(sSerial);
    const BaseStationRecord_t* pRecord =
        CQBaseStationController::Instance()->FindBaseStation(sName);
    if (!pRecord)
        return;
    if (pRecord->nValidProperties & RadioVersionBit(pRecord->nGeneration))
        entry->second.nRadioVersion = pRecord->nRadioVersion;
    const uint64_t nRadioVersion = entry->second.nRadioVersion;
    if (nRadioVersion == 0)
        return;
    const int nRow = FindRowBySerial(sName);
    if (nRow < 0)
        return;
    const bool bSupported =
        CQBaseStationController::IsVersionSupported(pRecord->nGeneration, nRadioVersion);
    if (pRecord->nGeneration != 2 && !bSupported)
        return;

    auto* pIcon = new CQClickableIcon;
    if (bSupported) {
        pIcon->SetPixmaps(m_identify, m_identifyHover);
        pIcon->setToolTip(tr("BS_PowerManagement_Identify"));
    } else {
        pIcon->SetPixmaps(m_identifyDisabled, m_identifyDisabledHover);
        pIcon->setToolTip(tr("BS_PowerManagement_IdentifyRequiresFirmareUpdate").arg(sName));
        pIcon->setProperty(k_pchNeedsUpdateProperty, true);
    }
    pIcon->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    pIcon->SetContext(sName);
    connect(pIcon, &CQClickableIcon::SIG_Clicked, this,
            &CQBaseStationPowerManagementWindow::OnIdentifyClicked);
    m_pTable->setCellWidget(nRow, Column_Identify, pIcon);
    m_bShowIdentifyLegend = true;
}

int CQBaseStationPowerManagementWindow::FindRowBySerial(const QString& sSerial) const {
    for (int nRow = 0; nRow < m_pTable->rowCount(); ++nRow) {
        auto* pCheckBox = qobject_cast<QCheckBox*>(m_pTable->cellWidget(nRow, Column_Managed));
        if (!pCheckBox)
            continue;
        const QString sRowSerial = pCheckBox->property(k_pchSerialProperty).toString();
        if (sRowSerial.isEmpty())
            return -1;
        if (sRowSerial.compare(sSerial, Qt::CaseInsensitive) == 0)
            return nRow;
    }
    return -1;
}

void CQBaseStationPowerManagementWindow::OnBaseStationDiscovered(int) {
    UpdateWindow();
}

void CQBaseStationPowerManagementWindow::OnBaseStationPowerManagement() {
    UpdateWindow();
}

void CQBaseStationPowerManagementWindow::OnBaseStationPowerManagementDone() {
    UpdateWindow();
}

void CQBaseStationPowerManagementWindow::OnBaseStationIdentifyDone(uintptr_t hContext,
                                                                   const QString& strName, bool) {
    if (hContext != m_hContext)
        return;
    if (const auto entry = m_identifyTable.find(strName.toStdString());
        entry != m_identifyTable.end())
        entry->second.blink.flAnswer = static_cast<float>(GetSecondsSinceStart());
}

void CQBaseStationPowerManagementWindow::OnBaseStationReadPropertiesDone(uintptr_t hContext,
                                                                         const QString& strName,
                                                                         uint32_t, bool, QString) {
    // The controller has stored the answer in the record already.
    if (hContext == m_hContext)
        SetIdentifyCell(strName.toStdString());
}

void CQBaseStationPowerManagementWindow::OnMasterPowerManagementCheckBoxClicked(bool) {
    vr::IVRSettings* pSettings = vr::VRSettings();
    CQBaseStationController* pController = CQBaseStationController::Instance();
    if (!pSettings || pController->GetStatus() != BluetoothControllerStatus_Connected)
        return;
    const int nMode = !m_pMasterCheckBox->isChecked() ? k_nModeOff
                      : m_pPartialStandby->isChecked() && IsPartialStandbyAvailable()
                          ? k_nModePartialStandby
                          : k_nModeFullStandby;
    if (nMode == k_nModeOff && HasRuntimeVersionFile())
        pSettings->SetInt32(k_pchSection, k_pchTipKey, 0);
    pSettings->SetInt32(k_pchSection, k_pchModeKey, nMode);
    pController->EnablePowerManagement(nMode);
    // So that the next rebuild sorts the stations again.
    if (nMode != k_nModeOff)
        m_stations.clear();
    UpdateWindow();
}

void CQBaseStationPowerManagementWindow::OnStandbyModeClicked() {
    vr::IVRSettings* pSettings = vr::VRSettings();
    if (!pSettings || !m_pMasterCheckBox->isChecked())
        return;
    const int nMode = m_pPartialStandby->isChecked() && IsPartialStandbyAvailable()
                          ? k_nModePartialStandby
                          : k_nModeFullStandby;
    pSettings->SetInt32(k_pchSection, k_pchModeKey, nMode);
    CQBaseStationController::Instance()->ChangePowerManagementMode(nMode);
}

QString CQBaseStationPowerManagementWindow::SenderSerial() const {
    return sender() ? sender()->property(k_pchSerialProperty).toString() : QString();
}

void CQBaseStationPowerManagementWindow::OnBaseStationPowerManagedCheckBoxClicked(bool bChecked) {
    const QString sSerial = SenderSerial();
    if (sSerial.isEmpty())
        return;
    CQBaseStationController::Instance()->SetBaseStationPowerManaged(sSerial, bChecked);
    UpdateWindow();
}

void CQBaseStationPowerManagementWindow::OnRefreshLinkActivated(const QString& strURLLink) {
    CQBaseStationController* pController = CQBaseStationController::Instance();
    BaseStationRecord_t* pRecord = pController->FindBaseStation(strURLLink);
    if (!pRecord || pRecord->bForgotten || !pRecord->bPowerManaged || pRecord->bPowerRequestPending)
        return;
    // The controller acts only on a change, so the station is unmanaged for the moment of the
    // call; a refused request must not leave it so.
    pRecord->bPowerManaged = false;
    pController->SetBaseStationPowerManaged(strURLLink, true);
    if (BaseStationRecord_t* pAfter = pController->FindBaseStation(strURLLink);
        pAfter && !pAfter->bPowerManaged) {
        pAfter->bPowerManaged = true;
        pAfter->bDirty = true;
    }
    UpdateWindow();
}

void CQBaseStationPowerManagementWindow::OnIdentifyClicked(const QString& strContext) {
    const auto entry = m_identifyTable.find(strContext.toStdString());
    if (entry == m_identifyTable.end())
        return;
    if (sender() && sender()->property(k_pchNeedsUpdateProperty).toBool()) {
        CQVRMessageBox::Show(nullptr, tr("BS_PowerManagement_Title"),
                             QStringLiteral("icons:messagebox_warning.png"),
                             tr("BS_PowerManagement_IdentifyRequiresFirmareUpdate").arg(strContext),
                             {}, false, tr("MessageBox_OK"));
        return;
    }
    if (entry->second.blink.IsBlinking())
        return;
    if (CQBaseStationController::Instance()->BaseStationIdentify(m_hContext, strContext)) {
        entry->second.blink.flStart = static_cast<float>(GetSecondsSinceStart());
        m_pIdentifyTimer->start();
    }
}

void CQBaseStationPowerManagementWindow::OnUpdateIdentify() {
    bool bAnyBlinking = false;
    const double flNow = GetSecondsSinceStart();
    for (auto& [sSerial, entry] : m_identifyTable) {
        if (!entry.blink.IsBlinking())
            continue;
        const int nRow = FindRowBySerial(ToQString(sSerial));
        auto* pIcon =
            nRow < 0 ? nullptr
                     : qobject_cast<CQClickableIcon*>(m_pTable->cellWidget(nRow, Column_Identify));
        bAnyBlinking |= entry.blink.TickIcon(flNow, pIcon, m_identify, m_identifyHover);
    }
    if (!bAnyBlinking)
        m_pIdentifyTimer->stop();
}

void CQBaseStationPowerManagementWindow::OnBaseStationForgetCheckBoxClicked(bool bChecked) {
    const QString sSerial = SenderSerial();
    if (sSerial.isEmpty())
        return;
    if (bChecked && !m_forgetList.contains(sSerial, Qt::CaseSensitive))
        m_forgetList.append(sSerial);
    else if (!bChecked)
        m_forgetList.removeAll(sSerial);
}

void CQBaseStationPowerManagementWindow::OnRefreshAllClicked() {
    if (CQBaseStationController::Instance()->RestartPowerManagement())
        UpdateWindow();
}

void CQBaseStationPowerManagementWindow::OnDoneClicked() {
    close();
}

void CQBaseStationPowerManagementWindow::closeEvent(QCloseEvent* pEvent) {
    m_pIdentifyTimer->stop();
    for (const QString& sSerial : m_forgetList)
        CQBaseStationController::Instance()->ForgetBaseStation(sSerial);
    pEvent->accept();
}
