// The playlist entries of the tray menu and the "statuspanel://play" commands: the one editor and
// the one player window, the recent list and loading a playlist to play.

#include "statuspanel/core/statuspanelcontroller.h"
#include "statuspanel/playlists/playlistcontroller.h"
#include "statuspanel/playlists/playlisteditor.h"
#include "statuspanel/playlists/playlistplayer.h"

#include "vrcore/log.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileDialog>
#include <QMenu>
#include <QSettings>

void CQStatusPanelController::OnAboutToShowRecentPlaylistMenu() {
    if (!m_pRecentPlaylistsMenu)
        return;
    m_pRecentPlaylistsMenu->clear();
    for (const QString& sPath : CQVRPlaylistController::Instance()->GetRecentPlaylists()) {
        QAction* pRecent = m_pRecentPlaylistsMenu->addAction(sPath);
        pRecent->setData(sPath);
        connect(pRecent, &QAction::triggered, this,
                &CQStatusPanelController::OnRecentPlaylistPlayerAction);
    }
    if (QAction* pOpen = GetMenuAction("MenuAction_RunPlaylist"))
        m_pRecentPlaylistsMenu->addAction(pOpen);
    m_pRecentPlaylistsMenu->addSeparator();
    if (QAction* pClear = GetMenuAction("MenuAction_ClearRecentPlaylist"))
        m_pRecentPlaylistsMenu->addAction(pClear);
}

void CQStatusPanelController::OnRecentPlaylistPlayerAction() {
    const auto* pAction = qobject_cast<const QAction*>(sender());
    if (pAction && CQVRPlaylistController::Instance()->LoadPlaylist(pAction->data().toString()))
        ShowPlaylistPlayer(true);
}

void CQStatusPanelController::OnClearRecentPlaylistPlayerAction() {
    CQVRPlaylistController::Instance()->ClearRecentPlaylists();
}

void CQStatusPanelController::OnOpenPlaylistPlayerAction() {
    const QString sPath = QFileDialog::getOpenFileName(
        nullptr,
        QCoreApplication::translate("CQVRPlaylistEditor",
                                    "PlaylistEditor_LoadPlaylist_FileSelector"),
        QSettings().value(QStringLiteral("playlist/lastSavedPath")).toString(),
        QString::fromLatin1(k_pchPlaylistFileFilter));
    if (!sPath.isEmpty() && CQVRPlaylistController::Instance()->LoadPlaylist(sPath))
        ShowPlaylistPlayer(true);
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
    m_pPlaylistPlayer->show();
    if (bActivate) {
        m_pPlaylistPlayer->raise();
        m_pPlaylistPlayer->activateWindow();
    }
}

void CQStatusPanelController::OnPlaylistPlayerGotoFirst() {
    ShowPlaylistPlayer(true);
    m_pPlaylistPlayer->OnGotoFirstAction();
}

void CQStatusPanelController::OnPlaylistPlayerNext() {
    ShowPlaylistPlayer(true);
    if (m_pPlaylistPlayer->IsRunning())
        m_pPlaylistPlayer->OnNextAction();
    else
        m_pPlaylistPlayer->OnRunPlaylistFromSelectedAction();
}

void CQStatusPanelController::OnPlaylistPlayerPause() {
    ShowPlaylistPlayer(true);
    m_pPlaylistPlayer->OnPausePlaylistAction();
}
