/*
 * Builds the settings page that opens the base-station tools, and shows the parts that fit the
 * radio's present state. The constructor lays out the sections once; Refresh then decides
 * visibility from the Bluetooth setting, the controller's status and two remembered capability
 * flags. It runs when the page is shown and when the controller reports that an activation change
 * has completed. The click handlers check the connection again before opening a tool window,
 * because the status can change after the last refresh.
 */
#include "statuspanel/diagnostics/settings/diagnosticsbasestation.h"

#include "statuspanel/basestations/basestationcontroller.h"
#include "statuspanel/basestations/basestationrecoverywindow.h"
#include "statuspanel/basestations/showandactivatewindow.h"
#include "statuspanel/basestations/windows/basestationconfigurationwindow.h"
#include "statuspanel/basestations/windows/basestationpowermanagementwindow.h"
#include "statuspanel/basestations/windows/basestationwindowkit.h"
#include "statuspanel/basestations/windows/scanforbasestationswindow.h"
#include "statuspanel/diagnostics/diagnosticsexplanationlabel.h"
#include "statuspanel/diagnostics/diagnosticsheaderlabel.h"
#include "statuspanel/diagnostics/diagnosticshorizontaldivider.h"
#include "statuspanel/diagnostics/diagnosticspushbutton.h"
#include "statuspanel/diagnostics/settings/diagnosticswindow.h"
#include "statuspanel/kit/appearance.h"
#include "statuspanel/kit/horizontalspacerwidget.h"
#include "statuspanel/kit/layoutvisibility.h"
#include "statuspanel/kit/verticalspacerwidget.h"
#include "tandril/tandril_api.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QLabel>
#include <QMovie>

namespace {

constexpr int k_nLoadingSize = 50;
constexpr double k_flSectionImageFactor = 0.4;

// The context string must match the one the translations are filed under; Qt hands back the token
// itself when it finds no translation.
QString Translate(const char* pchToken) {
    return QCoreApplication::translate("CQDiagnosticsBaseStation", pchToken);
}

// Made without a parent: the label gets one when its layout becomes part of the page's layout.
QLabel* MakeWrappedLabel(const char* pchToken) {
    auto* pLabel = new QLabel(Translate(pchToken));
    pLabel->setWordWrap(true);
    pLabel->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
    return pLabel;
}

CQDiagnosticsExplanationLabel* MakeExplanation(const char* pchToken) {
    auto* pLabel = new CQDiagnosticsExplanationLabel;
    pLabel->setWordWrap(true);
    pLabel->setText(Translate(pchToken));
    return pLabel;
}

// The label is fixed to the scaled picture's size, so the layout can neither stretch nor squeeze
// it.
QLabel* MakeImage(const char* pchPath, double flFactor) {
    auto* pLabel = new QLabel;
    const QPixmap pixmap = ScalePixmapForDpi(QPixmap(QString::fromLatin1(pchPath)), flFactor);
    pLabel->setPixmap(pixmap);
    pLabel->setFixedSize(pixmap.size());
    return pLabel;
}

// The slot is passed in as a member pointer because the private slots can be named inside the
// page's own constructor but not in this free function. The button stands in a row with a stretch
// after it, which keeps it at its natural width on the left.
template <typename Slot>
CQDiagnosticsPushButton* AddButtonRow(QVBoxLayout* pLayout, const char* pchToken,
                                      CQDiagnosticsBaseStation* pPage, Slot slot) {
    auto* pButton = new CQDiagnosticsPushButton;
    pButton->setText(Translate(pchToken));
    QObject::connect(pButton, &QPushButton::clicked, pPage, slot);
    auto* pRow = new QHBoxLayout;
    pRow->addWidget(pButton);
    pRow->addStretch();
    pLayout->addLayout(pRow);
    return pButton;
}

/// A header, its divider, and a row of the section's picture beside the column of its tools.
QVBoxLayout* AddGenerationSection(QVBoxLayout* pPage, const char* pchHeader, const char* pchImage,
                                  QVBoxLayout** ppTools) {
    // The caller gets two layouts back: the whole section as the result, for Refresh to show or
    // hide, and through ppTools the still empty column that it fills with buttons.
    auto* pSection = new QVBoxLayout;
    auto* pHeader = new CQDiagnosticsHeaderLabel;
    pHeader->setText(Translate(pchHeader));
    pSection->addWidget(pHeader);
    pSection->addWidget(new CQDiagnosticsHorizontalDivider);
    pSection->addWidget(new CQVerticalSpacerWidget(5));
    auto* pRow = new QHBoxLayout;
    auto* pImageColumn = new QVBoxLayout;
    pImageColumn->addWidget(MakeImage(pchImage, k_flSectionImageFactor));
    // Holds the picture at the top when the column of tools beside it is taller.
    pImageColumn->addStretch();
    pRow->addLayout(pImageColumn);
    pRow->addWidget(new CQHorizontalSpacerWidget(5));
    *ppTools = new QVBoxLayout;
    pRow->addLayout(*ppTools);
    pSection->addLayout(pRow);
    pPage->addLayout(pSection);
    return pSection;
}

// Without the settings interface this gives false, so the page then shows the same thing as with
// Bluetooth switched off.
bool IsBluetoothEnabled() {
    vr::IVRSettings* pSettings = vr::VRSettings();
    return pSettings && pSettings->GetBool("driver_farspire", "enableBluetooth");
}

// Asks the controller's status alone, whereas Refresh also wants the setting to be on.
bool IsConnected() {
    return CQBaseStationController::Instance()->GetStatus() == BluetoothControllerStatus_Connected;
}

} // namespace

