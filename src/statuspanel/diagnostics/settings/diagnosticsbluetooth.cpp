/*
 * Shows the Bluetooth page from a snapshot of its state and passes the user's choices on to the
 * base-station controller. Refresh gathers the setting, the controller's status, the radio flag
 * and the retry flag; ComputeBluetoothPageView turns them into visibility flags, and ShowState
 * applies those to the widgets. The controller's three signals lead back to Refresh, so the page
 * follows changes it didn't start. The radio flag is sampled in OnFrameShown, so that must run
 * before the page can offer anything.
 */
#include "statuspanel/diagnostics/settings/diagnosticsbluetooth.h"

#include "statuspanel/basestations/basestationcontroller.h"
#include "statuspanel/basestations/windows/basestationwindowkit.h"
#include "statuspanel/diagnostics/diagnosticsexplanationlabel.h"
#include "statuspanel/diagnostics/diagnosticspushbutton.h"
#include "statuspanel/kit/appearance.h"
#include "statuspanel/kit/verticalspacerwidget.h"
#include "tandril/tandril_api.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QMovie>

namespace {

constexpr int k_nLoadingSize = 50;

QString Translate(const char* pchToken) {
    return QCoreApplication::translate("CQDiagnosticsBluetooth", pchToken);
}

CQDiagnosticsExplanationLabel* MakeExplanation(const char* pchToken) {
    auto* pLabel = new CQDiagnosticsExplanationLabel;
    pLabel->setWordWrap(true);
    pLabel->setText(Translate(pchToken));
    return pLabel;
}

// Unlike the widgets around it, the button comes back unconnected; the constructor wires it to its
// slot later.
CQDiagnosticsPushButton* AddButtonRow(QVBoxLayout* pLayout, const char* pchToken) {
    auto* pButton = new CQDiagnosticsPushButton;
    pButton->setText(Translate(pchToken));
    auto* pRow = new QHBoxLayout;
    pRow->addWidget(pButton);
    pRow->addStretch();
    pLayout->addLayout(pRow);
    return pButton;
}

QLabel* MakeWrappedLabel() {
    auto* pLabel = new QLabel;
    pLabel->setWordWrap(true);
    pLabel->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
    return pLabel;
}

// Answers two questions at once, so that the caller can tell a setting that is off from settings
// that can't be read. Both return false, but in the second case the check box is hidden as well.
bool IsBluetoothEnabled(bool* pbSettingsAvailable) {
    vr::IVRSettings* pSettings = vr::VRSettings();
    *pbSettingsAvailable = pSettings != nullptr;
    return pSettings && pSettings->GetBool("driver_farspire", "enableBluetooth");
}

} // namespace

// Depends on its argument alone and touches no widget or controller, so a state can be tried
// without a radio. For example, with radio and settings available, Bluetooth on and the status
// NoBluetoothDevice, it shows the check box, the status and the retry button, and leaves install
// and update hidden.
BluetoothPageView_t ComputeBluetoothPageView(const BluetoothPageState_t& state) {
    const EBluetoothControllerStatus eStatus = state.eStatus;
    const bool bEnabled = state.bSettingsAvailable && state.bBluetoothEnabled;
    BluetoothPageView_t view;
    view.bBusy = eStatus == BluetoothControllerStatus_BluetoothDriverInstalling ||
                 eStatus == BluetoothControllerStatus_Connecting ||
                 eStatus == BluetoothControllerStatus_Disconnecting;
    view.bServicesNotAvailable = !state.bRadioAvailable;
    view.bCheckBoxVisible = state.bRadioAvailable && state.bSettingsAvailable;
    // The box is locked during a change of state and while a retry is awaited, so a second request
    // can't cross the first. The explanation below it greys out for the busy states alone: a
    // pending retry with an idle status gives a disabled box beside normal text.
    view.bCheckBoxEnabled = !view.bBusy && !state.bRetryPending;
    view.bExplanationEnabled = !view.bBusy;
    // Busy counts as well as enabled, so the status stays readable while the link shuts down.
    // After the user clears the box the setting is already off, yet Disconnecting still shows its
    // text.
    view.bStatusVisible = state.bRadioAvailable && (bEnabled || view.bBusy);
    view.bInstallVisible = state.bRadioAvailable && bEnabled &&
                           eStatus == BluetoothControllerStatus_BluetoothDriverNotInstalled;
    view.bUpdateVisible = state.bRadioAvailable && bEnabled &&
                          eStatus == BluetoothControllerStatus_BluetoothDriverNeedsUpdate;
    // These are the failures where trying again can help. The two driver states are left out
    // because they have buttons of their own.
    const bool bRetryable = eStatus == BluetoothControllerStatus_ServiceNotFound ||
                            eStatus == BluetoothControllerStatus_ServiceError ||
                            eStatus == BluetoothControllerStatus_LinkBoxNotDetected ||
                            eStatus == BluetoothControllerStatus_NoBluetoothDevice ||
                            eStatus == BluetoothControllerStatus_FailedConnection;
    view.bRetryVisible = state.bRadioAvailable && bEnabled && !view.bInstallVisible &&
                         !view.bUpdateVisible && bRetryable;
    return view;
}

