/*
 * Carries out the controller's signals as blocking requests to the shared audio client. DoInit
 * must run before DoShutdown has anything to end.
 */
#include "statuspanel/audio/audiocontrollerworker.h"

#include "statuspanel/audio/htcaudiocontroller.h"
#include "tandril/tandril_api.h"

void CQAudioControllerWorker::DoInit() {
    CHTCAudioController& client = CHTCAudioController::Instance();
    client.Start();
    // Set whether or not the service answered, as Start returns nothing; DoShutdown then still
    // sends its request.
    m_bInitialized = true;
    if (vr::IVRSettings* pSettings = vr::VRSettings()) {
        const bool bGain = pSettings->GetBool("audio", "viveHDMIGain", nullptr);
        static_cast<void>(client.SetPlaybackVolumeGainStatus(bGain));
    }
}

void CQAudioControllerWorker::DoShutdown() {
    if (m_bInitialized)
        CHTCAudioController::Instance().Stop();
    m_bInitialized = false;
}

void CQAudioControllerWorker::DoRequestPlaybackVolumeGainStatus() {
    bool bEnabled = false;
    // 0 is Result_Success. After a failure no signal goes out.
    if (CHTCAudioController::Instance().GetPlaybackVolumeGainStatus(&bEnabled) == 0)
        emit PlaybackVolumeGainStatus(bEnabled);
}

void CQAudioControllerWorker::DoSetPlaybackVolumeGainStatus(bool bEnabled) {
    static_cast<void>(CHTCAudioController::Instance().SetPlaybackVolumeGainStatus(bEnabled));
}
