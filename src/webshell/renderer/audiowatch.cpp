#include "webshell/renderer/webshellrendererhandler.h"

#include "tandril/settings.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcore/log.h"

#include <array>

// Volume and device callbacks of pages: the audio devices' notifications set flags, which the
// frame task turns into callbacks.

CVRAudioDevices& CWebShellRendererHandler::AudioDevices() {
    if (!m_pAudioDevices)
        m_pAudioDevices = std::make_unique<CVRAudioDevices>();
    return *m_pAudioDevices;
}

std::string CWebShellRendererHandler::GetPlaybackMirrorDevice() {
    if (!m_bAudioRegistered)
        return ReadPlaybackMirrorDevice();
    const std::scoped_lock lock(m_mirrorMutex);
    return m_sPlaybackMirrorDevice;
}

std::string CWebShellRendererHandler::ReadPlaybackMirrorDevice() {
    vr::IVRSettings* pSettings = vr_internal::VRSettings();
    if (!pSettings || !pSettings->GetBool("audio", "enablePlaybackMirrorIndependentVolume"))
        return {};
    std::array<char, 1024> id{};
    pSettings->GetString("audio", "activePlaybackMirrorDevice", id.data(), id.size());
    return id.data();
}

void CWebShellRendererHandler::WatchAudio() {
    if (m_bAudioRegistered)
        return;
    LogInfo("Registering to receive audio changes because of callback\n");
    AudioDevices().AddNotification(this);
    {
        const std::scoped_lock lock(m_mirrorMutex);
        m_sPlaybackMirrorDevice = ReadPlaybackMirrorDevice();
    }
    AudioDevices().RegisterVolumeCallback(this);
    m_bAudioRegistered = true;
}

void CWebShellRendererHandler::OnAudioSettingsChanged() {
    if (!m_bAudioRegistered || !vr_internal::VRSettings())
        return;
    std::string sDevice = ReadPlaybackMirrorDevice();
    {
        const std::scoped_lock lock(m_mirrorMutex);
        if (sDevice == m_sPlaybackMirrorDevice)
            return;
        m_sPlaybackMirrorDevice = std::move(sDevice);
    }
    FireCallbacks(ECallbackType_VolumeChanged);
}

void CWebShellRendererHandler::OnAudioDeviceNotice(EAudioNotice eNotice, const std::string&) {
    switch (eNotice) {
    case EAudioNotice::Added:
    case EAudioNotice::Removed:
    case EAudioNotice::StateChanged:
        m_bAudioDeviceChanged = true;
        m_bVolumeChanged = true;
        break;
    case EAudioNotice::DefaultChanged:
        m_bVolumeChanged = true;
        break;
    }
    EndRestFromAudioThread();
}

void CWebShellRendererHandler::OnAudioVolumeChanged(const std::string& sId, float, bool) {
    // The pages show the default playback device's volume, and the mirror's when it has its own.
    bool bShown = sId == AudioDevices().GetDefaultDeviceId(EAudioFlow::Playback);
    {
        const std::scoped_lock lock(m_mirrorMutex);
        bShown = bShown || (!m_sPlaybackMirrorDevice.empty() && sId == m_sPlaybackMirrorDevice);
    }
    if (bShown) {
        m_bVolumeChanged = true;
        EndRestFromAudioThread();
    }
}

void CWebShellRendererHandler::EndRestFromAudioThread() {
    if (m_bResting)
        g_idle_add(
            [](void*) {
                Get().EndRest();
                return G_SOURCE_REMOVE;
            },
            nullptr);
}