// The install, update and retry widgets get their values in the body, not in the initializer list,
// and ShowState uses them all. No refresh may therefore run before they are made, which is why the
// controller's signals are connected last.
CQDiagnosticsBluetooth::CQDiagnosticsBluetooth()
    : m_pNoServicesIcon(new QLabel), m_pNoServicesLabel(MakeWrappedLabel()),
      m_pUseBluetoothLink(new QCheckBox(Translate("Settings_UseBluetoothLink_Text"))),
      m_pUseBluetoothLinkInfo(MakeExplanation("Settings_UseBluetoothLink_Info")),
      m_pLoadingLabel(new QLabel), m_pLoadingMovie(MakeLoadingMovie(this, k_nLoadingSize)),
      m_pStatusIcon(new QLabel), m_pStatusLabel(MakeWrappedLabel()) {
    auto* pLayout = new QVBoxLayout(this);

    auto* pNoServicesRow = new QHBoxLayout;
    m_pNoServicesIcon->setPixmap(
        ScalePixmapForDpi(QPixmap(QStringLiteral("icons:red_x.png")), 1.0));
    m_pNoServicesLabel->setText(Translate("Settings_Bluetooth_ServicesNotAvailable"));
    pNoServicesRow->addWidget(m_pNoServicesIcon);
    pNoServicesRow->addWidget(m_pNoServicesLabel);
    pLayout->addLayout(pNoServicesRow);

    m_pUseBluetoothLink->setObjectName("UseBluetoothLinkCheckBox");
    pLayout->addWidget(m_pUseBluetoothLink);
    pLayout->addWidget(m_pUseBluetoothLinkInfo);

    pLayout->addWidget(new CQVerticalSpacerWidget(5));
    auto* pStatusRow = new QHBoxLayout;
    m_pLoadingLabel->setMovie(m_pLoadingMovie);
    m_pStatusIcon->setObjectName("ConnectionStatusIcon");
    m_pStatusLabel->setObjectName("ConnectionStatusLabel");
    pStatusRow->addWidget(m_pLoadingLabel);
    pStatusRow->addWidget(m_pStatusIcon);
    pStatusRow->addWidget(m_pStatusLabel);
    pLayout->addLayout(pStatusRow);

    pLayout->addWidget(new CQVerticalSpacerWidget(5));
    m_pInstallButton = AddButtonRow(pLayout, "Settings_Bluetooth_Driver_Install");
    m_pInstallDescription = MakeExplanation("Settings_Bluetooth_Driver_Install_Description");
    pLayout->addWidget(m_pInstallDescription);
    m_pUpdateButton = AddButtonRow(pLayout, "Settings_Bluetooth_Driver_Update");
    m_pUpdateDescription = MakeExplanation("Settings_Bluetooth_Driver_Update_Description");
    pLayout->addWidget(m_pUpdateDescription);
    m_pRetryButton = AddButtonRow(pLayout, "Settings_Bluetooth_RetryConnection");
    pLayout->addStretch();

    // The clicked signal comes from the user, whereas toggled would also fire when ShowState calls
    // setChecked, and a mere refresh would then write the setting and switch the radio.
    connect(m_pUseBluetoothLink, &QCheckBox::clicked, this,
            &CQDiagnosticsBluetooth::OnUseBluetoothLinkCheckBoxClicked);
    connect(m_pInstallButton, &QPushButton::clicked, this,
            &CQDiagnosticsBluetooth::OnDriverInstallClicked);
    // Installing and updating share one slot, since the controller is given the same request for
    // both.
    connect(m_pUpdateButton, &QPushButton::clicked, this,
            &CQDiagnosticsBluetooth::OnDriverInstallClicked);
    connect(m_pRetryButton, &QPushButton::clicked, this,
            &CQDiagnosticsBluetooth::OnRetryConnectionClicked);
    CQBaseStationController* pController = CQBaseStationController::Instance();
    connect(pController, &CQBaseStationController::SIG_ActivationStateChangeCompleted, this,
            &CQDiagnosticsBluetooth::OnActivationStateChangeCompleted);
    connect(pController, &CQBaseStationController::SIG_BluetoothDriverInstallStarted, this,
            &CQDiagnosticsBluetooth::OnDriverInstallStarted);
    connect(pController, &CQBaseStationController::SIG_BluetoothDriverInstallDone, this,
            &CQDiagnosticsBluetooth::OnDriverInstallDone);
}

