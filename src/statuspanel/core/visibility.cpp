// The windows that were open when the app last ran open again, and the style sheets are read anew
// on request.

#include "statuspanel/core/statuspanelcontroller.h"
#include "statuspanel/kit/appearance.h"
#include "vrcore/log.h"

#include <QAction>
#include <QApplication>
#include <QSettings>

namespace {

bool StoredFlag(const char* pchKey) {
    return QSettings().value(QLatin1String(pchKey), false).toBool();
}

} // namespace

void CQStatusPanelController::RestoreStatusWindowVisibility() {
    const bool bSetup = IsInSetupMode();
    const bool bVisible = StoredFlag("status/visible") ||
                          StoredFlag(CQLumetraStatusWindow::k_pchVisibleKey) ||
                          m_bShowStatusSwitch || bSetup;
    if (!bVisible)
        return;
    LogInfo("[System] Restoring the status window\n");
    if (m_pStatusWindow && (!m_bHadStatusGeometry || bSetup))
        m_pStatusWindow->SetCenterOnNextShow(true);
    if (!m_pStatusWindow)
        CreateStatusWindow();
    ToggleStatusWindow();
}

void CQStatusPanelController::RestoreWindowVisibility() {
    if (IsInSetupMode())
        return;
    if (StoredFlag("diagnosticsLegacy/visible"))
        OnLegacySettingsAction();
    if (StoredFlag("playlisteditor/visible"))
        OnPlaylistEditorAction();
    if (StoredFlag("playlistplayer/visible") || m_bShowPlayerSwitch)
        ShowPlaylistPlayer(true);
    if (StoredFlag("frametiming/visible"))
        OnDisplayFrameTimingAction();
}

void CQStatusPanelController::OnReloadStylesheets() {
    const QString sDesktop = GetDesktopStylesheet(true);
    // Set empty first, so that every widget is polished again even when the text is the same.
    qApp->setStyleSheet(QString());
    qApp->setStyleSheet(sDesktop);
    emit SIG_DesktopStylesheetHasChanged();
    LoadStylesheet(QStringLiteral("statuspanel_vr.qss"), true);
}