// Nothing here decides what is visible; that waits for the first Refresh, which needs the
// sections, the movie and the update widgets made below.
CQDiagnosticsBaseStation::CQDiagnosticsBaseStation()
    : m_pBusySection(new QVBoxLayout), m_pBluetoothRequiredSection(new QVBoxLayout),
      m_pPowerManagementSection(new QVBoxLayout),
      m_pLoadingMovie(MakeLoadingMovie(this, k_nLoadingSize)) {
    auto* pLayout = new QVBoxLayout(this);

    auto* pBusyRow = new QHBoxLayout;
    auto* pLoading = new QLabel;
    pLoading->setMovie(m_pLoadingMovie);
    pBusyRow->addWidget(pLoading);
    pBusyRow->addWidget(MakeWrappedLabel("Settings_BaseStation_BluetoothBusy"));
    m_pBusySection->addLayout(pBusyRow);
    pLayout->addLayout(m_pBusySection);

    auto* pRequiredRow = new QHBoxLayout;
    pRequiredRow->addWidget(MakeImage("icons:red_x.png", 1.0));
    pRequiredRow->addWidget(MakeWrappedLabel("Settings_BaseStation_BluetoothRequired"));
    m_pBluetoothRequiredSection->addLayout(pRequiredRow);
    m_pBluetoothRequiredSection->addWidget(new CQVerticalSpacerWidget(15));
    AddButtonRow(m_pBluetoothRequiredSection, "Settings_BaseStation_OpenSettingsBluetooth", this,
                 &CQDiagnosticsBaseStation::OnOpenSettingsBluetoothClicked);
    pLayout->addLayout(m_pBluetoothRequiredSection);

    AddButtonRow(m_pPowerManagementSection, "Settings_BaseStation_PowerManagement", this,
                 &CQDiagnosticsBaseStation::OnPowerManagementClicked);
    m_pPowerManagementSection->addWidget(
        MakeExplanation("Settings_BaseStation_PowerManagement_Explanation"));
    m_pPowerManagementSection->addWidget(new CQVerticalSpacerWidget(10));
    pLayout->addLayout(m_pPowerManagementSection);

    // One variable serves both generations: the second AddGenerationSection call points it at a
    // new column, so the first generation's tools must be added before that call.
    QVBoxLayout* pTools = nullptr;
    m_pBaseStation10Section = AddGenerationSection(pLayout, "Settings_BaseStation_BaseStation10",
                                                   "icons:scan_base10.png", &pTools);
    AddButtonRow(pTools, "Settings_BaseStation_ScanForBaseStations", this,
                 &CQDiagnosticsBaseStation::OnScanForBaseStationsClicked);
    pTools->addWidget(MakeExplanation("Settings_BaseStation_ScanForBaseStations_Explanation"));
    pTools->addWidget(new CQVerticalSpacerWidget(10));

    m_pBaseStation20Section = AddGenerationSection(pLayout, "Settings_BaseStation_BaseStation20",
                                                   "icons:scan_base20_b.png", &pTools);
    m_pConfigureButton = AddButtonRow(pTools, "Settings_BaseStation_ConfigureBaseStations", this,
                                      &CQDiagnosticsBaseStation::OnConfigureBaseStationsClicked);
    pTools->addWidget(MakeExplanation("Settings_BaseStation_ConfigureBaseStations_Explanation"));
    pTools->addWidget(new CQVerticalSpacerWidget(5));
    // The button and its explanation are kept as members because Refresh shows or hides them apart
    // from the rest of their section.
    m_pContinueUpdateButton =
        AddButtonRow(pTools, "Settings_BaseStation_ContinueBaseStationUpdate", this,
                     &CQDiagnosticsBaseStation::OnContinueBaseStationUpdateClicked);
    m_pContinueUpdateExplanation =
        MakeExplanation("Settings_BaseStation_ContinueBaseStationUpdate_Explanation");
    pTools->addWidget(m_pContinueUpdateExplanation);
    pLayout->addStretch();

    // Connecting and disconnecting take time, so the page follows the controller's completion
    // signal instead of polling. With the page as receiver, Qt drops the connection when the page
    // is destroyed.
    connect(CQBaseStationController::Instance(),
            &CQBaseStationController::SIG_ActivationStateChangeCompleted, this,
            &CQDiagnosticsBaseStation::OnBluetoothActivationStateChangeCompleted);
}

