/*
 * Builds a page that lists devices with their firmware state and a link for updating each one. The
 * page widget holds a scroll area, which creates one row widget per device record held by the
 * wizard and orders devices with a pending update first. Rows keep only a device index and read
 * the record again on every refresh, so the wizard stays the single source of state. A row's
 * constructor creates no child widgets, so BuildLayout has to run before UpdateName or
 * UpdateStatus. Refreshes come from PopulateRows and from a timer's timeout.
 */
#include "statuspanel/firmware/firmwaredeviceoverview.h"

#include "statuspanel/basestations/basestationcontroller.h"
#include "statuspanel/basestations/basestationtypes.h"
#include "statuspanel/diagnostics/diagnosticslinklabel.h"
#include "statuspanel/firmware/firmwarewizard.h"
#include "statuspanel/kit/appearance.h"
#include "statuspanel/window/devicebuttons/lumetrastatusbutton.h"
#include "statuspanel/window/statuspanelhost.h"
#include "tandril/tandril_api.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Milliseconds between refreshes; reachability and the paused state are polled at this pace.
constexpr int k_nStatusIntervalMs = 1000;

/// The status icon's states that the rows show.
enum ERowIconState : int {
    // These values go to the icon button as plain ints, so renumbering them changes which state is
    // displayed.
    RowIcon_Searching = 1,
    RowIcon_Ready = 3,
    RowIcon_ReadyWithAlert = 4,
};

// The free functions and tables here have no tr() of their own, so the translation context is
// spelled out. It must match the context in the translation files, or Qt returns the token itself.
QString TrRow(const char* pchToken) {
    return QCoreApplication::translate("CQFirmwareDeviceWidget", pchToken);
}

// Holds untranslated keys; the text is looked up on use, not when the table is initialised.
struct DeviceClassTokens_t {
    const char* pchClassToken;
    const char* pchNameBaseToken;
};
/// By device class 1 to 4.
constexpr std::array<DeviceClassTokens_t, 4> k_deviceClassTokens{{
    {"TrackedDeviceClass_HMD", "Advanced_HMD"},
    {"TrackedDeviceClass_Controller", "Advanced_Controller"},
    {"TrackedDeviceClass_GenericTracker", "Advanced_Generic_Tracker"},
    {"TrackedDeviceClass_TrackingReference", "Advanced_Base"},
}};

// Without a host the system counts as not paused.
bool IsSystemPaused() {
    IStatusPanelHost* pHost = IStatusPanelHost::Get();
    return pHost && pHost->IsSystemPaused();
}

// Rounds to the nearest whole pixel, halves away from zero: 50 at a scale of 1.25 is 62.5 and
// becomes 63.
int Scaled(int nPixels) {
    return static_cast<int>(std::lround(nPixels * GetDpiScale()));
}

} // namespace

// Loads both status pictures once, so that a refresh only switches between them. The child widget
// pointers are not set up until BuildLayout.
CQFirmwareDeviceWidget::CQFirmwareDeviceWidget(CQVRFirmwareWizard* pWizard, int nDeviceIndex,
                                               QWidget* pParent)
    : QFrame(pParent), m_pWizard(pWizard), m_nDeviceIndex(nDeviceIndex),
      m_greenCheck(ScalePixmapForDpi(QPixmap(QStringLiteral("icons:green_check.png")), 1.0)),
      m_warning(ScalePixmapForDpi(QPixmap(QStringLiteral("icons:icon_warning.png")), 1.0)) {}

