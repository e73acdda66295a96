#pragma once

#include <QObject>
#include <QThread>

class CQAudioControllerWorker;

/// The headset audio service's session, on the thread "AudioWorker": begun once the runtime is
/// connected, ended at exit. The GUI thread only emits signals; the worker does the talking.
class CQAudioController : public QObject {
    Q_OBJECT

public:
    /// How long Shutdown lets the service answer before it cuts the request off.
    static constexpr unsigned long k_ulShutdownWaitMs = 1000;

    explicit CQAudioController(QObject* pParent = nullptr);
    ~CQAudioController() override;

    /// Begins the session; needs the runtime's settings.
    void Init();
    /// Ends the session and the thread. A service that has not answered within the wait has
    /// its request cut off, so that the thread ends before the worker goes.
    void Shutdown();

signals:
    void DoInit();
    void DoShutdown();
    void RequestPlaybackVolumeGainStatus();
    void SetPlaybackVolumeGainStatus(bool bEnabled);

private:
    QThread m_thread;
    CQAudioControllerWorker* m_pWorker;
};