QString CQDiagnosticsBaseStation::GetFrameName() const {
    return Translate("Advanced_BaseStation");
}

// Both capabilities are asked for again while they are still false. Once true they stay true for
// the life of the page, so a later disconnect doesn't make it forget what the headset can do.
void CQDiagnosticsBaseStation::OnFrameShown() {
    if (!m_bHmdHasBaseStation20Features)
        m_bHmdHasBaseStation20Features = CQBaseStationController::HeadsetHasGeneration2Features();
    if (!m_bBaseStation20UpdateSupported)
        m_bBaseStation20UpdateSupported =
            CQBaseStationController::Instance()->IsBaseStationSupported(2,
                                                                        BaseStationComponent_MCU);
    Refresh();
}

// The headset may not have answered while the link was down, so an active controller is a fresh
// chance to learn its features. The update support flag is not asked for here, but in
// OnFrameShown.
void CQDiagnosticsBaseStation::OnBluetoothActivationStateChangeCompleted() {
    if (CQBaseStationController::Instance()->IsActive() && !m_bHmdHasBaseStation20Features)
        m_bHmdHasBaseStation20Features = CQBaseStationController::HeadsetHasGeneration2Features();
    Refresh();
}

// Sorts the state into busy, connected or neither, and the setting outranks the status. With the
// setting on and the status Connecting, the busy section shows alone. With the setting off and the
// status still Connected, both flags are false and the Bluetooth-required section shows.
void CQDiagnosticsBaseStation::Refresh() {
    const bool bEnabled = IsBluetoothEnabled();
    const EBluetoothControllerStatus eStatus = CQBaseStationController::Instance()->GetStatus();
    const bool bBusy = bEnabled && (eStatus == BluetoothControllerStatus_Connecting ||
                                    eStatus == BluetoothControllerStatus_Disconnecting);
    const bool bConnected = bEnabled && eStatus == BluetoothControllerStatus_Connected;
    // The movie is touched only when its state has to change, so repeated refreshes don't restart
    // the animation. A paused movie also counts as one to stop.
    if (bBusy && m_pLoadingMovie->state() != QMovie::Running)
        m_pLoadingMovie->start();
    else if (!bBusy && m_pLoadingMovie->state() != QMovie::NotRunning)
        m_pLoadingMovie->stop();
    SetLayoutWidgetsVisible(m_pBusySection, bBusy);
    SetLayoutWidgetsVisible(m_pBluetoothRequiredSection, !bBusy && !bConnected);
    SetLayoutWidgetsVisible(m_pPowerManagementSection, bConnected);
    SetLayoutWidgetsVisible(m_pBaseStation10Section, bConnected);
    SetLayoutWidgetsVisible(m_pBaseStation20Section, bConnected && m_bHmdHasBaseStation20Features);
    // This has to come after the section calls: the update button and its explanation sit inside
    // the second generation's section, and showing that section later could bring them back on a
    // headset without update support.
    if (bConnected && m_bHmdHasBaseStation20Features) {
        m_pContinueUpdateButton->setVisible(m_bBaseStation20UpdateSupported);
        m_pContinueUpdateExplanation->setVisible(m_bBaseStation20UpdateSupported);
    }
}

