#pragma once

#include <QList>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>

#include <json/value.h>

#include <cstdint>
#include <memory>

/// Where the player is with an entry. Never stored.
enum class EPlaylistEntryPhase : int32_t {
    NotStarted = 0,
    Preroll = 1,
    Running = 2,
    Postroll = 3,
    Done = 4,
};

/// One program of a playlist, with the player's counters for it.
class CQVRPlaylistEntry : public QObject {
    Q_OBJECT

public:
    CQVRPlaylistEntry();

    /// Null when a text member is missing or is not a string.
    static std::unique_ptr<CQVRPlaylistEntry> CreateFromJson(const Json::Value& entry);
    Json::Value ToJson() const;

    /// Preroll + duration + postroll, in seconds.
    int32_t GetLengthSeconds() const;

    bool m_bEnabled = true;
    QString m_sEntryName;
    QString m_sExecutablePath;
    QString m_sArguments;        ///< Split at every blank when the program starts.
    QString m_sEnvironment;      ///< NAME=value pieces separated by ";", after the playlist's own.
    QString m_sWorkingDirectory; ///< Empty: the playlist's.
    bool m_bIsUsingCompositor = true;
    int32_t m_nDurationInSeconds = 54;
    bool m_bWaitForNext = false;
    QString m_sPrerollPlacecardPath;
    bool m_bPrerollPlacecardEnabled = true;
    int32_t m_nPrerollInSeconds = 6;
    int32_t m_nPostrollInSeconds = 0;
    int32_t m_nVolumeInPercent = 100;
    bool m_bOverrideVolume = true;

    // The player's run-time state.
    EPlaylistEntryPhase m_ePhase = EPlaylistEntryPhase::NotStarted;
    int32_t m_nSecondsInPhase = 0;
    int32_t m_nElapsedSeconds = 0; ///< The entry's ticks after its first, across all phases.
    bool m_bSoundPlayed = false;
    QProcessEnvironment m_processEnvironment;
};

/// A playlist: the programs that the status app runs one after another in the headset, and how.
/// Its file is a JSON document in UTF-8 (".vrpl").
class CQVRPlaylistDescription : public QObject {
    Q_OBJECT

public:
    CQVRPlaylistDescription();
    ~CQVRPlaylistDescription() override;

    /// Null when the document cannot be made into a playlist; nothing else changes then.
    static std::unique_ptr<CQVRPlaylistDescription> CreateFromJson(const Json::Value& root);
    Json::Value ToJson() const;

    /// A copy of the stored fields, made through the JSON form, with the saved flag and path.
    std::unique_ptr<CQVRPlaylistDescription> Clone() const;

    /// The lengths of the enabled entries, or of all of them.
    int32_t GetTotalSeconds(bool bIncludeDisabled) const;

    /// The description owns its entries.
    QList<CQVRPlaylistEntry*>& Entries() { return m_entries; }
    const QList<CQVRPlaylistEntry*>& Entries() const { return m_entries; }
    CQVRPlaylistEntry* EntryAt(int nIndex) const;
    void AppendEntry(std::unique_ptr<CQVRPlaylistEntry> pEntry);
    void RemoveEntry(int nIndex);

    void MarkSaved(const QString& sFilePath);
    bool IsSaved() const { return m_bSaved; }
    const QString& GetFilePath() const { return m_sFilePath; }

    QString m_sPlaylistName;
    QString m_sEnvironment;
    QString m_sWorkingDirectory;
    bool m_bForceAudioVolume = true;
    bool m_bPlaySoundBeforeEnd = true;
    int32_t m_nPlaySoundBeforeEndSeconds = 4;
    bool m_bWaitForNext = false; ///< Playlist-wide manual mode.
    float m_flWidthInMeters = 2.0f;
    float m_flOffsetX = 0.0f; ///< In metres, in the standing tracking space.
    float m_flOffsetY = 1.5f;
    float m_flOffsetZ = -2.0f;

private:
    QList<CQVRPlaylistEntry*> m_entries;
    bool m_bSaved = false;
    QString m_sFilePath; ///< With native separators.
};

/// "0:05", "1:05", "1:00:00".
QString FormatPlaylistTime(int32_t nSeconds);
