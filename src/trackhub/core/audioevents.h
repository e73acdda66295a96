#pragma once

#include "trackhub/core/clients/eventqueue.h"
#include "vrcommon/hostsystem/audiodevices.h"

/// While it lives, changes of the default audio devices' volume and mute become events, from which
/// a streaming driver keeps its headset in step.
class CAudioEvents final : private IVRAudioVolumeNotification {
public:
    explicit CAudioEvents(CEventQueue& events);
    ~CAudioEvents();

private:
    void OnAudioVolumeChanged(const std::string& sId, float flVolume, bool bMuted) override;

    CEventQueue& m_events;
};
