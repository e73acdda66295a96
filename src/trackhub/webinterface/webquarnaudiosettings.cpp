/*
 * Fills the playback and recording channels from the default audio devices, writes a client's
 * wanted volumes and mute states back to them, and merges two change signals into one poll.
 * Between Subscribe and Unsubscribe the audio manager's callbacks set an atomic flag, while the
 * "audio" settings section is watched by its change count. TakeChange reads both, so several
 * changes between two polls are reported once.
 */
#include "trackhub/webinterface/webquarnaudiosettings.h"

#include "generated_proto/vrshared_audiosettings.pb.h"
#include "vrcommon/settings/settingsmanager.h"

namespace {

using Channel_t = CLumetra_AudioSettings_Settings_Channel;

void FillDefaultChannel(const CVRAudioDevices& devices, EAudioFlow eFlow, Channel_t& channel) {
    channel.set_present(true);
    channel.set_muted(devices.IsDefaultMuted(eFlow));
    channel.set_volume(devices.GetDefaultVolume(eFlow));
}

// A field that the request leaves out is left as it is: a channel with a volume of 0.5 and no mute
// state changes the volume alone.
void ApplyChannel(CVRAudioDevices& devices, EAudioFlow eFlow, const Channel_t& channel) {
    if (channel.has_volume())
        devices.SetDefaultVolume(eFlow, channel.volume());
    if (channel.has_muted())
        devices.SetDefaultMuted(eFlow, channel.muted());
}

} // namespace

CWebQuarnAudioSettings::~CWebQuarnAudioSettings() {
    Unsubscribe();
}

void CWebQuarnAudioSettings::Subscribe() {
    CVRAudioDevices* pDevices = VRAudioDevices();
    // A second call while subscribed must not register the callbacks again. Without an audio
    // manager nothing is stored, so a later call can still subscribe.
    if (m_pSubscribed || !pDevices)
        return;
    m_pSubscribed = pDevices;
    pDevices->AddNotification(this);
    pDevices->RegisterVolumeCallback(this);
    // The present count is the baseline, so changes to the section from before the subscription
    // are not reported.
    m_unAudioSettingsChanges = m_settings.GetSectionChangeCount("audio");
}

void CWebQuarnAudioSettings::Unsubscribe() {
    if (!m_pSubscribed)
        return;
    m_pSubscribed->RemoveNotification(this);
    m_pSubscribed->UnregisterVolumeCallback(this);
    m_pSubscribed = nullptr;
}

bool CWebQuarnAudioSettings::TakeChange() {
    if (!m_pSubscribed)
        return false;
    const uint32_t unChanges = m_settings.GetSectionChangeCount("audio");
    // With 4 stored and 6 counted now, this stores 6 and gives true; the next call compares 6 with
    // 6.
    const bool bSettingsChanged = std::exchange(m_unAudioSettingsChanges, unChanges) != unChanges;
    // The exchange must stand first: behind the ||, a settings change would skip it, and the flag
    // would stay set for a second report.
    return m_bChanged.exchange(false) || bSettingsChanged;
}

void CWebQuarnAudioSettings::GetSettings(CLumetra_AudioSettings_Settings& settings) const {
    // This system copies no playback to a second device, so the mirror is never present.
    settings.mutable_playback_mirror()->set_present(false);
    const CVRAudioDevices* pDevices = VRAudioDevices();
    if (!pDevices) {
        settings.mutable_playback()->set_present(false);
        settings.mutable_recording()->set_present(false);
        return;
    }
    FillDefaultChannel(*pDevices, EAudioFlow::Playback, *settings.mutable_playback());
    FillDefaultChannel(*pDevices, EAudioFlow::Recording, *settings.mutable_recording());
}

void CWebQuarnAudioSettings::ApplyChange(
    const CLumetra_AudioSettings_ChangeSettings_Request& request) {
    CVRAudioDevices* pDevices = VRAudioDevices();
    if (!pDevices || !request.has_settings())
        return;
    const CLumetra_AudioSettings_Settings& wanted = request.settings();
    if (wanted.has_playback())
        ApplyChannel(*pDevices, EAudioFlow::Playback, wanted.playback());
    if (wanted.has_recording())
        ApplyChannel(*pDevices, EAudioFlow::Recording, wanted.recording());
}