// The tool window is made anew for the click with this page passed as its parent, and no pointer
// to it is kept here.
void CQDiagnosticsBaseStation::OnPowerManagementClicked() {
    if (!IsConnected())
        return;
    (new CQBaseStationPowerManagementWindow(this))->ShowAndActivate();
}

void CQDiagnosticsBaseStation::OnScanForBaseStationsClicked() {
    if (!IsConnected())
        return;
    (new CQScanForBaseStationsWindow(this))->ShowAndActivate();
}

// Reached from the button and, by name, from CQDiagnosticsWindow::OpenConfigureBaseStations, so
// renaming it breaks that link without a compile error. isVisibleTo(this) asks whether the button
// would show if the page did, so a link also works while the page itself isn't on screen yet. On a
// headset without second-generation features Refresh has hidden the button, and the link does
// nothing.
void CQDiagnosticsBaseStation::OnConfigureBaseStationsClicked() {
    // A link without a sender acts only while the button could have been clicked.
    if (!IsConnected() ||
        (sender() != m_pConfigureButton && !m_pConfigureButton->isVisibleTo(this)))
        return;
    (new CQBaseStationConfigurationWindow(this))->ShowAndActivate();
}

// Follows the same rule as OnConfigureBaseStationsClicked, and also wants the update support flag,
// which starts false and is set in OnFrameShown.
void CQDiagnosticsBaseStation::OnContinueBaseStationUpdateClicked() {
    if (!m_bBaseStation20UpdateSupported || !IsConnected() ||
        (sender() != m_pContinueUpdateButton && !m_pContinueUpdateButton->isVisibleTo(this)))
        return;
    CQBaseStationRecoveryWindow::Present(new CQBaseStationRecoveryWindow(this));
}

void CQDiagnosticsBaseStation::OnOpenSettingsBluetoothClicked() {
    // The tab widget puts containers of its own between the page and the window, so the search
    // climbs the parents until the cast succeeds. If no settings window is found, the click has no
    // effect.
    for (QWidget* pWidget = parentWidget(); pWidget; pWidget = pWidget->parentWidget()) {
        if (auto* pWindow = qobject_cast<CQDiagnosticsWindow*>(pWidget)) {
            pWindow->ShowPage(k_nBluetoothFrameId);
            return;
        }
    }
}