// Call once per row, since it installs the row's layout and creates the widgets that the update
// methods dereference.
void CQFirmwareDeviceWidget::BuildLayout() {
    // The record may be missing; the icon then gets class 0, which lies outside the known classes
    // 1 to 4.
    const FirmwareDeviceRecord* pRecord = m_pWizard->GetDeviceRecord(m_nDeviceIndex);
    auto* pRow = new QHBoxLayout(this);
    m_pIcon = new CQLumetraStatusButton(this, nullptr, pRecord ? pRecord->deviceClass : 0);
    m_pIcon->setObjectName(QStringLiteral("IconLabel"));
    m_pIcon->setFixedSize(Scaled(50), Scaled(32));
    // The device's state pictures are drawn for the status window's larger buttons.
    m_pIcon->setScaledContents(true);
    m_pIcon->SetTrackedDeviceIndex(m_nDeviceIndex);
    m_pIcon->LoadIcons();
    pRow->addWidget(m_pIcon, 0, Qt::AlignCenter);

    m_pDeviceLabel = new CQDiagnosticsLinkLabel(this);
    m_pDeviceLabel->setObjectName(QStringLiteral("DeviceLabel"));
    m_pDeviceLabel->setWordWrap(false);
    // Every row is as wide as the longest class name, so that none is cut and the columns align.
    m_pDeviceLabel->ensurePolished();
    // Starts from a minimum of 80 scaled pixels and grows to the widest translated name plus 4. At
    // scale 1, a widest name of 110 pixels gives 114, while one of 60 leaves 80.
    int nNameWidth = Scaled(80);
    for (const DeviceClassTokens_t& tokens : k_deviceClassTokens)
        nNameWidth =
            std::max(nNameWidth,
                     m_pDeviceLabel->fontMetrics().horizontalAdvance(TrRow(tokens.pchClassToken)) +
                         Scaled(4));
    m_pDeviceLabel->setFixedWidth(nNameWidth);
    pRow->addWidget(m_pDeviceLabel, 0, Qt::AlignVCenter);

    m_pStatusPicture = new QLabel(this);
    pRow->addWidget(m_pStatusPicture, 0, Qt::AlignCenter);

    m_pActionLabel = new CQDiagnosticsLinkLabel(this);
    m_pActionLabel->setObjectName(QStringLiteral("ActionLabel"));
    // The links are the status app's commands, or a manual update's page: the label hands them
    // to the desktop only when they are web pages or the status app's, once per click.
    pRow->addWidget(m_pActionLabel, 0, Qt::AlignVCenter);
    pRow->addStretch();
    resize(pRow->sizeHint());
}

// Runs when the row is created, after BuildLayout. Without a record the texts stay as they are.
void CQFirmwareDeviceWidget::UpdateName() {
    const FirmwareDeviceRecord* pRecord = m_pWizard->GetDeviceRecord(m_nDeviceIndex);
    if (!pRecord)
        return;
    m_pIcon->setToolTip(pRecord->serialNumber);
    // The range check guards the table index: class 4 reads entry 3, and class 0 or 5 leaves the
    // name unset.
    if (pRecord->deviceClass >= 1 && pRecord->deviceClass <= 4) {
        const DeviceClassTokens_t& tokens = k_deviceClassTokens[pRecord->deviceClass - 1];
        m_pDeviceLabel->setText(TrRow(tokens.pchClassToken));
        m_pDeviceLabel->setProperty("NameBase", TrRow(tokens.pchNameBaseToken));
    }
}

// Derives icon, picture and action link afresh from the record. If the record has gone, the row
// keeps what it last showed and only the name's style is reapplied.
void CQFirmwareDeviceWidget::UpdateStatus() {
    const FirmwareDeviceRecord* pRecord = m_pWizard->GetDeviceRecord(m_nDeviceIndex);
    if (pRecord) {
        // The flag alone is not enough: an empty plan counts as up to date. PopulateRows sorts by
        // the same test, so change both together.
        const bool bAvailable = pRecord->updateAvailable && !pRecord->plan.isEmpty();
        // Devices that get no radio check count as reachable, so only a failed check can turn this
        // false.
        bool bReachable = true;
        bool bRadioKnown = false;
        const bool bSecondGeneration =
            pRecord->deviceClass == 4 && GetBaseStationGeneration(pRecord->hardwareId) == 2;
        // Reachability is asked for only while the Bluetooth controller is connected; otherwise
        // bRadioKnown stays false and the row asks for wireless instead.
        if (bSecondGeneration && CQBaseStationController::Instance()->GetStatus() ==
                                     BluetoothControllerStatus_Connected) {
            bReachable = CQVRFirmwareWizard::IsBaseStationReachable(m_nDeviceIndex);
            bRadioKnown = true;
        }
        // Reachability matters only when an update is pending: an up-to-date base station out of
        // reach still shows Ready.
        const int nIconState = !bAvailable  ? RowIcon_Ready
                               : bReachable ? RowIcon_ReadyWithAlert
                                            : RowIcon_Searching;
        m_pIcon->SetDisplayedState(nIconState);
        m_pIcon->ShowStateIcon(-1);

        const bool bPaused = IsSystemPaused();
        if (bAvailable) {
            // The picture is blanked in the same case in which the link below is emptied: an
            // unreachable device while the system is paused.
            m_pStatusPicture->setPixmap(!bReachable && bPaused ? QPixmap() : m_warning);
            // This must come before the reachability test. With no radio check, bReachable still
            // has its default of true, and the row would fall through to an ordinary update link.
            if (bSecondGeneration && !bRadioKnown) {
                if (bPaused)
                    m_pActionLabel->SetLink(
                        TrRow("FirmwareWizard_DeviceOverview_WirelessServicesRequired"), {});
                else
                    m_pActionLabel->SetLink(
                        TrRow("FirmwareWizard_DeviceOverview_UpdateAvailable"),
                        QStringLiteral("statuspanel://firmwareupdate/needswireless"));
            } else if (!bReachable) {
                if (bPaused)
                    m_pActionLabel->SetLink({}, {});
                else
                    m_pActionLabel->SetLink(TrRow("FirmwareWizard_DeviceOverview_LookingForDevice"),
                                            {});
            } else if (pRecord->manualUpdate) {
                m_pActionLabel->SetLink(TrRow("FirmwareWizard_DeviceOverview_UpdateAvailable"),
                                        pRecord->manualUpdateUrl);
            } else {
                m_pActionLabel->SetLink(
                    TrRow("FirmwareWizard_DeviceOverview_UpdateAvailable"),
                    QStringLiteral("statuspanel://firmwareupdate/?index=%1").arg(m_nDeviceIndex));
            }
        } else {
            m_pStatusPicture->setPixmap(m_greenCheck);
            m_pActionLabel->setText(
                TrRow("FirmwareWizard_DeviceOverview_UpToDate").toHtmlEscaped());
        }
    }
    // The style sheet colours the name by the icon's state.
    m_pDeviceLabel->setProperty("status", m_pIcon->GetState());
    // Qt does not re-evaluate style sheet selectors when a dynamic property changes, so the style
    // is removed and applied again.
    m_pDeviceLabel->style()->unpolish(m_pDeviceLabel);
    m_pDeviceLabel->style()->polish(m_pDeviceLabel);
}

