// The playlist entries of the tray menu and the "statuspanel://play" commands: the one editor and
// the one player window, the recent list and loading a playlist to play.

#include "statuspanel/core/statuspanelcontroller.h"
#include "statuspanel/playlists/playlistcontroller.h"
#include "statuspanel/playlists/playlisteditor.h"
#include "statuspanel/playlists/playlistplayer.h"

#include "statuspanel/core/actionprompts.h"
#include "vrcore/log.h"

#include <QAction>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QSettings>
#include <QUrl>

namespace {

/// The dynamic property of a recent entry that holds its playlist's full path.
constexpr char k_pchFullFilenameProperty[] = "fullFilename";

} // namespace

void CQStatusPanelController::OnAboutToShowRecentPlaylistMenu() {
    if (!m_pRecentPlaylistsMenu)
        return;
    m_pRecentPlaylistsMenu->clear();
    if (QAction* pOpen = GetMenuAction("MenuAction_RunPlaylist"))
        m_pRecentPlaylistsMenu->addAction(pOpen);
    m_pRecentPlaylistsMenu->addSeparator();
    // A playlist whose file has gone stays in the list, out of the menu, until the list is cleared.
    for (const QString& sPath : CQVRPlaylistController::Instance()->GetRecentPlaylists()) {
        const QFileInfo file(sPath);
        if (!file.exists())
            continue;
        QAction* pRecent = m_pRecentPlaylistsMenu->addAction(file.fileName());
        pRecent->setProperty(k_pchFullFilenameProperty, sPath);
        connect(pRecent, &QAction::triggered, this,
                &CQStatusPanelController::OnRecentPlaylistPlayerAction);
    }
    m_pRecentPlaylistsMenu->addSeparator();
    if (QAction* pClear = GetMenuAction("MenuAction_ClearRecentPlaylist"))
        m_pRecentPlaylistsMenu->addAction(pClear);
}

void CQStatusPanelController::OnRecentPlaylistPlayerAction() {
    const auto* pAction = qobject_cast<const QAction*>(sender());
    if (!pAction)
        return;
    const QString sPath = pAction->property(k_pchFullFilenameProperty).toString();
    if (QFileInfo::exists(sPath) && CQVRPlaylistController::Instance()->LoadPlaylist(sPath))
        OnPlaylistLoadedFromMenu();
}

void CQStatusPanelController::OnClearRecentPlaylistPlayerAction() {
    CQVRPlaylistController::Instance()->ClearRecentPlaylists();
}

void CQStatusPanelController::OnOpenPlaylistPlayerAction() {
    const QString sPath = QFileDialog::getOpenFileName(
        nullptr, TranslateControllerText("MonitorController_LoadPlaylist"),
        QSettings().value(QStringLiteral("playlist/lastSavedPath")).toString(),
        QString::fromLatin1(k_pchPlaylistFileFilter));
    if (!sPath.isEmpty() && CQVRPlaylistController::Instance()->LoadPlaylist(sPath))
        OnPlaylistLoadedFromMenu();
}

void CQStatusPanelController::OnPlaylistLoadedFromMenu() {
    if (m_pPlaylistEditor)
        m_pPlaylistEditor->OnPlaylistDescriptionHasChanged();
    // Through the application's own command, as every other start of the player goes.
    QDesktopServices::openUrl(QUrl(QStringLiteral("statuspanel://play")));
}

void CQStatusPanelController::OnPlaylistEditorAction() {
    if (!m_pPlaylistEditor) {
        m_pPlaylistEditor = new CQVRPlaylistEditor();
        m_pPlaylistEditor->OnPlaylistDescriptionHasChanged();
    }
    m_pPlaylistEditor->show();
    m_pPlaylistEditor->raise();
    m_pPlaylistEditor->activateWindow();
}

void CQStatusPanelController::OnRunPlaylistPlayerAction() {
    ShowPlaylistPlayer(true);
}

void CQStatusPanelController::ShowPlaylistPlayer(bool bActivate) {
    if (!m_pPlaylistPlayer)
        m_pPlaylistPlayer = new CQVRPlaylistPlayer();
    // A running playlist keeps its copy; otherwise the player takes the current one.
    if (!m_pPlaylistPlayer->IsRunning())
        m_pPlaylistPlayer->SetPlaylist(CQVRPlaylistController::Instance()->GetPlaylist());
    if (!bActivate)
        return;
    m_pPlaylistPlayer->show();
    m_pPlaylistPlayer->raise();
    m_pPlaylistPlayer->activateWindow();
}

CQVRPlaylistPlayer* CQStatusPanelController::GetOrShowPlaylistPlayer() {
    if (!m_pPlaylistPlayer)
        ShowPlaylistPlayer(true);
    return m_pPlaylistPlayer;
}

void CQStatusPanelController::OnPlaylistPlayerGotoFirst() {
    GetOrShowPlaylistPlayer()->OnGotoFirstAction();
}

void CQStatusPanelController::OnPlaylistPlayerNext() {
    CQVRPlaylistPlayer* pPlayer = GetOrShowPlaylistPlayer();
    if (pPlayer->IsRunning())
        pPlayer->OnNextAction();
    else
        pPlayer->OnRunPlaylistFromSelectedAction();
}

void CQStatusPanelController::OnPlaylistPlayerPause() {
    GetOrShowPlaylistPlayer()->OnPausePlaylistAction();
}
