/*
 * Picks the one warning that the frame shows and sizes the frame around it. Rebuild walks a fixed
 * order of importance, asks the controller's warning store about each warning and stops at the
 * first that may be shown, so it adds at most one entry. The store knows what is active, dismissed
 * and already logged; the frame holds only the measures, which the style sheet can set.
 */
#include "statuspanel/window/statuswindowwidgets/statusdismissablewarning.h"

#include "statuspanel/kit/appearance.h"
#include "statuspanel/window/statuswindowwidgets/dismissablewarningentry.h"
#include "statuspanel/window/vrstatuscontroller.h"
#include "vrcore/log.h"

#include <QCoreApplication>

namespace {

// The one has the warning's own type before the shift, because the bits run up to 45 and a 32-bit
// int could not hold them.
constexpr EDismissableWarning Bit(int nBit) {
    return EDismissableWarning{1} << nBit;
}

/// The most important first; the bits are the catalogue's.
constexpr EDismissableWarning k_rDisplayOrder[] = {
    Bit(44), // QuarnStreamingAudioEndpointDisabled
    Bit(31), // DevelopmentHardwareNotSupported
    Bit(29), // HeadsetTetherDisconnected
    Bit(26), // HeadsetDisplayDisconnected
    Bit(27), // HDCPError
    Bit(34), // HDCPErrorWithToggleOption
    Bit(36), // RequestDisconnectReconnect
    Bit(5),  // MissedFrames
    Bit(35), // InstallWMRPrompt
    Bit(37), // InstallVivePro2Prompt
    Bit(41), // InstallBigscreenBeyondPrompt
    Bit(30), // MultiRefreshRatePrompt
    Bit(24), // LumetraInSafeMode
    Bit(38), // BadNvGraphicsDriver
    Bit(23), // UpgradeGraphicsDriver
    Bit(39), // WiredOnyxaControllerActivity
    Bit(25), // LumetraUpdated
    Bit(2),  // OpticalBasestationSyncWarning
    Bit(22), // BasestationsSyncOnBeamChannelConflict
    Bit(1),  // BasestationsTooFarApart
    Bit(3),  // BasestationSingleBaseModeHint
    Bit(28), // OutOfVideoMemory
    Bit(32), // OpenXRDefaultRuntimePrompt
    Bit(6),  // PowerSchemeIsNotHighPerformance
    Bit(0),  // RunTutorialAgain
    Bit(4),  // WarningsForTheFirstTime
    Bit(7),  // BluetoothDriverNeedsInstallation
    Bit(8),  // BluetoothDriverNeedsUpdate
    Bit(9),  // BluetoothLinkServiceNotFound
    Bit(10), // BluetoothLinkServiceError
    Bit(11), // BluetoothLinkCommunicationFailed
    Bit(19), // BaseStationUpdateFailedToComplete
    Bit(12), // SomeDisplaysAreMirroring
    Bit(21), // SceneApplicationUsingWrongGraphicsAdapter
    Bit(20), // NewDriverInstalled
    Bit(13), // UnknownHardwareDetected
    Bit(14), // WindowsAeroDisabled
    Bit(15), // Windows8
    Bit(16), // DisplayInExtendedMode
    Bit(17), // IssuesWithOneDongle
    Bit(18), // IssuesWithTwoDongles
    Bit(33), // EnableAppContainers
    Bit(40), // QuarnBetaNeeded
    Bit(42), // FirewallRulesNeedConfiguration
    Bit(43), // RequiresQuarnUpdate
    Bit(45), // InstallHtcViveHubPrompt
};
// A new warning needs a row above and a higher number here. Its place in the list decides which
// warnings it keeps out of sight while it is shown.
static_assert(std::size(k_rDisplayOrder) == 46, "every warning of the catalogue but none");

/// Logs, once, that a dismissed warning is kept out of sight.
void LogDismissed(CDismissableWarningStore& warnings, EDismissableWarning eWarning) {
    // Rebuild meets a dismissed warning on run after run while it stays active; the mark set at
    // the end keeps that to one line in the log.
    if (warnings.WasDismissedLogged(eWarning))
        return;
    const QByteArray name = CDismissableWarningStore::GetName(eWarning).toUtf8();
    LogInfo(
        "[Dismissable Warning] %s not shown: the warning is dismissed.\n",
        qPrintable(QCoreApplication::translate("CQVRDismissableWarningEntry", name.constData())));
    warnings.MarkDismissedLogged(eWarning);
}

} // namespace

CQVRStatusDismissableWarning::CQVRStatusDismissableWarning() : CQVRBaseStatusFrame(nullptr) {
    // The name comes before the polishing, so that style rules for it match, and the polishing
    // before setFixedWidth(), which reads a width that the style sheet may have changed.
    setObjectName("StatusDismissableWarning");
    ensurePolished();
    setAutoFillBackground(true);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(QString());
    // The cast cuts off the fraction: at a scale of 1.5, a width of 265 becomes 397.
    setFixedWidth(static_cast<int>(GetDpiScale() * m_nWarningWidth));
}

void CQVRStatusDismissableWarning::Rebuild(IStatusEntryOwner* pOwner, bool bAlertShown) {
    ClearEntries();
    const QMargins margins = contentsMargins();
    // minimumWidth() is the scaled width that the constructor fixed, whereas m_nWarningWidth is
    // still unscaled.
    const int nEntryWidth =
        minimumWidth() - m_nEntryRight - margins.right() - margins.left() - m_nEntryLeft;
    int nHeight = m_nWarningTop;

    CQVRStatusController* pController = CQVRStatusController::Instance();
    CDismissableWarningStore& warnings = pController->GetDismissableWarnings();
    for (const EDismissableWarning eWarning : k_rDisplayOrder) {
        if (!warnings.IsActive(eWarning))
            continue;
        // Asked before the dismissal, so a dismissed warning that the alert would keep out anyway
        // is not logged.
        if (bAlertShown && !CDismissableWarningStore::IsShownWithStatusAlerts(eWarning))
            continue;
        if (warnings.IsDismissed(eWarning)) {
            LogDismissed(warnings, eWarning);
            continue;
        }
        auto* pEntry = new CQVRDismissableWarningEntry(
            this, pOwner, eWarning, warnings.GetArguments(eWarning), warnings.GetTime(eWarning));
        pEntry->setAutoFillBackground(true);
        // The texts must exist before they are laid out, and the layout before sizeHint() is read
        // for the frame's height.
        pEntry->BuildTexts();
        pEntry->BuildLayout(nEntryWidth, 0, 0);
        pEntry->show();
        pEntry->updateGeometry();
        nHeight += pEntry->sizeHint().height() + m_nEntryDistance;
        AddEntry(pEntry, 1);
        // The rest wait: with bits 5 and 1 both free to show, bit 5 comes first, and bit 1 gets
        // its turn in a Rebuild after bit 5 is dismissed or no longer active.
        break;
    }
    if (!HasEntries())
        hide();
    // The fixed width overrides the one given here, so this sets the height: an entry of 80 gives
    // 5 + 80 + 2 + 5 = 92 with the default measures, no entry gives 10.
    resize(m_nWarningWidth, nHeight + m_nWarningBottom);
}
