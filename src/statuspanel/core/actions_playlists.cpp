// The tray menu's playlist entries. Loading, the recent list and playing belong to the playlist
// controller and its windows, which come with the playlist pages; until then each entry says so.

#include "statuspanel/core/statuspanelcontroller.h"

#include "vrcore/log.h"

#include <QMenu>

namespace {

void LogNoPlaylists(const char* pchWhat) {
    LogInfo("[System] Playlists are not part of this build: %s\n", pchWhat);
}

} // namespace

void CQStatusPanelController::OnAboutToShowRecentPlaylistMenu() {
    if (!m_pRecentPlaylistsMenu)
        return;
    m_pRecentPlaylistsMenu->clear();
    if (QAction* pOpen = GetMenuAction("MenuAction_RunPlaylist"))
        m_pRecentPlaylistsMenu->addAction(pOpen);
    m_pRecentPlaylistsMenu->addSeparator();
    if (QAction* pClear = GetMenuAction("MenuAction_ClearRecentPlaylist"))
        m_pRecentPlaylistsMenu->addAction(pClear);
}

void CQStatusPanelController::OnRecentPlaylistPlayerAction() {
    LogNoPlaylists("no recent playlist to play");
}

void CQStatusPanelController::OnClearRecentPlaylistPlayerAction() {
    LogNoPlaylists("no recent list to clear");
}

void CQStatusPanelController::OnOpenPlaylistPlayerAction() {
    LogNoPlaylists("no playlist to open");
}

void CQStatusPanelController::OnRunPlaylistPlayerAction() {
    LogNoPlaylists("no playlist player to show");
}
