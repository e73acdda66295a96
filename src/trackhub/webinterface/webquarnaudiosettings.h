#pragma once

#include "vrcommon/hostsystem/audiodevices.h"

#include <atomic>

class CLumetra_AudioSettings_Settings;
class CLumetra_AudioSettings_ChangeSettings_Request;
class CSettingsManager;

/// The audio part of the store client's channel: the volumes and mute states that it shows and
/// changes. Any thread may call it; the audio manager's thread reports changes.
class CWebQuarnAudioSettings final : private IVRAudioNotification,
                                     private IVRAudioVolumeNotification {
public:
    explicit CWebQuarnAudioSettings(CSettingsManager& settings) : m_settings(settings) {}
    ~CWebQuarnAudioSettings();

    /// Hears of changes from then on. The audio manager must outlive this, or Unsubscribe.
    void Subscribe();
    void Unsubscribe();

    void GetSettings(CLumetra_AudioSettings_Settings& settings) const;
    void ApplyChange(const CLumetra_AudioSettings_ChangeSettings_Request& request);

    /// True once after each change that a subscriber should hear of.
    bool TakeChange();

private:
    void OnAudioDeviceNotice(EAudioNotice, const std::string&) override { m_bChanged = true; }
    void OnAudioVolumeChanged(const std::string&, float, bool) override { m_bChanged = true; }

    CSettingsManager& m_settings;
    CVRAudioDevices* m_pSubscribed = nullptr;
    uint32_t m_unAudioSettingsChanges = 0;
    std::atomic<bool> m_bChanged = false;
};
