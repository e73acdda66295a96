#pragma once

#include "statuspanel/playlists/playlistdescription.h"

#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <memory>

inline constexpr char k_pchPlaylistFileFilter[] = "Tandril Playlist (*.vrpl *.json *.txt)";

class CQVROverlayBridge;
class QLabel;

/// The small panel in the headset with which the wearer moves the playlist on.
class CQVRPlaylistOverlay : public QWidget {
    Q_OBJECT

public:
    explicit CQVRPlaylistOverlay(QWidget* pParent = nullptr);

public slots:
    void OnNextPlaylistEntry();
    void OnPausePlaylistEntry();
    void OnGotoFirstEntry();

protected:
    void paintEvent(QPaintEvent* pEvent) override;
};

/// The status app's one owner of the current playlist: it loads and saves playlists, keeps the
/// recent list in the settings, and drives the placecard and the remote control in the headset.
/// GUI thread only.
class CQVRPlaylistController : public QObject {
    Q_OBJECT

public:
    static CQVRPlaylistController* Instance();
    ~CQVRPlaylistController() override;

    CQVRPlaylistDescription* GetPlaylist() const { return m_pPlaylist.get(); }
    CQVRPlaylistDescription* NewPlaylist();
    bool LoadPlaylist(const QString& sPath);
    bool SavePlaylist(const QString& sPath);
    /// Loads the file after "-playlist", else makes a new playlist. Always true.
    bool LoadPlaylistFromCommandLine();

    /// The files that still exist, most recent first; the others leave the settings.
    QStringList GetRecentPlaylists();
    void AddRecentPlaylist(const QString& sPath);
    void ClearRecentPlaylists();

    void SetPlacecardImage(const QPixmap& pixmap);
    void ShowPlacecard();
    void ShowPrerollPlacecard(const CQVRPlaylistEntry* pEntry);
    void HidePlacecard();
    void SetPlacecardWidth(float flMeters);
    void SetPlacecardOffset(float flX, float flY, float flZ);

    void ShowRemoteControl();
    void HideRemoteControl();

signals:
    void SIG_PlaylistDescriptionHasChanged();

public slots:
    void OnPlaylistRemoteControllerTimeout();

private:
    CQVRPlaylistController();
    void ReplacePlaylist(std::unique_ptr<CQVRPlaylistDescription> pPlaylist);
    void EnsurePlacecard();
    bool EnsureRemoteControl();
    void ApplyPlacecardPlacement();

    std::unique_ptr<CQVRPlaylistDescription> m_pPlaylist;
    std::unique_ptr<CQVROverlayBridge> m_pPlacecardBridge;
    QPointer<QLabel> m_pPlacecardWidget; ///< Held by the bridge's scene.
    std::unique_ptr<CQVROverlayBridge> m_pRemoteControlBridge;
    QPointer<CQVRPlaylistOverlay> m_pRemoteControlWidget;
    QTimer m_followTimer;
};
