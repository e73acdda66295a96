/*
 * Defines the pages of the trackpad calibration wizard and the steps between them. Entering the
 * progress page is set to run OnDoCalibration, which hands a URL to the opener and then either
 * starts the end timer or goes to the failure page. The timer leads to the end page through
 * OnGotoEndState. The end page follows from elapsed time, not from a result of the calibration.
 */
#include "statuspanel/kit/calibratecontrollerwizard.h"

#include "statuspanel/kit/vrwizarddialog.h"
#include "vrcore/log.h"
#include "vrcore/process.h"

#include <QStyle>

namespace {

/// How long the progress page shows before the end page; the calibration reports nothing back.
constexpr int k_nProgressMs = 1500;

constexpr const char* k_pchImage = "icons:calibrate_controller.png";

using EHeaderResult = CQVRWizardPage::EHeaderResult;

} // namespace

CQCalibrateControllerWizard::CQCalibrateControllerWizard(int nDeviceIndex, QWidget* pParent,
                                                         UrlOpener_t openUrl)
    : CQVRWizard(pParent), m_nDeviceIndex(nDeviceIndex), m_openUrl(std::move(openUrl)) {
    // An opener given by the caller is kept; an empty one is replaced, so that OnDoCalibration can
    // call it without a check.
    if (!m_openUrl)
        m_openUrl = [](const QString& sUrl) { return ShellOpen(sUrl.toStdString()); };
    // Once more, now that the style sheet's rules for this class apply.
    style()->polish(this);
    SetStartState(QStringLiteral("StartState"));
    SetDefaultTitle(tr("CalibrateControllerTrackpad_Title"));

    // The actions are plain text: "ProgressState" is the name of another page, while the names
    // with parentheses stand for methods. The compiler does not check them, so renaming a state or
    // a slot means changing these strings as well.
    AddPage({.sStateName = QStringLiteral("StartState"),
             .sLeftImage = QString::fromLatin1(k_pchImage),
             .sUpperTextToken = QStringLiteral("CalibrateControllerTrackpad_Start_UpperText"),
             .sLowerTextToken = QStringLiteral("CalibrateControllerTrackpad_Start_LowerText"),
             .sLeftButtonToken = QStringLiteral("MessageBox_Next"),
             .sLeftButtonAction = QStringLiteral("ProgressState"),
             .sRightButtonToken = QStringLiteral("MessageBox_Cancel"),
             .sRightButtonAction = QStringLiteral("OnCancel()"),
             .sEnterAction = QStringLiteral("NoAction"),
             .sLeaveAction = QStringLiteral("NoAction()")});
    // This page has no buttons. It is left by the timer or, when the URL cannot be handed out, at
    // once for the failure page.
    AddPage({.sStateName = QStringLiteral("ProgressState"),
             .sLeftImage = QString::fromLatin1(k_pchImage),
             .bBusy = true,
             .sUpperTextToken = QStringLiteral("CalibrateControllerTrackpad_Progress_UpperText"),
             .sLowerTextToken = QStringLiteral("CalibrateControllerTrackpad_Progress_LowerText"),
             .sEnterAction = QStringLiteral("OnDoCalibration()")});
    AddPage({.sStateName = QStringLiteral("EndState"),
             .sLeftImage = QStringLiteral("icons:calibrate_controller_calibrated.png"),
             .sHeaderToken = QStringLiteral("CalibrateControllerTrackpad_Success"),
             .eHeaderResult = EHeaderResult::Success,
             .sUpperTextToken = QStringLiteral("CalibrateControllerTrackpad_End_UpperText"),
             .sLowerTextToken = QStringLiteral("CalibrateControllerTrackpad_End_LowerText"),
             .sRightButtonToken = QStringLiteral("MessageBox_Done"),
             .sRightButtonAction = QStringLiteral("OnDone()"),
             .sEnterAction = QStringLiteral("NoAction()"),
             .sLeaveAction = QStringLiteral("NoAction()")});
    // No button leads here; OnDoCalibration goes to this state by name.
    AddPage({.sStateName = QStringLiteral("FailState"),
             .sLeftImage = QString::fromLatin1(k_pchImage),
             .sHeaderToken = QStringLiteral("CalibrateControllerTrackpad_Failure"),
             .eHeaderResult = EHeaderResult::Failure,
             .sUpperTextToken = QStringLiteral("CalibrateControllerTrackpad_Failure_UpperText"),
             .sRightButtonToken = QStringLiteral("MessageBox_Done"),
             .sRightButtonAction = QStringLiteral("OnDone()")});
    FixDialogSize();
    // With the close button hidden and Escape switched off, the user leaves through the buttons of
    // the pages, and the progress page cannot be dismissed halfway.
    Dialog()->SetCloseButtonVisible(false);
    Dialog()->SetEscapeClosesWindow(false);

    // The timer is only prepared here. Its 1500 ms count from the start in OnDoCalibration, and
    // being single-shot it changes the page once for each start.
    m_endTimer.setSingleShot(true);
    m_endTimer.setInterval(k_nProgressMs);
    connect(&m_endTimer, &QTimer::timeout, this, &CQCalibrateControllerWizard::OnGotoEndState);
}

void CQCalibrateControllerWizard::OnDoCalibration() {
    const QString sUrl =
        QStringLiteral("statuspanel://calibratetrackpad/?index=%1").arg(m_nDeviceIndex);
    // True tells only that the URL was handed over. On failure the timer is not started, as it
    // would replace the failure page with the end page.
    if (!m_openUrl(sUrl)) {
        LogInfo("[Wizard] Unable to start the trackpad calibration of device %d\n", m_nDeviceIndex);
        GotoState(QStringLiteral("FailState"));
        return;
    }
    m_endTimer.start();
}

void CQCalibrateControllerWizard::OnGotoEndState() {
    GotoState(QStringLiteral("EndState"));
}
