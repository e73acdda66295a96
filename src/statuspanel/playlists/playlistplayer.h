#pragma once

#include "statuspanel/playlists/playlistdescription.h"

#include <QDialog>
#include <QPalette>
#include <QPointer>
#include <QProcess>
#include <QSoundEffect>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace os {
class CSoundSessionWatcher;
struct SoundSession_t;
} // namespace os

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTreeWidget;
class QTreeWidgetItem;

/// The window that runs a playlist: each entry's program as a child process, counted in whole
/// seconds through its preroll (with the placecard in the headset), its running time and its
/// postroll, with the end sound shortly before a demo ends and the entry's sound volume.
class CQVRPlaylistPlayer : public QDialog {
    Q_OBJECT
    Q_PROPERTY(bool highDPI READ IsHighDpi)

public:
    explicit CQVRPlaylistPlayer(QWidget* pParent = nullptr);
    ~CQVRPlaylistPlayer() override;

    /// The player runs a copy of the description; its check boxes change only the copy.
    void SetPlaylist(const CQVRPlaylistDescription* pDescription);
    bool IsRunning() const { return m_bRunning; }
    bool IsHighDpi() const;

    /// Ends the sound-session watcher's thread; later sessions keep their own volume.
    void StopSessionWatcher();

public slots:
    void OnPlaySoundAction();
    void OnRunPlaylistFromSelectedAction();
    void OnSingleShotAction();
    void OnRunPlaylistAction();
    void OnStopPlaylistAction();
    void OnPausePlaylistAction();
    void OnNextAction();
    void OnGotoFirstAction();
    void OnAllCheckboxStateChanged(int nState);
    void OnPlaySoundBeforeSwitchingEntryCheckboxStateChanged(int nState);
    void OnManualSwitchCheckboxStateChanged(int nState);
    void OnRemoteControlCheckboxStateChanged(int nState);
    void OnVolumeSliderMoved(int nValue);
    void OnEntryDoubleClicked(QTreeWidgetItem* pItem, int nColumn);
    void OnTreeHeaderResized(int nLogicalIndex, int nOldSize, int nNewSize);
    void OnCurrentProcessError(QProcess::ProcessError eError);
    void OnCurrentProcessStateChanged(QProcess::ProcessState eState);
    void OnCurrentProcessFinished(int nExitCode, QProcess::ExitStatus eExitStatus);
    void OnTimeoutSecondsTimer();
    void OnTreeEntriesItemChanged(QTreeWidgetItem* pItem, int nColumn);

protected:
    void closeEvent(QCloseEvent* pEvent) override;
    void moveEvent(QMoveEvent* pEvent) override;

private:
    void BuildLayout();
    void StartPlaylist(bool bFromSelection, bool bSingleShot);
    void StartCurrentEntry();
    void TickEntry(CQVRPlaylistEntry& entry, bool bManual);
    void StartEntryProcess(CQVRPlaylistEntry& entry);
    /// The next stream that the process plays gets that volume (negative: the saved master's).
    void SetVolumeOfProcess(uint32_t unProcessId, int32_t nVolumeInPercent);
    void StopCurrentProcess();
    void Advance();
    int FindNextPlayable(int nAfter) const;
    CQVRPlaylistEntry* CurrentEntry() const;
    bool IsManual(const CQVRPlaylistEntry& entry) const;
    void SetNextHighlight(bool bOn);
    void MaybePlayEndSound(CQVRPlaylistEntry& entry);

    void Refresh();
    void ColourRows();
    void UpdateButtons();
    void UpdateStatusLine();
    void UpdateTimeLabels();
    void UpdateTotals();
    void FillTree();

    static float GetMasterVolume();
    static void SetMasterVolume(float flVolume);
    std::optional<float> OnSessionCreated(const os::SoundSession_t& session);

    std::unique_ptr<CQVRPlaylistDescription> m_pPlaylist;
    bool m_bRunning = false;
    bool m_bPaused = false;
    bool m_bSingleShot = false;
    int m_nCurrentIndex = -1;
    bool m_bFreshStart = false;
    QTimer m_secondsTimer;
    int32_t m_nOverallSeconds = 0;
    QPointer<QProcess> m_pProcess;
    bool m_bClosing = false; ///< The player itself stopped the process.
    float m_flSavedMasterVolume = 0;
    QSoundEffect m_endSound;

    // Written on the GUI thread, read and cleared on the watcher's.
    std::mutex m_pendingMutex;
    uint32_t m_unPendingProcessId = 0;
    float m_flPendingVolume = 0;
    std::unique_ptr<os::CSoundSessionWatcher> m_pSessionWatcher;

    QLabel* m_pNameLabel = nullptr;
    QCheckBox* m_pAllCheckbox = nullptr;
    QCheckBox* m_pForceVolumeCheckbox = nullptr;
    QCheckBox* m_pPlaySoundCheckbox = nullptr;
    QLineEdit* m_pSoundSecondsField = nullptr;
    QCheckBox* m_pManualCheckbox = nullptr;
    QTreeWidget* m_pEntriesTree = nullptr;
    QLabel* m_pTotalLabel = nullptr;
    QLabel* m_pStatusLine = nullptr;
    QPushButton* m_pRunSelectedButton = nullptr;
    QPushButton* m_pRunSingleButton = nullptr;
    QCheckBox* m_pRemoteControlCheckbox = nullptr;
    QLabel* m_pNextNameLabel = nullptr;
    QLabel* m_pCurrentNameLabel = nullptr;
    QLabel* m_pEntryElapsedLabel = nullptr;
    QLabel* m_pEntryLengthLabel = nullptr;
    QLabel* m_pOverallElapsedLabel = nullptr;
    QLabel* m_pOverallTotalLabel = nullptr;
    QPushButton* m_pRunButton = nullptr;
    QPushButton* m_pStopButton = nullptr;
    QPushButton* m_pPauseButton = nullptr;
    QPushButton* m_pNextButton = nullptr;
    QPalette m_nextButtonPalette; ///< Its normal colours.
    QSlider* m_pVolumeSlider = nullptr;
};
