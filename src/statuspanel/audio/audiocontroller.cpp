/*
 * Runs the audio worker on its own thread and reaches it by signals. Init and Shutdown only emit;
 * the slots run later on the worker's thread, in the order of the signals.
 */
#include "statuspanel/audio/audiocontroller.h"

#include "statuspanel/audio/audiocontrollerworker.h"
#include "statuspanel/audio/htcaudiocontroller.h"
#include "tandril/tandril_api.h"
#include "vrcore/log.h"

CQAudioController::CQAudioController(QObject* pParent)
    : QObject(pParent), m_pWorker(new CQAudioControllerWorker) {
    // The worker has no parent, since Qt moves no object that has one; the destructor therefore
    // deletes it by hand, after the thread has ended.
    m_pWorker->moveToThread(&m_thread);
    using W = CQAudioControllerWorker;
    connect(this, &CQAudioController::DoInit, m_pWorker, &W::DoInit);
    connect(this, &CQAudioController::DoShutdown, m_pWorker, &W::DoShutdown);
    connect(this, &CQAudioController::RequestPlaybackVolumeGainStatus, m_pWorker,
            &W::DoRequestPlaybackVolumeGainStatus);
    connect(this, &CQAudioController::SetPlaybackVolumeGainStatus, m_pWorker,
            &W::DoSetPlaybackVolumeGainStatus);
    connect(m_pWorker, &W::PlaybackVolumeGainStatus, this,
            &CQAudioController::SetPlaybackVolumeGainStatus);
    m_thread.setObjectName("AudioWorker");
    m_thread.start(QThread::InheritPriority);
}

CQAudioController::~CQAudioController() {
    Shutdown();
    delete m_pWorker;
}

void CQAudioController::Init() {
    if (!vr::VRSettings()) {
        LogInfo("[Audio] Audio init: punting since no VRSettings()\n");
        return;
    }
    LogInfo("[Audio] Audio init\n");
    emit DoInit();
}

void CQAudioController::Shutdown() {
    // The destructor calls this again after an explicit Shutdown, and then finds the thread
    // stopped.
    if (!m_thread.isRunning())
        return;
    LogInfo("[Audio] Audio shutdown!\n");
    emit DoShutdown();
    // Queued behind the shutdown's request, so that it still goes out before the thread ends.
    QMetaObject::invokeMethod(
        m_pWorker, [this] { m_thread.quit(); }, Qt::QueuedConnection);
    if (m_thread.wait(k_ulShutdownWaitMs))
        return;
    // This wait has no limit, so the request that may still block the worker is cut off first.
    CHTCAudioController::Instance().Cancel();
    m_thread.wait();
}