// The content frame passes to the scroll area through setWidget, while the timer has no parent and
// is deleted in the destructor.
CQFirmwareDevicesScrollArea::CQFirmwareDevicesScrollArea(CQVRFirmwareWizard* pWizard,
                                                         QWidget* pParent)
    : QScrollArea(pParent), m_pWizard(pWizard), m_pStatusTimer(new QTimer) {
    setAutoFillBackground(true);
    setAttribute(Qt::WA_TranslucentBackground);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    m_pContent = new QFrame;
    m_pContent->setObjectName(QStringLiteral("Content"));
    m_pContent->setAutoFillBackground(true);
    m_pContent->setAttribute(Qt::WA_TranslucentBackground);
    m_pContent->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Minimum);
    m_pContentLayout = new QVBoxLayout(m_pContent);
    m_pContentLayout->setContentsMargins(0, 0, 0, 0);
    m_pContentLayout->setSpacing(0);
    // Keeps the rows packed at the top when the content is taller than they are.
    m_pContentLayout->setAlignment(Qt::AlignTop);
    setWidget(m_pContent);
    setWidgetResizable(true);
    m_pStatusTimer->setInterval(k_nStatusIntervalMs);
    connect(m_pStatusTimer, &QTimer::timeout, this,
            &CQFirmwareDevicesScrollArea::OnStatusUpdateTimerTimeout);
}

CQFirmwareDevicesScrollArea::~CQFirmwareDevicesScrollArea() {
    delete m_pStatusTimer;
}

// findChildren returns a list of its own, so deleting rows does not disturb the loop.
void CQFirmwareDevicesScrollArea::ClearRows() {
    for (CQFirmwareDeviceWidget* pRow : m_pContent->findChildren<CQFirmwareDeviceWidget*>())
        delete pRow;
    // PopulateRows creates a row only where the entry is null, so stale pointers here would be
    // reused after deletion.
    m_rows.fill(nullptr);
}

