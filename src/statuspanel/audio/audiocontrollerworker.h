#pragma once

#include <QObject>

/// Talks to the headset audio service on the "AudioWorker" thread, where it lives.
class CQAudioControllerWorker : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

public slots:
    /// Starts a session and sets the gain as "audio"/"viveHDMIGain" says.
    void DoInit();
    /// Ends the session that DoInit started, if any.
    void DoShutdown();
    void DoRequestPlaybackVolumeGainStatus();
    void DoSetPlaybackVolumeGainStatus(bool bEnabled);

signals:
    void PlaybackVolumeGainStatus(bool bEnabled);

private:
    bool m_bInitialized = false;
};