QString CQDiagnosticsBluetooth::GetFrameName() const {
    return Translate("Advanced_Bluetooth");
}

// HasRadio is asked only of an initialized controller. The answer is kept until the page is next
// shown, and the refreshes set off by signals in between reuse it.
void CQDiagnosticsBluetooth::OnFrameShown() {
    const CQBaseStationController* pController = CQBaseStationController::Instance();
    m_bRadioAvailable = pController->IsInitialized() && pController->HasRadio();
    Refresh();
}

void CQDiagnosticsBluetooth::Refresh() {
    BluetoothPageState_t state;
    state.bRadioAvailable = m_bRadioAvailable;
    // The call also fills state.bSettingsAvailable through its pointer, so one look at the
    // settings gives both fields.
    state.bBluetoothEnabled = IsBluetoothEnabled(&state.bSettingsAvailable);
    state.bRetryPending = m_nRetryPending != 0;
    state.eStatus = CQBaseStationController::Instance()->GetStatus();
    ShowState(state);
}

// Applies the state it is given and not the live one, apart from the text and icon, which the
// controller supplies for state.eStatus.
void CQDiagnosticsBluetooth::ShowState(const BluetoothPageState_t& state) {
    const BluetoothPageView_t view = ComputeBluetoothPageView(state);
    m_pNoServicesIcon->setVisible(view.bServicesNotAvailable);
    m_pNoServicesLabel->setVisible(view.bServicesNotAvailable);
    m_pUseBluetoothLink->setVisible(view.bCheckBoxVisible);
    m_pUseBluetoothLink->setEnabled(view.bCheckBoxEnabled);
    const bool bChecked = state.bSettingsAvailable && state.bBluetoothEnabled;
    // The box follows the stored setting, so a change made elsewhere appears at the next refresh.
    if (m_pUseBluetoothLink->isChecked() != bChecked)
        m_pUseBluetoothLink->setChecked(bChecked);
    m_pUseBluetoothLinkInfo->setVisible(view.bCheckBoxVisible);
    m_pUseBluetoothLinkInfo->setEnabled(view.bExplanationEnabled);

    m_pLoadingLabel->setVisible(view.bBusy);
    // QMovie ignores start while it is already running, so repeated busy refreshes don't restart
    // the animation.
    if (view.bBusy)
        m_pLoadingMovie->start();
    else
        m_pLoadingMovie->stop();
    const QString sIcon = CQBaseStationController::GetStatusIcon(state.eStatus);
    // A status without an icon hides the label but leaves the previous pixmap in it, so the pixmap
    // alone doesn't tell whether an icon shows.
    m_pStatusIcon->setVisible(view.bStatusVisible && !sIcon.isEmpty());
    if (!sIcon.isEmpty())
        m_pStatusIcon->setPixmap(ScalePixmapForDpi(QPixmap(sIcon), 1.0));
    m_pStatusLabel->setVisible(view.bStatusVisible);
    m_pStatusLabel->setText(CQBaseStationController::Instance()->GetStatusText(state.eStatus));

    m_pInstallButton->setVisible(view.bInstallVisible);
    m_pInstallDescription->setVisible(view.bInstallVisible);
    m_pUpdateButton->setVisible(view.bUpdateVisible);
    m_pUpdateDescription->setVisible(view.bUpdateVisible);
    m_pRetryButton->setVisible(view.bRetryVisible);
}