// Adds rows for devices that have none, then refreshes them all. Without a VR system no rows are
// added. The order only decides where new rows are appended; existing rows keep their place until
// ClearRows.
void CQFirmwareDevicesScrollArea::PopulateRows() {
    if (!vr::VRSystem()) {
        UpdateRows();
        return;
    }
    std::vector<int> order;
    const auto hasUpdate = [this](int nIndex) {
        const FirmwareDeviceRecord* pRecord = m_pWizard->GetDeviceRecord(nIndex);
        return pRecord && pRecord->updateAvailable && !pRecord->plan.isEmpty();
    };
    // Two passes keep index order within each group: with devices 0 to 3 and updates for 1 and 3,
    // the order is 1, 3, 0, 2.
    for (int nIndex = 0; nIndex < int(m_rows.size()); ++nIndex)
        if (hasUpdate(nIndex))
            order.push_back(nIndex);
    for (int nIndex = 0; nIndex < int(m_rows.size()); ++nIndex)
        if (!hasUpdate(nIndex))
            order.push_back(nIndex);

    CQFirmwareDeviceWidget* pLast = nullptr;
    int nRows = 0;
    for (int nIndex : order) {
        // Indexes without a record also fail hasUpdate, so they end up in the second group and are
        // dropped here.
        if (!m_pWizard->GetDeviceRecord(nIndex))
            continue;
        if (!m_rows[nIndex]) {
            auto* pRow = new CQFirmwareDeviceWidget(m_pWizard, nIndex, m_pContent);
            pRow->ensurePolished();
            pRow->BuildLayout();
            pRow->UpdateName();
            m_pContentLayout->addWidget(pRow);
            m_rows[nIndex] = pRow;
        }
        pLast = m_rows[nIndex];
        ++nRows;
    }
    // Takes the last row's height for all rows and leaves room for at least two: one row of 40
    // pixels gives 80, three give 120. With no rows the height is unchanged.
    if (pLast)
        m_pContent->setFixedHeight(pLast->sizeHint().height() * std::max(nRows, 2));
    UpdateRows();
}

void CQFirmwareDevicesScrollArea::UpdateRows() {
    for (CQFirmwareDeviceWidget* pRow : m_pContent->findChildren<CQFirmwareDeviceWidget*>())
        pRow->UpdateStatus();
}

void CQFirmwareDevicesScrollArea::OnStatusUpdateTimerTimeout() {
    UpdateRows();
}

CQFirmwareDeviceOverviewWidget::CQFirmwareDeviceOverviewWidget(CQVRFirmwareWizard* pWizard)
    : QWidget(pWizard) {
    setObjectName(QStringLiteral("DeviceOverview"));
    const auto tr = [](const char* pchToken) {
        return QCoreApplication::translate("CQFirmwareDeviceOverviewWidget", pchToken);
    };
    auto* pLayout = new QVBoxLayout(this);
    m_pTextContent = new QLabel(tr("FirmwareWizard_DeviceOverview_TextContent"), this);
    m_pTextContent->setObjectName(QStringLiteral("TextContent"));
    m_pTextContent->setWordWrap(true);
    m_pNaggingTextContent = new QLabel(tr("FirmwareWizard_DeviceOverview_TextContent_Nag"), this);
    m_pNaggingTextContent->setObjectName(QStringLiteral("NaggingTextContent"));
    m_pNaggingTextContent->setWordWrap(true);
    m_pDevices = new CQFirmwareDevicesScrollArea(pWizard, this);
    m_pDevices->setObjectName(QStringLiteral("ScrollArea"));
    pLayout->addWidget(m_pTextContent);
    pLayout->addWidget(m_pNaggingTextContent);
    // The stretch factor gives the spare height to the device list.
    pLayout->addWidget(m_pDevices, 1);

    auto* pButtons = new QHBoxLayout;
    pButtons->addStretch();
    m_pDoneButton = new QPushButton(tr("MessageBox_Done"), this);
    m_pDoneButton->setObjectName(QStringLiteral("DoneButton"));
    m_pRemindMeLaterButton = new QPushButton(tr("MessageBox_RemindMeLater"), this);
    m_pRemindMeLaterButton->setObjectName(QStringLiteral("RemindMeLaterButton"));
    // Both buttons raise the same signal, so a receiver cannot tell from it which one was clicked.
    for (QPushButton* pButton : {m_pDoneButton, m_pRemindMeLaterButton}) {
        connect(pButton, &QPushButton::clicked, this,
                &CQFirmwareDeviceOverviewWidget::SIG_DoneClicked);
        pButtons->addWidget(pButton);
    }
    pLayout->addLayout(pButtons);
    // Comes last because it dereferences both labels and both buttons.
    SetNagMode(false);
}

// Swaps the text and the button as pairs, so exactly one of each is enabled for display; the
// device list is the same in both modes.
void CQFirmwareDeviceOverviewWidget::SetNagMode(bool bNagMode) {
    m_bNagMode = bNagMode;
    m_pTextContent->setVisible(!bNagMode);
    m_pDoneButton->setVisible(!bNagMode);
    m_pNaggingTextContent->setVisible(bNagMode);
    m_pRemindMeLaterButton->setVisible(bNagMode);
}