// The text is set on each refresh even if the label is hidden, so a non-empty result doesn't mean
// that the user sees it.
QString CQDiagnosticsBluetooth::GetStatusText() const {
    return m_pStatusLabel->text();
}

// Wants both a label that would show with the page and a picture that really loaded.
// isVisibleTo(this) gives the right answer even while the page itself is hidden.
bool CQDiagnosticsBluetooth::IsStatusIconShown() const {
    return m_pStatusIcon->isVisibleTo(this) && !m_pStatusIcon->pixmap().isNull();
}

void CQDiagnosticsBluetooth::OnUseBluetoothLinkCheckBoxClicked(bool) {
    vr::IVRSettings* pSettings = vr::VRSettings();
    if (!m_bRadioAvailable || !pSettings)
        return;
    // The box's state, not the signal's: a refresh may have set it meanwhile.
    const bool bEnable = m_pUseBluetoothLink->isChecked();
    // The setting is stored before the controller is switched, because Refresh reads it back: in
    // the other order, a refresh set off during SetActive would put the box back to the old value.
    pSettings->SetBool("driver_farspire", "enableBluetooth", bEnable);
    CQBaseStationController::Instance()->SetActive(bEnable);
    Refresh();
}

// An activation change has ended, whether it succeeded or not, so the retry is over and the box
// can be unlocked. The flag must be cleared before Refresh, which copies it into the state.
void CQDiagnosticsBluetooth::OnActivationStateChangeCompleted() {
    if (m_nRetryPending == 1)
        m_nRetryPending = 0;
    Refresh();
}

// The box stands for the setting here; with it cleared, the request is dropped. The page changes
// when the controller signals that the installation has started.
void CQDiagnosticsBluetooth::OnDriverInstallClicked() {
    if (m_bRadioAvailable && m_pUseBluetoothLink->isChecked())
        CQBaseStationController::Instance()->InstallBluetoothDriver();
}

void CQDiagnosticsBluetooth::OnDriverInstallStarted() {
    Refresh();
}

// The result is not looked at: the status that Refresh reads tells success from failure.
void CQDiagnosticsBluetooth::OnDriverInstallDone(bool) {
    Refresh();
}

// A retry is dropped while another is pending or the controller is already active.
void CQDiagnosticsBluetooth::OnRetryConnectionClicked() {
    CQBaseStationController* pController = CQBaseStationController::Instance();
    if (m_nRetryPending != 0 || pController->IsActive())
        return;
    // Set before SetActive, so that a completion signalled from inside the call finds the flag and
    // clears it.
    m_nRetryPending = 1;
    // A refused start brings no completion to wait for. If the flag stayed at 1, the check box
    // would remain disabled and further retries would be ignored.
    if (!pController->SetActive(true))
        m_nRetryPending = 0;
    Refresh();
}
